#include "accounts/SortedLineList.h"

#include "platform/HugePages.h"
#include "platform/Parallel.h"
#include "text/LineSplitter.h"
#include "text/TextRules.h"

namespace tarvelin {

std::vector<std::string> SortedLineList::lines() const {
    std::vector<std::string> out;
    out.reserve(count());
    for (std::size_t i = 0; i < count(); ++i)
        out.emplace_back(item(i));
    return out;
}

void SortedLineList::replaceFromText(std::string_view text, const Collation& collation,
                                     bool hadBom) {
    std::vector<std::string_view> views = splitLineViews(text);
    collation.sort(views);
    takeSorted(views, hadBom);
}

// Built apart and swapped in, so that a failure (memory) leaves the list as it was.
void SortedLineList::takeSorted(const std::vector<std::string_view>& sorted, bool hadBom) {
    // A first line that itself begins with the mark's bytes would be taken for a mark kept aside
    // when the rewrite is read back; a mark in front keeps the rewrite unambiguous, so the
    // generation and every later import see exactly these lines again.
    if (!sorted.empty() && textrules::startsWithBom(sorted.front()))
        hadBom = true;
    const std::size_t lead = hadBom ? textrules::utf8Bom.size() : 0;
    std::vector<std::size_t> starts;
    starts.reserve(sorted.size() + 1);
    prepareBlock(starts.data(), starts.capacity() * sizeof(std::size_t));
    std::size_t size = lead;
    for (std::string_view line : sorted) {
        starts.push_back(size);
        size += line.size() + lineEnd.size();
    }
    starts.push_back(size);
    std::string text;
    text.reserve(size);
    prepareBlock(text.data(), size);
    text.resize(size);
    text.replace(0, lead, textrules::utf8Bom.substr(0, lead));
    // Each line has its place already, so shares of the lines are copied side by side. The
    // sorted lines lie scattered over the loaded text: each is requested a few lines ahead.
    const std::size_t shares = sharesFor(sorted.size());
    runShares(shares, [&](std::size_t share) {
        const ShareRange range = shareRange(share, shares, sorted.size());
        constexpr std::size_t ahead = 8;
        for (std::size_t i = range.first; i < range.last; ++i) {
#if defined(__GNUC__)
            if (i + ahead < range.last)
                __builtin_prefetch(sorted[i + ahead].data());
#endif
            char* const at = text.data() + starts[i];
            sorted[i].copy(at, sorted[i].size());
            lineEnd.copy(at + sorted[i].size(), lineEnd.size());
        }
    });
    auto shared = std::make_shared<const std::string>(std::move(text));
    m_text = std::move(shared);
    m_starts.swap(starts);
}

const std::string& SortedLineList::emptyText() {
    static const std::string empty;
    return empty;
}

} // namespace tarvelin
