#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// Display only: the holders and files keep every byte; a view decodes a name as UTF-8 where it
// is valid and as Windows-1252 otherwise, so exports from Windows show their umlauts.
namespace tarvelin::encoding {

// Bytes below it are ASCII: one and the same character in UTF-8 and in every code page read.
inline constexpr unsigned char asciiLimit = 0x80;
// Eight bytes at a time: the cells of a million rows pass through here.
inline bool isAscii(std::string_view bytes) {
    constexpr std::uint64_t highBits = 0x8080808080808080;
    std::uint64_t seen = 0;
    std::size_t at = 0;
    for (; at + sizeof seen <= bytes.size(); at += sizeof seen) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        seen |= word;
    }
    for (; at < bytes.size(); ++at)
        seen |= static_cast<unsigned char>(bytes[at]);
    return (seen & highBits) == 0;
}

bool isValidUtf8(std::string_view bytes);
// Windows-1252 bytes to UTF-8 (the five undefined bytes become U+FFFD).
std::string cp1252ToUtf8(std::string_view bytes);
// UTF-8 to Windows-1252; nothing when a character has no Windows-1252 byte or `utf8` is invalid.
std::optional<std::string> utf8ToCp1252(std::string_view utf8);
// Whether `bytes` is UTF-8 but for its end, which begins a character and stops before it is
// whole (text cut at a byte limit).
bool isUtf8CutShort(std::string_view bytes);
// UTF-8 as UTF-16LE (no byte-order mark), appended to `out`. Each ill-formed sequence becomes one
// U+FFFD per maximal subpart, as Unicode recommends and WHATWG's decoder does: a DN cut inside
// a character keeps its place visible instead of taking bytes of the text after it.
void appendUtf16Le(std::string& out, std::string_view utf8);
// The UTF-8 text a view shows for `bytes`.
std::string displayText(std::string_view bytes);

} // namespace tarvelin::encoding
