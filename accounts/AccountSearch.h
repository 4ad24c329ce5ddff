#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

class CheckListHolder;

// The search text in the two encodings the names may be stored in: as typed (UTF-8) and as
// Windows-1252 bytes (absent when the text has no Windows-1252 form). A name that is valid
// UTF-8 is searched for the first, any other name for the second.
struct SearchText {
    std::string utf8;
    std::optional<std::string> cp1252;
    static SearchText fromUtf8(std::string_view typed);
};

// The names of a CheckListHolder folded and laid end to end, so that a keystroke is one pass over
// contiguous bytes instead of a million short scans. It is a snapshot of the items: invalidate()
// it whenever the holder's items are reset (the window does so from its list model); find()
// rebuilds it when it is invalid.
class SearchIndex {
public:
    // Also lets the snapshot's memory go: it is a copy of every name, and must not be held
    // beside the next import's lines.
    void invalidate();
    // The first item (from 0) containing the text under ASCII case folding, or -1. An empty text
    // is never found.
    long long find(const CheckListHolder& list, const SearchText& text);

private:
    enum class Form { Any, Utf8, NotUtf8 };
    void rebuild(const CheckListHolder& list);
    long long firstItemContaining(std::string_view foldedText, Form form) const;

    bool m_valid = false;
    std::string m_folded;              // every name folded, each followed by one separator
    std::vector<std::size_t> m_starts; // where item i begins; one more entry for the end
    std::vector<std::uint8_t> m_utf8;  // 1 when item i is valid UTF-8
};

// searchChange on the holders, through an index over the same holder: selects the first item
// containing the text; no match leaves the selection as it is.
void searchChange(CheckListHolder& list, const SearchText& text, SearchIndex& index);

} // namespace tarvelin
