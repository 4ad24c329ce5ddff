#pragma once

#include <array>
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
// comparisons. Each hash is made a few texts before its turn and its slot requested then, so a
// million texts cost about as many cache misses as one pass over them, no rehashing, and no
// memory per text beside the table. The table is kept for the next call.
class FoldedDuplicates {
public:
    // The most texts one call takes (numbers are held in 32 bits).
    static constexpr std::size_t maxTexts = 0xFFFF'FFFEu;

    // {earlier, later} for the first text `later` that equals an earlier text `earlier`.
    // `textOf(n, buffer)` gives text n, made in `buffer` or kept elsewhere; the view must stay
    // valid until the next call with the same buffer. More than maxTexts texts is a lack of
    // memory (std::bad_alloc).
    template <class TextOf>
    std::optional<std::pair<std::size_t, std::size_t>> firstRepeat(std::size_t count,
                                                                   TextOf&& textOf) {
        prepare(count);
        std::string buffer;
        std::array<std::uint64_t, prefetchAhead> hashes{};
        std::array<bool, prefetchAhead> present{};
        const auto request = [&](std::size_t n) {
            const std::string_view text = textOf(n, buffer);
            const std::size_t at = n % prefetchAhead;
            present[at] = !text.empty();
            if (present[at]) {
                hashes[at] = foldedHash(text);
                requestSlot(hashes[at]);
            }
        };
        for (std::size_t n = 0; n < count && n < prefetchAhead; ++n)
            request(n);
        std::string other;
        for (std::size_t n = 0; n < count; ++n) {
            const bool isText = present[n % prefetchAhead];
            const std::uint64_t hash = hashes[n % prefetchAhead];
            if (n + prefetchAhead < count)
                request(n + prefetchAhead); // in the place just read
            if (!isText)
                continue;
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
        return std::nullopt;
    }

    // The hash of `text` folded.
    static std::uint64_t foldedHash(std::string_view text);

private:
    static constexpr std::uint64_t empty = 0;
    static constexpr unsigned tagShift = 32;
    static constexpr std::uint64_t numberMask = 0xFFFF'FFFFu;
    static constexpr std::size_t prefetchAhead = 16;

    void prepare(std::size_t count);
    void requestSlot(std::uint64_t hash) const {
#if defined(__GNUC__)
        __builtin_prefetch(&m_slots[hash & m_mask], 1);
#else
        (void)hash;
#endif
    }
    static bool sameFolded(std::string_view a, std::string_view b);

    std::vector<std::uint64_t> m_slots; // tag in the high half, number + 1 in the low one
    std::size_t m_mask = 0;
};

} // namespace tarvelin
