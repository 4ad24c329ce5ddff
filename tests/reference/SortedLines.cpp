/*
 * Reference helpers that sort string lines with a Collation's view-based sort and feed ready-cut
 * lines to a SortedLineList by rebuilding the LF-joined text it reads.
 */
#include "reference/SortedLines.h"

#include "text/TextRules.h"

#include <cstddef>
#include <string_view>

namespace tarvelin::reference {

void sort(const Collation& collation, std::vector<std::string>& lines) {
    // The views borrow the bytes of `lines`, so the sorted strings are built as a separate vector
    // and only then swapped in.
    std::vector<std::string_view> views(lines.begin(), lines.end());
    collation.sort(views);
    std::vector<std::string> sorted(views.begin(), views.end());
    lines.swap(sorted);
}

void replaceFromLines(SortedLineList& list, const std::vector<std::string>& lines,
                      const Collation& collation, bool hadBom) {
    // One extra byte per line for its LF: lines "ab" and "" need 2+1+0+1 = 4 bytes, giving
    // "ab\n\n".
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 1;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += textrules::lf; // after every line, so that a last empty line stays a line
    }
    list.replaceFromText(text, collation, hadBom);
}

} // namespace tarvelin::reference
