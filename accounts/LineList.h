/*
 * Holds lines in the order they were added: callers read one by index or all at once, and change
 * them only by replacing or clearing the whole set.
 */
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvelin {

// The exceptions: lines in the order added.
class LineList {
public:
    std::size_t count() const { return m_lines.size(); }
    const std::string& item(std::size_t i) const { return m_lines[i]; }
    const std::vector<std::string>& lines() const { return m_lines; }
    void replace(std::vector<std::string> lines) { m_lines = std::move(lines); }
    void clear() { m_lines.clear(); }

private:
    std::vector<std::string> m_lines;
};

} // namespace tarvelin
