#pragma once

#include "Collation.h"

#include <cstddef>
#include <string>
#include <vector>

namespace tarvelin {

// The hidden sorted list `Liste`: the account lines in the order of a Collation. Besides the
// lines it keeps a UTF-8 byte-order mark that stood before the first line of the loaded file, so
// that the rewrite puts it back where it was.
class SortedLineList {
public:
    std::size_t count() const { return m_lines.size(); }
    const std::string& item(std::size_t i) const { return m_lines[i]; }
    const std::vector<std::string>& lines() const { return m_lines; }

    // Takes the lines and puts them into the collation's order (ties by their bytes).
    void replace(std::vector<std::string> lines, const Collation& collation, bool hadBom);

    bool hadByteOrderMark() const { return m_hadBom; }

    // The rewrite's text: the mark if there was one, then every line followed by CR LF.
    std::string savedText() const;

private:
    std::vector<std::string> m_lines;
    bool m_hadBom = false;
};

} // namespace tarvelin
