#pragma once

#include <string>

namespace tarvelin {

// A one-line text holder (the imported path, the search text): the bytes exactly as set.
class TextField {
public:
    const std::string& text() const { return m_text; }
    void setText(std::string text) { m_text = std::move(text); }

private:
    std::string m_text;
};

} // namespace tarvelin
