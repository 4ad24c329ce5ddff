#include "accounts/CheckListHolder.h"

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
    assign({}, {});
}

void CheckListHolder::append(std::string text) {
    if (m_observer)
        m_observer->itemsAboutToReset();
    m_items.push_back(std::move(text));
    m_ticks.push_back(0);
    if (m_observer)
        m_observer->itemsReset();
}

void CheckListHolder::assign(std::vector<std::string> items, std::vector<std::uint8_t> ticks) {
    if (m_observer)
        m_observer->itemsAboutToReset();
    m_items = std::move(items);
    m_ticks = std::move(ticks);
    m_ticks.resize(m_items.size(), 0);
    m_selected = -1;
    if (m_observer)
        m_observer->itemsReset();
}

void CheckListHolder::select(long long index) {
    if (index == m_selected || index < -1 || index >= static_cast<long long>(m_items.size()))
        return;
    m_selected = index;
    if (m_observer)
        m_observer->selectionChanged(index);
}

} // namespace tarvelin
