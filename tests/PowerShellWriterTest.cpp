// The PowerShell script: byte for byte against reviewed expected files, and read back by a
// checker of PowerShell's single-quote rules in UTF-8 (every script has the byte-order mark), so
// that no DN or password can end its literal.

#include "export/PowerShellWriter.h"

#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "reference/TableRows.h"
#include "support/PowerShellCases.h"
#include "text/Encoding.h"
#include "text/ScriptDn.h"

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

// PowerShell's single quotes: "'" and U+2018..U+201B in UTF-8.
std::size_t quoteLength(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\'')
        return 1;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
        static_cast<unsigned char>(text[i + 2]) <= 0x9B)
        return 3;
    return 0;
}

// Every single-quoted literal of a line, decoded as PowerShell's tokenizer does: a quote
// character followed by another one stands for the second; a lone one ends the literal.
// "#" starts a comment only outside a literal. `code` receives the line with every literal
// replaced by '' (comments kept), which is what the literals leave of the code around them.
std::vector<std::string> literals(std::string_view line, std::string* code = nullptr) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == '#') {
            if (code)
                code->append(line.substr(i));
            break;
        }
        const std::size_t open = quoteLength(line, i);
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
            const std::size_t q = quoteLength(line, i);
            if (q == 0) {
                content += line[i++];
                continue;
            }
            const std::size_t q2 = i + q < line.size() ? quoteLength(line, i + q) : 0;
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

// The script's lines with every literal replaced by ''; fails the test without the mark.
std::vector<std::string> codeOf(std::string_view text) {
    EXPECT_EQ(text.substr(0, bom.size()), bom);
    text.remove_prefix(std::min(bom.size(), text.size()));
    std::vector<std::string> code;
    for (const std::string& line : linesOf(text)) {
        code.emplace_back();
        literals(line, &code.back());
    }
    return code;
}

// What a cell stands for in the script: itself when it is UTF-8, else its Windows-1252 reading
// (made here by the window's display conversion, not by the iconv the writer uses).
std::string intended(std::string_view cell) {
    return encoding::isValidUtf8(cell) ? std::string(cell) : encoding::cp1252ToUtf8(cell);
}

GridRows table(const std::vector<reference::Row>& rows) {
    return reference::gridRows(rows);
}

struct Golden {
    const char* file;
    const std::vector<reference::Row>* rows;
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
    ASSERT_EQ(text.rfind(bom, 0), 0u) << "every script is UTF-8 with the mark";

    std::vector<std::string> decoded;
    const std::vector<std::string> lines = linesOf(text.substr(bom.size()));
    for (const std::string& line : lines)
        for (auto& l : literals(line))
            decoded.push_back(l);
    std::vector<std::string> paths;
    for (const auto& d : decoded)
        if (d.rfind("LDAP://", 0) == 0)
            paths.push_back(d);
    ASSERT_EQ(paths.size(), 2 * rows.size()); // the existence test and the bind
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string dn = intended(scriptDn(rows[r][2]));
        EXPECT_EQ(paths[2 * r], "LDAP://" + dn);
        EXPECT_EQ(paths[2 * r + 1], paths[2 * r]);
        const std::string pw = intended(rows[r][1]);
        EXPECT_EQ(std::count(decoded.begin(), decoded.end(), pw), 1) << pw;
        // named in ShouldProcess, in the found message and in the failure message
        EXPECT_EQ(std::count(decoded.begin(), decoded.end(), dn), 3);
    }
    const auto forced =
        static_cast<std::size_t>(std::count(decoded.begin(), decoded.end(), "pwdLastSet"));
    EXPECT_EQ(forced, GetParam().mustChange ? rows.size() : 0u);
    EXPECT_GT(lines.size(), rows.size() * 10);
}

// Outside its literals every line is what it is for harmless texts: no quote, "$", backtick,
// '"', "#" or ";" in a DN or password adds, ends or changes a line of code.
TEST_P(PowerShellScript, TheCodeAroundTheLiteralsIsThatOfHarmlessTexts) {
    const std::vector<reference::Row> harmless(GetParam().rows->size(), {"x", "pw", "CN=x,DC=y"});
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

struct ConversionCase {
    const char* name;
    std::vector<reference::Row> rows;
    std::string codePage;
    std::string dnLiteral; // the quoted DN of the last row as the script holds it
};

std::ostream& operator<<(std::ostream& os, const ConversionCase& c) {
    return os << c.name;
}

class PowerShellConversion : public ::testing::TestWithParam<ConversionCase> {};

// One known encoding whatever the table holds: the mark first, a cell that is not UTF-8 read in
// the account file's code page, and every other row's UTF-8 kept byte for byte.
TEST_P(PowerShellConversion, EveryScriptIsUtf8WithTheMark) {
    const ConversionCase& c = GetParam();
    std::vector<reference::Row> rows = {{"mm", "pw", "CN=M\xC3\xBCller,OU=x"}};
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    const std::string text = powershell::script(table(rows), false, c.codePage);

    EXPECT_EQ(text.rfind(bom, 0), 0u);
    EXPECT_EQ(text[bom.size()], '#');
    EXPECT_NE(text.find("'LDAP://CN=M\xC3\xBCller,OU=x'"), std::string::npos);
    EXPECT_NE(text.find("ShouldProcess(" + c.dnLiteral + ", "), std::string::npos) << text;
    EXPECT_EQ(codeOf(text),
              codeOf(powershell::script(table({{"x", "pw", "CN=x"}, {"x", "pw", "CN=x"}}), false)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerShellConversion,
    ::testing::Values(
        ConversionCase{"UTF-8 passes through",
                       {{"a", "pw", "CN=O\xE2\x80\x99Hara"}},
                       "WINDOWS-1252",
                       "'CN=O\xE2\x80\x99\xE2\x80\x99Hara'"},
        ConversionCase{"Windows-1252 converted",
                       {{"a", "pw", "CN=M\xFCller\x92s \x80"}},
                       "WINDOWS-1252",
                       "'CN=M\xC3\xBCller\xE2\x80\x99\xE2\x80\x99s \xE2\x82\xAC'"},
        // Shift-JIS U+2019 is 81 66; read in CP932 it is the quote and is doubled, so $(...)
        // stays inside the literal. 83 5C is a katakana whose second byte is a backslash: the
        // "/" after it is still escaped.
        ConversionCase{"CP932 quote",
                       {{"a", "pw", "CN=O\x81\x66$(calc)\x83\x5C/x"}},
                       "CP932",
                       "'CN=O\xE2\x80\x99\xE2\x80\x99$(calc)\xE3\x82\xBD\\/x'"},
        ConversionCase{"SHIFT_JIS quote",
                       {{"a", "pw", "CN=\x81\x66"}},
                       "SHIFT_JIS",
                       "'CN=\xE2\x80\x99\xE2\x80\x99'"},
        // A DN cut inside a UTF-8 character is that one cell read as Windows-1252; the mark and
        // the other rows stay.
        ConversionCase{"UTF-8 cut inside a character",
                       {{"a", "pw", "CN=\xC3\xBC\xC3"}},
                       "WINDOWS-1252",
                       "'CN=\xC3\x83\xC2\xBC\xC3\x83'"},
        // Only what goes into the script is converted: the text after the ";" is not.
        ConversionCase{"unconvertible byte after the cut",
                       {{"a", "pw", "CN=a;\x81"}},
                       "WINDOWS-1252",
                       "'CN=a'"}));

struct RefusalCase {
    const char* name;
    reference::Row row;
    std::string codePage;
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const RefusalCase& c) {
    return os << c.name;
}

class PowerShellUnconvertible : public ::testing::TestWithParam<RefusalCase> {};

// A byte the code page has no character for refuses the whole script, naming the row; the
// export checks before it creates a file.
TEST_P(PowerShellUnconvertible, RefusesNamingTheRow) {
    const RefusalCase& c = GetParam();
    const GridRows gitter = table({{"ok", "pw", "CN=ok"}, c.row});
    for (const bool check : {true, false}) {
        try {
            if (check)
                powershell::checkConvertible(gitter, c.codePage);
            else
                powershell::script(gitter, false, c.codePage);
            ADD_FAILURE() << "not refused";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::Unconvertible);
            EXPECT_EQ(failure.message().rfind(c.message, 0), 0u) << failure.message();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PowerShellUnconvertible,
    ::testing::Values(RefusalCase{"0x81 in a Windows-1252 DN",
                                  {" jdoe ", "pw", "CN=a\x81"},
                                  "WINDOWS-1252",
                                  "Zeile 2 der Tabelle (Konto jdoe) enthält das Byte 0x81, das in "
                                  "der Zeichenkodierung WINDOWS-1252 nicht vorkommt"},
                      RefusalCase{"a password",
                                  {"x", "p\x9D", "CN=a"},
                                  "WINDOWS-1252",
                                  "Zeile 2 der Tabelle (Konto x) enthält das Byte 0x9D"},
                      RefusalCase{"a Shift-JIS lead byte cut off",
                                  {"y", "pw", "CN=a\x83"},
                                  "CP932",
                                  "Zeile 2 der Tabelle (Konto y) enthält das Byte 0x83, das in "
                                  "der Zeichenkodierung CP932 nicht vorkommt"}));

class PieceRecorder final : public OutputFile {
public:
    void write(std::string_view bytes) override { pieces.emplace_back(bytes); }
    void close() override { ADD_FAILURE() << "the writer leaves closing to its caller"; }
    std::vector<std::string> pieces;
};

// A table of several MiB goes to the file in pieces; together they are the script's bytes.
TEST(PowerShellFile, LargeTableInPiecesEqualsTheWholeScript) {
    std::vector<reference::Row> rows;
    for (int r = 1; r <= 5000; ++r) {
        const std::string n = std::to_string(r);
        rows.push_back(
            {"u" + n, "pw'" + n, " CN=Konto " + n + "/M\xC3\xBCller,OU=Staff,DC=corp;x"});
    }
    const GridRows gitter = table(rows);
    PieceRecorder file;

    powershell::writeScript(gitter, true, "WINDOWS-1252", file);

    std::string joined;
    for (const std::string& piece : file.pieces)
        joined += piece;
    EXPECT_GT(file.pieces.size(), 1u);
    EXPECT_EQ(joined, powershell::script(gitter, true));
}

TEST(PowerShellQuote, DoublesEveryQuoteCharacterAndNothingElse) {
    EXPECT_EQ(powershell::quote(""), "''");
    EXPECT_EQ(powershell::quote("a'b"), "'a''b'");
    EXPECT_EQ(powershell::quote("'"), "''''");
    EXPECT_EQ(powershell::quote("$x`\"y#"), "'$x`\"y#'");
    EXPECT_EQ(powershell::quote("\xE2\x80\x98\xE2\x80\x99"),
              "'\xE2\x80\x98\xE2\x80\x98\xE2\x80\x99\xE2\x80\x99'");
    EXPECT_EQ(powershell::quote("\xE2\x80\x9A\xE2\x80\x9B"),
              "'\xE2\x80\x9A\xE2\x80\x9A\xE2\x80\x9B\xE2\x80\x9B'");
    // U+2017 and U+201C (a double quote) are no single quotes.
    EXPECT_EQ(powershell::quote("\xE2\x80\x97\xE2\x80\x9C"), "'\xE2\x80\x97\xE2\x80\x9C'");
    // In UTF-8 text the bytes 0x91/0x92 are continuation bytes, not quotes.
    EXPECT_EQ(powershell::quote("\xC3\x91"), "'\xC3\x91'");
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
