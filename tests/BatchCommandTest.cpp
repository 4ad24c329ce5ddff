// tarvelin-batch as its users meet it: a table of runs of the real program.

#include "batch/BatchTexts.h"
#include "handout/Handout.h"
#include "support/BatchRunner.h"
#include "support/Files.h"
#include "support/PdfTools.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tarvelin::testing;

namespace {

std::size_t crlfCount(const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos;
         at = text.find("\r\n", at + 2))
        ++n;
    return n;
}

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarvelin-batch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        spit(dir / "ausnahmen.txt", "administrator\r\ngast\r\n");
        spit(dir / "konten.txt", "mmueller;CN=Max Mueller,OU=Staff,DC=corp\n"
                                 "Administrator\tCN=Administrator,CN=Users,DC=corp\n"
                                 "\n"
                                 "bschulz;CN=Bea \"B\" Schulz/Vertrieb,OU=Staff,DC=corp\n"
                                 "CN=Gast,CN=Users,DC=corp\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::vector<std::string> with(std::vector<std::string> args) {
        args.insert(args.begin(), {"--exceptions", (dir / "ausnahmen.txt").string()});
        return args;
    }
    std::string konten() const { return (dir / "konten.txt").string(); }

    fs::path dir;
};

// The fixture's file has one line without a separator (the guest's DN alone): every run that
// imports it warns about that line on standard error, and exits as it would without.
const std::string gastWarning =
    tarvelin::texts::linesWithoutSeparator(1, "CN=Gast,CN=Users,DC=corp") + "\n";

const std::string sortedTickList = " \t\n"
                                   " \tAdministrator\n"
                                   "x\tbschulz\n"
                                   " \t\n"
                                   "x\tmmueller\n";

struct TickCase {
    std::vector<std::string> options;
    std::string listing;
};

class BatchTickList : public BatchRun, public ::testing::WithParamInterface<TickCase> {};

TEST_P(BatchTickList, PrintsTheTickListInListOrder) {
    auto args = with(GetParam().options);
    args.push_back(konten());
    const RunResult r = runBatch(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().listing);
    EXPECT_EQ(r.err, gastWarning);
    // The import rewrote the file sorted, with CR LF.
    EXPECT_EQ(slurp(dir / "konten.txt"), "\r\n"
                                         "Administrator\tCN=Administrator,CN=Users,DC=corp\r\n"
                                         "bschulz;CN=Bea \"B\" Schulz/Vertrieb,OU=Staff,DC=corp\r\n"
                                         "CN=Gast,CN=Users,DC=corp\r\n"
                                         "mmueller;CN=Max Mueller,OU=Staff,DC=corp\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Options, BatchTickList,
    ::testing::Values(
        TickCase{{}, sortedTickList},
        TickCase{{"--untick", "BSCHULZ"}, " \t\n \tAdministrator\n \tbschulz\n \t\nx\tmmueller\n"},
        TickCase{{"--tick", "administrator", "--untick", "MMueller"},
                 " \t\nx\tAdministrator\nx\tbschulz\n \t\n \tmmueller\n"},
        // applied in command-line order: the later option wins
        TickCase{{"--untick", "bschulz", "--tick", "bschulz"}, sortedTickList},
        TickCase{{"--tick=Administrator"}, " \t\nx\tAdministrator\nx\tbschulz\n \t\nx\tmmueller\n"},
        TickCase{{"--length", "9", "--digits", "0", "--capital"}, sortedTickList}));

struct TypoCase {
    std::vector<std::string> options;
    std::string named; // the name the message gives
};

class BatchTickTypo : public BatchRun, public ::testing::WithParamInterface<TypoCase> {};

// A name that matches no account is a typo: the account meant would keep the tick the operator
// wanted to change, so nothing is listed and nothing is made.
TEST_P(BatchTickTypo, FailsNamingItAndMakesNothing) {
    for (const bool withScript : {false, true}) {
        auto args = with(GetParam().options);
        args.push_back(konten());
        if (withScript)
            args.push_back((dir / "pw.ps1").string());
        const RunResult r = runBatch(args, dir);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "Kein Konto heißt " + GetParam().named + ". Es wurde nichts erstellt.\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir / "pw.ps1"));
        EXPECT_FALSE(fs::exists(dir / "pw.txt"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, BatchTickTypo,
    ::testing::Values(TypoCase{{"--untick", "administrater"}, "administrater"},
                      TypoCase{{"--tick", "bschulz", "--untick", "mmüller"}, "mmüller"},
                      // trimmed names are compared whole: a blank makes another name
                      TypoCase{{"--untick", "mmueller "}, "mmueller "}));

struct UsageCase {
    std::vector<std::string> args;
    std::string problem; // the one line before the hint
};

class BatchUsage : public BatchRun, public ::testing::WithParamInterface<UsageCase> {};

// A usage error prints its reason and where the help is, never the help itself, which would
// push the reason out of sight; the exit status stays 2 and nothing is touched.
TEST_P(BatchUsage, NamesTheProblemAndTheHelpAndTouchesNothing) {
    const std::string before = slurp(dir / "konten.txt");
    std::vector<std::string> args = GetParam().args;
    for (auto& a : args)
        if (a == "KONTEN")
            a = konten();
    const RunResult r = runBatch(args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tarvelin-batch: " + GetParam().problem + "\nHilfe: tarvelin-batch --help\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(dir / "konten.txt"), before);
    EXPECT_FALSE(fs::exists(dir / "a.vbs"));
}

const std::string lengthRange = "--length braucht eine ganze Zahl von 5 bis 100";
const std::string digitsRange = "--digits braucht eine ganze Zahl von 0 bis 100";
const std::string codePageName = "--codepage braucht den Namen einer Zeichenkodierung";

std::string unknownCodePage(const std::string& name) {
    return "unbekannte Zeichenkodierung " + name +
           " (--codepage nimmt einen Namen, den iconv kennt, zum Beispiel WINDOWS-1252 oder CP932)";
}

INSTANTIATE_TEST_SUITE_P(
    Args, BatchUsage,
    ::testing::Values(
        UsageCase{{}, "KONTENDATEI fehlt"}, UsageCase{{"--length", "4", "KONTEN"}, lengthRange},
        UsageCase{{"--length", "101", "KONTEN"}, lengthRange},
        UsageCase{{"--digits", "-1", "KONTEN"}, digitsRange},
        UsageCase{{"--digits", "x", "KONTEN"}, digitsRange},
        // a missing value
        UsageCase{{"--length"}, lengthRange}, UsageCase{{"--tick"}, "--tick braucht einen Namen"},
        UsageCase{{"--handout"}, "--handout braucht einen Dateinamen"},
        UsageCase{{"--handout=", "KONTEN", "a.vbs"}, "--handout braucht einen Dateinamen"},
        UsageCase{{"--codepage=", "KONTEN"}, codePageName},
        UsageCase{{"KONTEN", "--codepage"}, codePageName},
        // an unknown option, a value where none belongs, too many files
        UsageCase{{"--bogus", "KONTEN"}, "unbekannte Option --bogus"},
        UsageCase{{"--help-me", "KONTEN"}, "unbekannte Option --help-me"},
        UsageCase{{"--capital=1", "KONTEN"}, "--capital nimmt keinen Wert"},
        UsageCase{{"--must-change=ja", "KONTEN"}, "--must-change nimmt keinen Wert"},
        UsageCase{{"KONTEN", "a.vbs", "b"}, "zu viele Argumente"},
        UsageCase{{"--strength", "KONTEN"}, "--strength braucht keine Datei"},
        // contrary options, and options that need another
        UsageCase{{"--apply", "ldaps://h", "--resume", "l.txt", "--from-directory", "ldaps://h",
                   "--base", "DC=x"},
                  "--resume und --from-directory schließen sich aus"},
        UsageCase{{"--apply", "ldaps://h", "--resume", "l.txt", "KONTEN"},
                  "--resume braucht keine KONTENDATEI"},
        UsageCase{{"--dry-run", "KONTEN", "l.txt"}, "--dry-run braucht --apply"},
        // the handout comes with an export only, its line with a handout only
        UsageCase{{"--handout", "z.pdf", "KONTEN"}, "--handout braucht eine SKRIPTDATEI"},
        UsageCase{{"--handout-text", "x", "KONTEN", "a.vbs"}, "--handout-text braucht --handout"},
        UsageCase{{"--handout-no-class-list", "KONTEN", "a.vbs"},
                  "--handout-no-class-list braucht --handout"},
        UsageCase{{"--handout-no-class-list", "KONTEN"}, "--handout braucht eine SKRIPTDATEI"},
        UsageCase{{"--handout-no-class-list=1", "--handout", "z.pdf", "KONTEN", "a.vbs"},
                  "--handout-no-class-list nimmt keinen Wert"},
        UsageCase{{"--codepage", "KEINE-KODIERUNG", "KONTEN", "a.ps1"},
                  unknownCodePage("KEINE-KODIERUNG")},
        // iconv knows it, but it is no code page of a text file of lines
        UsageCase{{"--codepage=UTF-16", "KONTEN", "a.ps1"}, unknownCodePage("UTF-16")}));

TEST_F(BatchRun, UnknownCodePageIsNamedInGerman) {
    const RunResult r = runBatch(with({"--codepage", "KLINGONISCH", konten(), "a.ps1"}), dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("tarvelin-batch: unbekannte Zeichenkodierung KLINGONISCH (", 0), 0u)
        << r.err;
    // Without the help, the reason itself names the option to mend.
    EXPECT_NE(r.err.find("(--codepage nimmt einen Namen"), std::string::npos) << r.err;
}

// The help goes to standard output, whole, only when asked for.
TEST_F(BatchRun, HelpIsPrintedWholeOnlyWhenAskedFor) {
    const RunResult help = runBatch({"--help"}, dir);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Aufruf: tarvelin-batch [OPTIONEN] KONTENDATEI [SKRIPTDATEI]\n", 0),
              0u);
    EXPECT_NE(help.out.find("  --codepage NAME "), std::string::npos);
    EXPECT_EQ(help.err, "");
}

struct Ps1Case {
    const char* name;
    std::vector<std::string> options;
    std::string accounts;
    std::vector<std::string> expected; // each must occur in the script
};

std::ostream& operator<<(std::ostream& os, const Ps1Case& c) {
    return os << c.name;
}

class BatchPowerShell : public BatchRun, public ::testing::WithParamInterface<Ps1Case> {};

// Through the real program: the script is UTF-8 with its mark, each cell in one known text.
TEST_P(BatchPowerShell, WritesUtf8WithTheMark) {
    spit(dir / "konten.txt", GetParam().accounts);
    auto args = with(GetParam().options);
    args.push_back(konten());
    args.push_back((dir / "pw.ps1").string());
    const RunResult r = runBatch(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string ps1 = slurp(dir / "pw.ps1");
    EXPECT_EQ(ps1.rfind("\xEF\xBB\xBF# Setzt", 0), 0u);
    for (const std::string& text : GetParam().expected)
        EXPECT_NE(ps1.find(text), std::string::npos) << text << "\n" << ps1;
}

std::string longDnCutInUmlaut() {
    // 254 bytes, then "ü": the 255-byte cut leaves its first byte.
    return "lang;CN=" + std::string(251, 'x') + "\xC3\xBC" + ",DC=corp\n";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BatchPowerShell,
    ::testing::Values(
        // On a Japanese machine the account file is CP932, where U+2019 is 81 66: read in that
        // code page it is the quote, doubled inside the one literal, and $(...) stays text.
        Ps1Case{"Shift-JIS quote",
                {"--codepage", "CP932"},
                "obrien;CN=O\x81\x66$(Get-Date)Brien,OU=Staff\n",
                {"[ADSI]::Exists('LDAP://CN=O\xE2\x80\x99\xE2\x80\x99$(Get-Date)Brien,OU=Staff')",
                 "ShouldProcess('CN=O\xE2\x80\x99\xE2\x80\x99$(Get-Date)Brien,OU=Staff', "}},
        // One DN cut inside a UTF-8 character: that cell alone is read as Windows-1252; the
        // mark stays and every other row keeps its UTF-8.
        Ps1Case{"UTF-8 DN cut inside a character",
                {},
                longDnCutInUmlaut() + "mm;CN=M\xC3\xBCller,OU=Staff\n",
                {"'LDAP://CN=M\xC3\xBCller,OU=Staff'",
                 "'LDAP://CN=" + std::string(251, 'x') + "\xC3\x83'"}},
        Ps1Case{"Windows-1252 by default",
                {},
                "mm;CN=M\xFCller\x92s,OU=Staff\n",
                {"'LDAP://CN=M\xC3\xBCller\xE2\x80\x99\xE2\x80\x99s,OU=Staff'"}}));

TEST_F(BatchRun, UnconvertibleByteRefusesTheScriptNamingTheRow) {
    spit(dir / "konten.txt", "aa;CN=a\nbb;CN=b\x81\n");
    const RunResult r = runBatch(with({konten(), (dir / "pw.ps1").string()}), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Zeile 2 der Tabelle (Konto bb) enthält das Byte 0x81, das in der "
                          "Zeichenkodierung WINDOWS-1252 nicht vorkommt.",
                          0),
              0u)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "pw.ps1"));
    EXPECT_FALSE(fs::exists(dir / "pw.txt"));
    // The VBScript keeps the bytes as they are.
    const RunResult vbs = runBatch(with({konten(), (dir / "pw.vbs").string()}), dir);
    EXPECT_EQ(vbs.status, 0) << vbs.err;
}

struct DuplicateCase {
    const char* name;
    std::string accounts;
    std::vector<std::string> options;
    std::string message;
    std::string otherMessage = {}; // the one naming the other row, should it sort first
};

std::ostream& operator<<(std::ostream& os, const DuplicateCase& c) {
    return os << c.name;
}

class BatchDuplicate : public BatchRun, public ::testing::WithParamInterface<DuplicateCase> {};

// Two ticked rows for one account would give it two passwords while the list promises the
// first: refused, nothing made.
TEST_P(BatchDuplicate, RefusesNamingTheAccount) {
    spit(dir / "konten.txt", GetParam().accounts);
    auto args = with(GetParam().options);
    args.push_back(konten());
    args.push_back((dir / "pw.vbs").string());
    const RunResult r = runBatch(args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err == GetParam().message || r.err == GetParam().otherMessage) << r.err;
    EXPECT_FALSE(fs::exists(dir / "pw.vbs"));
    EXPECT_FALSE(fs::exists(dir / "pw.txt"));
}

const std::string refusalTail =
    " ist mehrfach angekreuzt und bekäme mehrere Passwörter. Es wurden keine Passwörter "
    "erstellt. Bitte nur eine der Zeilen ankreuzen.\n";

INSTANTIATE_TEST_SUITE_P(
    Files, BatchDuplicate,
    ::testing::Values(DuplicateCase{"same logon, other DN",
                                    "jdoe;CN=Jo Doe,OU=a\n jdoe \tCN=Jo Doe,OU=b\n",
                                    {},
                                    "Das Konto jdoe" + refusalTail},
                      DuplicateCase{"same logon in other letter case",
                                    "jdoe;CN=a\nJDOE;CN=b\n",
                                    {},
                                    "Das Konto jdoe" + refusalTail,
                                    "Das Konto JDOE" + refusalTail},
                      // The script binds them alike: case folded, trimmed, cut at ";", "/" escaped.
                      DuplicateCase{"same DN as bound",
                                    "a1;CN=Jo/Doe,DC=corp\na2; cn=jo\\/doe,dc=CORP;alt\n",
                                    {},
                                    "Der DN CN=Jo\\/Doe,DC=corp" + refusalTail,
                                    "Der DN cn=jo\\/doe,dc=CORP" + refusalTail},
                      // Behind a mark (two files joined), it is the same account.
                      DuplicateCase{"same logon behind a mark",
                                    "jdoe;CN=a\n\xEF\xBB\xBFjdoe;CN=b\n",
                                    {},
                                    "Das Konto jdoe" + refusalTail},
                      // Only ticked rows count: the exception is ticked by hand.
                      DuplicateCase{"ticked by hand",
                                    "administrator;CN=Admin\nroot;CN=admin\n",
                                    {"--tick", "administrator"},
                                    "Der DN CN=admin" + refusalTail}));

TEST_F(BatchRun, UntickingOneOfTwoRowsForOneAccountLetsItThrough) {
    spit(dir / "konten.txt", "jdoe;CN=a\nzweit;CN=A\n");
    RunResult r = runBatch(with({konten(), (dir / "pw.vbs").string()}), dir);
    EXPECT_EQ(r.status, 1);
    r = runBatch(with({"--untick", "zweit", konten(), (dir / "pw.vbs").string()}), dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(crlfCount(slurp(dir / "pw.txt")), 1u);
}

// Two exports joined with cat: "Administrator" behind the second file's mark is the exception,
// so it is neither ticked nor reset; the rewrite keeps the line's bytes.
TEST_F(BatchRun, MarkAtTheStartOfALineIsNoPartOfTheName) {
    spit(dir / "konten.txt", "mmueller;CN=Max,OU=Staff\n\xEF\xBB\xBF"
                             "Administrator\tCN=Administrator,CN=Users,DC=corp\n");
    // The order of the two lines is the collation's; each is checked on its own.
    const auto hasLine = [](const std::string& text, const std::string& line) {
        return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
    };
    RunResult r = runBatch(with({konten()}), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(hasLine(r.out, " \tAdministrator")) << r.out;
    EXPECT_TRUE(hasLine(r.out, "x\tmmueller")) << r.out;
    const std::string rewritten = slurp(dir / "konten.txt");
    EXPECT_NE(rewritten.find("\xEF\xBB\xBF"
                             "Administrator\tCN=Administrator,CN=Users,DC=corp\r\n"),
              std::string::npos);
    EXPECT_NE(rewritten.find("mmueller;CN=Max,OU=Staff\r\n"), std::string::npos);
    r = runBatch(with({"--untick", "mmueller", "--tick", "mmueller", konten()}), dir);
    EXPECT_TRUE(hasLine(r.out, " \tAdministrator")) << r.out;
    r = runBatch(with({konten(), (dir / "pw.ps1").string()}), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(slurp(dir / "pw.ps1").find("Administrator"), std::string::npos);
    EXPECT_EQ(slurp(dir / "pw.txt").find("Administrator"), std::string::npos);
}

struct StrengthRun {
    std::vector<std::string> args;
    std::string line;
};

class BatchStrength : public BatchRun, public ::testing::WithParamInterface<StrengthRun> {};

TEST_P(BatchStrength, PrintsTheVerdictWithoutAnAccountFile) {
    const RunResult r = runBatch(GetParam().args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BatchStrength,
    ::testing::Values(
        StrengthRun{{"--strength"},
                    "≈ 24,9 Bit · Richtlinie erfüllt (8 Zeichen, 3 Zeichenarten)\n"},
        StrengthRun{{"--length", "5", "--digits", "0", "--strength"},
                    "≈ 18,6 Bit · Richtlinie verfehlt (6 von 7 Zeichen, nur 2 Zeichenarten)\n"},
        StrengthRun{{"--strength", "--capital"},
                    "≈ 24,9 Bit · Richtlinie erfüllt (8 Zeichen, 4 Zeichenarten)\n"}));

TEST_F(BatchRun, MustChangeAndPowerShellFollowTheOptionAndTheExtension) {
    RunResult r = runBatch(with({"--must-change", konten(), (dir / "a.vbs").string()}), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string vbs = slurp(dir / "a.vbs");
    EXPECT_NE(vbs.find("objUser.Put \"pwdLastSet\", 0\r\nobjUser.SetInfo\r\n"), std::string::npos);

    r = runBatch(with({konten(), (dir / "b.PS1").string()}), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string ps1 = slurp(dir / "b.PS1");
    EXPECT_EQ(ps1.rfind("\xEF\xBB\xBF", 0), 0u); // all names are UTF-8 here
    EXPECT_NE(ps1.find("[CmdletBinding(SupportsShouldProcess)]"), std::string::npos);
    EXPECT_EQ(ps1.find("pwdLastSet"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "b.txt"));
}

TEST_F(BatchRun, HelpAndVersion) {
    RunResult r = runBatch({"--help"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--replace-list"), std::string::npos);
    r = runBatch({"--version"}, dir);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "tarvelin-batch 1.1.0.5\n");
}

TEST_F(BatchRun, FailuresGoToStandardErrorWithTheFullStopRule) {
    // A missing account file and a folder: the path and why (the window says only "Gültige
    // Datei auswählen!").
    RunResult r = runBatch(with({(dir / "fehlt.txt").string()}), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Die Kontendatei " + (dir / "fehlt.txt").string() + " gibt es nicht.\n");
    r = runBatch(with({dir.string()}), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Die Kontendatei " + dir.string() + " ist keine Datei (ein Ordner oder Gerät)\n");

    r = runBatch({"--exceptions", (dir / "keine.txt").string(), konten()}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Datei " + (dir / "keine.txt").string() + " kann nicht geöffnet werden.\n");
    EXPECT_EQ(r.out, "");
}

// Nothing ticked (every account unticked): warned on standard error, the status stays.
TEST_F(BatchRun, NoTickedAccountIsWarnedAbout) {
    const RunResult r = runBatch(
        with({"--untick", "mmueller", "--untick", "bschulz", konten(), (dir / "pw.vbs").string()}),
        dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, gastWarning + std::string(tarvelin::texts::noAccountTicked) + "\n");
}

TEST_F(BatchRun, ExistingListIsReplacedOnlyWithTheOption) {
    spit(dir / "out.txt", "alt");
    auto args = with({konten(), (dir / "out.vbs").string()});
    RunResult r = runBatch(args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--replace-list"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir / "out.txt"), "alt");
    EXPECT_FALSE(fs::exists(dir / "out.vbs"));

    args.insert(args.begin(), "--replace-list");
    r = runBatch(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(dir / "out.txt"), "alt");
}

TEST_F(BatchRun, ScriptNameEndingInTxtIsRefused) {
    spit(dir / "passwoerter.txt", "behalten");
    const RunResult r = runBatch(with({konten(), (dir / "passwoerter.txt").string()}), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(dir / "passwoerter.txt"), "behalten");
}

TEST_F(BatchRun, WritesScriptAndListThatAgree) {
    const RunResult r = runBatch(
        with({"--length", "9", "--digits", "3", konten(), (dir / "pw.vbs").string()}), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, gastWarning);
    const std::string script = slurp(dir / "pw.vbs");
    const std::string list = slurp(dir / "pw.txt");

    const std::string pw =
        "([aeiou][b-df-hj-np-tv-z][aeiou][b-df-hj-np-tv-z][aeiou][b-df-hj-np-tv-z]"
        "[#@!%$&*][0-8]{3})";
    const std::regex scriptPattern(
        "Const ADS_PROPERTY_UPDATE = 2\r\n"
        "Set objUser = GetObject\\(\"LDAP://CN=Bea \"\"B\"\" "
        "Schulz\\\\/Vertrieb,OU=Staff,DC=corp\"\\)\r\n"
        "objuser.setpassword\\(\"" +
        pw +
        "\"\\)\r\n"
        "objUser.SetInfo\r\n\r\n"
        "Set objUser = GetObject\\(\"LDAP://CN=Max Mueller,OU=Staff,DC=corp\"\\)\r\n"
        "objuser.setpassword\\(\"" +
        pw +
        "\"\\)\r\n"
        "objUser.SetInfo\r\n\r\n");
    std::smatch s;
    ASSERT_TRUE(std::regex_match(script, s, scriptPattern)) << script;
    const std::regex listPattern("bschulz\t" + pw + "\r\nmmueller\t" + pw + "\r\n");
    std::smatch l;
    ASSERT_TRUE(std::regex_match(list, l, listPattern)) << list;
    EXPECT_EQ(s[1], l[1]);
    EXPECT_EQ(s[2], l[2]);

    struct stat st {};
    ASSERT_EQ(stat((dir / "pw.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// --handout writes the slips after the list, private, with the list's passwords in its order
// and the operator line of --handout-text (or the must-change default), headed with the
// accounts' container; then the class list (the must-change line with --must-change), unless
// --handout-no-class-list leaves it out.
TEST_F(BatchRun, HandoutHoldsTheListsPasswordsInItsOrder) {
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    const Case cases[] = {
        {{}, ""},
        {{"--must-change"}, "Bitte ändern Sie das Passwort bei der ersten Anmeldung."},
        {{"--must-change", "--handout-text", "Fragen: Raum 104"}, "Fragen: Raum 104"},
        {{"--must-change", "--handout-text=", "--handout-no-class-list"}, ""},
        {{"--handout-no-class-list"}, ""}};
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"--replace-list", "--handout", (dir / "zettel.pdf").string(),
                                 konten(), (dir / "pw.vbs").string()});
        const RunResult r = runBatch(with(args), dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, gastWarning);
        struct stat st {};
        ASSERT_EQ(stat((dir / "zettel.pdf").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const std::string list = slurp(dir / "pw.txt");
        const std::regex listPattern("bschulz\t(\\S+)\r\nmmueller\t(\\S+)\r\n");
        std::smatch l;
        ASSERT_TRUE(std::regex_match(list, l, listPattern)) << list;
        const tarvelin::testing::ToolRun text =
            tarvelin::testing::pdfRawText((dir / "zettel.pdf").string());
        ASSERT_TRUE(text.started) << tarvelin::testing::popplerMissing;
        const auto has = [&](const std::string& option) {
            return std::find(c.options.begin(), c.options.end(), option) != c.options.end();
        };
        const bool classList = !has("--handout-no-class-list");
        const std::string pages = classList ? "2" : "1";
        const std::string slipLine = c.line.empty() ? "" : c.line + "\n";
        const std::string footerEnd = " · " + tarvelin::handoutDate(std::time(nullptr)) + "\n\f";
        std::string expected = "Staff · 2 Konten\nBea \"B\" Schulz/Vertrieb\nAnmeldename\nbschulz\n"
                               "Passwort\n" +
                               l[1].str() + "\n" + slipLine +
                               "Max Mueller\nAnmeldename\nmmueller\nPasswort\n" + l[2].str() +
                               "\n" + slipLine + "Seite 1 von " + pages + footerEnd;
        if (classList)
            expected +=
                "Klassenliste · Staff · 2 Konten\n" +
                std::string(has("--must-change") ? "Passwortänderung bei der ersten Anmeldung\n"
                                                 : "") +
                "Name Anmeldename\nBea \"B\" Schulz/Vertrieb bschulz\n"
                "Max Mueller mmueller\nSeite 2 von 2" +
                footerEnd;
        EXPECT_EQ(text.out, expected);
    }
}

// The handout never takes the place of the account file, the script or the list: the run is
// refused before the import rewrites the account file or the export writes anything.
TEST_F(BatchRun, HandoutOverAProtectedFileIsRefusedBeforeTheExport) {
    const std::string before = slurp(dir / "konten.txt");
    for (const char* target : {"konten.txt", "pw.vbs", "pw.txt"}) {
        const RunResult r = runBatch(
            with({"--handout", (dir / target).string(), konten(), (dir / "pw.vbs").string()}), dir);
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find("Die Zettel-Datei " + (dir / target).string()), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(dir / "pw.vbs")) << target;
        EXPECT_FALSE(fs::exists(dir / "pw.txt")) << target;
    }
    EXPECT_EQ(slurp(dir / "konten.txt"), before);
}

} // namespace
