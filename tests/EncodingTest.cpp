// Display decoding of stored names: UTF-8 where valid, Windows-1252 otherwise.

#include "text/Encoding.h"

#include <cctype>
#include <gtest/gtest.h>
#include <string>

namespace tarvelin {
namespace {

struct Utf8Case {
    const char* label;
    std::string bytes;
    bool valid;
};

class Utf8Validity : public ::testing::TestWithParam<Utf8Case> {};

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
                             std::string name = testInfo.param.label;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(Cp1252, EveryDefinedByteRoundTripsThroughUtf8) {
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

TEST(Cp1252, MapsTheBytesThatDifferFromLatin1) {
    EXPECT_EQ(encoding::cp1252ToUtf8("\x80"), "\xE2\x82\xAC");         // euro sign
    EXPECT_EQ(encoding::cp1252ToUtf8("\x8A\x9F"), "\xC5\xA0\xC5\xB8"); // S caron, Y diaeresis
    EXPECT_EQ(encoding::cp1252ToUtf8("\x96"), "\xE2\x80\x93");         // en dash
    EXPECT_EQ(encoding::cp1252ToUtf8("M\xFC\xDF"), "M\xC3\xBC\xC3\x9F");
}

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

TEST(DisplayText, KeepsValidUtf8AndDecodesEverythingElseAsWindows1252) {
    EXPECT_EQ(encoding::displayText("M\xC3\xBCller"), "M\xC3\xBCller");
    EXPECT_EQ(encoding::displayText("M\xFCller"), "M\xC3\xBCller");
    // One invalid byte decides for the whole name: its valid-looking pairs are Windows-1252 too.
    EXPECT_EQ(encoding::displayText("\xC3\xBC\xFF"), "\xC3\x83\xC2\xBC\xC3\xBF");
}

} // namespace
} // namespace tarvelin
