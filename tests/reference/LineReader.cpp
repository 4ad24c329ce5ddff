#include "reference/LineReader.h"

#include "text/TextRules.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tarvelin::reference {

using textrules::cr;
using textrules::lf;

std::string_view LineReader::nextView() {
    if (atEnd())
        return {};
    const char* const begin = m_text.data() + m_pos;
    const std::size_t rest = m_text.size() - m_pos;
    const void* found = std::memchr(begin, lf, rest);
    std::size_t length = rest;
    if (found) {
        length = static_cast<std::size_t>(static_cast<const char*>(found) - begin);
        m_pos += length + 1;
        // A CR right before the LF belongs to the line end.
        if (length > 0 && begin[length - 1] == cr)
            --length;
    } else {
        m_pos = m_text.size();
    }
    const std::string_view line(begin, length);
    // Every CR still inside is not followed by LF: it is left out and the line goes on.
    if (line.find(cr) == std::string_view::npos)
        return line;
    m_scratch.clear();
    std::copy_if(line.begin(), line.end(), std::back_inserter(m_scratch),
                 [](char c) { return c != cr; });
    return m_scratch;
}

std::string LineReader::next() {
    return std::string(nextView());
}

} // namespace tarvelin::reference
