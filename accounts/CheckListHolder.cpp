/*
 * Keeps the check list's items, either as names read from shared lines or as its own texts end to
 * end in one block with 32-bit offsets, beside one tick byte per item and one selected index. Any
 * change to the items is bracketed by itemsAboutToReset and itemsReset on the observer, while a
 * single tick or selection change has its own callback. The assign overloads build the new state
 * first and then swap it in, so a failed build leaves the list as it was.
 */
#include "accounts/CheckListHolder.h"

#include "platform/Parallel.h"

#include <algorithm>
#include <new>

namespace tarvelin {
namespace {

// Texts `textOf(0 .. n-1)` laid out as the check list keeps them, in two passes, each in shares
// side by side: their places, then their copies. More than LaidOutTexts::mostBytes in all is a
// lack of memory (std::bad_alloc).
template <class TextOf> LaidOutTexts layOut(std::size_t n, const TextOf& textOf) {
    LaidOutTexts laid;
    // starts keeps its default 0 at index 0; the first pass writes each text's size into starts[i
    // + 1].
    laid.starts.resize(n + 1);
    const std::size_t shares = sharesFor(n);
    runShares(shares, [&](std::size_t share) {
        const ShareRange range = shareRange(share, shares, n);
        for (std::size_t i = range.first; i < range.last; ++i)
            laid.starts[i + 1] = static_cast<LaidOutTexts::Offset>(
                std::min(textOf(i).size(), LaidOutTexts::mostBytes));
    });
    std::size_t total = 0;
    // Turns sizes into offsets on one thread: sizes 3 and 5 give starts 0, 3, 8.
    for (std::size_t i = 0; i < n; ++i) {
        total += laid.starts[i + 1];
        // Checked at each step, so a sum past 32 bits throws before it is stored.
        if (total > LaidOutTexts::mostBytes)
            throw std::bad_alloc();
        laid.starts[i + 1] = static_cast<LaidOutTexts::Offset>(total);
    }
    laid.text.resize(total);
    // Each share copies its own texts to their own offsets, so the threads never write the same
    // bytes.
    runShares(shares, [&](std::size_t share) {
        const ShareRange range = shareRange(share, shares, n);
        for (std::size_t i = range.first; i < range.last; ++i) {
            const std::string_view text = textOf(i);
            text.copy(laid.text.data() + laid.starts[i], text.size());
        }
    });
    return laid;
}

} // namespace

void CheckListHolder::setTicked(std::size_t i, bool ticked) {
    const std::uint8_t value = ticked ? 1 : 0;
    // An unchanged tick tells the observer nothing.
    if (m_ticks[i] == value)
        return;
    m_ticks[i] = value;
    if (m_observer)
        m_observer->tickChanged(i);
}

void CheckListHolder::clear() {
    assign(LaidOutTexts(), {});
}

void CheckListHolder::append(std::string_view text) {
    // Items read from shared lines have no block of their own to append to, so they are copied out
    // first.
    copyNames();
    if (m_observer)
        m_observer->itemsAboutToReset();
    // Written as a subtraction so that adding the sizes cannot overflow.
    if (text.size() > LaidOutTexts::mostBytes - m_text.size())
        throw std::bad_alloc();
    m_text.append(text);
    m_starts.push_back(static_cast<LaidOutTexts::Offset>(m_text.size()));
    m_ticks.push_back(0);
    if (m_observer)
        m_observer->itemsReset();
}

void CheckListHolder::assign(std::vector<std::string> items, std::vector<std::uint8_t> ticks) {
    // Laid out apart and swapped in, so that a failure (memory) leaves the list as it was.
    LaidOutTexts laid =
        layOut(items.size(), [&](std::size_t i) { return std::string_view(items[i]); });
    items = {}; // copied: their objects go before the view is told
    assign(std::move(laid), std::move(ticks));
}

void CheckListHolder::assign(LaidOutTexts items, std::vector<std::uint8_t> ticks) {
    // Pads ticks with zeros or cuts them, so there is exactly one tick per item.
    ticks.resize(items.count(), 0);
    if (m_observer)
        m_observer->itemsAboutToReset();
    m_lines = SharedLines();
    m_text.swap(items.text);
    m_starts.swap(items.starts);
    m_ticks.swap(ticks);
    m_selected = -1;
    if (m_observer)
        m_observer->itemsReset();
}

void CheckListHolder::assign(SharedLines lines, std::vector<std::uint8_t> ticks) {
    ticks.resize(lines.count(), 0);
    if (m_observer)
        m_observer->itemsAboutToReset();
    m_lines = std::move(lines);
    // Swapping with an empty string also releases the block's memory.
    std::string().swap(m_text);
    m_starts.assign(1, 0);
    m_ticks.swap(ticks);
    m_selected = -1;
    if (m_observer)
        m_observer->itemsReset();
}

void CheckListHolder::replaceTicks(std::vector<std::uint8_t> ticks) {
    ticks.resize(count(), 0);
    if (m_observer)
        m_observer->itemsAboutToReset();
    m_ticks.swap(ticks);
    m_selected = -1;
    if (m_observer)
        m_observer->itemsReset();
}

void CheckListHolder::copyNames() {
    if (!m_lines)
        return;
    // layOut may throw before any member is touched, which leaves the holder unchanged.
    LaidOutTexts names = layOut(count(), [&](std::size_t i) { return item(i); });
    m_text.swap(names.text);
    m_starts.swap(names.starts);
    m_lines = SharedLines();
}

void CheckListHolder::select(long long index) {
    // An index outside -1 to count() - 1 is ignored; -1 drops the selection.
    if (index == m_selected || index < -1 || index >= static_cast<long long>(count()))
        return;
    m_selected = index;
    if (m_observer)
        m_observer->selectionChanged(index);
}

} // namespace tarvelin
