#pragma once

#include "text/TextRules.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace tarvelin {

// The lines of a text that arrives in pieces, by the generation's line rule: a line ends at LF;
// every CR is left out of the text (the one right before the LF belongs to the line end, any
// other is dropped and the line goes on); every other byte is text; bytes after the last LF
// make one more line. With `skipByteOrderMark` a UTF-8 byte-order mark at the very start of
// the text is not part of it. Where the pieces are cut makes no difference to the lines.
//
// feed() every piece in order, then finish(). Each calls `take(line)` for every line it
// completes, with a view that is valid during the call only; `take` returns false to stop,
// and so does the call.
class PieceLineReader {
public:
    explicit PieceLineReader(bool skipByteOrderMark)
        : m_skipMark(skipByteOrderMark) {}

    template <class Take> bool feed(std::string_view piece, Take&& take) {
        while (!piece.empty()) {
            const void* found = std::memchr(piece.data(), lf, piece.size());
            if (!found) {
                m_pending.append(piece); // the line goes on in the next piece
                return true;
            }
            const auto length =
                static_cast<std::size_t>(static_cast<const char*>(found) - piece.data());
            std::string_view raw = piece.substr(0, length);
            piece.remove_prefix(length + 1);
            if (!m_pending.empty()) {
                m_pending.append(raw);
                raw = m_pending;
            }
            const bool goOn = deliver(raw, take);
            m_pending.clear();
            if (!goOn)
                return false;
        }
        return true;
    }

    template <class Take> bool finish(Take&& take) {
        std::string_view raw = m_pending;
        if (m_first)
            raw = withoutMark(raw);
        // Bytes after the last LF, a lone CR among them, make a line; nothing does not.
        const bool goOn = raw.empty() || deliver(raw, take);
        m_pending.clear();
        return goOn;
    }

private:
    static constexpr char lf = textrules::lf;
    static constexpr char cr = textrules::cr;

    std::string_view withoutMark(std::string_view raw) {
        m_first = false;
        if (m_skipMark && textrules::startsWithBom(raw))
            raw.remove_prefix(textrules::utf8Bom.size());
        return raw;
    }

    template <class Take> bool deliver(std::string_view raw, Take& take) {
        if (m_first)
            raw = withoutMark(raw);
        // The CR of a CR LF line end goes first; any other is rare and costs a copy.
        if (!raw.empty() && raw.back() == cr)
            raw.remove_suffix(1);
        if (raw.find(cr) == std::string_view::npos)
            return take(raw);
        m_scratch.clear();
        for (const char c : raw) {
            if (c != cr)
                m_scratch.push_back(c);
        }
        return take(std::string_view(m_scratch));
    }

    bool m_skipMark;
    bool m_first = true; // no line delivered yet: the mark may still stand at the start
    std::string m_pending;
    std::string m_scratch;
};

} // namespace tarvelin
