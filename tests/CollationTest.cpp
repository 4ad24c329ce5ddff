// The order of Liste: case-insensitive, the locale's collation where one is installed, folded
// bytes otherwise, and always total, so that sorting sorted lines changes nothing.

#include "accounts/Collation.h"

#include "reference/SortedLines.h"
#include "text/LineSplitter.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

// glibc keeps the search list built from LOCPATH for as long as the locale it found is loaded,
// which LeakSanitizer reports as a leak when the process ends.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:__argz_add_sep\n";
}

namespace tarvelin {
namespace {

using Lines = std::vector<std::string>;

Lines sorted(const Collation& collation, Lines lines) {
    reference::sort(collation, lines);
    return lines;
}

// Lines that stress a sort by shared prefixes: few letters in both cases, separators, blanks,
// umlauts in two encodings, empty lines, lengths around the multiples of 8.
Lines awkwardLines(std::size_t count, unsigned seed) {
    static const std::string alphabet = "aAbB;\t \xE4\xC4\xC3\xA4"
                                        "0";
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(0, 27);
    std::uniform_int_distribution<int> prefix(0, 3);
    const Lines prefixes = {"", "userAccount", "USERACCOUNT;CN=x", "useraccount;cn=x,OU=Staff"};
    Lines lines;
    for (std::size_t i = 0; i < count; ++i) {
        std::string line = prefixes[static_cast<std::size_t>(prefix(gen))];
        for (int k = length(gen); k > 0; --k)
            line += alphabet[pick(gen)];
        lines.push_back(line);
    }
    return lines;
}

void expectTotalOrderAndFixedPoint(const Collation& collation, const Lines& lines) {
    const Lines once = sorted(collation, lines);
    // Against the plain comparison: the sort must agree with less() at every neighbour pair and
    // leave no pair equal unless the lines are the same bytes.
    for (std::size_t i = 1; i < once.size(); ++i) {
        ASSERT_FALSE(collation.less(once[i], once[i - 1])) << i;
        if (once[i] != once[i - 1]) {
            ASSERT_TRUE(collation.less(once[i - 1], once[i])) << i;
        }
    }
    EXPECT_EQ(sorted(collation, once), once);
    Lines reversed(lines.rbegin(), lines.rend());
    EXPECT_EQ(sorted(collation, reversed), once);
}

TEST(BytewiseCollation, OrdersCaseInsensitivelyWithTheEmptyLineFirst) {
    const Collation c = Collation::bytewise();
    EXPECT_FALSE(c.usesLocale());
    const Lines expected = {"", "Administrator\tCN=Administrator,CN=Users,DC=corp",
                            "bschulz;CN=Bea Schulz,OU=Staff,DC=corp", "CN=Gast,CN=Users,DC=corp",
                            "mmueller;CN=Max Mueller,OU=Staff,DC=corp"};
    EXPECT_EQ(sorted(c, {expected[4], expected[1], expected[0], expected[3], expected[2]}),
              expected);
    EXPECT_TRUE(c.less("", " "));
    EXPECT_TRUE(c.less("Zed", "\xC4rger")); // without a locale, high bytes come last
}

TEST(BytewiseCollation, KeepsCaseOnlyDuplicatesInOneOrderWhateverTheInput) {
    const Collation c = Collation::bytewise();
    const Lines expected = {"BOB;x", "Bob;x", "bob;x", "bob;y"};
    Lines input = expected;
    do {
        EXPECT_EQ(sorted(c, input), expected);
    } while (std::next_permutation(input.begin(), input.end()));
}

TEST(BytewiseCollation, IsTotalOnLinesWithLongSharedPrefixes) {
    const Collation c = Collation::bytewise();
    for (unsigned seed : {1u, 2u, 3u}) {
        const Lines lines = awkwardLines(3000, seed);
        expectTotalOrderAndFixedPoint(c, lines);
        // The fast sort gives exactly what sorting with less() gives.
        Lines reference = lines;
        std::sort(reference.begin(), reference.end(),
                  [&](const std::string& a, const std::string& b) { return c.less(a, b); });
        EXPECT_EQ(sorted(c, lines), reference) << seed;
    }
}

// Lists long enough to be sorted on several threads: whatever the splitters cut, the order is
// the one less() gives, also when most lines are one line or already in order.
Lines repeatedLines(std::size_t count) {
    const Lines few = {"bob;x", "BOB;x", "", "anna;CN=a", "Bob;x", "zed"};
    Lines lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(few[(i * 7919) % few.size()]);
    return lines;
}

void expectSortedLikeLess(const Collation& c, const Lines& lines) {
    Lines reference = lines;
    std::stable_sort(reference.begin(), reference.end(),
                     [&](const std::string& a, const std::string& b) { return c.less(a, b); });
    EXPECT_EQ(sorted(c, lines), reference);
}

TEST(BytewiseCollation, ManyLinesSortAsLessOrdersThem) {
    const Collation c = Collation::bytewise();
    Lines inOrder = awkwardLines(50000, 4);
    std::sort(inOrder.begin(), inOrder.end(),
              [&](const std::string& a, const std::string& b) { return c.less(a, b); });
    for (const Lines& lines : {awkwardLines(50000, 5), repeatedLines(50000), inOrder,
                               Lines(inOrder.rbegin(), inOrder.rend())})
        expectSortedLikeLess(c, lines);
}

// The lines of a whole text are ordered as the same lines cut into views and sorted, on one
// thread and on several, and also where a line is too long to be kept by its place in the
// text (16 MiB) and the text's lines are then kept as views.
TEST(BytewiseCollation, OrdersAWholeTextAsItsLinesSorted) {
    const Collation c = Collation::bytewise();
    const auto joined = [](const Lines& lines, const std::string& end) {
        std::string text;
        for (const std::string& line : lines)
            text += line + end;
        return text;
    };
    const std::string longLine(packedspan::mark, 'b'); // one byte too long for a place
    const std::vector<std::string> texts = {
        "",
        "zed\r\nanna\rBob;x\n\nbob;x",
        joined(awkwardLines(3000, 6), "\n"),
        joined(awkwardLines(60000, 7), "\r\n"),
        "bob\n" + longLine.substr(1) + "\nBOB\n" + longLine + "\nanna\n",
    };
    for (const std::string& text : texts) {
        std::vector<std::string_view> expected = splitLineViews(text);
        c.sort(expected);
        const OrderedLines ordered = c.order(text);
        ASSERT_EQ(ordered.count(), expected.size()) << text.size();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Equal lines may stand in either order: the bytes, and where they lie, tell.
            const std::string_view line = ordered.line(i);
            ASSERT_TRUE(line == expected[i]) << text.size() << " " << i;
            ASSERT_TRUE(line.data() >= text.data() &&
                        line.data() + line.size() <= text.data() + text.size());
        }
    }
}

TEST(BytewiseCollation, ShorterLineFirstWhenTheRestIsZeroBytes) {
    const Collation c = Collation::bytewise();
    const std::string nul(1, '\0');
    const Lines expected = {
        "ab", "ab" + nul, "AB" + nul + nul, "ab" + nul + nul, "ab" + std::string(14, '\0') + "x",
        "abc"};
    Lines input(expected.rbegin(), expected.rend());
    for (int copies = 0; copies < 5; ++copies) // a run too long for the small-run shortcut
        input.insert(input.end(), expected.begin(), expected.end());
    Lines want;
    for (const std::string& line : expected)
        want.insert(want.end(), 6, line);
    EXPECT_EQ(sorted(c, input), want);
}

class PlainLocaleName : public ::testing::TestWithParam<std::string> {};

TEST_P(PlainLocaleName, FallsBackToFoldedBytes) {
    const Collation c = Collation::forLocale(GetParam());
    EXPECT_FALSE(c.usesLocale());
    EXPECT_TRUE(c.less("Administrator", "bschulz"));
}

INSTANTIATE_TEST_SUITE_P(Names, PlainLocaleName,
                         ::testing::Values("", "C", "POSIX", "C.UTF-8", "C.utf8",
                                           "xx_NIRGENDS.UTF-8"));

// A German locale built for this process with localedef (skipped where the locale sources are
// not installed). LOCPATH lets newlocale find it without touching the system.
class UserLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tarvelin-locale-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        s_dir = pattern;
        const std::string command =
            "localedef -i de_DE -f UTF-8 " + s_dir + "/de_DE.UTF-8 >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0)
            setenv("LOCPATH", s_dir.c_str(), 1);
    }
    static void TearDownTestSuite() {
        unsetenv("LOCPATH");
        if (!s_dir.empty())
            std::filesystem::remove_all(s_dir);
    }
    void SetUp() override {
        if (!Collation::forLocale(german).usesLocale())
            GTEST_SKIP() << "no de_DE.UTF-8 locale could be built here";
    }
    static constexpr const char* german = "de_DE.UTF-8";
    static inline std::string s_dir;
};

TEST_F(UserLocale, OrdersUmlautsWithTheirLettersAndStaysTotal) {
    const Collation c = Collation::forLocale(german);
    // Äpfel, Zebra, birne, Apfel: the locale puts Ä beside A, where bytes would put it last.
    const Lines expected = {"", "Apfel", "\xC3\x84pfel", "birne", "Zebra"};
    EXPECT_EQ(sorted(c, {"Zebra", "\xC3\x84pfel", "", "birne", "Apfel"}), expected);
    EXPECT_EQ(sorted(c, {"CN=Gast,CN=Users", "bschulz;CN=Bea", "Administrator\tCN=A"}),
              (Lines{"Administrator\tCN=A", "bschulz;CN=Bea", "CN=Gast,CN=Users"}));
    EXPECT_EQ(sorted(c, {"bob;x", "BOB;x", "Bob;x"}), (Lines{"BOB;x", "Bob;x", "bob;x"}));
    expectTotalOrderAndFixedPoint(c, awkwardLines(3000, 7));
    expectSortedLikeLess(c, awkwardLines(50000, 8));
    expectSortedLikeLess(c, repeatedLines(50000));
    // Lines longer than a comparison's buffer for short ones, told apart only after 300 bytes.
    Lines longer;
    for (const std::string& line : awkwardLines(3000, 9))
        longer.push_back(std::string(300, 'a') + line);
    expectSortedLikeLess(c, longer);
}

TEST_F(UserLocale, IsTakenFromTheEnvironmentUnlessItNamesC) {
    const char* saved = std::getenv("LC_ALL");
    const std::optional<std::string> restore =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    setenv("LC_ALL", german, 1);
    EXPECT_TRUE(Collation::fromEnvironment().usesLocale());
    setenv("LC_ALL", "C", 1);
    EXPECT_FALSE(Collation::fromEnvironment().usesLocale());
    if (restore)
        setenv("LC_ALL", restore->c_str(), 1);
    else
        unsetenv("LC_ALL");
}

} // namespace
} // namespace tarvelin
