#pragma once

#include "text/TextRules.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tarvelin::textrules {

// textrules::asciiLower on each of the eight bytes of `word` at once, for the speed of the loops
// that fold every byte they read (the repeat check's hashes, the collator's folded lines). Each
// byte's low seven bits plus a constant set its high bit from "A" on, plus another from after
// "Z" on; no sum carries into the next byte. A byte with its own high bit set is no letter.
// TextRules.cpp proves it the same rule for every byte beside every byte.
constexpr std::uint64_t asciiLowerWord(std::uint64_t word) {
    constexpr std::uint64_t everyByte = 0x0101'0101'0101'0101u;
    constexpr std::uint64_t highBits = 0x8080'8080'8080'8080u;
    const std::uint64_t low = word & ~highBits;
    const std::uint64_t fromA = low + (0x80 - 'A') * everyByte;
    const std::uint64_t afterZ = low + (0x80 - 'Z' - 1) * everyByte;
    const std::uint64_t upper = (fromA ^ afterZ) & ~word & highBits;
    return word | (upper >> 2); // the high bit moved to the case bit, 0x20
}

// `text` folded by asciiLower into `out`, which has room for its bytes.
inline void asciiLowerInto(std::string_view text, char* out) {
    constexpr std::size_t wordBytes = sizeof(std::uint64_t);
    std::size_t at = 0;
    for (; at + wordBytes <= text.size(); at += wordBytes) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, wordBytes);
        word = asciiLowerWord(word);
        std::memcpy(out + at, &word, wordBytes);
    }
    for (; at < text.size(); ++at)
        out[at] = asciiLower(text[at]);
}

} // namespace tarvelin::textrules
