#include "text/FoldedDuplicates.h"

#include "platform/HugePages.h"
#include "text/TextRules.h"

#include <cstring>
#include <new>

namespace tarvelin {
namespace {

constexpr std::size_t fewestSlots = 16;
constexpr std::size_t wordBytes = sizeof(std::uint64_t);
constexpr std::uint64_t everyByte = 0x0101'0101'0101'0101u;
constexpr std::uint64_t highBits = 0x8080'8080'8080'8080u;
constexpr std::uint64_t golden = 0x9E37'79B9'7F4A'7C15u;
constexpr std::uint64_t finalMix = 0xFF51'AFD7'ED55'8CCDu;

// textrules::asciiLower on each of the eight bytes of `word` at once, for the hash's speed. Each
// byte's low seven bits plus a constant set its high bit from "A" on, plus another from after
// "Z" on; no sum carries into the next byte. A byte with its own high bit set is no letter.
constexpr std::uint64_t foldWord(std::uint64_t word) {
    const std::uint64_t low = word & ~highBits;
    const std::uint64_t fromA = low + (0x80 - 'A') * everyByte;
    const std::uint64_t afterZ = low + (0x80 - 'Z' - 1) * everyByte;
    const std::uint64_t upper = (fromA ^ afterZ) & ~word & highBits;
    return word | (upper >> 2); // the high bit moved to the case bit, 0x20
}

// The same rule as textrules::asciiLower, proved at compile time for every byte beside every
// byte: `a` and `b` take turns in the lanes, so that each byte value stands in each lane next to
// each other one (on both sides) and a carry across lanes would show. Pairs are taken once each,
// which keeps the proof within the compilers' constexpr step limits.
constexpr bool foldWordIsAsciiLower() {
    constexpr std::uint64_t evenLanes = 0x0001'0001'0001'0001u;
    constexpr std::uint64_t oddLanes = evenLanes << 8;
    constexpr unsigned byteValues = 256;
    for (unsigned a = 0; a < byteValues; ++a) {
        const std::uint64_t lowerA = static_cast<unsigned char>(textrules::asciiLower(char(a)));
        for (unsigned b = a; b < byteValues; ++b) {
            const std::uint64_t lowerB = static_cast<unsigned char>(textrules::asciiLower(char(b)));
            if (foldWord(a * evenLanes + b * oddLanes) != lowerA * evenLanes + lowerB * oddLanes)
                return false;
        }
    }
    return true;
}
static_assert(foldWordIsAsciiLower());

std::uint64_t mix(std::uint64_t hash, std::uint64_t word) {
    hash = (hash ^ word) * golden;
    return hash ^ (hash >> 29);
}

} // namespace

void FoldedDuplicates::prepare(std::size_t count) {
    if (count > maxTexts)
        throw std::bad_alloc();
    std::size_t slots = fewestSlots;
    // At most two thirds of the slots in use: a probe then reads a few neighbouring slots,
    // mostly in one cache line, while the table of five million texts takes 64 MiB, not 128.
    while (slots < count + (count + 1) / 2)
        slots *= 2;
    // Advised before they are first written, so that filling them takes few page faults.
    if (m_slots.capacity() < slots) {
        m_slots = {};
        m_slots.reserve(slots);
        adviseHugePages(m_slots.data(), slots * sizeof(std::uint64_t));
    }
    m_slots.assign(slots, empty);
    m_mask = slots - 1;
}

std::uint64_t FoldedDuplicates::foldedHash(std::string_view text) {
    std::uint64_t hash = text.size() * golden;
    std::size_t at = 0;
    for (; at + wordBytes <= text.size(); at += wordBytes) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, wordBytes);
        hash = mix(hash, foldWord(word));
    }
    if (at < text.size()) {
        std::uint64_t word = 0; // the bytes after the text count as 0, the length tells apart
        std::memcpy(&word, text.data() + at, text.size() - at);
        hash = mix(hash, foldWord(word));
    }
    hash *= finalMix;
    return hash ^ (hash >> 33);
}

bool FoldedDuplicates::sameFolded(std::string_view a, std::string_view b) {
    return textrules::equalsFolded(a, b);
}

} // namespace tarvelin
