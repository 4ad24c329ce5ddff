#include "reference/PlainSearch.h"

#include "accounts/CheckListHolder.h"
#include "text/Encoding.h"
#include "text/TextRules.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarvelin::reference {
namespace {

// Whether `needle` (already folded, not empty) occurs in `hay` under ASCII folding. The hay is
// folded on the fly, so a search over a million names allocates nothing.
bool containsFolded(std::string_view hay, std::string_view needle) {
    const std::size_t k = needle.size();
    if (hay.size() < k)
        return false;
    const char first = needle[0];
    const std::size_t lastStart = hay.size() - k;
    for (std::size_t i = 0; i <= lastStart; ++i) {
        if (textrules::asciiLower(hay[i]) != first)
            continue;
        std::size_t j = 1;
        while (j < k && textrules::asciiLower(hay[i + j]) == needle[j])
            ++j;
        if (j == k)
            return true;
    }
    return false;
}

} // namespace

long long findFirstItem(const CheckListHolder& list, const SearchText& text) {
    if (text.utf8.empty())
        return -1;
    const std::string utf8 = textrules::asciiLower(text.utf8);
    const std::size_t n = list.count();
    if (encoding::isAscii(utf8)) {
        // An ASCII text has the same bytes in both encodings: no name needs its form checked.
        for (std::size_t i = 0; i < n; ++i)
            if (containsFolded(list.item(i), utf8))
                return static_cast<long long>(i);
        return -1;
    }
    const std::optional<std::string> cp1252 =
        text.cp1252 ? std::optional<std::string>(textrules::asciiLower(*text.cp1252))
                    : std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view item = list.item(i);
        if (encoding::isAscii(item))
            continue; // a text with a non-ASCII character cannot occur in it
        if (encoding::isValidUtf8(item)) {
            if (containsFolded(item, utf8))
                return static_cast<long long>(i);
        } else if (cp1252 && containsFolded(item, *cp1252)) {
            return static_cast<long long>(i);
        }
    }
    return -1;
}

void searchChange(CheckListHolder& list, const SearchText& text) {
    const long long found = findFirstItem(list, text);
    if (found >= 0)
        list.select(found); // the holder ignores selecting the selected item: no scroll
}

} // namespace tarvelin::reference
