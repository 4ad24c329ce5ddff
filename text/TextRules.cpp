#include "text/TextRules.h"

#include "text/AsciiWords.h"

#include <algorithm>
#include <cstdint>

namespace tarvelin::textrules {
namespace {

bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= lastTrimmedByte;
}

// asciiLowerWord is asciiLower, proved at compile time for every byte beside every byte: `a` and
// `b` take turns in the lanes, so that each byte value stands in each lane next to each other one
// (on both sides) and a carry across lanes would show. Pairs are taken once each, which keeps
// the proof within the compilers' constexpr step limits.
constexpr bool asciiLowerWordIsAsciiLower() {
    constexpr std::uint64_t evenLanes = 0x0001'0001'0001'0001u;
    constexpr std::uint64_t oddLanes = evenLanes << 8;
    constexpr unsigned byteValues = 256;
    for (unsigned a = 0; a < byteValues; ++a) {
        const std::uint64_t lowerA = static_cast<unsigned char>(asciiLower(char(a)));
        for (unsigned b = a; b < byteValues; ++b) {
            const std::uint64_t lowerB = static_cast<unsigned char>(asciiLower(char(b)));
            if (asciiLowerWord(a * evenLanes + b * oddLanes) !=
                lowerA * evenLanes + lowerB * oddLanes)
                return false;
        }
    }
    return true;
}
static_assert(asciiLowerWordIsAsciiLower());

// The separator: the first TAB anywhere, else the first semicolon; npos when neither occurs.
std::size_t separatorIndex(std::string_view line) {
    const std::size_t at = line.find(tab);
    return at != std::string_view::npos ? at : line.find(semicolon);
}

} // namespace

std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiLower(c);
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = asciiUpper(c);
    return out;
}

bool equalsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

std::string_view lineContent(std::string_view line) {
    while (startsWithBom(line))
        line.remove_prefix(utf8Bom.size());
    return line;
}

LineParts splitLine(std::string_view line) {
    const std::string_view content = lineContent(line);
    const std::size_t at = separatorIndex(content);
    if (at == std::string_view::npos)
        return {std::string_view(), content};
    return {content.substr(0, at), content.substr(at + 1)};
}

std::string_view itemName(std::string_view line) {
    return trim(splitLine(line).logon);
}

} // namespace tarvelin::textrules
