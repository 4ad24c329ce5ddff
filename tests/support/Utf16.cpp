/*
 * Converts between UTF-8 text and UTF-16LE script files with the system's iconv. utf16LeFile
 * prefixes the FF FE mark and checkFileUtf16 is not involved; textOfUtf16LeFile requires that mark
 * and converts the rest back.
 */
#include "support/Utf16.h"

#include <iconv.h>
#include <string_view>

namespace tarvelin::testing {
namespace {

constexpr std::string_view bom = "\xFF\xFE";

// Nothing when iconv lacks the pair, stops at an invalid sequence, or leaves input unread. Sizing
// example: "a" (1 byte) becomes 2 bytes and fits the 2-byte buffer.
std::optional<std::string> convert(const char* to, const char* from, std::string_view text) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    // Every character of either form takes at most twice its bytes in the other.
    std::string out(text.size() * 2, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* next = out.data();
    std::size_t outLeft = out.size();
    const bool converted = iconv(cd, &in, &inLeft, &next, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!converted || inLeft != 0)
        return std::nullopt;
    // outLeft counts the unused bytes at the buffer's end, which are dropped.
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::optional<std::string> utf16LeFile(const std::string& utf8) {
    std::optional<std::string> units = convert("UTF-16LE", "UTF-8", utf8);
    if (!units)
        return std::nullopt;
    return std::string(bom) + *units;
}

std::optional<std::string> textOfUtf16LeFile(const std::string& file) {
    // A file shorter than two bytes compares unequal, so it yields nothing.
    if (file.compare(0, bom.size(), bom) != 0)
        return std::nullopt;
    return convert("UTF-8", "UTF-16LE", std::string_view(file).substr(bom.size()));
}

} // namespace tarvelin::testing
