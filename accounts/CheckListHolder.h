#pragma once

#include "accounts/SharedLines.h"
#include "text/TextRules.h"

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
// item (-1 when none). Appended items start without a tick. The texts are either the names of
// shared lines, read from the lines themselves (an import's: a million names then cost nothing
// beside the lines), or their own, end to end in one block (a million names cost their bytes and
// one offset each, not a string object each). They must stay while the next import runs (a
// failing one leaves them shown), which then lets go of its lines after copyNames.
class CheckListHolder {
public:
    std::size_t count() const { return m_ticks.size(); }
    // A view into the holder or its lines, valid until its items are next changed.
    std::string_view item(std::size_t i) const {
        if (m_lines)
            return textrules::itemName(m_lines.item(i));
        return std::string_view(m_text).substr(m_starts[i], m_starts[i + 1] - m_starts[i]);
    }
    // Whether the items are read from exactly these lines: then item i is the name of line i.
    bool namesAreOf(const SharedLines& lines) const { return m_lines && m_lines.sameAs(lines); }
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
    // The same with item i the check list's name of line i (textrules::itemName), read from
    // `lines`, which the holder keeps alive.
    void assign(SharedLines lines, std::vector<std::uint8_t> ticks);
    // Every tick at once, the items as they are; like assign, one reset for a view, and no item
    // selected after it. `ticks` has one entry per item.
    void replaceTicks(std::vector<std::uint8_t> ticks);
    // Items read from lines become copies of their own, with the same ticks and selection and
    // nothing told to a view, so that the lines may go. More than LaidOutTexts::mostBytes of
    // names is a lack of memory (std::bad_alloc), the holder unchanged.
    void copyNames();

    long long selected() const { return m_selected; }
    // Selects item i alone; selecting the already selected item does nothing at all.
    void select(long long index);

    void setObserver(CheckListObserver* observer) { m_observer = observer; }

private:
    SharedLines m_lines;                           // when set, the items are its names
    std::string m_text;                            // every item's bytes, end to end
    std::vector<LaidOutTexts::Offset> m_starts{0}; // item i is [m_starts[i], m_starts[i + 1])
    std::vector<std::uint8_t> m_ticks;             // one per item
    long long m_selected = -1;
    CheckListObserver* m_observer = nullptr;
};

} // namespace tarvelin
