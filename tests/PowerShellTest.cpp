// The PowerShell script: byte for byte against reviewed expected files, and read back by a
// checker of PowerShell's single-quote rules, so that no DN or password can end its literal.

#include "FileSystem.h"
#include "Grid.h"
#include "PowerShellCases.h"
#include "PowerShellWriter.h"
#include "ScriptDn.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using testing::powerShellCp1252Rows;
using testing::powerShellUtf8Rows;
using testing::testDataFile;

constexpr std::string_view bom = "\xEF\xBB\xBF";

// PowerShell's single quotes: "'" and U+2018..U+201B in UTF-8, or their Windows-1252 bytes.
std::size_t quoteLength(std::string_view text, std::size_t i, bool utf8) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\'')
        return 1;
    if (utf8 && c == 0xE2 && i + 2 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x9B)
        return 3;
    if (!utf8 && (c == 0x82 || c == 0x91 || c == 0x92))
        return 1;
    return 0;
}

// Every single-quoted literal of a line, decoded as PowerShell's tokenizer does: a quote
// character followed by another one stands for the second; a lone one ends the literal.
// "#" starts a comment only outside a literal. `code` receives the line with every literal
// replaced by '' (comments kept), which is what the literals leave of the code around them.
std::vector<std::string> literals(std::string_view line, bool utf8, std::string* code = nullptr) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '#') {
            if (code)
                code->append(line.substr(i));
            break;
        }
        const std::size_t open = quoteLength(line, i, utf8);
        if (open == 0) {
            if (code)
                code->push_back(line[i]);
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
        if (code)
            code->append("''");
        out.push_back(content);
    }
    return out;
}

// The lines of a script without their CR LF; fails the test on a line without one.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "every line ends with CR LF";
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The script's lines with every literal replaced by ''.
std::vector<std::string> codeOf(std::string_view text) {
    const bool utf8 = text.substr(0, bom.size()) == bom;
    if (utf8)
        text.remove_prefix(bom.size());
    std::vector<std::string> code;
    for (const std::string& line : linesOf(text)) {
        code.emplace_back();
        literals(line, utf8, &code.back());
    }
    return code;
}

Grid table(const std::vector<Grid::Row>& rows) {
    Grid g;
    g.setCell(0, 0, "Logon");
    g.commitRows(rows);
    return g;
}

struct Golden {
    const char* file;
    const std::vector<Grid::Row>* rows;
    bool mustChange;
};

std::ostream& operator<<(std::ostream& os, const Golden& g) {
    return os << g.file << (g.mustChange ? " (must change)" : "");
}

class PowerShellScript : public ::testing::TestWithParam<Golden> {};

TEST_P(PowerShellScript, MatchesTheReviewedFile) {
    const std::string expected = testDataFile(GetParam().file);
    ASSERT_FALSE(expected.empty()) << GetParam().file;
    EXPECT_EQ(powershell::script(table(*GetParam().rows), GetParam().mustChange), expected);
}

TEST_P(PowerShellScript, EveryLiteralDecodesToTheIntendedText) {
    const auto& rows = *GetParam().rows;
    const std::string text = powershell::script(table(rows), GetParam().mustChange);
    const bool utf8 = text.rfind(bom, 0) == 0;
    EXPECT_EQ(utf8, GetParam().rows == &powerShellUtf8Rows);

    std::vector<std::string> decoded;
    const std::vector<std::string> lines = linesOf(utf8 ? text.substr(bom.size()) : text);
    for (const std::string& line : lines)
        for (auto& l : literals(line, utf8))
            decoded.push_back(l);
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
    const auto forced =
        static_cast<std::size_t>(std::count(decoded.begin(), decoded.end(), "pwdLastSet"));
    EXPECT_EQ(forced, GetParam().mustChange ? rows.size() : 0u);
    EXPECT_GT(lines.size(), rows.size() * 10);
}

// Outside its literals every line is what it is for harmless texts: no quote, "$", backtick,
// '"', "#" or ";" in a DN or password adds, ends or changes a line of code.
TEST_P(PowerShellScript, TheCodeAroundTheLiteralsIsThatOfHarmlessTexts) {
    const std::vector<Grid::Row> harmless(GetParam().rows->size(), {"x", "pw", "CN=x,DC=y"});
    const std::vector<std::string> code =
        codeOf(powershell::script(table(*GetParam().rows), GetParam().mustChange));
    EXPECT_EQ(code, codeOf(powershell::script(table(harmless), GetParam().mustChange)));
    EXPECT_NE(std::find(code.begin(), code.end(), "[CmdletBinding(SupportsShouldProcess)]"),
              code.end());
    EXPECT_EQ(code.back(), "exit $fehler");
}

INSTANTIATE_TEST_SUITE_P(
    Files, PowerShellScript,
    ::testing::Values(Golden{"powershell-utf8.ps1", &powerShellUtf8Rows, false},
                      Golden{"powershell-utf8-change.ps1", &powerShellUtf8Rows, true},
                      Golden{"powershell-cp1252.ps1", &powerShellCp1252Rows, false}));

struct MarkCase {
    const char* name;
    std::vector<Grid::Row> rows;
    bool bom;
};

std::ostream& operator<<(std::ostream& os, const MarkCase& c) {
    return os << c.name;
}

class PowerShellByteOrderMark : public ::testing::TestWithParam<MarkCase> {};

// Decided by the bytes that go into the script, nothing else.
TEST_P(PowerShellByteOrderMark, OnlyWhenEveryByteOfTheScriptIsUtf8) {
    const std::string text = powershell::script(table(GetParam().rows), false);
    EXPECT_EQ(text.rfind(bom, 0) == 0, GetParam().bom);
    EXPECT_EQ(text[GetParam().bom ? bom.size() : 0], '#');
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerShellByteOrderMark,
    ::testing::Values(
        MarkCase{"no rows", {}, true}, MarkCase{"ASCII only", {{"a", "pw", "CN=a"}}, true},
        MarkCase{"Windows-1252 after the cut", {{"a", "pw", "CN=a;\xFC"}}, true},
        MarkCase{"Windows-1252 in the logon only", {{"\xFC", "pw", "CN=a"}}, true},
        MarkCase{"Windows-1252 in a DN", {{"a", "pw", "CN=a"}, {"b", "pw", "CN=\xFC"}}, false},
        MarkCase{"Windows-1252 in a password", {{"a", "p\xFC", "CN=a"}}, false},
        MarkCase{"truncated UTF-8", {{"a", "pw", "CN=\xE2\x80"}}, false}));

class PieceRecorder final : public OutputFile {
public:
    void write(std::string_view bytes) override { pieces.emplace_back(bytes); }
    void close() override { ADD_FAILURE() << "the writer leaves closing to its caller"; }
    std::vector<std::string> pieces;
};

// A table of several MiB goes to the file in pieces; together they are the script's bytes.
TEST(PowerShellFile, LargeTableInPiecesEqualsTheWholeScript) {
    std::vector<Grid::Row> rows;
    for (int r = 1; r <= 5000; ++r) {
        const std::string n = std::to_string(r);
        rows.push_back(
            {"u" + n, "pw'" + n, " CN=Konto " + n + "/M\xC3\xBCller,OU=Staff,DC=corp;x"});
    }
    const Grid gitter = table(rows);
    PieceRecorder file;

    powershell::writeScript(gitter, true, file);

    std::string joined;
    for (const std::string& piece : file.pieces)
        joined += piece;
    EXPECT_GT(file.pieces.size(), 1u);
    EXPECT_EQ(joined, powershell::script(gitter, true));
}

TEST(PowerShellQuote, DoublesEveryQuoteCharacterAndNothingElse) {
    EXPECT_EQ(powershell::quote("", true), "''");
    EXPECT_EQ(powershell::quote("a'b", true), "'a''b'");
    EXPECT_EQ(powershell::quote("'", false), "''''");
    EXPECT_EQ(powershell::quote("$x`\"y#", true), "'$x`\"y#'");
    EXPECT_EQ(powershell::quote("\xE2\x80\x98\xE2\x80\x99", true),
              "'\xE2\x80\x98\xE2\x80\x98\xE2\x80\x99\xE2\x80\x99'");
    EXPECT_EQ(powershell::quote("\xE2\x80\x9A\xE2\x80\x9B", true),
              "'\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B'");
    // U+2017 and U+201C (a double quote) are no single quotes.
    EXPECT_EQ(powershell::quote("\xE2\x80\x97\xE2\x80\x9C", true), "'\xE2\x80\x97\xE2\x80\x9C'");
    EXPECT_EQ(powershell::quote("\x82\x91\x92\x93", false), "'\x82\x82\x91\x91\x92\x92\x93'");
    // In UTF-8 text the bytes 0x91/0x92 are continuation bytes, not quotes.
    EXPECT_EQ(powershell::quote("\xC3\x91", true), "'\xC3\x91'");
    // Read in Windows-1252, the UTF-8 bytes of U+2019 are three other characters; read as UTF-8
    // (PowerShell 7, no byte-order mark) a quote, so they are cut into two literals.
    EXPECT_EQ(powershell::quote("\xE2\x80\x99", false), "('\xE2\x80' + '\x99')");
}

TEST(PowerShellQuote, PathsEndingInPs1InAnyCase) {
    EXPECT_TRUE(powershell::isPowerShellPath("/tmp/a.ps1"));
    EXPECT_TRUE(powershell::isPowerShellPath("C:\\x\\A.PS1"));
    EXPECT_TRUE(powershell::isPowerShellPath(".pS1"));
    EXPECT_FALSE(powershell::isPowerShellPath("/tmp/a.vbs"));
    EXPECT_FALSE(powershell::isPowerShellPath("ps1"));
    EXPECT_FALSE(powershell::isPowerShellPath("/tmp/a.ps1.txt"));
    EXPECT_FALSE(powershell::isPowerShellPath("/tmp/a.ps"));
}

} // namespace
} // namespace tarvelin
