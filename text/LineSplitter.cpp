#include "text/LineSplitter.h"

#include "platform/HugePages.h"
#include "platform/Parallel.h"
#include "text/TextRules.h"

#include <algorithm>
#include <cstring>

namespace tarvelin {
namespace {

using textrules::cr;
using textrules::lf;

// The position of the next `c` at or after a position, or the text's size. Each byte is scanned
// at most once per character sought, however the breaks are mixed (a file of lone CRs does not
// rescan its rest for an LF at every line).
class NextOf {
public:
    NextOf(std::string_view text, char c)
        : m_text(text)
        , m_c(c) {}
    std::size_t from(std::size_t pos) {
        if (!m_valid || m_at < pos) {
            const void* found = std::memchr(m_text.data() + pos, m_c, m_text.size() - pos);
            m_at = found ? static_cast<std::size_t>(static_cast<const char*>(found) - m_text.data())
                         : m_text.size();
            m_valid = true;
        }
        return m_at;
    }

private:
    std::string_view m_text;
    char m_c;
    std::size_t m_at = 0;
    bool m_valid = false;
};

// Calls `take` with every line in order: a line runs up to the next CR or LF or to the end;
// after it one CR, then one LF, is skipped.
template <class Take> void forEachLine(std::string_view text, Take&& take) {
    NextOf nextLf(text, lf);
    NextOf nextCr(text, cr);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t a = nextLf.from(pos);
        const std::size_t b = nextCr.from(pos);
        const std::size_t end = a < b ? a : b;
        take(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == cr)
            ++pos;
        if (pos < text.size() && text[pos] == lf)
            ++pos;
    }
}

// An upper estimate of the line count good for the usual files (one kind of break throughout),
// so the list is reserved once instead of regrown.
std::size_t occurrences(std::string_view text, char c) {
    std::size_t count = 0;
    const char* const end = text.data() + text.size();
    for (const char* p = text.data(); p != end; ++p) {
        p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
        if (!p)
            break;
        ++count;
    }
    return count;
}

std::size_t estimatedLines(std::string_view text) {
    const std::size_t lfs = occurrences(text, lf);
    return (lfs > 0 ? lfs : occurrences(text, cr)) + 1;
}

} // namespace

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    lines.reserve(estimatedLines(text));
    forEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

void placeLines(std::string_view text, const std::function<void(std::size_t)>& room,
                const std::function<void(std::size_t, std::string_view)>& place) {
    if (text.empty()) {
        room(0);
        return;
    }
    // Every LF ends the step of the cut that consumes it, so a line starts right after each
    // one: parts of the text that begin there are cut on their own into exactly the lines the
    // whole would give, in the same order.
    constexpr std::size_t bytesPerPart = std::size_t{1} << 20;
    const std::size_t parts = sharesFor(text.size(), bytesPerPart);
    if (parts == 1) {
        std::size_t count = 0;
        forEachLine(text, [&](std::string_view) { ++count; });
        room(count);
        std::size_t at = 0;
        forEachLine(text, [&](std::string_view line) { place(at++, line); });
        return;
    }
    std::vector<std::size_t> starts(parts + 1, text.size());
    starts[0] = 0;
    for (std::size_t k = 1; k < parts; ++k) {
        const std::size_t from = std::max(starts[k - 1], text.size() * k / parts);
        const std::size_t lfAt = text.find(lf, from);
        starts[k] = lfAt == std::string_view::npos ? text.size() : lfAt + 1;
    }
    std::vector<std::size_t> firstLine(parts + 1, 0);
    runShares(parts, [&](std::size_t k) {
        std::size_t count = 0;
        forEachLine(text.substr(starts[k], starts[k + 1] - starts[k]),
                    [&](std::string_view) { ++count; });
        firstLine[k + 1] = count;
    });
    for (std::size_t k = 0; k < parts; ++k)
        firstLine[k + 1] += firstLine[k];
    room(firstLine[parts]);
    runShares(parts, [&](std::size_t k) {
        std::size_t at = firstLine[k];
        forEachLine(text.substr(starts[k], starts[k + 1] - starts[k]),
                    [&](std::string_view line) { place(at++, line); });
    });
}

std::vector<std::string_view> splitLineViews(std::string_view text) {
    std::vector<std::string_view> lines;
    placeLines(
        text,
        [&](std::size_t count) {
            lines.reserve(count);
            prepareBlock(lines.data(), count * sizeof(std::string_view));
            lines.resize(count);
        },
        [&](std::size_t i, std::string_view line) { lines[i] = line; });
    return lines;
}

} // namespace tarvelin
