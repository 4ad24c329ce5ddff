#pragma once

#include "platform/Parallel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin {

// Finds, among texts numbered 0 .. count-1, the first one that equals an earlier one under ASCII
// case folding; an empty text is no text and never a repeat. It keeps a hash and a number per
// text in its table, not the text: the caller holds the texts and makes one again by its number
// when two hashes agree, which apart from a real repeat happens about once in four billion
// comparisons. The texts are taken in blocks: a block's hashes are made side by side on several
// threads, then put into the table in order with each slot requested a few texts ahead, so a
// million texts cost about as many cache misses as one pass over them, no rehashing, and no
// memory per text beside the table and one block's hashes. The blocks are kept for the next
// call.
class FoldedDuplicates {
public:
    // The most texts one call takes (numbers are held in 32 bits).
    static constexpr std::size_t maxTexts = 0xFFFF'FFFEu;

    // {earlier, later} for the first text `later` that equals an earlier text `earlier`.
    // `textOf(n, buffer)` gives text n, made in `buffer` or kept elsewhere; the view must stay
    // valid until the next call with the same buffer. It is called on several threads at once,
    // each with a buffer of its own. More than maxTexts texts is a lack of memory
    // (std::bad_alloc).
    template <class TextOf>
    std::optional<std::pair<std::size_t, std::size_t>> firstRepeat(std::size_t count,
                                                                   TextOf&& textOf) {
        prepare(count);
        std::string buffer;
        std::string other;
        for (std::size_t first = 0; first < count; first += blockTexts) {
            const std::size_t texts = std::min(blockTexts, count - first);
            const std::size_t shares = sharesFor(texts, textsPerShare);
            runShares(shares, [&](std::size_t share) {
                const ShareRange range = shareRange(share, shares, texts);
                std::string mine;
                for (std::size_t i = range.first; i < range.last; ++i) {
                    const std::string_view text = textOf(first + i, mine);
                    m_present[i] = text.empty() ? 0 : 1;
                    m_hashes[i] = text.empty() ? 0 : foldedHash(text);
                }
            });
            for (std::size_t i = 0; i < texts; ++i) {
                if (i + prefetchAhead < texts)
                    requestSlot(m_hashes[i + prefetchAhead]);
                if (m_present[i] == 0)
                    continue;
                const std::size_t n = first + i;
                const std::uint64_t hash = m_hashes[i];
                const auto tag = static_cast<std::uint32_t>(hash >> tagShift);
                for (std::size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
                    const std::uint64_t slot = m_slots[at];
                    if (slot == empty) {
                        m_slots[at] = (std::uint64_t{tag} << tagShift) | (n + 1);
                        break;
                    }
                    if (static_cast<std::uint32_t>(slot >> tagShift) != tag)
                        continue;
                    const std::size_t earlier = static_cast<std::size_t>(slot & numberMask) - 1;
                    if (sameFolded(textOf(earlier, other), textOf(n, buffer)))
                        return std::make_pair(earlier, n);
                }
            }
        }
        return std::nullopt;
    }

    // The hash of `text` folded.
    static std::uint64_t foldedHash(std::string_view text);

private:
    static constexpr std::uint64_t empty = 0;
    static constexpr unsigned tagShift = 32;
    static constexpr std::uint64_t numberMask = 0xFFFF'FFFFu;
    static constexpr std::size_t prefetchAhead = 16;
    // Texts to a block, and at least to a thread's share of one: fewer are hashed on the
    // calling thread alone, where a thread's wake-up would cost more.
    static constexpr std::size_t blockTexts = std::size_t{1} << 17;
    static constexpr std::size_t textsPerShare = std::size_t{1} << 13;

    void prepare(std::size_t count);
    void requestSlot(std::uint64_t hash) const {
#if defined(__GNUC__)
        __builtin_prefetch(&m_slots[hash & m_mask], 1);
#else
        (void)hash;
#endif
    }
    static bool sameFolded(std::string_view a, std::string_view b);

    std::vector<std::uint64_t> m_slots;  // tag in the high half, number + 1 in the low one
    std::vector<std::uint64_t> m_hashes; // of the block's texts
    std::vector<std::uint8_t> m_present; // per text of the block: 0 for no text
    std::size_t m_mask = 0;
};

} // namespace tarvelin
