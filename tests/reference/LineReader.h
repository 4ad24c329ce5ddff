#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelin::reference {

// The generation's line rule written plainly over a whole text, for the tests to hold
// PieceLineReader (the product's reader, which takes the text in pieces) against: a line ends at
// LF; a CR right before that LF belongs to the line end; any other CR is left out and the line
// goes on; every other byte (0x1A included) is text. After the last line every read yields an
// empty text. `text` must outlive the reader.
class LineReader {
public:
    explicit LineReader(std::string_view text)
        : m_text(text) {}
    std::string next();
    // The same line without a copy where it can be had: a view into `text`, or into the
    // reader's own buffer when a lone CR had to be left out. Valid until the next read.
    std::string_view nextView();
    bool atEnd() const { return m_pos >= m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::string m_scratch;
};

} // namespace tarvelin::reference
