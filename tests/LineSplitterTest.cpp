// The two ways a text is cut into lines: whole-file loads (import) and the line-by-line read
// of the generation.

#include "text/LineSplitter.h"

#include "reference/LineReader.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {
namespace {

using Lines = std::vector<std::string>;

struct LinesCase {
    std::string name;
    std::string text;
    Lines lines;
};

// Returns the row's own name so each instance is named after its case; gtest needs these names
// unique and made only of letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<LinesCase>& info) {
    return info.param.name;
}

class WholeFileSplit : public ::testing::TestWithParam<LinesCase> {};

// Both splitters must give the table's lines. The views are copied into strings so that one
// comparison checks text and count together.
TEST_P(WholeFileSplit, CutsAtCrLfLoneCrAndLoneLf) {
    EXPECT_EQ(splitLines(GetParam().text), GetParam().lines);
    const std::vector<std::string_view> views = splitLineViews(GetParam().text);
    EXPECT_EQ(Lines(views.begin(), views.end()), GetParam().lines);
}

// A text of many megabytes is cut in parts on several threads; the parts must meet so that no
// line is lost, doubled or cut anew, whatever break stands around a part's edge.
TEST(WholeFileSplit, BigTextGivesTheLinesOfTheWholeText) {
    // Each piece either ends in a full break or in part of one. A trailing "\r" followed by a
    // piece starting with "\n" forms a CRLF across the join, so breaks of every kind land on
    // whatever cut the splitter makes.
    const std::vector<std::string> pieces = {"anna;CN=Anna Berg,OU=Klasse 7b\r\n",
                                             "bb\n",
                                             "\n",
                                             "\r",
                                             "\r\r\n",
                                             "\n\r",
                                             "CN=Gast,CN=Users",
                                             "\r\n\r\n",
                                             "\n\n\n"};
    // The text is run twice: once ending in an unbroken line "z" and once ending in a final CRLF.
    for (const std::string& tail : {std::string("z"), std::string("\r\n")}) {
        std::string text;
        // A fixed seed and a linear congruential step make the same text on every run. The higher
        // bits, state >> 16, choose the piece.
        std::uint32_t state = 12345;
        // 3 << 20 is 3,145,728 bytes. The loop stops at the first piece that reaches that size, so
        // the text may run a few bytes over.
        while (text.size() < (std::size_t{3} << 20)) {
            state = state * 1103515245u + 12345u;
            text += pieces[(state >> 16) % pieces.size()];
        }
        text += tail;
        const std::vector<std::string_view> views = splitLineViews(text);
        const Lines whole = splitLines(text);
        // The three-iterator std::mismatch reads as many views as there are lines, so the counts
        // must be equal before it runs.
        ASSERT_EQ(views.size(), whole.size());
        const auto differ =
            std::mismatch(whole.begin(), whole.end(), views.begin(),
                          [](const std::string& a, std::string_view b) { return a == b; });
        // On a mismatch, the message gives the index of the first differing line.
        EXPECT_EQ(differ.first, whole.end()) << "line " << (differ.first - whole.begin());
    }
    // No LF at all: one part holds the whole text.
    const std::string crOnly(std::size_t{2} << 20, '\r');
    // Every lone CR ends one empty line, so 2,097,152 CRs give exactly that many lines.
    EXPECT_EQ(splitLineViews(crOnly).size(), crOnly.size());
}

// An LF followed by a CR is two breaks. CR CR LF is a lone CR and then a CRLF. A final break ends
// the last line without adding an empty one. The literal "a\x1a" "b" is split in two because a hex
// escape would otherwise swallow the b.
INSTANTIATE_TEST_SUITE_P(Breaks, WholeFileSplit,
                         ::testing::Values(LinesCase{"Empty", "", {}},
                                           LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                                           LinesCase{"LoneCr", "a\rb\r", {"a", "b"}},
                                           LinesCase{"LoneLf", "a\nb\n", {"a", "b"}},
                                           LinesCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
                                           LinesCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
                                           LinesCase{"Mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                                           LinesCase{"NoFinalBreak", "a\r\nb", {"a", "b"}},
                                           LinesCase{"TwoFinalBreaks", "a\r\n\r\n", {"a", ""}},
                                           LinesCase{"TwoFinalLfs", "a\n\n", {"a", ""}},
                                           LinesCase{"OnlyABreak", "\r\n", {""}},
                                           LinesCase{"LeadingEmptyLines", "\n\r\nx", {"", "", "x"}},
                                           LinesCase{"CtrlZIsText",
                                                     "a\x1a"
                                                     "b\r\n",
                                                     {"a\x1a"
                                                      "b"}}),
                         caseName);

// Unlike the whole-file split, only an LF ends a line here, and every lone CR is dropped from the
// text.
class LineByLineRead : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineByLineRead, EndsLinesAtLfAndDropsLoneCrs) {
    // Two readers over the same text, each advancing on its own, so that next and nextView are
    // checked line by line.
    reference::LineReader reader(GetParam().text);
    reference::LineReader viewReader(GetParam().text);
    Lines read;
    while (!reader.atEnd()) {
        read.push_back(reader.next());
        // The view of each line must hold the same text as the copy.
        EXPECT_EQ(viewReader.nextView(), read.back());
    }
    EXPECT_EQ(read, GetParam().lines);
    // Reads after the last line yield empty texts and no error.
    EXPECT_EQ(reader.next(), "");
    EXPECT_EQ(reader.next(), "");
    EXPECT_EQ(viewReader.nextView(), "");
    EXPECT_TRUE(reader.atEnd());
}

// "\n\r\n" gives two empty lines because its CR is dropped. The 100,000-character line checks that
// no line is cut at some length.
INSTANTIATE_TEST_SUITE_P(
    Breaks, LineByLineRead,
    ::testing::Values(
        LinesCase{"Empty", "", {}}, LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        LinesCase{"LoneLf", "a\nb\n", {"a", "b"}},
        LinesCase{"LoneCrIsDroppedAndTheLineGoesOn", "a\rb\r\nc", {"ab", "c"}},
        LinesCase{"CrCrLf", "a\r\r\nb", {"a", "b"}}, LinesCase{"LfCr", "a\n\rb\n", {"a", "b"}},
        LinesCase{"FinalLoneCr", "a\r", {"a"}}, LinesCase{"NoFinalLf", "a\r\nb", {"a", "b"}},
        LinesCase{"EmptyLines", "\n\r\n", {"", ""}},
        LinesCase{"CtrlZIsText", "x\x1ay\r\nz\r\n", {"x\x1ay", "z"}},
        LinesCase{
            "NoLengthLimit", std::string(100000, 'k') + "\r\nz", {std::string(100000, 'k'), "z"}}),
    caseName);

} // namespace
} // namespace tarvelin
