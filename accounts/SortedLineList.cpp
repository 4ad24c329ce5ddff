#include "accounts/SortedLineList.h"

#include "platform/HugePages.h"
#include "platform/Parallel.h"
#include "text/LineSplitter.h"
#include "text/TextRules.h"

#include <algorithm>
#include <cstring>

namespace tarvelin {
namespace {

constexpr std::string_view lineEnd = textrules::lineEnd;

// Lines to a piece of the rewrite: small where one thread copies them, so that the one buffer
// stays in the processor's cache; larger where several threads copy a piece each, so that a
// round's writes hand the kernel a good share of the file, while the round's pieces held beside
// the loaded text stay a few MB.
constexpr std::size_t linesPerSerialPiece = 1024;
constexpr std::size_t linesPerParallelPiece = 2048;

// A hash of a piece's bytes, to tell the text read back from the one written. Eight bytes at a
// time, each step a multiplication that carries every bit of the word into the high half,
// folded back by the shift; the size goes in first, so texts of other lengths differ too.
std::uint64_t pieceHash(std::string_view bytes) {
    constexpr std::uint64_t multiplier = 0x9E37'79B9'7F4A'7C15u;
    constexpr unsigned fold = 29;
    std::uint64_t hash = bytes.size() * multiplier;
    const auto step = [&](std::uint64_t word) {
        hash = (hash ^ word) * multiplier;
        hash ^= hash >> fold;
    };
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= bytes.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        step(word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
    step(tail);
    return hash;
}

} // namespace

const std::shared_ptr<const SharedLines::Starts>& RewriteLayout::noLines() {
    static const auto none = std::make_shared<const SharedLines::Starts>(SharedLines::Starts{0});
    return none;
}

std::size_t RewriteLayout::pieceCount() const {
    return std::max<std::size_t>(1, (lineCount() + m_linesPerPiece - 1) / m_linesPerPiece);
}

RewriteLayout::Piece RewriteLayout::lines(std::size_t index) const {
    const std::size_t first = std::min(lineCount(), index * m_linesPerPiece);
    return {first, std::min(lineCount(), first + m_linesPerPiece)};
}

RewriteLayout::Piece RewriteLayout::piece(std::size_t index) const {
    // The first piece holds the mark too.
    const SharedLines::Starts& starts = *m_starts;
    return {index == 0 ? 0 : starts[lines(index).first], starts[lines(index).last]};
}

bool RewriteLayout::matches(std::string_view text) const {
    if (text.size() != size() || m_hashes.size() != pieceCount())
        return false;
    const std::size_t pieces = pieceCount();
    std::vector<std::uint8_t> same(pieces, 0);
    const std::size_t shares = sharesFor(lineCount());
    runShares(shares, [&](std::size_t share) {
        const ShareRange range = shareRange(share, shares, pieces);
        for (std::size_t index = range.first; index < range.last; ++index) {
            const Piece bytes = piece(index);
            const std::uint64_t hash =
                pieceHash(text.substr(bytes.first, bytes.last - bytes.first));
            same[index] = hash == m_hashes[index] ? 1 : 0;
        }
    });
    return std::find(same.begin(), same.end(), 0) == same.end();
}

// The sorted lines lie scattered over the loaded text: each is requested a few lines ahead.
void PendingRewrite::copyPiece(std::size_t index, std::string& into) {
    const RewriteLayout::Piece bytes = m_layout.piece(index);
    into.resize(bytes.last - bytes.first);
    char* const base = into.data() - bytes.first;
    const SharedLines::Starts& starts = *m_layout.m_starts;
    const auto [firstLine, lastLine] = m_layout.lines(index);
    if (index == 0)
        textrules::utf8Bom.substr(0, starts[0]).copy(base, starts[0]);
    constexpr std::size_t ahead = 8;
    for (std::size_t i = firstLine; i < lastLine; ++i) {
#if defined(__GNUC__)
        if (i + ahead < lastLine)
            __builtin_prefetch(m_sorted.line(i + ahead).data());
#endif
        char* const at = base + starts[i];
        const std::string_view line = m_sorted.line(i);
        line.copy(at, line.size());
        lineEnd.copy(at + line.size(), lineEnd.size());
    }
    m_layout.m_hashes[index] = pieceHash(into);
}

void PendingRewrite::produce(const std::function<bool(std::string_view)>& write) {
    const std::size_t pieces = m_layout.pieceCount();
    const std::size_t side = std::min(pieces, workerCount());
    if (m_layout.m_linesPerPiece == linesPerSerialPiece || side < 2) {
        std::string buffer;
        for (std::size_t index = 0; index < pieces; ++index) {
            copyPiece(index, buffer);
            if (!write(buffer))
                return;
        }
        return;
    }
    // In rounds: a piece a thread, then the round's pieces written in order on this thread.
    // Their room, for the largest piece, is taken here: the threads' own pools would keep it
    // from the later steps, and pieces of other sizes would leave holes in them.
    std::size_t largest = 0;
    for (std::size_t index = 0; index < pieces; ++index) {
        const RewriteLayout::Piece bytes = m_layout.piece(index);
        largest = std::max(largest, bytes.last - bytes.first);
    }
    std::vector<std::string> buffers(side);
    for (std::string& buffer : buffers)
        buffer.reserve(largest);
    for (std::size_t first = 0; first < pieces; first += side) {
        const std::size_t round = std::min(side, pieces - first);
        runShares(round, [&](std::size_t share) { copyPiece(first + share, buffers[share]); });
        for (std::size_t share = 0; share < round; ++share) {
            if (!write(buffers[share]))
                return;
        }
    }
}

std::vector<std::string> SortedLineList::lines() const {
    std::vector<std::string> out;
    out.reserve(count());
    for (std::size_t i = 0; i < count(); ++i)
        out.emplace_back(item(i));
    return out;
}

PendingRewrite SortedLineList::order(std::string_view text, const Collation& collation,
                                     bool hadBom) {
    PendingRewrite pending;
    pending.m_sorted = collation.order(text);
    const OrderedLines& sorted = pending.m_sorted;
    // A first line that itself begins with the mark's bytes would be taken for a mark kept aside
    // when the rewrite is read back; a mark in front keeps the rewrite unambiguous, so the
    // generation and every later import see exactly these lines again.
    const std::size_t n = sorted.count();
    if (n > 0 && textrules::startsWithBom(sorted.line(0)))
        hadBom = true;
    RewriteLayout& layout = pending.m_layout;
    SharedLines::Starts starts;
    starts.reserve(n + 1);
    prepareBlock(starts.block(), starts.blockBytes());
    std::size_t size = hadBom ? textrules::utf8Bom.size() : 0;
    for (std::size_t i = 0; i < n; ++i) {
        starts.push_back(size);
        size += sorted.line(i).size() + lineEnd.size();
    }
    starts.push_back(size);
    layout.m_starts = std::make_shared<const SharedLines::Starts>(std::move(starts));
    layout.m_linesPerPiece = sharesFor(n) > 1 ? linesPerParallelPiece : linesPerSerialPiece;
    layout.m_hashes.assign(layout.pieceCount(), 0);
    return pending;
}

bool SortedLineList::take(PendingRewrite&& pending, std::string&& rewrite) {
    if (!pending.m_layout.matches(rewrite))
        return false;
    // Built apart and swapped in, so that a failure (memory) leaves the list as it was.
    auto shared = std::make_shared<const std::string>(std::move(rewrite));
    m_text = std::move(shared);
    m_layout = std::move(pending.m_layout);
    m_inFile = true;
    return true;
}

void SortedLineList::keep(PendingRewrite&& pending) {
    std::string rewrite;
    rewrite.reserve(pending.size());
    prepareBlock(rewrite.data(), pending.size());
    pending.produce([&](std::string_view piece) {
        rewrite.append(piece);
        return true;
    });
    auto shared = std::make_shared<const std::string>(std::move(rewrite));
    m_text = std::move(shared);
    m_layout = std::move(pending.m_layout);
    m_inFile = false;
}

bool SortedLineList::releaseText() {
    if (!m_inFile || !m_text)
        return false;
    m_text.reset();
    return true;
}

bool SortedLineList::restoreText(std::string&& text) {
    if (m_text)
        return true; // nothing was let go
    if (!m_layout.matches(text)) {
        *this = SortedLineList();
        return false;
    }
    m_text = std::make_shared<const std::string>(std::move(text));
    return true;
}

void SortedLineList::replaceFromText(std::string_view text, const Collation& collation,
                                     bool hadBom) {
    keep(order(text, collation, hadBom));
}

const std::string& SortedLineList::emptyText() {
    static const std::string empty;
    return empty;
}

} // namespace tarvelin
