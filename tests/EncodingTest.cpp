// Display decoding of stored names: UTF-8 where valid, Windows-1252 otherwise.

#include "text/Encoding.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace tarvelin {
namespace {

// Each case pairs a byte string with the answer expected from isValidUtf8; the label appears in
// failure output and, after the name generator below, in the test name.
struct Utf8Case {
    const char* label;
    std::string bytes;
    bool valid;
};

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

// The false cases cover the limits of RFC 3629: overlong forms (C0, C1, E0 80, F0 80), the
// surrogate range (ED A0), code points past U+10FFFF (F4 90), leads from F5 up, truncation and a
// bad continuation byte.
TEST_P(Utf8Validity, FollowsRfc3629) {
    EXPECT_EQ(encoding::isValidUtf8(GetParam().bytes), GetParam().valid) << GetParam().label;
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Validity,
                         ::testing::Values(Utf8Case{"empty", "", true},
                                           Utf8Case{"ascii", "jdoe;CN=x", true},
                                           Utf8Case{"two bytes", "M\xC3\xBCller", true},
                                           Utf8Case{"three bytes", "\xE2\x82\xAC", true},
                                           Utf8Case{"four bytes", "\xF0\x9F\x94\x91", true},
                                           Utf8Case{"last code point", "\xF4\x8F\xBF\xBF", true},
                                           Utf8Case{"cp1252 umlaut", "M\xFCller", false},
                                           Utf8Case{"lone continuation", "\x80", false},
                                           Utf8Case{"truncated two", "a\xC3", false},
                                           Utf8Case{"truncated three", "\xE2\x82", false},
                                           Utf8Case{"overlong slash", "\xC0\xAF", false},
                                           Utf8Case{"overlong C1", "\xC1\xBF", false},
                                           Utf8Case{"overlong three", "\xE0\x80\xAF", false},
                                           Utf8Case{"overlong four", "\xF0\x80\x80\xAF", false},
                                           Utf8Case{"surrogate", "\xED\xA0\x80", false},
                                           Utf8Case{"above U+10FFFF", "\xF4\x90\x80\x80", false},
                                           Utf8Case{"F5 lead", "\xF5\x80\x80\x80", false},
                                           Utf8Case{"bad continuation", "\xE2\x28\xA1", false}),
                         [](const auto& testInfo) {
                             // GoogleTest accepts only letters, digits and underscores in test
                             // names, so every other character of the label becomes '_'. For
                             // example, "above U+10FFFF" becomes "above_U_10FFFF". Two labels that
                             // map to the same name would clash.
                             std::string name = testInfo.param.label;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

// All bytes from 1 to 255 are checked one at a time. Each must decode to valid UTF-8, and each
// defined byte must map back to itself. Zero is left out.
TEST(Cp1252, EveryDefinedByteRoundTripsThroughUtf8) {
    // These five bytes have no character in Windows-1252, so they must decode to U+FFFD. U+FFFD
    // has no Windows-1252 form, so they are not checked for a round trip.
    const std::string undefined = "\x81\x8D\x8F\x90\x9D";
    for (int b = 1; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = encoding::cp1252ToUtf8(byte);
        EXPECT_TRUE(encoding::isValidUtf8(utf8)) << b;
        if (undefined.find(static_cast<char>(b)) != std::string::npos) {
            EXPECT_EQ(utf8, "\xEF\xBF\xBD") << b;
            continue;
        }
        const auto back = encoding::utf8ToCp1252(utf8);
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, byte) << b;
    }
}

// Only 80 to 9F differ from Latin-1. From A0 up, a byte is its own code point, so FC becomes
// U+00FC, which is C3 BC.
TEST(Cp1252, MapsTheBytesThatDifferFromLatin1) {
    EXPECT_EQ(encoding::cp1252ToUtf8("\x80"), "\xE2\x82\xAC");         // euro sign
    EXPECT_EQ(encoding::cp1252ToUtf8("\x8A\x9F"), "\xC5\xA0\xC5\xB8"); // S caron, Y diaeresis
    EXPECT_EQ(encoding::cp1252ToUtf8("\x96"), "\xE2\x80\x93");         // en dash
    EXPECT_EQ(encoding::cp1252ToUtf8("M\xFC\xDF"), "M\xC3\xBC\xC3\x9F");
}

// utf8ToCp1252 returns an empty optional when any character lacks a single-byte form. This
// includes U+0081, although byte 81 exists, because that byte is undefined in Windows-1252. It
// also returns empty when the input is not UTF-8 at all.
TEST(Cp1252, TextsWithoutAWindows1252FormHaveNone) {
    EXPECT_FALSE(encoding::utf8ToCp1252("\xC5\x91").has_value());     // o double acute
    EXPECT_FALSE(encoding::utf8ToCp1252("\xC2\x81").has_value());     // C1 control U+0081
    EXPECT_FALSE(encoding::utf8ToCp1252("\xEF\xBF\xBD").has_value()); // replacement char
    EXPECT_FALSE(encoding::utf8ToCp1252("M\xFCller").has_value());    // not UTF-8 at all
    EXPECT_EQ(encoding::utf8ToCp1252("\xC3\xBC"
                                     "ber"),
              std::string("\xFC"
                          "ber"));
}

// The choice is made for the whole name: a string is kept as it is only if all of it is valid
// UTF-8.
TEST(DisplayText, KeepsValidUtf8AndDecodesEverythingElseAsWindows1252) {
    EXPECT_EQ(encoding::displayText("M\xC3\xBCller"), "M\xC3\xBCller");
    EXPECT_EQ(encoding::displayText("M\xFCller"), "M\xC3\xBCller");
    // One invalid byte decides for the whole name: its valid-looking pairs are Windows-1252 too.
    EXPECT_EQ(encoding::displayText("\xC3\xBC\xFF"), "\xC3\x83\xC2\xBC\xC3\xBF");
}

struct Utf16Case {
    const char* label;
    std::string utf8;
    // Each bad sequence gives one U+FFFD per maximal subpart. E0 80 gives two, because E0 needs a
    // second byte from A0 to BF. E0 A0 is a valid start, so it gives one.
    std::u16string units; // what UTF-16 must hold: U+FFFD per maximal subpart of a bad sequence
    // This is true only when the sole fault is an incomplete character at the very end. With bytes
    // after the cut, or an earlier invalid byte, it is false.
    bool cutShort;        // valid but for a character begun at the end
};

std::ostream& operator<<(std::ostream& os, const Utf16Case& c) {
    return os << c.label;
}

class Utf16Conversion : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Conversion, ReplacesEachMaximalSubpartAndKnowsACutEnd) {
    const Utf16Case& c = GetParam();
    std::string expected;
    // The expected bytes are built little-endian, low byte first. For example, U+20AC becomes AC
    // 20, and a surrogate half such as D83D becomes 3D D8.
    for (const char16_t unit : c.units) {
        expected.push_back(static_cast<char>(unit & 0xFF));
        expected.push_back(static_cast<char>(unit >> 8));
    }
    // The output starts as "kept" so the check proves that appendUtf16Le adds to the end of out
    // and keeps what was there before.
    std::string out = "kept";
    encoding::appendUtf16Le(out, c.utf8);
    EXPECT_EQ(out, "kept" + expected);
    EXPECT_EQ(encoding::isUtf8CutShort(c.utf8), c.cutShort);
}

// The surrogate ED A0 80 yields three replacements, not one, because A0 cannot follow ED. So each
// byte is its own maximal subpart.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf16Conversion,
    ::testing::Values(Utf16Case{"empty", "", u"", false},
                      Utf16Case{"ascii", "CN=x\r\n", u"CN=x\r\n", false},
                      Utf16Case{"umlauts", "M\xC3\xBCller \xE2\x82\xAC", u"M\u00FCller \u20AC",
                                false},
                      Utf16Case{"surrogate pair", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
                                u"\U0001F600\U0010FFFF", false},
                      Utf16Case{"cut two", "a\xC3", u"a\uFFFD", true},
                      Utf16Case{"cut three", "x\xC3\xBC\xE2\x82", u"x\u00FC\uFFFD", true},
                      Utf16Case{"cut four", "\xF0\x9F\x98", u"\uFFFD", true},
                      Utf16Case{"cut E0 A0", "\xE0\xA0", u"\uFFFD", true},
                      Utf16Case{"cut then more", "\xE2\x82\")", u"\uFFFD\")", false},
                      Utf16Case{"cp1252 umlaut", "M\xFCller", u"M\uFFFDller", false},
                      Utf16Case{"lone continuation at end", "a\x80", u"a\uFFFD", false},
                      Utf16Case{"overlong", "\xC0\xAF", u"\uFFFD\uFFFD", false},
                      Utf16Case{"surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
                      Utf16Case{"no prefix of a character", "\xE0\x80", u"\uFFFD\uFFFD", false},
                      Utf16Case{"above U+10FFFF", "\xF4\x90", u"\uFFFD\uFFFD", false},
                      Utf16Case{"bad inside, cut at end",
                                "\xFF"
                                "a\xC3",
                                u"\uFFFDa\uFFFD", false}));

} // namespace
} // namespace tarvelin
