// The line-by-line read of a text that arrives in pieces, as the generation reads the account
// file: wherever the pieces are cut, the lines are those of the plain reference reader over the
// whole text.

#include "text/PieceLineReader.h"

#include "reference/LineReader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using Lines = std::vector<std::string>;

const std::string mark = "\xEF\xBB\xBF";

// The reference reader over the text, after a leading mark when `skipMark`.
Lines wholeTextLines(std::string_view text, bool skipMark) {
    if (skipMark && text.substr(0, mark.size()) == mark)
        text.remove_prefix(mark.size());
    reference::LineReader reader(text);
    Lines lines;
    while (!reader.atEnd())
        lines.push_back(reader.next());
    return lines;
}

// The text handed over in pieces of `pieceSize` bytes (an empty piece before each), then
// finished.
Lines pieceLines(std::string_view text, std::size_t pieceSize, bool skipMark) {
    PieceLineReader reader(skipMark);
    Lines lines;
    const auto take = [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    };
    for (std::size_t at = 0; at < text.size(); at += pieceSize) {
        EXPECT_TRUE(reader.feed({}, take));
        EXPECT_TRUE(reader.feed(text.substr(at, pieceSize), take));
    }
    EXPECT_TRUE(reader.finish(take));
    return lines;
}

class PiecesOfText : public ::testing::TestWithParam<std::string> {};

TEST_P(PiecesOfText, GiveTheLinesOfTheWholeTextWhereverTheyAreCut) {
    const std::string& text = GetParam();
    for (const bool skipMark : {false, true}) {
        const Lines expected = wholeTextLines(text, skipMark);
        for (std::size_t size = 1; size <= text.size() + 1; ++size)
            EXPECT_EQ(pieceLines(text, size, skipMark), expected)
                << "pieces of " << size << (skipMark ? ", mark skipped" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, PiecesOfText,
                         ::testing::Values("", "a", "\n", "\r", "\r\n", "a\r\nb\r\n", "a\nb",
                                           "a\rb\r\nc\r", "a\r\r\nb\n\r", "\n\r\n\r\r\n",
                                           "x\x1ay\r\n\x1a", mark, mark + "\r\n",
                                           mark + "a;b\r\nc\r\n", "\xEF\xBB" + std::string("x\r\n"),
                                           "a\r\n" + mark + "b\r\n", "\r" + mark + "a\n",
                                           mark + mark + "a"));

TEST(PieceLineReader, StopsAtTheLineTakeRefuses) {
    PieceLineReader reader(false);
    Lines seen;
    const auto takeTwo = [&](std::string_view line) {
        seen.emplace_back(line);
        return seen.size() < 2;
    };
    EXPECT_FALSE(reader.feed("a\nb\nc\nd", takeTwo));
    EXPECT_EQ(seen, (Lines{"a", "b"}));

    PieceLineReader last(false);
    seen.clear();
    EXPECT_TRUE(last.feed("a\nb", takeTwo));
    EXPECT_FALSE(last.finish(takeTwo)); // the refused line is the one after the last LF
    EXPECT_EQ(seen, (Lines{"a", "b"}));
}

TEST(PieceLineReader, KeepsALongLineWholeAcrossManyPieces) {
    const std::string line(100'000, 'x');
    const std::string text = "a\r\n" + line + "\r\nb";
    EXPECT_EQ(pieceLines(text, 4096, true), (Lines{"a", line, "b"}));
}

} // namespace
} // namespace tarvelin
