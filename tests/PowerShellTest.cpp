// The PowerShell script: byte for byte against reviewed expected files, and read back by a
// checker of PowerShell's single-quote rules, so that no DN or password can end its literal.

#include "Grid.h"
#include "PowerShellWriter.h"
#include "ScriptDn.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

std::string readFile(const std::string& name) {
    std::ifstream in(std::string(TARVELIN_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// PowerShell's single quotes: "'" and U+2018..U+201B in UTF-8, or their Windows-1252 bytes.
std::size_t quoteLength(std::string_view text, std::size_t i, bool utf8) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\'')
        return 1;
    if (utf8 && c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B)
        return 3;
    if (!utf8 && (c == 0x82 || c == 0x91 || c == 0x92))
        return 1;
    return 0;
}

// Every single-quoted literal of a line, decoded as PowerShell's tokenizer does: a quote
// character followed by another one stands for the second; a lone one ends the literal.
// Text outside literals is ignored; "#" starts a comment only outside a literal.
std::vector<std::string> literals(std::string_view line, bool utf8) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '#')
            break;
        const std::size_t open = quoteLength(line, i, utf8);
        if (open == 0) {
            ++i;
            continue;
        }
        i += open;
        std::string content;
        for (;;) {
            if (i >= line.size()) {
                ADD_FAILURE() << "unterminated literal in: " << line;
                return out;
            }
            const std::size_t q = quoteLength(line, i, utf8);
            if (q == 0) {
                content += line[i++];
                continue;
            }
            const std::size_t q2 = i + q < line.size() ? quoteLength(line, i + q, utf8) : 0;
            if (q2 == 0) {
                i += q;
                break;
            }
            content.append(line.substr(i + q, q2));
            i += q + q2;
        }
        out.push_back(content);
    }
    return out;
}

Grid table(const std::vector<Grid::Row>& rows) {
    Grid g;
    g.setCell(0, 0, "Logon");
    g.commitRows(rows);
    return g;
}

const std::vector<Grid::Row> utf8Rows = {
    {"muster1", "a'b$c`d\"e#1", "CN=M\xC3\xBCller/Vertrieb,OU=Staff,DC=beispiel"},
    {"muster2", "ab\xE2\x80\x99;c\xE2\x80\x98" "d", " CN=O\xE2\x80\x99" "Brien,OU=Lager;alt"}};
const std::vector<Grid::Row> cp1252Rows = {
    {"m\xFC", "ok#12", "CN=M\xFCller\x92s,OU=x"}, {"x", "p\x91q\x82r#00", "CN=a'b,OU=y"}};

struct Golden {
    const char* file;
    const std::vector<Grid::Row>* rows;
    bool mustChange;
};

class PowerShellScript : public ::testing::TestWithParam<Golden> {};

TEST_P(PowerShellScript, MatchesTheReviewedFile) {
    const std::string actual = powershell::script(table(*GetParam().rows), GetParam().mustChange);
    EXPECT_EQ(actual, readFile(GetParam().file));
}

TEST_P(PowerShellScript, EveryLiteralDecodesToTheIntendedText) {
    const auto& rows = *GetParam().rows;
    const std::string text = powershell::script(table(rows), GetParam().mustChange);
    const bool utf8 = text.rfind("\xEF\xBB\xBF", 0) == 0;
    EXPECT_EQ(utf8, GetParam().rows == &utf8Rows);

    std::vector<std::string> expected;
    std::vector<std::string> decoded;
    std::istringstream in(text);
    std::string line;
    std::size_t lines = 0;
    while (std::getline(in, line)) {
        ASSERT_FALSE(line.empty()) << "every line ends with CR LF";
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        ++lines;
        for (auto& l : literals(line, utf8))
            decoded.push_back(l);
    }
    std::vector<std::string> paths;
    for (const auto& d : decoded)
        if (d.rfind("LDAP://", 0) == 0)
            paths.push_back(d);
    ASSERT_EQ(paths.size(), 2 * rows.size()); // the existence test and the bind
    for (std::size_t r = 0; r < rows.size(); ++r) {
        EXPECT_EQ(paths[2 * r], "LDAP://" + scriptDn(rows[r][2]));
        EXPECT_EQ(paths[2 * r + 1], paths[2 * r]);
        const std::string& pw = rows[r][1];
        EXPECT_EQ(std::count(decoded.begin(), decoded.end(), pw), 1) << pw;
        // named in ShouldProcess, in the found message and in the failure message
        EXPECT_EQ(std::count(decoded.begin(), decoded.end(), scriptDn(rows[r][2])), 3);
    }
    const auto forced = static_cast<std::size_t>(std::count(decoded.begin(), decoded.end(), "pwdLastSet"));
    EXPECT_EQ(forced, GetParam().mustChange ? rows.size() : 0u);
    EXPECT_GT(lines, rows.size() * 10);
}

INSTANTIATE_TEST_SUITE_P(Files, PowerShellScript,
                         ::testing::Values(Golden{"powershell-utf8.ps1", &utf8Rows, false},
                                           Golden{"powershell-utf8-change.ps1", &utf8Rows, true},
                                           Golden{"powershell-cp1252.ps1", &cp1252Rows, false}));

TEST(PowerShellQuote, DoublesEveryQuoteCharacterAndNothingElse) {
    EXPECT_EQ(powershell::quote("a'b", true), "'a''b'");
    EXPECT_EQ(powershell::quote("$x`\"y", true), "'$x`\"y'");
    EXPECT_EQ(powershell::quote("\xE2\x80\x9A\xE2\x80\x9B", true),
              "'\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B'");
    EXPECT_EQ(powershell::quote("\x82\x91\x92\x93", false), "'\x82\x82\x91\x91\x92\x92\x93'");
    // In UTF-8 text the bytes 0x91/0x92 are continuation bytes, not quotes.
    EXPECT_EQ(powershell::quote("\xC3\x91", true), "'\xC3\x91'");
}

TEST(PowerShellQuote, PathsEndingInPs1InAnyCase) {
    EXPECT_TRUE(powershell::isPowerShellPath("/tmp/a.ps1"));
    EXPECT_TRUE(powershell::isPowerShellPath("C:\\x\\A.PS1"));
    EXPECT_FALSE(powershell::isPowerShellPath("/tmp/a.vbs"));
    EXPECT_FALSE(powershell::isPowerShellPath("ps1"));
    EXPECT_FALSE(powershell::isPowerShellPath("/tmp/a.ps1.txt"));
}

} // namespace
} // namespace tarvelin
