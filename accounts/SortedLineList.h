#pragma once

#include "accounts/Collation.h"
#include "accounts/SharedLines.h"
#include "text/TextRules.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// Where the lines of a rewrite lie in its text (the mark if there was one, then every line and
// CR LF), cut into pieces of whole lines, with each piece's hash: a text said to be the rewrite
// (read back from the file it was written to) is checked by them.
class RewriteLayout {
public:
    std::size_t size() const { return m_starts->back(); }
    std::size_t lineCount() const { return m_starts->size() - 1; }
    // The piece's bytes [first, last) of the text.
    struct Piece {
        std::size_t first;
        std::size_t last;
    };
    std::size_t pieceCount() const;
    Piece piece(std::size_t index) const;
    // The piece's lines [first, last).
    Piece lines(std::size_t index) const;
    // Whether `text` holds exactly the bytes whose hashes were taken.
    bool matches(std::string_view text) const;

private:
    friend class PendingRewrite;
    friend class SortedLineList;
    static const std::shared_ptr<const SharedLines::Starts>& noLines();
    // Shared with the lines handed out, which outlive a replaced list.
    std::shared_ptr<const SharedLines::Starts> m_starts = noLines();
    std::size_t m_linesPerPiece = 1;
    std::vector<std::uint64_t> m_hashes; // one per piece, taken as the piece was made
};

// The lines of a loaded text in a collation's order, laid out as the rewrite's text but not yet
// copied into it: places in the loaded text, which must stay as it is until the rewrite has been
// produced. Made by SortedLineList::order, written by produce, taken into the list by
// SortedLineList::take or keep.
class PendingRewrite {
public:
    // The rewrite's size in bytes.
    std::size_t size() const { return m_layout.size(); }
    // Hands the rewrite's bytes to `write` in order, piece by piece, until it returns false.
    // The pieces of a large list are copied on several threads side by side, a few at a time,
    // so that no more than those few are held beside the loaded text.
    void produce(const std::function<bool(std::string_view)>& write);

private:
    friend class SortedLineList;
    void copyPiece(std::size_t index, std::string& into);

    OrderedLines m_sorted;
    RewriteLayout m_layout;
};

// The sorted account lines in the order of a Collation. Besides the
// lines it keeps a UTF-8 byte-order mark that stood before the first line of the loaded file, so
// that the rewrite puts it back where it was. The lines are held as the rewrite's text itself,
// so a million lines cost one block of memory, not a million.
class SortedLineList {
public:
    std::size_t count() const { return m_layout.lineCount(); }
    // A view into savedText(), valid until the list is next replaced.
    std::string_view item(std::size_t i) const {
        return SharedLines::lineOf(*m_text, *m_layout.m_starts, i);
    }
    std::vector<std::string> lines() const;

    // Takes the lines of a whole-file text (mark removed), cut by splitLines' rules, and puts
    // them into the collation's order (ties by their bytes).
    void replaceFromText(std::string_view text, const Collation& collation, bool hadBom);
    // The same in two steps, so that the rewrite's text is never held beside the loaded one:
    // the order of the lines (views into `text`), and, once the rewrite has been written and
    // read back into `rewrite` (which may reuse the loaded text's memory), the list taken from
    // it. False, the list unchanged, when `rewrite` is not exactly what `pending` produced: the
    // file was changed after it was written.
    static PendingRewrite order(std::string_view text, const Collation& collation, bool hadBom);
    bool take(PendingRewrite&& pending, std::string&& rewrite);
    // The list of `pending` with its text copied from the loaded one, where the rewrite was not
    // read back (it failed).
    void keep(PendingRewrite&& pending);

    // A list taken from its file lets go of its text, which that file holds, and keeps only
    // where its lines lie: no item may be read until restoreText. False, nothing changed, for
    // a list whose text is in memory alone.
    bool releaseText();
    // The released text again, read from its file: taken when it is exactly the text let go;
    // otherwise the list is emptied and false returned.
    bool restoreText(std::string&& text);

    // The rewrite's text: the mark if there was one, then every line followed by CR LF.
    const std::string& savedText() const { return m_text ? *m_text : emptyText(); }
    // The lines with that text, shared: they stay as they are, and alive, after the list is
    // replaced, so that what was cut from the lines can refer to them instead of holding copies.
    // Empty before the first replace and while the text is let go.
    SharedLines sharedLines() const { return {m_text, m_layout.m_starts}; }

private:
    static const std::string& emptyText();

    std::shared_ptr<const std::string> m_text;
    RewriteLayout m_layout;
    bool m_inFile = false; // the text is the one read back from the file it was written to
};

} // namespace tarvelin
