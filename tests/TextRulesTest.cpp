// The byte rules every command shares: trimming, ASCII case folding, the separator rule.

#include "text/TextRules.h"

#include <gtest/gtest.h>
#include <string>

namespace tarvelin {
namespace {

using namespace textrules;

struct TrimCase {
    std::string text;
    std::string trimmed;
};

class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, RemovesBytesUpTo32AtBothEndsOnly) {
    EXPECT_EQ(trim(GetParam().text), GetParam().trimmed);
}

INSTANTIATE_TEST_SUITE_P(Texts, Trim,
                         ::testing::Values(TrimCase{"", ""}, TrimCase{"   ", ""},
                                           TrimCase{"  jdoe  ", "jdoe"},
                                           TrimCase{std::string("\0\x01\x1f\x20x\t\r\n", 8), "x"},
                                           TrimCase{"a b\tc", "a b\tc"}, // inside stays
                                           TrimCase{"!x!", "!x!"},       // 33 is kept
                                           TrimCase{"\x7f"
                                                    "x\xa0",
                                                    "\x7f"
                                                    "x\xa0"})); // DEL and NBSP are text

TEST(AsciiFolding, ChangesOnlyTheLettersAToZ) {
    // The bytes next to both letter ranges and umlauts in two encodings stay as they are.
    EXPECT_EQ(asciiLower("@AZ[`az{\xC4\xC3\x84"), "@az[`az{\xC4\xC3\x84");
    EXPECT_EQ(asciiUpper("@AZ[`az{\xE4\xC3\xA4"), "@AZ[`AZ{\xE4\xC3\xA4");
    EXPECT_TRUE(equalsFolded("ADMINISTRATOR", "administrator"));
    EXPECT_TRUE(equalsFolded("\xC3\xA4RGER", "\xC3\xA4rger"));  // äRGER vs ärger
    EXPECT_FALSE(equalsFolded("\xC3\x84RGER", "\xC3\xA4rger")); // ÄRGER vs ärger
    EXPECT_FALSE(equalsFolded("administrator ", "administrator"));
    EXPECT_FALSE(equalsFolded("[", "{")); // 0x5B and 0x7B differ by the case bit only
}

struct SeparatorCase {
    std::string line;
    std::string logon;
    std::string dn;
    std::string item;
};

class SeparatorRule : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(SeparatorRule, SplitsAtTheFirstTabElseTheFirstSemicolon) {
    const SeparatorCase& c = GetParam();
    EXPECT_EQ(splitLine(c.line).logon, c.logon);
    EXPECT_EQ(splitLine(c.line).dn, c.dn);
    EXPECT_EQ(itemName(c.line), c.item);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SeparatorRule,
    ::testing::Values(SeparatorCase{"jdoe\tCN=J", "jdoe", "CN=J", "jdoe"},
                      SeparatorCase{"jdoe;CN=J;OU=x", "jdoe", "CN=J;OU=x", "jdoe"},
                      SeparatorCase{"a;b\tCN=J", "a;b", "CN=J", "a;b"},
                      SeparatorCase{"a\tb;c\td", "a", "b;c\td", "a"},
                      SeparatorCase{"CN=J,OU=x", "", "CN=J,OU=x", ""},
                      SeparatorCase{"", "", "", ""}, SeparatorCase{"\tCN=J", "", "CN=J", ""},
                      SeparatorCase{"jdoe;", "jdoe", "", "jdoe"},
                      SeparatorCase{" \x01jdoe \t;CN", " \x01jdoe ", ";CN", "jdoe"},
                      // Marks at the line's start (files joined with cat) are no part of it;
                      // anywhere else they are text.
                      SeparatorCase{"\xEF\xBB\xBF"
                                    "Administrator\tCN=A",
                                    "Administrator", "CN=A", "Administrator"},
                      SeparatorCase{"\xEF\xBB\xBF\xEF\xBB\xBF a ;CN", " a ", "CN", "a"},
                      SeparatorCase{"\xEF\xBB\xBF"
                                    "CN=J",
                                    "", "CN=J", ""},
                      SeparatorCase{" \xEF\xBB\xBF"
                                    "a;\xEF\xBB\xBF"
                                    "b",
                                    " \xEF\xBB\xBF"
                                    "a",
                                    "\xEF\xBB\xBF"
                                    "b",
                                    "\xEF\xBB\xBF"
                                    "a"},
                      SeparatorCase{"\xEF\xBB;x", "\xEF\xBB", "x", "\xEF\xBB"}));

} // namespace
} // namespace tarvelin
