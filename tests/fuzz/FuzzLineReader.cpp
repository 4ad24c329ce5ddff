// Property: over any bytes the generation's reader ends every line at LF only, drops exactly
// the CR bytes, keeps every other byte in order and never loops or reads past the end; the
// copy-free reads (which the generation uses) give the same lines as the copying ones.

#include "reference/LineReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tarvelin::reference::LineReader reader(text);
    tarvelin::reference::LineReader viewReader(text);
    std::string joined;
    std::size_t lines = 0;
    while (!reader.atEnd()) {
        const std::string line = reader.next();
        if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
            std::abort();
        if (viewReader.atEnd() || viewReader.nextView() != line)
            std::abort();
        joined += line;
        joined += '\n';
        if (++lines > size + 1)
            std::abort(); // no progress
    }
    if (!viewReader.atEnd())
        std::abort();
    for (int i = 0; i < 2; ++i)
        if (!reader.next().empty() || !viewReader.nextView().empty())
            std::abort(); // every read after the last line yields an empty text
    std::string expected;
    for (const char c : text)
        if (c != '\r')
            expected += c;
    // Every LF ends a line; a text not ending in LF has one unterminated last line.
    if (!text.empty() && text.back() != '\n')
        expected += '\n';
    if (joined != expected)
        std::abort();
    return 0;
}
