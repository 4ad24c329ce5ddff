#pragma once

#include "accounts/Collation.h"
#include "text/TextRules.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// The sorted account lines in the order of a Collation. Besides the
// lines it keeps a UTF-8 byte-order mark that stood before the first line of the loaded file, so
// that the rewrite puts it back where it was. The lines are held as the rewrite's text itself,
// so a million lines cost one block of memory, not a million.
class SortedLineList {
public:
    std::size_t count() const { return m_starts.empty() ? 0 : m_starts.size() - 1; }
    // A view into savedText(), valid until the list is next replaced.
    std::string_view item(std::size_t i) const {
        return std::string_view(*m_text).substr(m_starts[i],
                                                m_starts[i + 1] - m_starts[i] - lineEnd.size());
    }
    std::vector<std::string> lines() const;

    // Takes the lines of a whole-file text (mark removed), cut by splitLines' rules, and puts
    // them into the collation's order (ties by their bytes).
    void replaceFromText(std::string_view text, const Collation& collation, bool hadBom);

    // The rewrite's text: the mark if there was one, then every line followed by CR LF.
    const std::string& savedText() const { return m_text ? *m_text : emptyText(); }
    // The same text, shared: it stays as it is, and alive, after the list is replaced, so that
    // what was cut from the lines can refer to it instead of holding copies. Null before the
    // first replace.
    std::shared_ptr<const std::string> sharedText() const { return m_text; }

private:
    static constexpr std::string_view lineEnd = textrules::lineEnd;
    void takeSorted(const std::vector<std::string_view>& sorted, bool hadBom);
    static const std::string& emptyText();

    std::shared_ptr<const std::string> m_text;
    std::vector<std::size_t> m_starts; // line i starts at m_starts[i]; one more for the end
};

} // namespace tarvelin
