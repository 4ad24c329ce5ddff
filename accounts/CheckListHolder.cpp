#include "accounts/CheckListHolder.h"

#include <new>

namespace tarvelin {

void CheckListHolder::setTicked(std::size_t i, bool ticked) {
    const std::uint8_t value = ticked ? 1 : 0;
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
    if (m_observer)
        m_observer->itemsAboutToReset();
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
    std::size_t total = 0;
    for (const std::string& text : items)
        total += text.size();
    if (total > LaidOutTexts::mostBytes)
        throw std::bad_alloc();
    LaidOutTexts laid;
    laid.text.reserve(total);
    laid.starts.reserve(items.size() + 1);
    for (const std::string& text : items) {
        laid.text.append(text);
        laid.starts.push_back(static_cast<LaidOutTexts::Offset>(laid.text.size()));
    }
    items = {}; // copied: their objects go before the view is told
    assign(std::move(laid), std::move(ticks));
}

void CheckListHolder::assign(LaidOutTexts items, std::vector<std::uint8_t> ticks) {
    ticks.resize(items.count(), 0);
    if (m_observer)
        m_observer->itemsAboutToReset();
    m_text.swap(items.text);
    m_starts.swap(items.starts);
    m_ticks.swap(ticks);
    m_selected = -1;
    if (m_observer)
        m_observer->itemsReset();
}

void CheckListHolder::select(long long index) {
    if (index == m_selected || index < -1 || index >= static_cast<long long>(count()))
        return;
    m_selected = index;
    if (m_observer)
        m_observer->selectionChanged(index);
}

} // namespace tarvelin
