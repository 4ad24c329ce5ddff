/*
 * Finds the first check-list item that contains a search text under ASCII case folding. rebuild
 * lays every name, folded, end to end with a separator after each, and records each item's start
 * and whether it is ASCII or valid UTF-8. find rebuilds when the index is invalid or the item
 * count no longer matches. It then searches the typed UTF-8 form and, for non-ASCII text, the
 * Windows-1252 form, each only among names stored in that form. searchChange selects the hit.
 */
#include "accounts/AccountSearch.h"

#include "accounts/CheckListHolder.h"
#include "text/Encoding.h"
#include "text/TextRules.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace tarvelin {
namespace {

// A match that reaches this byte runs from one name into the next; firstItemContaining rejects it.
constexpr char itemSeparator = '\n'; // never part of a name cut from a line

// textrules::asciiLower as a table: the index folds every byte of every name through it.
struct FoldTable {
    std::array<unsigned char, 256> lower{};
    // constexpr, so the table is computed at compile time.
    constexpr FoldTable() {
        for (std::size_t i = 0; i < lower.size(); ++i)
            lower[i] = static_cast<unsigned char>(textrules::asciiLower(static_cast<char>(i)));
    }
};
constexpr FoldTable fold;

} // namespace

SearchText SearchText::fromUtf8(std::string_view typed) {
    return SearchText{std::string(typed), encoding::utf8ToCp1252(typed)};
}

void SearchIndex::invalidate() {
    m_valid = false;
    // Swapped out, not assigned: an empty string assigned keeps the block it had.
    std::string().swap(m_folded);
    std::vector<std::size_t>().swap(m_starts);
    std::vector<std::uint8_t>().swap(m_utf8);
}

void SearchIndex::rebuild(const CheckListHolder& list) {
    const std::size_t n = list.count();
    // Each name takes its length plus one separator. Items "ab" and "c" give total 5, the text
    // "ab\nc\n" and starts {0, 3, 5}.
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i)
        total += list.item(i).size() + 1;
    m_folded.resize(total);
    m_starts.resize(n + 1);
    m_utf8.resize(n);
    char* out = m_folded.data();
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string_view item = list.item(i);
        m_starts[i] = at;
        bool ascii = true;
        for (const char c : item) {
            const auto byte = static_cast<unsigned char>(c);
            // A name stays ascii only if every byte is below the limit; such a name counts as
            // UTF-8 without the isValidUtf8 call.
            ascii = ascii && byte < encoding::asciiLimit;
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
        // Since a hit always lies below the last start, upper_bound never returns end. The item is
        // the one whose start comes just before. With starts {0, 3, 5}, a hit at 1 gives next
        // pointing at 3, item 0 and itemEnd 2. A text of length 2 found there ends at 3, which is
        // past 2, so it crosses the separator.
        const auto next = std::upper_bound(m_starts.begin(), m_starts.end(), hit);
        const auto item = static_cast<std::size_t>(next - m_starts.begin()) - 1;
        const std::size_t itemEnd = *next - 1; // where its separator stands
        if (hit + k > itemEnd) {
            from = hit + 1; // the hit runs across a separator: not inside one name
            continue;
        }
        // Any accepts every item; Utf8 needs the flag set, NotUtf8 needs it clear.
        const bool formFits = form == Form::Any || (m_utf8[item] != 0) == (form == Form::Utf8);
        if (formFits)
            return static_cast<long long>(item);
        // Every hit in this item would fail the same form test, so the search resumes at the next
        // item's start.
        from = *next; // the name is searched in its other form: go on with the next one
    }
}

long long SearchIndex::find(const CheckListHolder& list, const SearchText& text) {
    if (text.utf8.empty())
        return -1;
    // The count check also catches a holder whose item count changed without invalidate.
    if (!m_valid || m_starts.size() != list.count() + 1)
        rebuild(list);
    const std::string utf8 = textrules::asciiLower(text.utf8);
    // Folded all-ASCII text is the same bytes in both encodings, so one pass over every name
    // decides.
    if (encoding::isAscii(utf8))
        return firstItemContaining(utf8, Form::Any);
    const long long inUtf8 = firstItemContaining(utf8, Form::Utf8);
    // Without a Windows-1252 form, only the names stored as UTF-8 can match.
    if (!text.cp1252)
        return inUtf8;
    const long long inCp1252 =
        firstItemContaining(textrules::asciiLower(*text.cp1252), Form::NotUtf8);
    if (inUtf8 < 0)
        return inCp1252;
    if (inCp1252 < 0)
        return inUtf8;
    // Each search returns the first item in its own form; the smaller index is the first item
    // overall.
    return std::min(inUtf8, inCp1252);
}

void searchChange(CheckListHolder& list, const SearchText& text, SearchIndex& index) {
    const long long found = index.find(list, text);
    // A result of -1 leaves the selection as it was.
    if (found >= 0)
        list.select(found);
}

} // namespace tarvelin
