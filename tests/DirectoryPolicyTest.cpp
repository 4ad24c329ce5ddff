// The quick form of the directory's refusal check, which the generation calls for every draw,
// must answer exactly as the policy object does.

#include "passwords/DirectoryPolicy.h"

#include <gtest/gtest.h>
#include <random>
#include <string>

namespace tarvelin {
namespace {

struct QuickCase {
    std::string logon;
    std::string dnCell;
    std::string password;
};

class QuickRefusal : public ::testing::TestWithParam<QuickCase> {};

TEST_P(QuickRefusal, AnswersAsThePolicy) {
    const QuickCase& c = GetParam();
    EXPECT_EQ(DirectoryPolicy::accepts(c.password, c.logon, c.dnCell),
              DirectoryPolicy(c.logon, c.dnCell).accepts(c.password))
        << c.logon << " / " << c.dnCell << " / " << c.password;
}

const std::string longPassword = "ab" + std::string(200, 'x') + "roth" + std::string(20, 'y');

INSTANTIATE_TEST_SUITE_P(
    Cases, QuickRefusal,
    ::testing::Values(QuickCase{"eva", "CN=Eva Roth,OU=Staff", "evaba#12"},
                      QuickCase{" EVA ", "CN=Roth", "ubEvA#12"},
                      QuickCase{"ab", "CN=ab", "abab#12"}, QuickCase{"", "", "ab"},
                      QuickCase{"x", "CN=Roth\\, Uwe,OU=Staff", "uwexa#00"},
                      QuickCase{"x", "CN=Roth\\2C Uwe,OU=Staff", "uwexa#00"},
                      QuickCase{"x", "CN=Ina-Lu_Tom#Kai;alt,OU=x", "atomi#00"},
                      QuickCase{"x", "CN=Ina-Lu_Tom#Kai;alt,OU=x", "ealta#00"},
                      QuickCase{"x", "CN=ab\\63d", "xabcdx"}, // an escape makes the token
                      QuickCase{"x", "CN=trail\\", "atrail\\"},
                      QuickCase{"x", "CN=Anna Becker 745935,OU=Einkauf", "ubeckera"},
                      QuickCase{"abcdefghijk", "CN=q", "abcdefghij"}, // logon longer than it
                      QuickCase{"roth", "CN=Uwe", longPassword},      // beyond the stack buffer
                      QuickCase{"zzz", "CN=Roth", longPassword},
                      QuickCase{"zzz", "CN=Nope", longPassword}));

// Random logons, DN cells and passwords over a small alphabet that makes matches likely.
TEST(QuickRefusal, AnswersAsThePolicyOnRandomInput) {
    std::mt19937 gen(7);
    const auto text = [&](std::string_view alphabet, int maxLength) {
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        std::string s;
        for (int k = std::uniform_int_distribution<int>(0, maxLength)(gen); k > 0; --k)
            s += alphabet[pick(gen)];
        return s;
    };
    const std::string_view nameBytes = "aabbAB ,.-_#\t\\=;2C";
    int refused = 0;
    for (int i = 0; i < 20'000; ++i) {
        const std::string logon = text(nameBytes, 8);
        const std::string dn = "CN=" + text(nameBytes, 14);
        const std::string password = text("abAB#1", 12);
        const bool expected = DirectoryPolicy(logon, dn).accepts(password);
        ASSERT_EQ(DirectoryPolicy::accepts(password, logon, dn), expected)
            << logon << " / " << dn << " / " << password;
        refused += expected ? 0 : 1;
    }
    EXPECT_GT(refused, 100); // the input does reach the refusals
}

} // namespace
} // namespace tarvelin
