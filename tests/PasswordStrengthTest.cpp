// The strength line and the directory's refusals, over the settings an operator can choose.

#include "passwords/PasswordStrength.h"

#include "passwords/DirectoryPolicy.h"

#include <gtest/gtest.h>

namespace tarvelin {
namespace {

// One row of the strength table: settings go in, and the summary line and the reasons list that
// must come out exactly.
struct StrengthCase {
    PasswordSettings settings;
    std::string summary;
    std::vector<std::string> reasons;
};

class StrengthOfSettings : public ::testing::TestWithParam<StrengthCase> {};

TEST_P(StrengthOfSettings, GivesEntropyAndPolicyVerdict) {
    // The strength is derived from the settings alone, with no password drawn, so each row is
    // deterministic.
    const PasswordStrength s = PasswordStrength::of(GetParam().settings);
    EXPECT_EQ(s.summary(), GetParam().summary);
    // Reasons are compared as a whole ordered list: the character count first, then the kinds of
    // characters.
    EXPECT_EQ(s.reasons(), GetParam().reasons);
}

// Rows with and without the capital flag share the same bit count, because the capital adds no
// draw. Only the count of kinds changes, such as 3 to 4 for {7, 2}. Every row with only two kinds
// misses the policy, whatever its length. {100, 0, true} shows that the capital's extra kind alone
// turns that verdict.
INSTANTIATE_TEST_SUITE_P(
    Settings, StrengthOfSettings,
    ::testing::Values(
        StrengthCase{{5, 0, false},
                     "≈ 18,6 Bit · Richtlinie verfehlt",
                     {"6 von 7 Zeichen", "nur 2 Zeichenarten"}},
        StrengthCase{
            {7, 2, false}, "≈ 24,9 Bit · Richtlinie erfüllt", {"8 Zeichen", "3 Zeichenarten"}},
        StrengthCase{
            {7, 2, true}, "≈ 24,9 Bit · Richtlinie erfüllt", {"8 Zeichen", "4 Zeichenarten"}},
        // one letter: with the capital it is upper case and no lower-case letter is left
        StrengthCase{
            {6, 5, false}, "≈ 21,0 Bit · Richtlinie erfüllt", {"7 Zeichen", "3 Zeichenarten"}},
        StrengthCase{
            {6, 5, true}, "≈ 21,0 Bit · Richtlinie erfüllt", {"7 Zeichen", "3 Zeichenarten"}},
        StrengthCase{{5, 9, false},
                     "≈ 31,3 Bit · Richtlinie verfehlt",
                     {"10 Zeichen", "nur 2 Zeichenarten"}},
        StrengthCase{{100, 0, false},
                     "≈ 338,5 Bit · Richtlinie verfehlt",
                     {"101 Zeichen", "nur 2 Zeichenarten"}},
        StrengthCase{
            {100, 0, true}, "≈ 338,5 Bit · Richtlinie erfüllt", {"101 Zeichen", "3 Zeichenarten"}},
        StrengthCase{{5, 100, false},
                     "≈ 319,8 Bit · Richtlinie verfehlt",
                     {"101 Zeichen", "nur 2 Zeichenarten"}}));

// A logon name, the directory cell holding the distinguished name, a password, and whether the
// directory may accept it.
struct PolicyCase {
    std::string logon;
    std::string dnCell;
    std::string password;
    bool accepted;
};

class DirectoryRefusal : public ::testing::TestWithParam<PolicyCase> {};

TEST_P(DirectoryRefusal, RefusesLogonAndNameTokens) {
    const DirectoryPolicy policy(GetParam().logon, GetParam().dnCell);
    EXPECT_EQ(policy.accepts(GetParam().password), GetParam().accepted)
        << GetParam().logon << " / " << GetParam().dnCell << " / " << GetParam().password;
}

// A name token of two bytes, such as "ab" or "Lu", never refuses a password. Tokens come only from
// the first RDN value, split at "-", "_", "#" and spaces. Anything after ";" is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryRefusal,
    ::testing::Values(
        PolicyCase{"eva", "CN=Eva Roth,OU=Staff", "evaba#12", false},
        PolicyCase{" EVA ", "CN=Roth", "ubEvA#12", false}, // logon trimmed, case folded
        PolicyCase{"ab", "CN=ab", "abab#12", true},        // 2 bytes are never a reason
        PolicyCase{"mmueller", "CN=Max Mueller,OU=Staff", "omaxu!00", false},
        PolicyCase{"x", "CN=Max Mueller,OU=Staff", "ostaf!00", true},   // only the first RDN
        PolicyCase{"x", "CN=Roth\\, Uwe,OU=Staff", "uwexa#00", false},  // escaped comma
        PolicyCase{"x", "CN=Roth\\2C Uwe,OU=Staff", "uwexa#00", false}, // hex escape
        PolicyCase{"x", "  CN=Ina-Lu_Tom#Kai;alt,OU=x", "atomi#00", false},
        PolicyCase{"x", "CN=Ina-Lu_Tom#Kai;alt,OU=x", "aluka#00", true}, // "Lu" too short
        PolicyCase{"x", "CN=Ina-Lu_Tom#Kai;alt,OU=x", "ealta#00", true}, // after ";" is cut
        PolicyCase{"x", "UID=kai,DC=x", "okaio#00", false}));            // any attribute type

// Escapes are undone before splitting: hex pairs become raw bytes, and a backslash before "," or
// "\" keeps that character.
TEST(DirectoryPolicy, FirstRdnValueUndoesEscapes) {
    EXPECT_EQ(DirectoryPolicy::firstRdnValue(" CN=M\\C3\\BCller\\, Anna,OU=x"),
              "M\xC3\xBCller, Anna");
    EXPECT_EQ(DirectoryPolicy::firstRdnValue("CN=a\\\\,OU=x"), "a\\");
    // An empty cell yields an empty value rather than a failure.
    EXPECT_EQ(DirectoryPolicy::firstRdnValue(""), "");
}

} // namespace
} // namespace tarvelin
