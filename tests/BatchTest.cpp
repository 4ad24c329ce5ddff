// tarvelin-batch as its users meet it: a table of runs of the real program.

#include "PdfTools.h"
#include "support/BatchRunner.h"
#include "support/Files.h"

#include <array>
#include <cstdio>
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

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
        // A null result means no directory exists, and the test stops here.
        char tmpl[] = "/tmp/tarvelin-batch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The exceptions are lower case with CR LF endings, while the account file writes
        // "Administrator". Because the tick list shows Administrator unticked, the match against
        // exceptions ignores case and line-end style.
        spit(dir / "ausnahmen.txt", "administrator\r\ngast\r\n");
        // This mixes both separators (semicolon and tab), an empty line, a DN with a quote and a
        // slash, and a line that has only a DN and no logon name.
        spit(dir / "konten.txt", "mmueller;CN=Max Mueller,OU=Staff,DC=corp\n"
                                 "Administrator\tCN=Administrator,CN=Users,DC=corp\n"
                                 "\n"
                                 "bschulz;CN=Bea \"B\" Schulz/Vertrieb,OU=Staff,DC=corp\n"
                                 "CN=Gast,CN=Users,DC=corp\n");
    }
    // remove_all deletes the directory together with every script, list and handout the runs wrote
    // into it.
    void TearDown() override { fs::remove_all(dir); }

    // Prepends --exceptions with the fixture's file, so the test's own options follow it. Cases
    // therefore need not repeat it.
    std::vector<std::string> with(std::vector<std::string> args) {
        args.insert(args.begin(), {"--exceptions", (dir / "ausnahmen.txt").string()});
        return args;
    }
    // Returns the path as a string because runBatch takes its arguments as strings.
    std::string konten() const { return (dir / "konten.txt").string(); }

    // Each test gets its own directory from SetUp, and that directory is also handed to every
    // runBatch call.
    fs::path dir;
};

// This is the stdout with no tick options: one line per sorted account-file line, a mark ("x" or
// blank), a tab, then the name. The empty line and the CN=Gast line have no name and are never
// ticked. Administrator is blank because the exceptions list it.
const std::string sortedTickList = " \t\n"
                                   " \tAdministrator\n"
                                   "x\tbschulz\n"
                                   " \t\n"
                                   "x\tmmueller\n";

// The options go between --exceptions and the account file. The listing is the whole expected
// stdout.
struct TickCase {
    std::vector<std::string> options;
    std::string listing;
};

class BatchTickList : public BatchRun, public ::testing::WithParamInterface<TickCase> {};

TEST_P(BatchTickList, PrintsTheTickListInListOrder) {
    // The account file is appended last, after all options, as the single positional argument.
    auto args = with(GetParam().options);
    args.push_back(konten());
    const RunResult r = runBatch(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().listing);
    EXPECT_EQ(r.err, "");
    // The import rewrote the file sorted, with CR LF.
    EXPECT_EQ(slurp(dir / "konten.txt"), "\r\n"
                                         "Administrator\tCN=Administrator,CN=Users,DC=corp\r\n"
                                         "bschulz;CN=Bea \"B\" Schulz/Vertrieb,OU=Staff,DC=corp\r\n"
                                         "CN=Gast,CN=Users,DC=corp\r\n"
                                         "mmueller;CN=Max Mueller,OU=Staff,DC=corp\r\n");
}

// Names match regardless of case: "BSCHULZ" unticks bschulz and "MMueller" unticks mmueller.
// --tick overrides an exception, and the --tick=NAME form works too. The generation options
// --length, --digits and --capital leave the listing alone when no script is asked for.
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
        // an option naming no item changes nothing
        TickCase{{"--tick", "niemand", "--length", "9", "--digits", "0", "--capital"},
                 sortedTickList}));

struct UsageCase {
    std::vector<std::string> args;
};

class BatchUsage : public BatchRun, public ::testing::WithParamInterface<UsageCase> {};

// The run must be refused with status 2 and the usage text on stderr, with nothing on stdout. The
// account file must be byte-identical, which shows the refusal comes before the import rewrites
// it.
TEST_P(BatchUsage, RefusesWithExitStatusTwoAndTouchesNothing) {
    const std::string before = slurp(dir / "konten.txt");
    std::vector<std::string> args = GetParam().args;
    // "KONTEN" is swapped for the real path here, because that path exists only after SetUp has
    // created the directory.
    for (auto& a : args)
        if (a == "KONTEN")
            a = konten();
    const RunResult r = runBatch(args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Aufruf: tarvelin-batch"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(dir / "konten.txt"), before);
}

// These cases cover out-of-range lengths (4 and 101), a negative and a non-numeric digit count,
// options missing their value, an unknown option, a value given to a flag, three positionals,
// --strength together with an account file, and handout options without a script or without
// --handout.
INSTANTIATE_TEST_SUITE_P(
    Args, BatchUsage,
    ::testing::Values(UsageCase{{}}, UsageCase{{"--length", "4", "KONTEN"}},
                      UsageCase{{"--length", "101", "KONTEN"}},
                      UsageCase{{"--digits", "-1", "KONTEN"}},
                      UsageCase{{"--digits", "x", "KONTEN"}}, UsageCase{{"--length"}},
                      UsageCase{{"--bogus", "KONTEN"}}, UsageCase{{"--capital=1", "KONTEN"}},
                      UsageCase{{"KONTEN", "a.vbs", "b"}}, UsageCase{{"--tick"}},
                      UsageCase{{"--strength", "KONTEN"}},
                      UsageCase{{"--must-change=ja", "KONTEN"}},
                      // the handout comes with an export only, its line with a handout only
                      UsageCase{{"--handout", "z.pdf", "KONTEN"}}, UsageCase{{"--handout"}},
                      UsageCase{{"--handout=", "KONTEN", "a.vbs"}},
                      UsageCase{{"--handout-text", "x", "KONTEN", "a.vbs"}}));

struct StrengthRun {
    std::vector<std::string> args;
    std::string line;
};

class BatchStrength : public BatchRun, public ::testing::WithParamInterface<StrengthRun> {};

// --strength needs neither an account file nor a script. It prints one verdict line and exits 0.
TEST_P(BatchStrength, PrintsTheVerdictWithoutAnAccountFile) {
    const RunResult r = runBatch(GetParam().args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, GetParam().line);
}

// The verdict uses a decimal comma. With --length 5 and --digits 0, the password has 6 characters
// against the 7 the policy asks for, and only 2 character kinds. --capital adds a fourth kind but
// leaves the estimate at 24,9 bits.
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
    // With --must-change, each VBScript account block gets a pwdLastSet 0 write before SetInfo.
    RunResult r = runBatch(with({"--must-change", konten(), (dir / "a.vbs").string()}), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string vbs = slurp(dir / "a.vbs");
    EXPECT_NE(vbs.find("objUser.Put \"pwdLastSet\", 0\r\nobjUser.SetInfo\r\n"), std::string::npos);

    // The upper-case .PS1 extension still selects PowerShell output. The list name b.txt shows the
    // list takes the script's name with its extension replaced by .txt.
    r = runBatch(with({konten(), (dir / "b.PS1").string()}), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string ps1 = slurp(dir / "b.PS1");
    // rfind with position 0 only matches at the start, so this checks the file opens with the
    // UTF-8 byte order mark.
    EXPECT_EQ(ps1.rfind("\xEF\xBB\xBF", 0), 0u); // all names are UTF-8 here
    EXPECT_NE(ps1.find("[CmdletBinding(SupportsShouldProcess)]"), std::string::npos);
    // Without --must-change the PowerShell script never touches pwdLastSet.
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

// A missing account file and an unreadable exceptions file both give status 1. Each message is
// exactly one line ending in its punctuation and a newline.
TEST_F(BatchRun, FailuresGoToStandardErrorWithTheFullStopRule) {
    RunResult r = runBatch(with({(dir / "fehlt.txt").string()}), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Gültige Datei auswählen!\n");

    // The exceptions option is given by hand here, because with() would add the working exceptions
    // file.
    r = runBatch({"--exceptions", (dir / "keine.txt").string(), konten()}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Datei " + (dir / "keine.txt").string() + " kann nicht geöffnet werden.\n");
    EXPECT_EQ(r.out, "");
}

// out.vbs's list is out.txt. If that list already exists, the run fails with a hint naming
// --replace-list, the list keeps its bytes, and no script is written.
TEST_F(BatchRun, ExistingListIsReplacedOnlyWithTheOption) {
    spit(dir / "out.txt", "alt");
    auto args = with({konten(), (dir / "out.vbs").string()});
    RunResult r = runBatch(args, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--replace-list"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(dir / "out.txt"), "alt");
    EXPECT_FALSE(fs::exists(dir / "out.vbs"));

    // The option goes in front of --exceptions, which shows option order does not matter to this
    // check.
    args.insert(args.begin(), "--replace-list");
    r = runBatch(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(dir / "out.txt"), "alt");
}

// A script named *.txt would get itself as its list name, so the run is refused and the existing
// file keeps its bytes.
TEST_F(BatchRun, ScriptNameEndingInTxtIsRefused) {
    spit(dir / "passwoerter.txt", "behalten");
    const RunResult r = runBatch(with({konten(), (dir / "passwoerter.txt").string()}), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(dir / "passwoerter.txt"), "behalten");
}

// There is no stdout or stderr on success. The script and the list must name the same accounts
// with the same passwords.
TEST_F(BatchRun, WritesScriptAndListThatAgree) {
    const RunResult r = runBatch(
        with({"--length", "9", "--digits", "3", konten(), (dir / "pw.vbs").string()}), dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    const std::string script = slurp(dir / "pw.vbs");
    const std::string list = slurp(dir / "pw.txt");

    // Each password is six letters alternating vowel and consonant, one symbol, and three digits.
    // So --length 9 with --digits 3 gives ten characters in all. The parentheses capture the whole
    // password.
    const std::string pw =
        "([aeiou][b-df-hj-np-tv-z][aeiou][b-df-hj-np-tv-z][aeiou][b-df-hj-np-tv-z]"
        "[#@!%$&*][0-8]{3})";
    // The script lists only bschulz and mmueller, in sorted order: Administrator is an exception
    // and nameless lines are skipped. In bschulz's DN the quotes are doubled for the VBScript
    // string and the slash gets a backslash in the LDAP path. Every line ends in CR LF, with a
    // blank line after each SetInfo.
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
    // Each list line is name, tab, password and CR LF, in the same account order as the script.
    const std::regex listPattern("bschulz\t" + pw + "\r\nmmueller\t" + pw + "\r\n");
    std::smatch l;
    ASSERT_TRUE(std::regex_match(list, l, listPattern)) << list;
    // Captures 1 and 2 are bschulz's and mmueller's passwords, so these checks tie each account's
    // script password to its list password.
    EXPECT_EQ(s[1], l[1]);
    EXPECT_EQ(s[2], l[2]);

    struct stat st {};
    ASSERT_EQ(stat((dir / "pw.txt").c_str(), &st), 0);
    // The list holds plain passwords, and its permission bits must be exactly owner read and
    // write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// --handout writes the slips after the list, private, with the list's passwords in its order
// and the operator line of --handout-text (or the must-change default).
TEST_F(BatchRun, HandoutHoldsTheListsPasswordsInItsOrder) {
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    // With no options there is no operator line. --must-change gives the default German sentence.
    // --handout-text replaces it, and an empty --handout-text= removes it even with --must-change.
    const Case cases[] = {
        {{}, ""},
        {{"--must-change"}, "Bitte ändern Sie das Passwort bei der ersten Anmeldung."},
        {{"--must-change", "--handout-text", "Fragen: Raum 104"}, "Fragen: Raum 104"},
        {{"--must-change", "--handout-text="}, ""}};
    for (const Case& c : cases) {
        std::vector<std::string> args = c.options;
        // --replace-list is needed because every pass after the first finds the previous pass's
        // pw.txt.
        args.insert(args.end(), {"--replace-list", "--handout", (dir / "zettel.pdf").string(),
                                 konten(), (dir / "pw.vbs").string()});
        const RunResult r = runBatch(with(args), dir);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        struct stat st {};
        ASSERT_EQ(stat((dir / "zettel.pdf").c_str(), &st), 0);
        // The handout gets the same owner-only bits as the list.
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        const std::string list = slurp(dir / "pw.txt");
        // \S+ takes each password from the list so the slips can be compared with it.
        const std::regex listPattern("bschulz\t(\\S+)\r\nmmueller\t(\\S+)\r\n");
        std::smatch l;
        ASSERT_TRUE(std::regex_match(list, l, listPattern)) << list;
        const tarvelin::testing::ToolRun text =
            tarvelin::testing::pdfRawText((dir / "zettel.pdf").string());
        // started is false when the PDF text tool could not be run; the failure then prints
        // popplerMissing.
        ASSERT_TRUE(text.started) << tarvelin::testing::popplerMissing;
        // The operator line, when present, ends in a newline like every other slip line.
        const std::string slipLine = c.line.empty() ? "" : c.line + "\n";
        // The text before the page footer is compared: both slips on one page, each with the DN's
        // CN unescaped, the labels, the name, the list's password and the optional operator line.
        EXPECT_EQ(text.out.substr(0, text.out.find("Seite 1 von 1")),
                  "Bea \"B\" Schulz/Vertrieb\nAnmeldename\nbschulz\nPasswort\n" + l[1].str() +
                      "\n" + slipLine + "Max Mueller\nAnmeldename\nmmueller\nPasswort\n" +
                      l[2].str() + "\n" + slipLine);
    }
}

// The handout never takes the place of the account file, the script or the list: the run is
// refused before the import rewrites the account file or the export writes anything.
TEST_F(BatchRun, HandoutOverAProtectedFileIsRefusedBeforeTheExport) {
    const std::string before = slurp(dir / "konten.txt");
    // Each of the account file, the script and the list is tried in turn as the handout target.
    for (const char* target : {"konten.txt", "pw.vbs", "pw.txt"}) {
        const RunResult r = runBatch(
            with({"--handout", (dir / target).string(), konten(), (dir / "pw.vbs").string()}), dir);
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find("Die Zettel-Datei " + (dir / target).string()), std::string::npos)
            << r.err;
        // Neither script nor list may exist after any refusal, so no export step has started.
        EXPECT_FALSE(fs::exists(dir / "pw.vbs")) << target;
        EXPECT_FALSE(fs::exists(dir / "pw.txt")) << target;
    }
    // A single comparison after all three runs shows that none of them rewrote the account file.
    EXPECT_EQ(slurp(dir / "konten.txt"), before);
}

} // namespace
