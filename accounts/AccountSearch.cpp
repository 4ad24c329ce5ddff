#include "accounts/AccountSearch.h"

#include "accounts/CheckListHolder.h"
#include "text/Encoding.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tarvelin {
namespace {

constexpr unsigned char asciiLimit = 0x80;

// ASCII case folding as a table: only A-Z change; every other byte maps to itself.
struct FoldTable {
    std::array<unsigned char, 256> lower{};
    constexpr FoldTable() {
        for (std::size_t i = 0; i < lower.size(); ++i)
            lower[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
    }
};
constexpr FoldTable fold;

std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(fold.lower[static_cast<unsigned char>(c)]);
    return out;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= asciiLimit)
            return false;
    return true;
}

// Whether `needle` (already folded, not empty) occurs in `hay` under ASCII folding. The hay is
// folded on the fly, so a search over a million names allocates nothing.
bool containsFolded(std::string_view hay, std::string_view needle) {
    const std::size_t k = needle.size();
    if (hay.size() < k)
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
    const auto* n = reinterpret_cast<const unsigned char*>(needle.data());
    const unsigned char first = n[0];
    const std::size_t lastStart = hay.size() - k;
    for (std::size_t i = 0; i <= lastStart; ++i) {
        if (fold.lower[h[i]] != first)
            continue;
        std::size_t j = 1;
        while (j < k && fold.lower[h[i + j]] == n[j])
            ++j;
        if (j == k)
            return true;
    }
    return false;
}

} // namespace

SearchText SearchText::fromUtf8(std::string_view typed) {
    return SearchText{std::string(typed), encoding::utf8ToCp1252(typed)};
}

long long findFirstItem(const CheckListHolder& list, const SearchText& text) {
    if (text.utf8.empty())
        return -1;
    const std::string utf8 = folded(text.utf8);
    const std::size_t n = list.count();
    if (isAscii(utf8)) {
        // An ASCII text has the same bytes in both encodings: no name needs its form checked.
        for (std::size_t i = 0; i < n; ++i)
            if (containsFolded(list.item(i), utf8))
                return static_cast<long long>(i);
        return -1;
    }
    const std::optional<std::string> cp1252 =
        text.cp1252 ? std::optional<std::string>(folded(*text.cp1252)) : std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& item = list.item(i);
        if (isAscii(item))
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

} // namespace tarvelin

namespace tarvelin {
namespace {
constexpr char itemSeparator = '\n'; // never part of a name cut from a line
}

void SearchIndex::rebuild(const CheckListHolder& list) {
    const std::size_t n = list.count();
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i)
        total += list.item(i).size() + 1;
    m_folded.resize(total);
    m_starts.resize(n + 1);
    m_utf8.resize(n);
    char* out = m_folded.data();
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& item = list.item(i);
        m_starts[i] = at;
        bool ascii = true;
        for (const char c : item) {
            const auto byte = static_cast<unsigned char>(c);
            ascii = ascii && byte < asciiLimit;
            out[at++] = static_cast<char>(fold.lower[byte]);
        }
        out[at++] = itemSeparator;
        m_utf8[i] = ascii || encoding::isValidUtf8(item) ? 1 : 0;
    }
    m_starts[n] = at;
    m_valid = true;
}

long long SearchIndex::firstItemContaining(std::string_view foldedText, Form form) const {
    const std::string_view all(m_folded);
    const std::size_t k = foldedText.size();
    std::size_t from = 0;
    for (;;) {
        const std::size_t hit = all.find(foldedText, from);
        if (hit == std::string_view::npos)
            return -1;
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), hit);
        const auto item = static_cast<std::size_t>(next - m_starts.begin()) - 1;
        const std::size_t itemEnd = *next - 1; // where its separator stands
        if (hit + k > itemEnd) {
            from = hit + 1; // the hit runs across a separator: not inside one name
            continue;
        }
        const bool formFits = form == Form::Any || (m_utf8[item] != 0) == (form == Form::Utf8);
        if (formFits)
            return static_cast<long long>(item);
        from = *next; // the name is searched in its other form: go on with the next one
    }
}

long long SearchIndex::find(const CheckListHolder& list, const SearchText& text) {
    if (text.utf8.empty())
        return -1;
    if (!m_valid || m_starts.size() != list.count() + 1)
        rebuild(list);
    const std::string utf8 = folded(text.utf8);
    if (isAscii(utf8))
        return firstItemContaining(utf8, Form::Any);
    const long long inUtf8 = firstItemContaining(utf8, Form::Utf8);
    if (!text.cp1252)
        return inUtf8;
    const long long inCp1252 = firstItemContaining(folded(*text.cp1252), Form::NotUtf8);
    if (inUtf8 < 0)
        return inCp1252;
    if (inCp1252 < 0)
        return inUtf8;
    return std::min(inUtf8, inCp1252);
}

void searchChange(CheckListHolder& list, const SearchText& text, SearchIndex& index) {
    const long long found = index.find(list, text);
    if (found >= 0)
        list.select(found);
}

} // namespace tarvelin
