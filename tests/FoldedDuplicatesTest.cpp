// The repeat finder of the generation: exact under ASCII folding, whatever the hashes do.

#include "text/FoldedDuplicates.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvelin {
namespace {

using Repeat = std::optional<std::pair<std::size_t, std::size_t>>;

Repeat firstRepeat(FoldedDuplicates& finder, const std::vector<std::string>& texts) {
    return finder.firstRepeat(
        texts.size(), [&](std::size_t n, std::string&) { return std::string_view(texts[n]); });
}

struct RepeatCase {
    const char* name;
    std::vector<std::string> texts;
    Repeat repeat;
};

std::ostream& operator<<(std::ostream& os, const RepeatCase& c) {
    return os << c.name;
}

class FoldedRepeat : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(FoldedRepeat, FindsTheFirstTextEqualToAnEarlierOne) {
    FoldedDuplicates finder;
    EXPECT_EQ(firstRepeat(finder, GetParam().texts), GetParam().repeat);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FoldedRepeat,
    ::testing::Values(
        RepeatCase{"none", {}, std::nullopt},
        RepeatCase{"all differ", {"a", "b", "ab", "ba", "a "}, std::nullopt},
        RepeatCase{"A-Z folded", {"x", "CN=Jo,DC=corp", "cn=jO,dc=CORP"}, std::make_pair(1, 2)},
        RepeatCase{"first repeat wins", {"a", "b", "B", "A"}, std::make_pair(1, 2)},
        // Only A-Z: "[" and "{" differ by the case bit alone, as do Ä and ä in both encodings.
        RepeatCase{
            "other bytes kept", {"[", "{", "\xC4", "\xE4", "\xC3\x84", "\xC3\xA4"}, std::nullopt},
        // Texts that share their first eight bytes, or differ only past a word's end.
        RepeatCase{"long texts", {"abcdefgh1", "abcdefgh2", "ABCDEFGH2"}, std::make_pair(1, 2)},
        RepeatCase{"lengths differ", {std::string("a\0", 2), "a"}, std::nullopt},
        // An empty text is no text: never a repeat, also among more than the texts hashed
        // ahead of their turn.
        RepeatCase{"empty texts", {"", "x", "", "", "X"}, std::make_pair(1, 4)},
        RepeatCase{"empty beyond the look-ahead",
                   {"", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "a", "",
                    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "A"},
                   std::make_pair(18, 38)}));

// A million texts fill most of the table: every probe sequence is walked, none is taken for a
// repeat, and a last one in other letter case is found with its first.
TEST(FoldedRepeatLarge, AMillionDistinctTextsAndOneRepeat) {
    std::vector<std::string> texts;
    for (int i = 0; i < 1'000'000; ++i)
        texts.push_back("CN=Konto " + std::to_string(i) + ",OU=Staff,DC=corp");
    FoldedDuplicates finder;
    EXPECT_EQ(firstRepeat(finder, texts), std::nullopt);
    texts.push_back("cn=KONTO 123456,ou=staff,dc=CORP");
    EXPECT_EQ(firstRepeat(finder, texts),
              std::make_pair(std::size_t{123456}, std::size_t{1'000'000}));
}

// Counts that fill the table as far as it is ever filled, two thirds of its slots, and one text
// more, which doubles it: all distinct, then with a repeat in other letter case at the end.
class FoldedRepeatFullest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FoldedRepeatFullest, WalksEveryProbeAndFindsTheLastRepeat) {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < GetParam(); ++i)
        texts.push_back("cn=user " + std::to_string(i));
    FoldedDuplicates finder;
    EXPECT_EQ(firstRepeat(finder, texts), std::nullopt);
    texts.push_back("CN=USER " + std::to_string(GetParam() / 3));
    EXPECT_EQ(firstRepeat(finder, texts), std::make_pair(GetParam() / 3, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Counts, FoldedRepeatFullest,
                         ::testing::Values(10'922, 10'923, 87'381, 87'382));

} // namespace
} // namespace tarvelin
