#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// Told of every change of a CheckListHolder, so that a view over it can stay in step.
class CheckListObserver {
public:
    virtual ~CheckListObserver() = default;
    virtual void itemsAboutToReset() = 0;
    virtual void itemsReset() = 0;
    virtual void tickChanged(std::size_t index) = 0;
    virtual void selectionChanged(long long index) = 0;
};

// Texts end to end in one block, as the check list keeps them: text i is
// text[starts[i], starts[i + 1]). The offsets take 32 bits: 4 GiB of names, far more than any
// directory's, is the most a list holds.
struct LaidOutTexts {
    using Offset = std::uint32_t;
    static constexpr std::size_t mostBytes = std::numeric_limits<Offset>::max();
    std::string text;
    std::vector<Offset> starts{0};
    std::size_t count() const { return starts.size() - 1; }
    std::string_view item(std::size_t i) const {
        return std::string_view(text).substr(starts[i], starts[i + 1] - starts[i]);
    }
};

// The check list: one text per account line, each with a two-state tick, and at most one selected
// item (-1 when none). Appended items start without a tick. The texts lie end to end in one
// block: a million names cost their bytes and one offset each, not a string object each, and
// they must stay while the next import runs (a failing one leaves them shown).
class CheckListHolder {
public:
    std::size_t count() const { return m_ticks.size(); }
    // A view into the holder, valid until its items are next changed.
    std::string_view item(std::size_t i) const {
        return std::string_view(m_text).substr(m_starts[i], m_starts[i + 1] - m_starts[i]);
    }
    bool isTicked(std::size_t i) const { return m_ticks[i] != 0; }
    void setTicked(std::size_t i, bool ticked);

    // Drops all items, ticks and the selection.
    void clear();
    // More than LaidOutTexts::mostBytes in all is a lack of memory (std::bad_alloc).
    void append(std::string_view text);

    // Replaces every item and tick at once (one reset for a view, not one per item).
    // `ticks` has one entry per item.
    void assign(std::vector<std::string> items, std::vector<std::uint8_t> ticks);
    // The same with the texts laid out already, taken over without a copy.
    void assign(LaidOutTexts items, std::vector<std::uint8_t> ticks);

    long long selected() const { return m_selected; }
    // Selects item i alone; selecting the already selected item does nothing at all.
    void select(long long index);

    void setObserver(CheckListObserver* observer) { m_observer = observer; }

private:
    std::string m_text;                            // every item's bytes, end to end
    std::vector<LaidOutTexts::Offset> m_starts{0}; // item i is [m_starts[i], m_starts[i + 1])
    std::vector<std::uint8_t> m_ticks;             // one per item
    long long m_selected = -1;
    CheckListObserver* m_observer = nullptr;
};

} // namespace tarvelin
