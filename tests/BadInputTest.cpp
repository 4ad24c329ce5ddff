// Account files an operator may really be handed, through the real tarvelin-batch program: each
// one is either refused with its exact message and left byte for byte as it was, or imported,
// rewritten, listed and exported correctly. No input may crash the program, make it hang, or
// change a file it refused.

#include "batch/BatchTexts.h"
#include "support/BatchRunner.h"
#include "support/Files.h"
#include "support/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace tarvelin::testing;

namespace {

// Big texts are compared by size and first difference, so a failure stays readable.
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    const auto diff = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    const auto at = static_cast<std::size_t>(diff.first - actual.begin());
    const std::size_t from = at < 40 ? 0 : at - 40;
    return ::testing::AssertionFailure()
           << actual.size() << " bytes instead of " << expected.size()
           << ", first difference at byte " << at
           << ":\n  actual:   " << ::testing::PrintToString(actual.substr(from, 80))
           << "\n  expected: " << ::testing::PrintToString(expected.substr(from, 80));
}

// The program in the C locale (the folded byte order of the lines is then known), its output
// in files outside the folder under test.
RunResult runBatchC(const std::vector<std::string>& args, const fs::path& captureDir,
                    std::optional<fs::path> outFile = std::nullopt) {
    return runBatch(args, captureDir, {.stdoutFile = std::move(outFile), .cLocale = true});
}

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

// ---- The inputs -------------------------------------------------------------------------------

using Bytes = std::function<std::string()>;

Bytes bytes(std::string text) {
    return [text = std::move(text)] {
        return text;
    };
}

std::string utf16(std::string_view ascii, bool bigEndian) {
    std::string out;
    for (const char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

const std::string utf16Text = "jdoe;CN=Jo Doe,OU=Staff,DC=corp\r\nadmin;CN=Admin,DC=corp\r\n";

constexpr std::size_t tenMegabytes = 10u << 20;

// One line of ten MiB: a short logon, then a DN of "x/" pairs far beyond the 255 bytes kept.
std::string hugeLine() {
    std::string line = "riese;CN=";
    line.reserve(tenMegabytes + 2);
    while (line.size() < tenMegabytes)
        line += "x/";
    return line;
}

constexpr int millionLines = 1'000'000;

std::string accountName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "u%06d", i);
    return name;
}

std::string accountLine(int i) {
    const std::string name = accountName(i);
    return name + ";CN=Konto " + name + ",OU=Staff,DC=corp";
}

// The million lines in a scattered order (7919 is prime to 10^6), LF only, no final break.
std::string millionInput() {
    std::string text;
    text.reserve(std::size_t{45} * millionLines);
    for (int k = 0; k < millionLines; ++k) {
        if (k)
            text += '\n';
        text += accountLine(static_cast<int>((std::int64_t{k} * 7919) % millionLines));
    }
    return text;
}

std::string millionRewritten() {
    std::string text;
    text.reserve(std::size_t{45} * millionLines);
    for (int i = 0; i < millionLines; ++i)
        text += accountLine(i) + "\r\n";
    return text;
}

std::string millionTicks() {
    std::string text;
    text.reserve(std::size_t{10} * millionLines);
    for (int i = 0; i < millionLines; ++i)
        text += "x\t" + accountName(i) + "\n";
    return text;
}

// ---- The table --------------------------------------------------------------------------------

// A row of the export: the logon as the list holds it and the DN as it stands between
// "LDAP:// and ") in the script.
struct Exported {
    std::string logon;
    std::string scriptDn;
};

struct BadInput {
    std::string name;
    Bytes file;
    // A refusal: the exact standard error, "%s" standing for the file's path.
    std::string refusal;
    // Otherwise: the file after the import, the tick list, and the rows of the export (none
    // given: the export is not run, to keep the case fast).
    Bytes rewritten;
    Bytes tickList;
    std::optional<std::vector<Exported>> exported;
    // Or an export refused with this exact standard error, making no file.
    std::string exportRefusal;
};

std::ostream& operator<<(std::ostream& os, const BadInput& c) {
    return os << c.name;
}

BadInput refused(std::string name, Bytes file, std::string message) {
    return {std::move(name), std::move(file), std::move(message), {}, {}, {}, {}};
}

BadInput accepted(std::string name, Bytes file, Bytes rewritten, Bytes tickList,
                  std::optional<std::vector<Exported>> exported) {
    return {std::move(name),     std::move(file),     {}, std::move(rewritten),
            std::move(tickList), std::move(exported), {}};
}

BadInput exportRefused(std::string name, Bytes file, Bytes rewritten, Bytes tickList,
                       std::string message) {
    return {std::move(name), std::move(file),   {}, std::move(rewritten), std::move(tickList),
            std::nullopt,    std::move(message)};
}

const std::string nulRefusal = "Die Datei %s enthält NUL-Bytes (zum Beispiel UTF-16) und wird "
                               "nicht eingelesen. Bitte als ANSI- oder UTF-8-Text speichern.\n";

std::vector<BadInput> cases() {
    std::vector<BadInput> c;
    c.push_back(accepted("EmptyFile", bytes(""), bytes(""), bytes(""), {{}}));
    // LF, CR LF, CR LF, LF, CR: five empty lines, each an empty unticked item.
    c.push_back(accepted("OnlyLineBreaks", bytes("\n\r\n\r\n\n\r"), bytes("\r\n\r\n\r\n\r\n\r\n"),
                         bytes(" \t\n \t\n \t\n \t\n \t\n"), {{}}));
    c.push_back(
        accepted("Utf8MarkOnly", bytes("\xEF\xBB\xBF"), bytes("\xEF\xBB\xBF"), bytes(""), {{}}));
    c.push_back(accepted("Utf8MarkKeptAside", bytes("\xEF\xBB\xBFzulu;CN=Z\nalpha;CN=A\n"),
                         bytes("\xEF\xBB\xBF"
                               "alpha;CN=A\r\nzulu;CN=Z\r\n"),
                         bytes("x\talpha\nx\tzulu\n"), {{{"alpha", "CN=A"}, {"zulu", "CN=Z"}}}));

    c.push_back(refused("NulInTheMiddle", bytes("alpha;CN=A\n\0beta;CN=B\n"s), nulRefusal));
    c.push_back(refused("NulAsLastByte", bytes("alpha;CN=A\r\n\0"s), nulRefusal));
    c.push_back(
        refused("Utf16LeWithMark", bytes("\xFF\xFE" + utf16(utf16Text, false)), nulRefusal));
    c.push_back(refused("Utf16LeWithoutMark", bytes(utf16(utf16Text, false)), nulRefusal));
    c.push_back(refused("Utf16BeWithMark", bytes("\xFE\xFF" + utf16(utf16Text, true)), nulRefusal));
    c.push_back(refused("Utf16BeWithoutMark", bytes(utf16(utf16Text, true)), nulRefusal));

    // Windows-1252, broken sequences, an encoded surrogate, a code point above U+10FFFF and an
    // overlong "/" (C0 AF, which is no slash to escape): every byte stays.
    c.push_back(accepted(
        "InvalidUtf8",
        bytes("\xFF\xFE\xFD;CN=\xC0\xAF\n\xC3(;CN=\xC3(\nm\xFCller;CN=M\xFCller,OU=x\n"
              "\xED\xA0\x80;CN=s\xF4\x90\x80\x80\n"),
        bytes("m\xFCller;CN=M\xFCller,OU=x\r\n\xC3(;CN=\xC3(\r\n\xED\xA0\x80;CN=s\xF4\x90\x80\x80"
              "\r\n\xFF\xFE\xFD;CN=\xC0\xAF\r\n"),
        bytes("x\tm\xFCller\nx\t\xC3(\nx\t\xED\xA0\x80\nx\t\xFF\xFE\xFD\n"),
        {{{"m\xFCller", "CN=M\xFCller,OU=x"},
          {"\xC3(", "CN=\xC3("},
          {"\xED\xA0\x80", "CN=s\xF4\x90\x80\x80"},
          {"\xFF\xFE\xFD", "CN=\xC0\xAF"}}}));

    // The DN cell is cut to 255 bytes before the "/" escape: "CN=" and 126 "x/" pairs.
    std::string hugeDn = "CN=";
    for (int i = 0; i < 126; ++i)
        hugeDn += "x\\/";
    c.push_back(accepted(
        "TenMegabyteLine", [] { return hugeLine() + "\n"; }, [] { return hugeLine() + "\r\n"; },
        bytes("x\triese\n"), {{{"riese", hugeDn}}}));

    c.push_back(
        accepted("MillionLines", millionInput, millionRewritten, millionTicks, std::nullopt));

    // Equal under folding: ordered by their bytes, all kept, the exception matched in any case.
    // Ticked, one account would get four passwords: the generation refuses, naming it.
    c.push_back(exportRefused(
        "DuplicatesAndCaseOnlyDifferences",
        bytes("jdoe;CN=Jo\nadministrator;CN=Admin\nJDoe;CN=Jo\njdoe;CN=JO\n"
              "ADMINISTRATOR;CN=Admin\njdoe;CN=Jo\n"),
        bytes("ADMINISTRATOR;CN=Admin\r\nadministrator;CN=Admin\r\nJDoe;CN=Jo\r\n"
              "jdoe;CN=JO\r\njdoe;CN=Jo\r\njdoe;CN=Jo\r\n"),
        bytes(" \tADMINISTRATOR\n \tadministrator\nx\tJDoe\nx\tjdoe\nx\tjdoe\n"
              "x\tjdoe\n"),
        "Das Konto jdoe ist mehrfach angekreuzt und bekäme mehrere Passwörter. Es wurden keine "
        "Passwörter erstellt. Bitte nur eine der Zeilen ankreuzen.\n"));

    // Two exports joined with cat: the mark of the second stands at the start of a line inside
    // the file. It is no part of the name: "Administrator" behind it is the exception, "beta"
    // is listed and exported without it; the rewrite keeps the lines' bytes.
    c.push_back(accepted("MarkAtTheStartOfInnerLines",
                         bytes("alpha;CN=A\n\xEF\xBB\xBF"
                               "Administrator\tCN=Administrator,CN=Users,DC=corp\n\xEF\xBB\xBF"
                               "beta;CN=B\n"),
                         bytes("alpha;CN=A\r\n\xEF\xBB\xBF"
                               "Administrator\tCN=Administrator,CN=Users,DC=corp\r\n\xEF\xBB\xBF"
                               "beta;CN=B\r\n"),
                         bytes("x\talpha\n \tAdministrator\nx\tbeta\n"),
                         {{{"alpha", "CN=A"}, {"beta", "CN=B"}}}));

    // Names of blanks, control bytes or nothing are empty after trimming and stay unticked; a
    // real name keeps its blanks in the list.
    c.push_back(accepted("BlanksOnlyNames",
                         bytes("   ;CN=blanks\n\x01\x02 \x1f;CN=controls\n\tCN=tabfirst\n"
                               "  jdoe  ;CN=Jo Doe\n;CN=nothing\n"),
                         bytes("\x01\x02 \x1f;CN=controls\r\n\tCN=tabfirst\r\n   ;CN=blanks\r\n"
                               "  jdoe  ;CN=Jo Doe\r\n;CN=nothing\r\n"),
                         bytes(" \t\n \t\n \t\n"
                               "x\tjdoe\n \t\n"),
                         {{{"  jdoe  ", "CN=Jo Doe"}}}));

    // Quotes doubled, bare "/" escaped (an escaped one kept), cut at the first ";" with the
    // blank before it kept, trimmed of bytes 0..32 at both ends, inner control bytes kept; a
    // TAB anywhere is the separator even after a ";".
    c.push_back(accepted(
        "AwkwardDistinguishedNames",
        bytes("q1;CN=O\"Brien,OU=\"Vertrieb\"\n"
              "s1;CN=M\xC3\xBCller/Vertrieb,OU=a\\/b,OU=c\\\\/d\n"
              "s2;  CN=cut ;OU=rest/\"x\"\n"
              "s3;;CN=leading\n"
              "k1;\x01\x1f CN=ctl\x07mid\x7f\x02 \x1a\n"
              "k2;CN=x\x1ay\n"
              "k3; \x01\x1f\n"
              "t1\tCN=a;b\tc\n"
              "a;b\tCN=tab/wins\n"
              "\"q\"2;CN=q2\n"),
        bytes("\"q\"2;CN=q2\r\n"
              "a;b\tCN=tab/wins\r\n"
              "k1;\x01\x1f CN=ctl\x07mid\x7f\x02 \x1a\r\n"
              "k2;CN=x\x1ay\r\n"
              "k3; \x01\x1f\r\n"
              "q1;CN=O\"Brien,OU=\"Vertrieb\"\r\n"
              "s1;CN=M\xC3\xBCller/Vertrieb,OU=a\\/b,OU=c\\\\/d\r\n"
              "s2;  CN=cut ;OU=rest/\"x\"\r\n"
              "s3;;CN=leading\r\n"
              "t1\tCN=a;b\tc\r\n"),
        bytes("x\t\"q\"2\nx\ta;b\nx\tk1\nx\tk2\nx\tk3\nx\tq1\nx\ts1\nx\ts2\nx\ts3\nx\tt1\n"),
        {{{"\"q\"2", "CN=q2"},
          {"a;b", "CN=tab\\/wins"},
          {"k1", "CN=ctl\x07mid\x7f"},
          {"k2", "CN=x\x1ay"},
          {"k3", ""},
          {"q1", "CN=O\"\"Brien,OU=\"\"Vertrieb\"\""},
          {"s1", "CN=M\xC3\xBCller\\/Vertrieb,OU=a\\/b,OU=c\\\\\\/d"},
          {"s2", "CN=cut "},
          {"s3", ""},
          {"t1", "CN=a"}}}));
    return c;
}

// ---- The runs ---------------------------------------------------------------------------------

class BadInputRun : public ::testing::TestWithParam<BadInput> {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvelin-badinput-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_dir = m_root / "work";
        fs::create_directory(m_dir);
        spit(m_dir / "ausnahmen.txt", "administrator\r\n");
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::string konten() const { return (m_dir / "konten.txt").string(); }
    std::string script() const { return (m_dir / "pw.vbs").string(); }

    RunResult run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--exceptions", (m_dir / "ausnahmen.txt").string()});
        return runBatchC(args, m_root);
    }

    // A refused run: exit 1, the exact message, nothing printed, no file changed or left.
    void expectRefused(const RunResult& r, const std::string& original) {
        std::string message = GetParam().refusal;
        message.replace(message.find("%s"), 2, konten());
        ASSERT_TRUE(r.exited) << r;
        EXPECT_EQ(r.status, 1) << r;
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(sameBytes(slurp(konten()), original));
        EXPECT_EQ(namesIn(m_dir), (std::set<std::string>{"ausnahmen.txt", "konten.txt"}));
    }

    void expectExport(const std::vector<Exported>& rows);

    fs::path m_root;
    fs::path m_dir;
};

// The passwords of the default settings: five letters in turn, a special character, two digits.
const std::regex defaultPassword("[aeiou][b-df-hj-np-tv-z][aeiou][b-df-hj-np-tv-z][aeiou]"
                                 "[#@!%$&*][0-8]{2}");

std::vector<std::string> crlfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "a line without CR LF at byte " << start;
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

void BadInputRun::expectExport(const std::vector<Exported>& rows) {
    // A file that is UTF-8 (iconv reads it) with a script DN beyond ASCII gives a UTF-16LE
    // script; every other keeps the bytes.
    const bool utf16 = utf16LeFile(GetParam().rewritten()).has_value() &&
                       std::any_of(rows.begin(), rows.end(), [](const Exported& row) {
                           return std::any_of(row.scriptDn.begin(), row.scriptDn.end(),
                                              [](char c) { return (c & 0x80) != 0; });
                       });
    const std::string file = slurp(m_dir / "pw.vbs");
    const std::optional<std::string> text = textOfUtf16LeFile(file);
    EXPECT_EQ(text.has_value(), utf16) << "the script is UTF-16LE behind its mark";
    const std::vector<std::string> script = crlfLines(text.value_or(file));
    const std::vector<std::string> list = crlfLines(slurp(m_dir / "pw.txt"));
    ASSERT_EQ(script.size(), 1 + 4 * rows.size());
    ASSERT_EQ(list.size(), rows.size());
    EXPECT_EQ(script[0], "Const ADS_PROPERTY_UPDATE = 2");
    const std::string bindBefore = "Set objUser = GetObject(\"LDAP://";
    const std::string passwordBefore = "objuser.setpassword(\"";
    const std::string after = "\")";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE("row " + std::to_string(i + 1));
        const std::string& bind = script[1 + 4 * i];
        const std::string& set = script[2 + 4 * i];
        EXPECT_EQ(bind, bindBefore + rows[i].scriptDn + after);
        ASSERT_GE(set.size(), passwordBefore.size() + after.size());
        EXPECT_EQ(set.substr(0, passwordBefore.size()), passwordBefore);
        EXPECT_EQ(set.substr(set.size() - after.size()), after);
        const std::string password =
            set.substr(passwordBefore.size(), set.size() - passwordBefore.size() - after.size());
        EXPECT_TRUE(std::regex_match(password, defaultPassword)) << password;
        EXPECT_EQ(script[3 + 4 * i], "objUser.SetInfo");
        EXPECT_EQ(script[4 + 4 * i], "");
        // The list holds the logon untrimmed and the same password.
        EXPECT_EQ(list[i], rows[i].logon + "\t" + password);
    }
}

TEST_P(BadInputRun, IsRefusedUnchangedOrImportedListedAndExportedCorrectly) {
    const BadInput& c = GetParam();
    const std::string original = c.file();
    spit(konten(), original);

    const RunResult listed = run({konten()});
    ASSERT_FALSE(listed.timedOut) << listed;
    if (!c.refusal.empty()) {
        expectRefused(listed, original);
        // The export stops at the same place: no script, no list.
        expectRefused(run({konten(), script()}), original);
        return;
    }

    ASSERT_TRUE(listed.exited && listed.status == 0) << listed;
    // A file without a ticked account is imported and warned about; the status stays.
    const std::string ticks = c.tickList();
    const bool anyTicked = ticks.rfind("x\t", 0) == 0 || ticks.find("\nx\t") != std::string::npos;
    const std::string warning =
        anyTicked ? "" : std::string(tarvelin::texts::noAccountTicked) + "\n";
    EXPECT_EQ(listed.err, warning);
    EXPECT_TRUE(sameBytes(listed.out, c.tickList()));
    const std::string rewritten = slurp(konten());
    EXPECT_TRUE(sameBytes(rewritten, c.rewritten()));
    EXPECT_EQ(namesIn(m_dir), (std::set<std::string>{"ausnahmen.txt", "konten.txt"}));

    // Importing the rewritten file again is a fixed point: same list, same bytes.
    const RunResult again = run({konten()});
    ASSERT_TRUE(again.exited && again.status == 0) << again;
    EXPECT_TRUE(sameBytes(again.out, listed.out));
    EXPECT_TRUE(sameBytes(slurp(konten()), rewritten));

    if (!c.exportRefusal.empty()) {
        const RunResult refusedExport = run({konten(), script()});
        ASSERT_TRUE(refusedExport.exited) << refusedExport;
        EXPECT_EQ(refusedExport.status, 1);
        EXPECT_EQ(refusedExport.err, c.exportRefusal);
        EXPECT_EQ(refusedExport.out, "");
        EXPECT_TRUE(sameBytes(slurp(konten()), rewritten));
        EXPECT_EQ(namesIn(m_dir), (std::set<std::string>{"ausnahmen.txt", "konten.txt"}));
        return;
    }
    if (!c.exported)
        return;
    const RunResult exported = run({konten(), script()});
    ASSERT_TRUE(exported.exited && exported.status == 0) << exported;
    EXPECT_EQ(exported.err, warning);
    EXPECT_EQ(exported.out, "");
    EXPECT_TRUE(sameBytes(slurp(konten()), rewritten));
    EXPECT_EQ(namesIn(m_dir),
              (std::set<std::string>{"ausnahmen.txt", "konten.txt", "pw.txt", "pw.vbs"}));
    expectExport(*c.exported);
}

INSTANTIATE_TEST_SUITE_P(AccountFiles, BadInputRun, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<BadInput>& row) {
                             return row.param.name;
                         });

// ---- Standard output that cannot take the text ---------------------------------------------

// A full disk behind standard output: what was asked for never arrived, so the run fails with
// the error of the write (ENOSPC) instead of reporting success.
class FullStandardOutput : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(FullStandardOutput, FailsWithTheErrorOfTheWrite) {
    char pattern[] = "/tmp/tarvelin-fulloutput-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    spit(dir / "ausnahmen.txt", "administrator\r\n");
    spit(dir / "konten.txt", "jdoe;CN=Jo Doe\n");
    std::vector<std::string> args = GetParam();
    for (auto& a : args)
        a = a == "KONTEN" ? (dir / "konten.txt").string()
                          : (a == "AUSNAHMEN" ? (dir / "ausnahmen.txt").string() : a);
    const RunResult r = runBatchC(args, dir, "/dev/full");
    EXPECT_TRUE(r.exited && r.status == 1) << r;
    EXPECT_EQ(r.err, "E/A-Fehler 28.\n");
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FullStandardOutput,
    ::testing::Values(std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
                      std::vector<std::string>{"--strength"},
                      std::vector<std::string>{"--exceptions", "AUSNAHMEN", "KONTEN"}));

} // namespace
