#include "text/FoldedDuplicates.h"

#include "platform/HugePages.h"
#include "text/AsciiWords.h"
#include "text/TextRules.h"

#include <cstring>
#include <new>

namespace tarvelin {
namespace {

constexpr std::size_t fewestSlots = 16;
constexpr std::size_t wordBytes = sizeof(std::uint64_t);
constexpr std::uint64_t golden = 0x9E37'79B9'7F4A'7C15u;
constexpr std::uint64_t finalMix = 0xFF51'AFD7'ED55'8CCDu;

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
    const std::size_t block = std::min(count, blockTexts);
    m_hashes.resize(block);
    m_present.resize(block);
}

std::uint64_t FoldedDuplicates::foldedHash(std::string_view text) {
    std::uint64_t hash = text.size() * golden;
    std::size_t at = 0;
    for (; at + wordBytes <= text.size(); at += wordBytes) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, wordBytes);
        hash = mix(hash, textrules::asciiLowerWord(word));
    }
    if (at < text.size()) {
        std::uint64_t word = 0; // the bytes after the text count as 0, the length tells apart
        std::memcpy(&word, text.data() + at, text.size() - at);
        hash = mix(hash, textrules::asciiLowerWord(word));
    }
    hash *= finalMix;
    return hash ^ (hash >> 33);
}

bool FoldedDuplicates::sameFolded(std::string_view a, std::string_view b) {
    return textrules::equalsFolded(a, b);
}

} // namespace tarvelin
