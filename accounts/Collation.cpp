#include "accounts/Collation.h"

#include "platform/HugePages.h"
#include "platform/LocaleCollator.h"
#include "platform/Parallel.h"
#include "text/AsciiWords.h"
#include "text/LineSplitter.h"
#include "text/TextRules.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <limits>

namespace tarvelin {
namespace {

// The shared ASCII folding as an unsigned byte, which the comparisons and keys order by; inline:
// the sort folds every byte it looks at.
inline unsigned char foldedByte(char c) {
    return static_cast<unsigned char>(textrules::asciiLower(c));
}

// Starts loading a line that will be looked at shortly: the lines lie scattered in memory once
// the entries are reordered, and waiting for each one dominates the sort otherwise.
inline void prefetch(const void* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Folded comparison of a and b from byte `from` on (both are known to agree before it):
// negative, zero or positive as in memcmp, a prefix coming first.
int compareFoldedFrom(std::string_view a, std::string_view b, std::size_t from) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = from; i < common; ++i) {
        const unsigned char x = foldedByte(a[i]);
        const unsigned char y = foldedByte(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool bytewiseLess(std::string_view a, std::string_view b, std::size_t from = 0) {
    const int folded = compareFoldedFrom(a, b, from);
    return folded != 0 ? folded < 0 : a < b; // string_view compares bytes as unsigned
}

constexpr std::size_t keyBytes = 8;

// Eight folded bytes of `s` from `offset` on as one big-endian number; bytes past the end count
// as 0, so comparing keys is comparing folded bytes, a shorter text not after a longer one.
std::uint64_t keyAt(std::string_view s, std::size_t offset) {
    std::uint64_t key = 0;
    const std::size_t end = std::min(s.size(), offset + keyBytes);
    std::size_t i = offset;
    for (; i < end; ++i)
        key = (key << 8) | foldedByte(s[i]);
    for (; i < offset + keyBytes; ++i)
        key <<= 8;
    return key;
}

// One line to be sorted: two numbers the sort on folded bytes orders by first (16 folded bytes
// at the current offset), and where the line lies.
using Entry = OrderedLines::Line;

// Where the entries' lines lie: each at a place in one text, its start and size packed ...
struct InText {
    const char* base;
    static std::size_t size(const Entry& e) { return packedspan::sizeOf(e.place); }
    std::string_view text(const Entry& e) const {
        return {base + packedspan::startOf(e.place), size(e)};
    }
};
// ... or each the view of that number among several.
struct InViews {
    const std::string_view* views;
    std::size_t size(const Entry& e) const { return views[e.place].size(); }
    std::string_view text(const Entry& e) const { return views[e.place]; }
};

// Both keys as one number: compared without a branch, which the sort's loop profits from.
__extension__ using WideKey = unsigned __int128;
WideKey keyOf(const Entry& e) {
    return (static_cast<WideKey>(e.key) << (keyBytes * CHAR_BIT)) | e.key2;
}

// Entries that agree in their folded bytes before `offset`.
struct Run {
    Entry* first;
    Entry* last;
    std::size_t offset;
};

// Below this many lines one thread sorts faster than several start.
constexpr std::size_t parallelLines = std::size_t{1} << 15;

bool sortsInParallel(std::size_t lines) {
    return lines >= parallelLines && workerCount() > 1;
}

// The stack of pending runs of a sort on one thread, with room for the most it can hold: the
// runs on it never overlap and hold two entries or more. It is made before the entries, so that
// it never grows above them in memory: the entries' block, released last, then joins the free
// end of the heap, and the sorted text that follows reuses its pages instead of new ones. A sort
// on several threads has a stack per bucket and none here: an unused room before the entries
// would join them once they are freed, and the next block taken there would need fresh pages.
std::vector<Run> runStackFor(std::size_t lines) {
    std::vector<Run> pending;
    if (!sortsInParallel(lines))
        pending.reserve(lines / 2 + 1);
    return pending;
}

// Multikey sort on folded bytes: the entries are ordered by the keys of 16 bytes at an offset;
// each run of equal keys is then ordered by the next 16 bytes, and so on, so that lines sharing
// a long prefix cost one pass per 16 shared bytes rather than a full comparison each time. Runs
// that cannot be split further, and small runs, are finished by the full comparison (folded
// bytes, then raw bytes), which makes the order total. The pending runs live on an explicit
// stack, so a file of long equal lines cannot exhaust the call stack.
template <class Lines>
void multikeySort(Entry* first, Entry* last, std::vector<Run>& pending, const Lines& lines) {
    constexpr std::ptrdiff_t smallRun = 24;
    pending.assign(1, {first, last, 0});
    while (!pending.empty()) {
        const Run r = pending.back();
        pending.pop_back();
        if (r.last - r.first <= smallRun) {
            std::sort(r.first, r.last, [&](const Entry& a, const Entry& b) {
                return bytewiseLess(lines.text(a), lines.text(b), r.offset);
            });
            continue;
        }
        constexpr std::ptrdiff_t ahead = 16;
        for (Entry* e = r.first; e != r.last; ++e) {
            if (r.last - e > ahead) {
                const std::string_view later = lines.text(e[ahead]);
                prefetch(later.data() + std::min(r.offset, later.size()));
            }
            const std::string_view text = lines.text(*e);
            e->key = keyAt(text, r.offset);
            e->key2 = keyAt(text, r.offset + keyBytes);
        }
        std::sort(r.first, r.last,
                  [](const Entry& a, const Entry& b) { return keyOf(a) < keyOf(b); });
        const std::size_t next = r.offset + 2 * keyBytes;
        for (Entry* runBegin = r.first; runBegin != r.last;) {
            Entry* runEnd = runBegin + 1;
            bool longer = lines.size(*runBegin) > next;
            while (runEnd != r.last && runEnd->key == runBegin->key &&
                   runEnd->key2 == runBegin->key2) {
                longer = longer || lines.size(*runEnd) > next;
                ++runEnd;
            }
            if (runEnd - runBegin > 1) {
                if (longer) {
                    pending.push_back({runBegin, runEnd, next});
                } else {
                    // Folded bytes agree up to the end of every line here: only the length
                    // (a line ending where another holds 0 bytes) and the raw bytes remain.
                    std::sort(runBegin, runEnd, [&](const Entry& a, const Entry& b) {
                        return bytewiseLess(lines.text(a), lines.text(b), next);
                    });
                }
            }
            runBegin = runEnd;
        }
    }
}

bool holdsNul(std::string_view s) {
    return s.find('\0') != std::string_view::npos;
}

// The most buckets the sort on several threads cuts the entries into.
constexpr std::size_t maxBuckets = 64;

// Sorts the entries on several threads (sample sort): splitters drawn from evenly spaced
// entries and put in order cut the entries into buckets by the full order `less`, each entry
// goes to the bucket between the splitters around it, and each bucket is then sorted on its own
// by `sortBucket`. Since `less` is a total order, the buckets in turn are the sorted whole, the
// same whatever the number of threads or the splitters drawn. `withLess(use)` calls `use` with a
// `less` that it may call on its own thread for as long as it runs.
template <class WithLess, class SortBucket>
void sortInBuckets(std::vector<Entry>& entries, const WithLess& withLess,
                   const SortBucket& sortBucket) {
    const std::size_t buckets = std::min<std::size_t>(4 * workerCount(), maxBuckets);
    constexpr std::size_t samplesPerBucket = 32;
    std::vector<Entry> splitters;
    const std::size_t samples = buckets * samplesPerBucket;
    splitters.reserve(samples);
    for (std::size_t i = 0; i < samples; ++i)
        splitters.push_back(entries[i * entries.size() / samples]);
    withLess([&](const auto& less) { std::sort(splitters.begin(), splitters.end(), less); });
    for (std::size_t b = 1; b < buckets; ++b)
        splitters[b - 1] = splitters[b * samplesPerBucket];
    splitters.resize(buckets - 1);

    // Each entry's bucket, kept in its second key until the bucket sorts, and how many each
    // share of the entries gives every bucket. The counts live on the stack: a step that frees
    // the entries then finds no small block left above them on the heap, and the sorted text
    // that follows reuses their pages.
    const std::size_t shares = workerCount();
    std::array<std::size_t, mostWorkers * maxBuckets> counts{};
    runShares(shares, [&](std::size_t share) {
        const ShareRange range = shareRange(share, shares, entries.size());
        std::size_t* const count = counts.data() + share * buckets;
        withLess([&](const auto& less) {
            for (std::size_t i = range.first; i < range.last; ++i) {
                const auto b = static_cast<std::size_t>(
                    std::upper_bound(splitters.begin(), splitters.end(), entries[i], less) -
                    splitters.begin());
                entries[i].key2 = b;
                ++count[b];
            }
        });
    });
    std::array<std::size_t, maxBuckets + 1> start{};
    for (std::size_t b = 0; b < buckets; ++b) {
        std::size_t total = 0;
        for (std::size_t share = 0; share < shares; ++share)
            total += counts[share * buckets + b];
        start[b + 1] = start[b] + total;
    }

    // Every entry moved into its bucket's place in turn, in place: each swap puts one entry
    // where it belongs.
    std::array<std::size_t, maxBuckets> next{};
    std::copy(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(buckets), next.begin());
    for (std::size_t b = 0; b < buckets; ++b) {
        while (next[b] < start[b + 1]) {
            const std::size_t i = next[b];
            const std::size_t home = entries[i].key2;
            if (home == b) {
                ++next[b];
                continue;
            }
            std::swap(entries[i], entries[next[home]++]);
        }
    }
    runShares(buckets, [&](std::size_t b) {
        sortBucket(entries.data() + start[b], entries.data() + start[b + 1]);
    });
}

} // namespace

// A line folded and closed by NUL, as the collator takes it, in a buffer that keeps the line
// folded last and is valid until the next line; short lines take no allocation. Every line it
// is given must stay unchanged while the buffer lives.
class FoldedLine {
public:
    FoldedLine() = default;
    FoldedLine(const FoldedLine&) = delete;
    FoldedLine& operator=(const FoldedLine&) = delete;

    const char* of(std::string_view line) {
        if (m_folded && line.data() == m_line.data() && line.size() == m_line.size())
            return m_folded;
        char* out = m_short.data();
        if (line.size() >= m_short.size()) {
            m_long.resize(line.size() + 1);
            out = m_long.data();
        }
        textrules::asciiLowerInto(line, out);
        out[line.size()] = '\0';
        m_line = line;
        m_folded = out;
        return out;
    }

private:
    static constexpr std::size_t shortBytes = 256;
    std::string_view m_line;
    const char* m_folded = nullptr;
    std::array<char, shortBytes> m_short;
    std::string m_long;
};

struct Collation::Impl {
    std::unique_ptr<const LocaleCollator> locale; // null: folded bytes decide

    // The locale's order of two folded, NUL-terminated texts; an empty text comes first and
    // texts the locale finds equal are ordered by their raw bytes.
    bool localeLess(const char* foldedA, const char* foldedB, std::string_view rawA,
                    std::string_view rawB) const {
        if (rawA.empty() || rawB.empty())
            return rawA.empty() && !rawB.empty();
        const int order = locale->compare(foldedA, foldedB);
        return order != 0 ? order < 0 : rawA < rawB;
    }

    template <class Lines>
    void sortEntries(std::vector<Entry>& entries, std::vector<Run>& pending,
                     const Lines& lines) const {
        // The collator sees a text only up to its first NUL; lines holding one (which the import
        // refuses) put all lines into folded byte order, so that the order stays one.
        const bool parallel = sortsInParallel(entries.size());
        if (!locale || std::any_of(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return holdsNul(lines.text(e)); })) {
            if (!parallel) {
                multikeySort(entries.data(), entries.data() + entries.size(), pending, lines);
                return;
            }
            pending = {}; // each bucket has a stack of its own
            sortInBuckets(
                entries,
                [&](const auto& use) {
                    use([&](const Entry& a, const Entry& b) {
                        return bytewiseLess(lines.text(a), lines.text(b));
                    });
                },
                [&](Entry* first, Entry* last) {
                    std::vector<Run> stack;
                    stack.reserve(static_cast<std::size_t>(last - first) / 2 + 1);
                    multikeySort(first, last, stack, lines);
                });
            return;
        }
        // Each comparison folds its two lines for the collator, a folded copy of every line
        // would hold the text's size once more. A sort keeps a buffer per side, which keeps the
        // line folded last: it compares one line, its pivot, with many in a row.
        const auto lessWith = [&](FoldedLine& left, FoldedLine& right) {
            return [&](const Entry& a, const Entry& b) {
                const std::string_view rawA = lines.text(a);
                const std::string_view rawB = lines.text(b);
                return localeLess(left.of(rawA), right.of(rawB), rawA, rawB);
            };
        };
        const auto sortRange = [&](Entry* first, Entry* last) {
            FoldedLine left;
            FoldedLine right;
            std::sort(first, last, lessWith(left, right));
        };
        if (!parallel) {
            sortRange(entries.data(), entries.data() + entries.size());
            return;
        }
        // The buckets' cut compares on several threads at once, each with buffers of its own.
        sortInBuckets(
            entries,
            [&](const auto& use) {
                FoldedLine left;
                FoldedLine right;
                use(lessWith(left, right));
            },
            sortRange);
    }
};

Collation::Collation(std::shared_ptr<const Impl> impl)
    : m_impl(std::move(impl)) {}
Collation::Collation(const Collation&) = default;
Collation& Collation::operator=(const Collation&) = default;
Collation::Collation(Collation&&) noexcept = default;
Collation& Collation::operator=(Collation&&) noexcept = default;
Collation::~Collation() = default;

Collation Collation::bytewise() {
    return Collation(std::make_shared<const Impl>());
}

Collation Collation::fromEnvironment() {
    return forLocale(userCollationLocaleName());
}

Collation Collation::forLocale(const std::string& name) {
    auto impl = std::make_shared<Impl>();
    impl->locale = openLocaleCollator(name);
    return Collation(std::move(impl));
}

bool Collation::usesLocale() const {
    return m_impl->locale != nullptr;
}

bool Collation::less(std::string_view a, std::string_view b) const {
    if (!m_impl->locale || holdsNul(a) || holdsNul(b))
        return bytewiseLess(a, b);
    return m_impl->localeLess(textrules::asciiLower(a).c_str(), textrules::asciiLower(b).c_str(), a,
                              b);
}

void Collation::sort(std::vector<std::string_view>& lines) const {
    std::vector<Run> pending = runStackFor(lines.size());
    std::vector<Entry> entries(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
        entries[i].place = i;
    m_impl->sortEntries(entries, pending, InViews{lines.data()});
    std::vector<std::string_view> sorted(lines.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        sorted[i] = lines[entries[i].place];
    lines.swap(sorted);
}

OrderedLines Collation::order(std::string_view text) const {
    OrderedLines ordered;
    ordered.m_base = text.data();
    std::vector<Run> pending;
    std::atomic<bool> placeable = true;
    std::vector<Entry>& entries = ordered.m_lines;
    placeLines(
        text,
        [&](std::size_t count) {
            pending = runStackFor(count);
            entries.reserve(count);
            prepareBlock(entries.data(), count * sizeof(Entry));
            entries.resize(count);
        },
        [&](std::size_t i, std::string_view line) {
            const auto start = static_cast<std::uint64_t>(line.data() - text.data());
            if (!packedspan::fits(start, line.size()))
                placeable.store(false, std::memory_order_relaxed);
            entries[i] = {0, 0, packedspan::pack(start, line.size())};
        });
    if (!placeable.load()) {
        ordered.m_lines = {};
        ordered.m_views = splitLineViews(text);
        sort(ordered.m_views);
        return ordered;
    }
    m_impl->sortEntries(entries, pending, InText{text.data()});
    return ordered;
}

} // namespace tarvelin
