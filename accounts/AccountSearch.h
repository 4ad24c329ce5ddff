#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The first item (from 0) containing the text under ASCII case folding, or -1. An empty text is
// never found.
long long findFirstItem(const CheckListHolder& list, const SearchText& text);

// searchChange on the holders: selects the first item containing the text; no match leaves the
// selection as it is.
void searchChange(CheckListHolder& list, const SearchText& text);

} // namespace tarvelin
