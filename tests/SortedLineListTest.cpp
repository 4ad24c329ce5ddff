// The rewrite of the sorted lines as it is made piece by piece, and the text read back checked
// against it: the same bytes as laying the sorted lines out in one go, whatever the size; any
// other text refused; a released text taken back only when it is the one let go.

#include "accounts/SortedLineList.h"

#include "reference/SortedLines.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

const std::string bom = "\xEF\xBB\xBF";

// Lines in no order, with both separators, empty ones and a few repeats in other letter case.
std::vector<std::string> mixedLines(std::size_t count) {
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t key = (i * 7919) % (count + 1);
        if (i % 97 == 0)
            lines.emplace_back();
        else if (i % 89 == 0)
            lines.push_back("USER" + std::to_string(key / 2) + ";CN=X");
        else
            lines.push_back("user" + std::to_string(key) + (i % 2 ? "\tCN=U" : ";CN=U") +
                            std::to_string(i));
    }
    return lines;
}

// The file's text: the lines with LF, CR LF and CR after them in turn (a CR only where no empty
// line follows, which its LF would join).
std::string fileText(const std::vector<std::string>& lines) {
    const char* const breaks[] = {"\n", "\r\n", "\r"};
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool emptyNext = i + 1 < lines.size() && lines[i + 1].empty();
        text += lines[i] + (emptyNext ? "\n" : breaks[i % 3]);
    }
    return text;
}

// The rewrite laid out in one go: the mark, then every sorted line and CR LF.
std::string laidOut(std::vector<std::string> lines, const Collation& collation, bool mark) {
    reference::sort(collation, lines);
    std::string text = mark ? bom : "";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

std::string produced(PendingRewrite& pending) {
    std::string text;
    pending.produce([&](std::string_view piece) {
        text.append(piece);
        return true;
    });
    return text;
}

// From one line to several pieces made one after the other, and to rounds of pieces made side
// by side (from 2 * 65,536 lines on).
class RewriteInPieces : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RewriteInPieces, GivesTheSortedLinesLaidOutAndIsTakenBackExactly) {
    const Collation collation = Collation::bytewise();
    const std::vector<std::string> lines = mixedLines(GetParam());
    const std::string text = fileText(lines);
    for (const bool mark : {false, true}) {
        PendingRewrite pending = SortedLineList::order(text, collation, mark);
        const std::string expected = laidOut(lines, collation, mark);
        ASSERT_EQ(pending.size(), expected.size());
        const std::string rewrite = produced(pending);
        ASSERT_TRUE(rewrite == expected) << "mark " << mark;

        SortedLineList list;
        ASSERT_TRUE(list.take(std::move(pending), std::string(rewrite)));
        EXPECT_TRUE(list.savedText() == expected);
        ASSERT_EQ(list.count(), lines.size());
        std::vector<std::string> sorted = lines;
        reference::sort(collation, sorted);
        for (std::size_t i = 0; i < sorted.size(); i += 1 + sorted.size() / 500)
            ASSERT_EQ(list.item(i), sorted[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RewriteInPieces,
                         ::testing::Values(0, 1, 1023, 1024, 1025, 5000, 150'000));

// A text read back that is not the one written: one byte changed in a later piece, one missing
// at the end, one more, the pieces in another order.
struct ReadBackCase {
    const char* name;
    void (*change)(std::string&);
};

class ReadBackChanged : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(ReadBackChanged, IsRefusedAndTheListStaysAsItWas) {
    const Collation collation = Collation::bytewise();
    const std::string text = fileText(mixedLines(150'000));
    SortedLineList list;
    list.replaceFromText("alt;CN=A\n", collation, false);
    PendingRewrite pending = SortedLineList::order(text, collation, false);
    std::string rewrite = produced(pending);
    GetParam().change(rewrite);

    EXPECT_FALSE(list.take(std::move(pending), std::move(rewrite)));
    EXPECT_EQ(list.lines(), std::vector<std::string>{"alt;CN=A"});
}

void flipLateByte(std::string& bytes) {
    bytes[bytes.size() - 100] ^= 0x20;
}
void dropLastByte(std::string& bytes) {
    bytes.pop_back();
}
void addByte(std::string& bytes) {
    bytes.push_back('\n');
}
void swapHalves(std::string& bytes) {
    const std::size_t half = bytes.find("\r\n", bytes.size() / 2) + 2;
    bytes = bytes.substr(half) + bytes.substr(0, half);
}

INSTANTIATE_TEST_SUITE_P(Changes, ReadBackChanged,
                         ::testing::Values(ReadBackCase{"ByteInALaterPiece", flipLateByte},
                                           ReadBackCase{"LastByteMissing", dropLastByte},
                                           ReadBackCase{"ByteMore", addByte},
                                           ReadBackCase{"HalvesSwapped", swapHalves}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A list taken from its file lets its text go and takes it back only as it was; one whose text
// was never read back from a file keeps it.
TEST(ReleasedText, IsTakenBackOnlyUnchanged) {
    const Collation collation = Collation::bytewise();
    const std::string text = fileText(mixedLines(3000));
    const auto taken = [&] {
        SortedLineList list;
        PendingRewrite pending = SortedLineList::order(text, collation, false);
        std::string rewrite = produced(pending);
        EXPECT_TRUE(list.take(std::move(pending), std::move(rewrite)));
        return list;
    };
    const std::string saved = taken().savedText();

    SortedLineList list = taken();
    ASSERT_TRUE(list.releaseText());
    EXPECT_TRUE(list.savedText().empty());
    EXPECT_EQ(list.count(), 3000u);
    EXPECT_TRUE(list.restoreText(std::string(saved)));
    EXPECT_TRUE(list.savedText() == saved);

    SortedLineList changed = taken();
    ASSERT_TRUE(changed.releaseText());
    std::string other = saved;
    other[other.size() / 2] ^= 0x01;
    EXPECT_FALSE(changed.restoreText(std::move(other)));
    EXPECT_EQ(changed.count(), 0u);

    SortedLineList inMemory;
    inMemory.replaceFromText(text, collation, false);
    EXPECT_FALSE(inMemory.releaseText());
    EXPECT_TRUE(inMemory.savedText() == saved);
}

} // namespace
} // namespace tarvelin
