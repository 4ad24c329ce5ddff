#include "passwords/PasswordGenerator.h"

#include "passwords/Alphabets.h"
#include "platform/Failure.h"
#include "platform/SystemRandom.h"
#include "support/Fakes.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {
namespace {

using testing::ScriptedRandom;

// The bound of the one draw that made character `c`: its alphabet's size.
std::uint32_t boundOf(char c) {
    if (alphabets::vokale.find(c) != std::string_view::npos)
        return static_cast<std::uint32_t>(alphabets::vokale.size());
    if (alphabets::konsonanten.find(c) != std::string_view::npos)
        return static_cast<std::uint32_t>(alphabets::konsonanten.size());
    if (alphabets::sonderzeichen.find(c) != std::string_view::npos)
        return static_cast<std::uint32_t>(alphabets::sonderzeichen.size());
    return static_cast<std::uint32_t>(alphabets::digitCount);
}

struct WorkedCount {
    int length;
    int digits;
    std::string allZeroDraws; // the password when every draw yields 0
};

std::ostream& operator<<(std::ostream& os, const WorkedCount& c) {
    return os << "L=" << c.length << " D=" << c.digits;
}

class PasswordGeneratorWorkedCounts : public ::testing::TestWithParam<WorkedCount> {};

TEST_P(PasswordGeneratorWorkedCounts, ShapeLengthAndDrawOrder) {
    const WorkedCount& c = GetParam();
    ScriptedRandom random;
    const std::string password = makePassword({c.length, c.digits, false}, random);
    EXPECT_EQ(password, c.allZeroDraws);

    // One draw per character, in the order of the characters, from that character's alphabet.
    std::vector<std::uint32_t> expectedBounds;
    for (const char ch : c.allZeroDraws)
        expectedBounds.push_back(boundOf(ch));
    EXPECT_EQ(random.bounds, expectedBounds);
}

INSTANTIATE_TEST_SUITE_P(AllRows, PasswordGeneratorWorkedCounts,
                         ::testing::Values(WorkedCount{7, 2, "ababa#00"},
                                           WorkedCount{5, 0, "ababa#"},
                                           WorkedCount{6, 5, "a#00000"},
                                           WorkedCount{5, 5, "#00000"},
                                           WorkedCount{5, 9, "#000000000"},
                                           WorkedCount{100, 0,
                                                       [] {
                                                           std::string s;
                                                           for (int i = 0; i < 50; ++i)
                                                               s += "ab";
                                                           return s + "#";
                                                       }()},
                                           WorkedCount{5, 100, "#" + std::string(100, '0')}));

TEST(PasswordGenerator, EachDrawSelectsThatPositionOfItsAlphabet) {
    // Last vowel, last consonant, a middle vowel and consonant, last special, last digit.
    ScriptedRandom random({4, 20, 2, 10, 0, 6, 8, 3});
    EXPECT_EQ(makePassword({7, 2, false}, random), "uzina*83");
}

struct CapitalCase {
    int length;
    int digits;
    std::vector<std::uint32_t> draws;
    std::string expected;
};

class PasswordGeneratorCapital : public ::testing::TestWithParam<CapitalCase> {};

TEST_P(PasswordGeneratorCapital, UpperCasesOnlyALeadingLetter) {
    const CapitalCase& c = GetParam();
    ScriptedRandom random(c.draws);
    EXPECT_EQ(makePassword({c.length, c.digits, true}, random), c.expected);
    EXPECT_EQ(random.bounds.size(), c.expected.size()) << "folding draws nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordGeneratorCapital,
    ::testing::Values(CapitalCase{7, 2, {}, "Ababa#00"},                         // first vowel
                      CapitalCase{7, 2, {4, 20, 2, 10, 0, 6, 8, 3}, "Uzina*83"}, // last vowel
                      CapitalCase{6, 5, {1}, "E#00000"},                         // one letter
                      CapitalCase{5, 5, {}, "#00000"}, // no letters: special first, unchanged
                      CapitalCase{5, 9, {3}, "%000000000"}));

TEST(PasswordGenerator, RandomFailureEndsTheCallWithoutAPassword) {
    ScriptedRandom random;
    random.failAfter = 6; // the letters and the special character succeed, the first digit fails
    try {
        makePassword({7, 2, false}, random);
        FAIL() << "expected the random failure to propagate";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::RandomUnavailable);
    }
    EXPECT_EQ(random.bounds.size(), 7u);
}

// Upper tail of the chi-square distribution with an even number of degrees of freedom 2m:
// Q(x) = exp(-x/2) * sum_{j<m} (x/2)^j / j!, exact for even df.
double chiSquareUpperTail(double x, int df) {
    const double half = x / 2;
    double term = 1;
    double sum = 1;
    for (int j = 1; j < df / 2; ++j) {
        term *= half / j;
        sum += term;
    }
    return std::exp(-half) * sum;
}

// The x with Q(x) = alpha, by bisection (Q falls strictly in x).
double chiSquareCritical(int df, double alpha) {
    double low = 0;
    double high = 1000;
    for (int i = 0; i < 200; ++i) {
        const double mid = (low + high) / 2;
        (chiSquareUpperTail(mid, df) > alpha ? low : high) = mid;
    }
    return high;
}

TEST(PasswordGeneratorChiSquare, CriticalValueMatchesKnownQuantiles) {
    // Tabulated quantiles of the chi-square distribution guard the formula the test relies on.
    EXPECT_NEAR(chiSquareCritical(2, 0.05), 5.991, 1e-3);
    EXPECT_NEAR(chiSquareCritical(4, 0.01), 13.277, 1e-3);
    EXPECT_NEAR(chiSquareCritical(20, 0.001), 45.315, 1e-3);
}

// Each alphabet drawn by the real generator over the system's source is uniform: a chi-square
// test per alphabet at a false-failure rate of 1e-6, every character seen, nothing foreign.
TEST(PasswordGeneratorChiSquare, EveryAlphabetIsDrawnUniformly) {
    constexpr double falseFailureRate = 1e-6;
    constexpr int passwords = 200'000;
    const PasswordSettings settings; // 7, 2: five letters, a special character, two digits
    const std::string digits = "012345678";

    SystemByteSource source;
    BufferedRandom random(source);
    std::map<char, long> vowels;
    std::map<char, long> consonants;
    std::map<char, long> specials;
    std::map<char, long> drawnDigits;
    for (int i = 0; i < passwords; ++i) {
        const std::string p = makePassword(settings, random);
        ASSERT_EQ(p.size(), 8u) << p;
        for (std::size_t k = 0; k < 5; ++k)
            ++(k % 2 == 0 ? vowels : consonants)[p[k]];
        ++specials[p[5]];
        ++drawnDigits[p[6]];
        ++drawnDigits[p[7]];
    }

    const auto check = [&](const char* name, const std::map<char, long>& counts,
                           std::string_view alphabet) {
        long total = 0;
        for (const auto& [c, n] : counts) {
            EXPECT_NE(alphabet.find(c), std::string_view::npos)
                << name << ": foreign character '" << c << "'";
            total += n;
        }
        const double expected = static_cast<double>(total) / static_cast<double>(alphabet.size());
        double chiSquare = 0;
        for (const char c : alphabet) {
            const auto it = counts.find(c);
            const double seen = it == counts.end() ? 0.0 : static_cast<double>(it->second);
            EXPECT_GT(seen, 0) << name << ": '" << c << "' never drawn";
            chiSquare += (seen - expected) * (seen - expected) / expected;
        }
        const int df = static_cast<int>(alphabet.size()) - 1;
        ASSERT_EQ(df % 2, 0) << "the exact tail formula needs an even df";
        EXPECT_LT(chiSquare, chiSquareCritical(df, falseFailureRate)) << name;
    };
    check("vokale", vowels, alphabets::vokale);
    check("konsonanten", consonants, alphabets::konsonanten);
    check("sonderzeichen", specials, alphabets::sonderzeichen);
    check("digits", drawnDigits, digits);
    EXPECT_EQ(drawnDigits.count('9'), 0u);
}

} // namespace
} // namespace tarvelin
