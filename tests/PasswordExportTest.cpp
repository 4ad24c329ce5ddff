/*
 * Tests the export that turns table rows of logon, password and DN into a VBScript or PowerShell
 * script plus a tab-separated list beside it. The Export fixture builds an ExportRequest and runs
 * it through testing::exportAsWindow with a fake save dialog, recording message boxes and an
 * in-memory file system wrapped by ObservedFileSystem. The tests then check the written bytes,
 * file modes, the order of staging and closing, the questions asked and the Failure thrown.
 * Parameterized suites cover the script encoding, scripts that coincide with their list or with
 * input files, the must-change line and the PowerShell output.
 */
#include "export/PasswordExport.h"

#include "Main/WindowTexts.h"
#include "export/ExportTexts.h"
#include "export/ListPath.h"
#include "export/PowerShellWriter.h"
#include "export/ScriptWriter.h"
#include "passwords/PasswordGenerator.h"
#include "platform/Failure.h"
#include "platform/FileTexts.h"
#include "reference/ScriptBlock.h"
#include "reference/TableRows.h"
#include "support/Fakes.h"
#include "support/ForwardingFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/PowerShellCases.h"
#include "support/SessionRig.h"
#include "support/Utf16.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using testing::FakeFileDialog;
using testing::MemoryFileSystem;
using testing::RecordingMessageBoxes;
using testing::ScriptedRandom;

// The script's fixed first line, 31 bytes with its CRLF; the size checks below start from this 31.
constexpr std::string_view firstLineBytes = "Const ADS_PROPERTY_UPDATE = 2\r\n";

// The UTF-16LE file of a VBScript's UTF-8 text.
std::string utf16File(const std::string& utf8) {
    // utf16LeFile gives nullopt when the text is not valid UTF-8; EXPECT_TRUE records that and the
    // empty fallback then makes the caller's comparison fail visibly.
    const std::optional<std::string> file = testing::utf16LeFile(utf8);
    EXPECT_TRUE(file) << "no UTF-8: " << utf8;
    return file.value_or("");
}

// Today's 8-bit text of a VBScript for `rows`, block by block.
std::string vbsText(const std::vector<reference::Row>& rows, bool mustChange = false) {
    // Each row is logon, password, DN: only the DN (passed through scriptDn) and the password
    // reach the script, after the first line.
    std::string text(firstLineBytes);
    for (const reference::Row& row : rows)
        text += reference::scriptBlock(scriptDn(row[2]), row[1], mustChange);
    return text;
}

// Passes every call on to a MemoryFileSystem and records the staged paths; with foldCase it treats
// paths as a file system that ignores letter case does (files are then stored lower-cased).
class ObservedFileSystem final : public testing::ForwardingFileSystem {
public:
    // Every call goes to `inner`; only staging is observed and only path routing is changed.
    explicit ObservedFileSystem(MemoryFileSystem& inner)
        : ForwardingFileSystem(inner) {}

    // The paths are recorded before forwarding, so they appear in `created` even when the inner
    // staging then throws, as the case-folding collision test relies on.
    std::unique_ptr<StagedOutputs> stageOutputs(const std::vector<std::string>& paths) override {
        created.insert(created.end(), paths.begin(), paths.end());
        return ForwardingFileSystem::stageOutputs(paths);
    }

    // Set by a test before run(); while false, paths reach the memory file system unchanged.
    bool foldCase = false;
    // Every path handed to stageOutputs, in call order, across all runs of one test.
    std::vector<std::string> created;

private:
    // With foldCase, "/srv/Neu.TXT" and "/srv/Neu.txt" both become "/srv/neu.txt", so the two
    // outputs meet at one stored file.
    std::string route(const std::string& path) const override {
        return foldCase ? textrules::asciiLower(path) : path;
    }
};

class Export : public ::testing::Test {
protected:
    void setRows(std::vector<reference::Row> rows) { tableRows = std::move(rows); }

    // The script's path when both files were written.
    std::optional<std::string> run(bool replaceExistingList = false,
                                   bool askBeforeReplacingList = true) {
        // Replace wins over Ask; only with both flags false is an existing list refused, so
        // run(false, false) means Refuse and run(true, false) means Replace.
        ExportRequest request;
        request.existingList = replaceExistingList      ? ExistingOutput::Replace
                               : askBeforeReplacingList ? ExistingOutput::Ask
                                                        : ExistingOutput::Refuse;
        request.mustChange = mustChange;
        request.codePage = codePage;
        // Returns nullopt when the dialog is cancelled or the list question is answered no;
        // failures come out as a thrown Failure.
        return testing::exportAsWindow(reference::gridRows(tableRows), request, save, messages,
                                       observed);
    }

    // Catches only Failure; any other exception passes through to the test.
    Failure runFailing(bool replaceExistingList = false, bool askBeforeReplacingList = true) {
        try {
            run(replaceExistingList, askBeforeReplacingList);
        } catch (const Failure& failure) {
            return failure;
        }
        // When nothing is thrown the test is marked failed and a Usage failure is returned, so the
        // caller's code and message checks fail as well.
        ADD_FAILURE() << "the export was expected to fail";
        return Failure(FailureCode::Usage, "no failure");
    }

    void expectWarnedOnce() {
        // Exactly one shown message, and it must be the export warning; a second message of any
        // kind fails this.
        EXPECT_EQ(messages.shown, std::vector<std::string>{std::string(texts::exportWarning)});
    }

    // Each test sets these before calling run(); run() reads them afresh, so a test may change
    // them between runs.
    std::vector<reference::Row> tableRows;
    bool mustChange = false;
    // Default code page for the request; the PowerShell tests switch it to see conversion succeed
    // or fail.
    std::string codePage{CodePage::windows1252};
    FakeFileDialog save;
    RecordingMessageBoxes messages;
    // Declared before `observed`, so it is constructed first and the reference handed to
    // ObservedFileSystem is to a live object.
    MemoryFileSystem files;
    ObservedFileSystem observed{files};
};

TEST_F(Export, WorkedExampleByteForByte) {
    // The scripted draws and the empty ScriptedRandom are pinned by the two asserts below, so the
    // byte comparison runs against known passwords.
    ScriptedRandom firstDraws({4, 20, 2, 10, 0, 6, 8, 3});
    ScriptedRandom secondDraws;
    const std::string p1 = makePassword({}, firstDraws);
    const std::string p2 = makePassword({}, secondDraws);
    ASSERT_EQ(p1, "uzina*83");
    ASSERT_EQ(p2, "ababa#00");
    // The second DN starts with a blank and carries ";alt": the expected script shows it trimmed
    // and cut at the semicolon.
    setRows({{"muster1", p1, "CN=Muster Eins,OU=Vertrieb,DC=beispiel,DC=intern"},
             {"muster2", p2, " CN=Muster Zwei,OU=Lager,DC=beispiel,DC=intern;alt"}});
    save.willConfirm("C:\\Skripte\\passwoerter.vbs");

    run();

    const std::string script = files.bytes("C:\\Skripte\\passwoerter.vbs");
    const std::string list = files.bytes("C:\\Skripte\\passwoerter.txt");
    EXPECT_EQ(script, "Const ADS_PROPERTY_UPDATE = 2\r\n"
                      "Set objUser = GetObject(\"LDAP://CN=Muster Eins,OU=Vertrieb,DC=beispiel,"
                      "DC=intern\")\r\n"
                      "objuser.setpassword(\"uzina*83\")\r\n"
                      "objUser.SetInfo\r\n"
                      "\r\n"
                      "Set objUser = GetObject(\"LDAP://CN=Muster Zwei,OU=Lager,DC=beispiel,"
                      "DC=intern\")\r\n"
                      "objuser.setpassword(\"ababa#00\")\r\n"
                      "objUser.SetInfo\r\n"
                      "\r\n");
    // 31 for the first line, then per block 80 template bytes plus DN and password: 48 + 8 and 45
    // + 8, 300 bytes in all.
    EXPECT_EQ(script.size(), 31 + (80 + 48 + p1.size()) + (80 + 45 + p2.size()));
    EXPECT_EQ(list, "muster1\tuzina*83\r\nmuster2\tababa#00\r\n");
    // Each list line is logon, TAB, password, CRLF: 7 + 1 + 2 = 10 bytes around each 8-byte
    // password.
    EXPECT_EQ(list.size(), (10 + p1.size()) + (10 + p2.size()));

    // Success shows nothing beyond the warning and asks nothing.
    expectWarnedOnce();
    EXPECT_TRUE(messages.asked.empty());
    // Both files were staged as new files (mode 0600), closed (the list first) and committed.
    EXPECT_EQ(observed.created, (std::vector<std::string>{"C:\\Skripte\\passwoerter.vbs",
                                                          "C:\\Skripte\\passwoerter.txt"}));
    // Staging order is script then list, but closing runs the other way round: the list is closed
    // first.
    EXPECT_EQ(files.closedOutputs, (std::vector<std::string>{"C:\\Skripte\\passwoerter.txt",
                                                             "C:\\Skripte\\passwoerter.vbs"}));
    for (const char* path : {"C:\\Skripte\\passwoerter.vbs", "C:\\Skripte\\passwoerter.txt"})
        EXPECT_EQ(files.file(path).mode, 0600u) << path;
    // No staged output is left open or uncommitted after a successful run.
    EXPECT_EQ(files.pendingOutputs(), 0);
}

// An empty table still creates both files: the script holds only its first line, the list is empty
// but present.
TEST_F(Export, NoDataRowsGiveTheFirstLineAloneAndAnEmptyList) {
    setRows({});
    save.willConfirm("/srv/leer.vbs");

    run();

    EXPECT_EQ(files.bytes("/srv/leer.vbs"), firstLineBytes);
    EXPECT_EQ(files.bytes("/srv/leer.vbs").size(), 31u);
    ASSERT_TRUE(files.exists("/srv/leer.txt"));
    EXPECT_EQ(files.bytes("/srv/leer.txt"), "");
}

TEST_F(Export, CellsGoInLiterallyAndOnlyTheScriptDoublesQuotes) {
    // Logon with blanks around it, a password with a quote and printf-like characters, a DN that
    // is all trailing field after ';', and one with a leading TAB, a trailing " \r", a slash and
    // an umlaut.
    setRows({{"  blank ", "a\"b%s&#", "CN=\"Q\" Typ,DC=x"},
             {"x", "%d%%", ";weg"},
             {"y", "p&1", "\tCN=Müller/Vertrieb,OU=Staff \r"}});
    save.willConfirm("/srv/out.vbs");

    run();

    // The table is UTF-8 and holds an umlaut: the script is that text in UTF-16LE.
    EXPECT_EQ(files.bytes("/srv/out.vbs"),
              utf16File(std::string(firstLineBytes) +
                        "Set objUser = GetObject(\"LDAP://CN=\"\"Q\"\" "
                        "Typ,DC=x\")\r\n"
                        "objuser.setpassword(\"a\"\"b%s&#\")\r\n"
                        "objUser.SetInfo\r\n\r\n"
                        "Set objUser = GetObject(\"LDAP://\")\r\n"
                        "objuser.setpassword(\"%d%%\")\r\n"
                        "objUser.SetInfo\r\n\r\n"
                        "Set objUser = GetObject(\"LDAP://"
                        "CN=Müller\\/Vertrieb,OU=Staff\")\r\n"
                        "objuser.setpassword(\"p&1\")\r\n"
                        "objUser.SetInfo\r\n\r\n"));
    // Untrimmed logon (blanks before the TAB), password exactly as in the cell.
    EXPECT_EQ(files.bytes("/srv/out.txt"), "  blank \ta\"b%s&#\r\nx\t%d%%\r\ny\tp&1\r\n");
}

// Many rows are handed over in large pieces; the bytes must be those of writing row by row.
TEST_F(Export, LargeTableEqualsRowByRowText) {
    // Every DN carries a leading blank, a slash, quotes and a trailing field, so each of the
    // 20,000 blocks goes through trimming, cutting and escaping.
    constexpr int rows = 20'000; // several MiB of script
    std::string expectedScript(firstLineBytes);
    std::string expectedList;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        const std::string dn = " CN=Konto " + n + "/\"x\",OU=Staff,DC=corp;rest";
        const std::string password = "pw\"" + n;
        tableRows.push_back({"user" + n, password, dn});
        // The expectation is assembled block by block from the reference template, with the list
        // line from scriptwriter::listLine.
        expectedScript += reference::scriptBlock(scriptDn(dn), password);
        expectedList += scriptwriter::listLine("user" + n, password);
    }
    save.willConfirm("/srv/gross.vbs");

    run();

    EXPECT_EQ(files.bytes("/srv/gross.vbs"), expectedScript);
    EXPECT_EQ(files.bytes("/srv/gross.txt"), expectedList);
    // One block's size: 80 template bytes, the 6 bytes of the DN as given, and 3 for the password
    // whose quote is written twice.
    EXPECT_EQ(reference::scriptBlock("CN=a/b", "p\"").size(), 80u + 6 + 3);
}

// One table for the encoding suite and the form its script file must take.
struct VbsEncodingCase {
    const char* name;
    std::vector<reference::Row> rows;
    // Empty: the file is today's 8-bit text. Else the UTF-8 text whose UTF-16LE the file is.
    std::string utf16Text = {};
    // Passed to both the request and vbsText, so the expected 8-bit text carries the pwdLastSet
    // line too.
    bool mustChange = false;
};

std::ostream& operator<<(std::ostream& os, const VbsEncodingCase& c) {
    return os << c.name;
}

class ExportVbsEncoding : public Export, public ::testing::WithParamInterface<VbsEncodingCase> {};

// Windows Script Host reads a .vbs in the ANSI code page unless it is UTF-16LE behind its mark:
// a UTF-8 table with text beyond ASCII gets that form, every other table keeps its bytes.
TEST_P(ExportVbsEncoding, Utf8TextBeyondAsciiIsUtf16AndEveryOtherTableKeepsItsBytes) {
    // The fixture's mustChange field is what run() puts into the request, so it is set from the
    // case first.
    const VbsEncodingCase& c = GetParam();
    mustChange = c.mustChange;
    setRows(c.rows);
    save.willConfirm("/srv/pw.vbs");

    run();

    const std::string script = files.bytes("/srv/pw.vbs");
    // An empty utf16Text means the file must equal the table's 8-bit text byte for byte; otherwise
    // it must be the UTF-16LE file of that UTF-8 text.
    EXPECT_EQ(script, c.utf16Text.empty() ? vbsText(c.rows, c.mustChange) : utf16File(c.utf16Text));
    std::string list;
    // Whatever form the script takes, the list is built from the raw cells of logon and password.
    for (const reference::Row& row : c.rows)
        list += row[0] + "\t" + row[1] + "\r\n";
    EXPECT_EQ(files.bytes("/srv/pw.txt"), list) << "the list keeps the cells' bytes";
}

// 3 + 251 + 1 = 255 bytes ending in the lead byte 0xC3 with no continuation byte after it.
const std::string cutDn = "CN=" + std::string(251, 'x') + "\xC3"; // 255 bytes, "ü" cut

// Ascii, the Windows-1252 cases, the mixed table, the short DN ending in a lead byte and the
// UTF-8-only-outside-the-script case carry no utf16Text, so their scripts keep the 8-bit bytes;
// the other three are UTF-16LE.
INSTANTIATE_TEST_SUITE_P(
    Tables, ExportVbsEncoding,
    ::testing::Values(
        VbsEncodingCase{"Ascii", {{"a", "pw\"1", "CN=a/b,DC=x"}, {"b", "pw2", "CN=b"}}},
        VbsEncodingCase{"Utf8Umlauts",
                        {{"mm", "pw1", "CN=M\xC3\xBCller/Vertrieb,OU=B\xC3\xBCro"},
                         {"bb", "p\"w", "CN=\"Q\",DC=x"}},
                        "Const ADS_PROPERTY_UPDATE = 2\r\n"
                        "Set objUser = GetObject(\"LDAP://CN=M\xC3\xBCller\\/Vertrieb,"
                        "OU=B\xC3\xBCro\")\r\n"
                        "objuser.setpassword(\"pw1\")\r\n"
                        "objUser.SetInfo\r\n\r\n"
                        "Set objUser = GetObject(\"LDAP://CN=\"\"Q\"\",DC=x\")\r\n"
                        "objuser.setpassword(\"p\"\"w\")\r\n"
                        "objUser.SetInfo\r\n\r\n"},
        // Beyond the BMP (a surrogate pair), typographic quotes and a password set by hand.
        VbsEncodingCase{"Utf8BeyondTheBmp",
                        {{"e", "p\xC3\xA4\xE2\x82\xAC",
                          "CN=\xF0\x9F\x98\x80 \xE1\xBA\x9E "
                          "\xE2\x80\x99x\xE2\x80\x9D,DC=x"}},
                        "Const ADS_PROPERTY_UPDATE = 2\r\n"
                        "Set objUser = GetObject(\"LDAP://CN=\xF0\x9F\x98\x80 \xE1\xBA\x9E "
                        "\xE2\x80\x99x\xE2\x80\x9D,DC=x\")\r\n"
                        "objuser.setpassword(\"p\xC3\xA4\xE2\x82\xAC\")\r\n"
                        "objUser.Put \"pwdLastSet\", 0\r\n"
                        "objUser.SetInfo\r\n\r\n",
                        true},
        // The 255-byte cut ended a DN inside "ü": the file is UTF-8 all the same, the broken
        // character is U+FFFD, and the other row keeps its umlaut.
        VbsEncodingCase{"Utf8DnCutInsideACharacter",
                        {{"lang", "pw1", cutDn}, {"mm", "pw2", "CN=M\xC3\xBCller"}},
                        "Const ADS_PROPERTY_UPDATE = 2\r\n"
                        "Set objUser = GetObject(\"LDAP://CN=" +
                            std::string(251, 'x') +
                            "\xEF\xBF\xBD\")\r\n"
                            "objuser.setpassword(\"pw1\")\r\n"
                            "objUser.SetInfo\r\n\r\n"
                            "Set objUser = GetObject(\"LDAP://CN=M\xC3\xBCller\")\r\n"
                            "objuser.setpassword(\"pw2\")\r\n"
                            "objUser.SetInfo\r\n\r\n"},
        VbsEncodingCase{"Windows1252", {{"mm", "pw1", "CN=M\xFCller\x92s,OU=B\xFCro"}}},
        VbsEncodingCase{"Windows1252BesideUtf8",
                        {{"mm", "pw1", "CN=M\xC3\xBCller"}, {"jj", "pw2", "CN=J\xFCrgen"}}},
        VbsEncodingCase{"Windows1252LogonBesideUtf8Dn", {{"m\xFCller", "pw1", "CN=M\xC3\xBCller"}}},
        // A lead byte ending a DN shorter than the cut is a code page's letter ("Ã"), no cut.
        VbsEncodingCase{"ShortDnEndingInALeadByte",
                        {{"mm", "pw1", "CN=M\xC3\xBCller"}, {"x", "pw2", "CN=x\xC3"}}},
        // UTF-8 beyond ASCII only where the script does not go: its bytes are ASCII either way.
        VbsEncodingCase{"Utf8OnlyInLogonAndTrailingField",
                        {{"m\xC3\xBCller", "pw1", "CN=Mueller;B\xC3\xBCro"}}}));

// Large UTF-16 scripts go to the file in pieces too; they must join to the one text.
TEST_F(Export, LargeUtf16ScriptEqualsTheWholeText) {
    // Each DN holds an umlaut and a character beyond the BMP, so the whole script is UTF-16LE.
    constexpr int rows = 20'000;
    std::vector<reference::Row> table;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        table.push_back(
            {"user" + n, "pw" + n, "CN=Sch\xC3\xBCler " + n + " \xF0\x9F\x98\x80,DC=x"});
    }
    setRows(table);
    save.willConfirm("/srv/gross.vbs");

    run();

    const std::string script = files.bytes("/srv/gross.vbs");
    // More than 4 MiB, so the file is written in several pieces whose joins this comparison
    // checks.
    EXPECT_GT(script.size(), std::size_t{4} << 20) << "several pieces of a MiB";
    EXPECT_EQ(script, utf16File(vbsText(table)));
}

// The warning comes before the dialog each time, so two cancelled runs show it twice and stage
// nothing.
TEST_F(Export, CancelledDialogCreatesNothingButTheWarningCameEachTime) {
    save.willCancel();
    EXPECT_EQ(run(), std::nullopt);
    EXPECT_EQ(run(), std::nullopt); // nothing queued: cancelled again

    // The dialog itself ran on both calls, not only the first.
    EXPECT_EQ(save.runs, 2);
    EXPECT_EQ(messages.shown.size(), 2u);
    for (const std::string& shown : messages.shown)
        EXPECT_EQ(shown, texts::exportWarning);
    EXPECT_TRUE(observed.created.empty());
    EXPECT_TRUE(messages.asked.empty());
}

// A script path ending in .txt, so the list derived from it is the script path itself.
struct SameFileCase {
    const char* name;
    std::string scriptPath;
    bool existing;
    bool foldCase;
};

std::ostream& operator<<(std::ostream& os, const SameFileCase& c) {
    return os << c.name;
}

class ExportSameFile : public Export, public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(ExportSameFile, RefusedBeforeAnythingIsCreated) {
    const SameFileCase& c = GetParam();
    observed.foldCase = c.foldCase;
    // With foldCase the memory file system stores lower-cased names, so the operator's file is put
    // under the folded name.
    const std::string stored = c.foldCase ? textrules::asciiLower(c.scriptPath) : c.scriptPath;
    if (c.existing)
        files.put(stored, "operator's file\r\n");
    setRows({{"a", "pw", "CN=a"}});
    save.willConfirm(c.scriptPath);

    const Failure failure = runFailing();

    EXPECT_EQ(failure.code(), FailureCode::SameFile);
    // The message names the list path derived from the script path, which here is that same path.
    EXPECT_EQ(failure.message(), texts::listIsScript(listPathFor(c.scriptPath)));
    EXPECT_TRUE(observed.created.empty());
    EXPECT_TRUE(messages.asked.empty()) << "no question about replacing the script itself";
    // An existing file keeps its bytes; a new name is never created.
    if (c.existing)
        EXPECT_EQ(files.bytes(stored), "operator's file\r\n");
    else
        EXPECT_FALSE(files.exists(stored));
    expectWarnedOnce();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportSameFile,
    ::testing::Values(SameFileCase{"existing .txt", "/srv/neu.txt", true, false},
                      SameFileCase{"new .txt", "/srv/neu.txt", false, false},
                      SameFileCase{"existing .TXT, case ignored", "/srv/neu.TXT", true, true}));

// Paths the export never writes over, each refused before anything is created and before the
// list question (answered "Ja" here, so that a question would have destroyed the file).
struct GuardCase {
    // Each case names which of the script or list paths meets an input file, a link or a locked
    // file, and the Failure code and message expected.
    const char* name;
    std::string scriptPath;
    std::string accountFile;
    std::string exceptionsFile;
    const char* link;   // a symbolic link at this path
    const char* locked; // held locked by another program
    FailureCode code;
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const GuardCase& c) {
    return os << c.name;
}

class ExportGuard : public Export, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(ExportGuard, RefusedBeforeAnythingIsCreatedAndBeforeTheListQuestion) {
    const GuardCase& c = GetParam();
    // All three files exist before the run, and each must still hold its own bytes after the
    // refusal.
    const std::vector<std::string> present{"/srv/konten.txt", "/srv/konten.vbs",
                                           "/srv/ausnahmen.txt"};
    for (const std::string& path : present)
        files.put(path, "bytes of " + path + "\r\n");
    // nullptr leaves the case without a link, likewise below without a locked file.
    if (c.link != nullptr)
        files.links.insert(c.link);
    if (c.locked != nullptr)
        files.file(c.locked).locked = true;
    messages.answer = true;
    setRows({{"jdoe", "pw", "CN=J"}});
    save.willConfirm(c.scriptPath);

    // Built here rather than through run() because run() sets no account or exceptions file;
    // without a throw the Usage failure makes the code check fail.
    const Failure failure = [&] {
        try {
            ExportRequest request;
            request.existingList = ExistingOutput::Ask;
            request.accountFile = c.accountFile;
            request.exceptionsFile = c.exceptionsFile;
            testing::exportAsWindow(reference::gridRows(tableRows), request, save, messages,
                                    observed);
        } catch (const Failure& f) {
            return f;
        }
        return Failure(FailureCode::Usage, "no failure");
    }();

    EXPECT_EQ(failure.code(), c.code);
    EXPECT_EQ(failure.message(), c.message);
    // The locked-file case is not held to these two checks; for it only the unchanged bytes and
    // the pending count below apply.
    if (c.code != FailureCode::FileInUse) {
        EXPECT_TRUE(messages.asked.empty());
        EXPECT_TRUE(observed.created.empty());
    }
    for (const std::string& path : present)
        EXPECT_EQ(files.bytes(path), "bytes of " + path + "\r\n") << path;
    // Any output staged before the refusal must have been cleaned up.
    EXPECT_EQ(files.pendingOutputs(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportGuard,
    ::testing::Values(
        GuardCase{"list is the account file", "/srv/konten.vbs", "/srv/konten.txt", "", nullptr,
                  nullptr, FailureCode::OutputIsInput,
                  texts::outputIsAccountFile("/srv/konten.txt")},
        GuardCase{"script is the account file", "/srv/konten.txt", "/srv/konten.txt", "", nullptr,
                  nullptr, FailureCode::OutputIsInput,
                  texts::outputIsAccountFile("/srv/konten.txt")},
        GuardCase{"script is the exceptions file", "/srv/ausnahmen.txt", "/srv/x.csv",
                  "/srv/ausnahmen.txt", nullptr, nullptr, FailureCode::OutputIsInput,
                  texts::outputIsExceptionsFile("/srv/ausnahmen.txt")},
        GuardCase{"list is the exceptions file", "/srv/ausnahmen.ps1", "/srv/x.csv",
                  "/srv/ausnahmen.txt", nullptr, nullptr, FailureCode::OutputIsInput,
                  texts::outputIsExceptionsFile("/srv/ausnahmen.txt")},
        GuardCase{"link at the script path", "/srv/konten.vbs", "", "", "/srv/konten.vbs", nullptr,
                  FailureCode::OutputIsLink, texts::outputIsLink("/srv/konten.vbs")},
        GuardCase{"link at the list path", "/srv/neu.vbs", "", "", "/srv/neu.txt", nullptr,
                  FailureCode::OutputIsLink, texts::outputIsLink("/srv/neu.txt")},
        GuardCase{"list held by another program", "/srv/konten.vbs", "", "", nullptr,
                  "/srv/konten.txt", FailureCode::FileInUse, texts::fileInUse("/srv/konten.txt")}));

TEST_F(Export, NewUpperCaseTxtOnCaseIgnoringFileSystemNeverWritesTheScriptIntoItself) {
    // Neither name exists beforehand, so only the staging of both reveals that they are one;
    // nothing is left under either name.
    observed.foldCase = true;
    setRows({{"a", "pw", "CN=a"}});
    save.willConfirm("/srv/Neu.TXT");

    // "/srv/Neu.TXT" gives the list "/srv/Neu.txt"; folded, both are "/srv/neu.txt".
    const Failure failure = runFailing();

    EXPECT_EQ(failure.code(), FailureCode::SameFile);
    EXPECT_EQ(failure.message(), texts::listIsScript("/srv/Neu.txt"));
    // Both paths were handed to staging before the collision was found.
    EXPECT_EQ(observed.created, (std::vector<std::string>{"/srv/Neu.TXT", "/srv/Neu.txt"}));
    EXPECT_FALSE(files.exists("/srv/neu.txt"));
    EXPECT_EQ(files.pendingOutputs(), 0);
}

TEST_F(Export, ExistingListAnsweredNoLeavesItByteIdenticalAndCreatesNothing) {
    const std::string accounts = "jdoe;CN=Jo Doe,OU=Staff,DC=corp\r\n";
    files.put("/srv/konten.txt", accounts); // a file of the operator's, not the import's
    // The identity taken before the run shows afterwards that the file was neither replaced nor
    // recreated.
    const FileIdentity before = *files.identify("/srv/konten.txt");
    messages.answer = false;
    setRows({{"jdoe", "pw", "CN=Jo Doe,OU=Staff,DC=corp"}});
    save.willConfirm("/srv/konten.vbs");

    // Answering no ends the export quietly: no path is returned and no Failure is thrown.
    EXPECT_EQ(run(), std::nullopt);

    EXPECT_EQ(messages.asked,
              std::vector<std::string>{texts::listExistsQuestion("/srv/konten.txt")});
    EXPECT_EQ(files.bytes("/srv/konten.txt"), accounts);
    EXPECT_EQ(*files.identify("/srv/konten.txt"), before);
    EXPECT_TRUE(observed.created.empty());
    // The script is not written either, though its own name was free.
    EXPECT_FALSE(files.exists("/srv/konten.vbs"));
}

TEST_F(Export, ExistingListAnsweredYesIsReplacedWithPrivateMode) {
    files.put("/srv/konten.txt", "old\r\n");
    // Modes 0644 and 0755 before the run; both files end with 0600 after being replaced.
    files.file("/srv/konten.txt").mode = 0644;
    files.put("/srv/konten.vbs", "old script\r\n");
    files.file("/srv/konten.vbs").mode = 0755;
    messages.answer = true;
    setRows({{"jdoe", "pw", "CN=J"}});
    save.willConfirm("/srv/konten.vbs");

    EXPECT_EQ(run(), "/srv/konten.vbs");

    EXPECT_EQ(messages.asked.size(), 1u) << "only the derived list is asked about";
    EXPECT_EQ(files.bytes("/srv/konten.txt"), "jdoe\tpw\r\n");
    // Only the first line is checked: the script was rewritten, not kept.
    EXPECT_EQ(files.bytes("/srv/konten.vbs").substr(0, firstLineBytes.size()), firstLineBytes);
    EXPECT_EQ(files.file("/srv/konten.txt").mode, 0600u);
    EXPECT_EQ(files.file("/srv/konten.vbs").mode, 0600u);
}

TEST_F(Export, BatchOptionsReplaceOrRefuseWithoutAsking) {
    files.put("/srv/a.txt", "old\r\n");
    setRows({{"jdoe", "pw", "CN=J"}});

    // Refuse: an existing list ends the export with ListExists, nothing staged and the old bytes
    // kept.
    save.willConfirm("/srv/a.vbs");
    const Failure refused = runFailing(false, false);
    EXPECT_EQ(refused.code(), FailureCode::ListExists);
    EXPECT_EQ(refused.message(), texts::listExistsRefused("/srv/a.txt"));
    EXPECT_TRUE(observed.created.empty());
    EXPECT_EQ(files.bytes("/srv/a.txt"), "old\r\n");

    save.willConfirm("/srv/a.vbs");
    // Replace: the same list is overwritten without any question.
    run(true, false);
    EXPECT_EQ(files.bytes("/srv/a.txt"), "jdoe\tpw\r\n");
    EXPECT_TRUE(messages.asked.empty());
}

TEST_F(Export, ReadOnlyListAfterYesIsAccessDeniedAndCreatesNoScript) {
    files.put("/srv/neu.txt", "geschützt\r\n");
    // The question is answered yes, but the read-only list cannot be replaced; the failure comes
    // before any script exists.
    files.file("/srv/neu.txt").readOnly = true;
    messages.answer = true;
    setRows({{"jdoe", "pw", "CN=J"}});
    save.willConfirm("/srv/neu.vbs");

    const Failure failure = runFailing();

    EXPECT_EQ(failure.code(), FailureCode::Io);
    EXPECT_EQ(failure.message(), "Dateizugriff verweigert");
    EXPECT_EQ(messages.asked.size(), 1u);
    EXPECT_FALSE(files.exists("/srv/neu.vbs"));
    EXPECT_EQ(files.bytes("/srv/neu.txt"), "geschützt\r\n");
    EXPECT_EQ(files.pendingOutputs(), 0);
}

TEST_F(Export, FullDiskDuringTheWriteIsAnIoErrorNotSuccess) {
    // 100 bytes is less than this table's 221-byte script (31 + 2 × (80 + 12 + 3)), so writing
    // runs out of space.
    files.outputCapacity = 100;
    setRows({{"a", "pw1", "CN=a,DC=corp"}, {"b", "pw2", "CN=b,DC=corp"}});
    save.willConfirm("/srv/voll.vbs");

    const Failure failure = runFailing();

    EXPECT_EQ(failure.code(), FailureCode::Io);
    EXPECT_EQ(failure.osError(), ENOSPC);
    // The message carries the operating system's error number, here ENOSPC.
    EXPECT_EQ(failure.message(), "E/A-Fehler " + std::to_string(ENOSPC));
    // Nothing cut is left under either name.
    EXPECT_FALSE(files.exists("/srv/voll.vbs"));
    EXPECT_FALSE(files.exists("/srv/voll.txt"));
    EXPECT_EQ(files.pendingOutputs(), 0);
}

TEST_F(Export, FailingCloseOfTheListEndsBeforeTheScriptIsClosed) {
    // Every close fails with EIO; since the list is closed first, the script is never closed.
    files.closeError = EIO;
    setRows({{"a", "pw", "CN=a"}});
    save.willConfirm("/srv/c.vbs");

    const Failure failure = runFailing();

    EXPECT_EQ(failure.code(), FailureCode::Io);
    EXPECT_EQ(failure.message(), "E/A-Fehler " + std::to_string(EIO));
    EXPECT_EQ(files.closedOutputs, std::vector<std::string>{"/srv/c.txt"});
    // Neither file is left, not even the list whose close was attempted.
    EXPECT_FALSE(files.exists("/srv/c.txt"));
    EXPECT_FALSE(files.exists("/srv/c.vbs"));
}

class ExportMustChange : public Export, public ::testing::WithParamInterface<bool> {};

// On, every block gets the pwdLastSet line right before its commit (29 bytes more); off, the
// blocks are those of the plain template. The list knows nothing of the option.
TEST_P(ExportMustChange, PwdLastSetRightBeforeEveryCommitOrNowhere) {
    // Both false and true from ::testing::Bool().
    mustChange = GetParam();
    setRows({{"muster1", "uzina*83", "CN=Muster Eins,OU=Vertrieb,DC=beispiel,DC=intern"},
             {"muster2", "a\"b", " CN=Muster Zwei/Lager,DC=beispiel;alt"}});
    save.willConfirm("C:\\Skripte\\passwoerter.vbs");

    run();

    // The pwdLastSet line, 29 bytes, goes between setpassword and SetInfo in each block.
    const std::string forced = mustChange ? "objUser.Put \"pwdLastSet\", 0\r\n" : "";
    const std::string script = files.bytes("C:\\Skripte\\passwoerter.vbs");
    EXPECT_EQ(script,
              "Const ADS_PROPERTY_UPDATE = 2\r\n"
              "Set objUser = GetObject(\"LDAP://CN=Muster Eins,OU=Vertrieb,DC=beispiel,"
              "DC=intern\")\r\n"
              "objuser.setpassword(\"uzina*83\")\r\n" +
                  forced +
                  "objUser.SetInfo\r\n"
                  "\r\n"
                  "Set objUser = GetObject(\"LDAP://CN=Muster Zwei\\/Lager,DC=beispiel\")\r\n"
                  "objuser.setpassword(\"a\"\"b\")\r\n" +
                  forced +
                  "objUser.SetInfo\r\n"
                  "\r\n");
    const std::size_t extra = mustChange ? 29 : 0;
    // Per block 80 template bytes plus 29 when on, then DN and password: 48 + 8, and 33 + 4 for
    // the escaped "CN=Muster Zwei\/Lager,DC=beispiel" and the doubled "a""b".
    EXPECT_EQ(script.size(), 31 + (80 + extra + 48 + 8) + (80 + extra + 33 + 4));
    EXPECT_EQ(files.bytes("C:\\Skripte\\passwoerter.txt"),
              "muster1\tuzina*83\r\nmuster2\ta\"b\r\n");
}

INSTANTIATE_TEST_SUITE_P(OnOff, ExportMustChange, ::testing::Bool());

struct PowerShellExportCase {
    const char* name;
    std::string scriptPath;
    std::string listPath;
    // Points at the shared row tables of PowerShellCases, so the cases are not copied.
    const std::vector<reference::Row>* rows;
    bool mustChange;
    // Name of the test data file holding the expected script bytes.
    const char* expectedFile;
    std::string expectedList;
};

std::ostream& operator<<(std::ostream& os, const PowerShellExportCase& c) {
    return os << c.name;
}

class ExportPowerShell : public Export,
                         public ::testing::WithParamInterface<PowerShellExportCase> {};

// A script name ending in ".ps1" (any case) gets the reviewed PowerShell bytes; the list beside
// it is the one the VBScript export writes, created and closed the same way.
TEST_P(ExportPowerShell, WritesThePowerShellScriptAndTheSameList) {
    const PowerShellExportCase& c = GetParam();
    setRows(*c.rows);
    mustChange = c.mustChange;
    save.willConfirm(c.scriptPath);

    run();

    const std::string expected = testing::testDataFile(c.expectedFile);
    // An empty result stops the test here instead of comparing against nothing.
    ASSERT_FALSE(expected.empty()) << c.expectedFile;
    EXPECT_EQ(files.bytes(c.scriptPath), expected);
    EXPECT_EQ(files.bytes(c.listPath), c.expectedList);
    // The same staging order, close order and 0600 mode as for the VBScript export.
    EXPECT_EQ(observed.created, (std::vector<std::string>{c.scriptPath, c.listPath}));
    EXPECT_EQ(files.closedOutputs, (std::vector<std::string>{c.listPath, c.scriptPath}));
    for (const std::string& path : {c.scriptPath, c.listPath})
        EXPECT_EQ(files.file(path).mode, 0600u) << path;
    expectWarnedOnce();
    EXPECT_TRUE(messages.asked.empty());

    // The same table under a VBScript name: the same list, a VBScript, UTF-16LE for a UTF-8
    // table (every case here goes beyond ASCII).
    save.willConfirm("/srv/vergleich.vbs");
    run();
    EXPECT_EQ(files.bytes("/srv/vergleich.txt"), c.expectedList);
    std::string cells;
    for (const reference::Row& row : *c.rows)
        cells += row[0] + row[1] + row[2];
    const std::string vbs = files.bytes("/srv/vergleich.vbs");
    const std::optional<std::string> text = testing::textOfUtf16LeFile(vbs);
    // The VBScript is UTF-16LE exactly when the joined cells are valid UTF-8; the Windows-1252
    // rows keep their bytes.
    EXPECT_EQ(text.has_value(), testing::utf16LeFile(cells).has_value());
    // For an 8-bit file value_or compares the raw bytes; for UTF-16LE the decoded text is
    // compared.
    EXPECT_EQ(text.value_or(vbs), vbsText(*c.rows, c.mustChange));
}

// Passwords with the quote, dollar and backtick characters and typographic quotes; the list
// carries them unchanged.
const std::string utf8List = "muster1\ta'b$c`d\"e#1\r\n"
                             "muster2\tab\xE2\x80\x99;c\xE2\x80\x98"
                             "d\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportPowerShell,
    ::testing::Values(
        PowerShellExportCase{"ps1", "C:\\Skripte\\passwoerter.ps1", "C:\\Skripte\\passwoerter.txt",
                             &testing::powerShellUtf8Rows, false, "powershell-utf8.ps1", utf8List},
        PowerShellExportCase{"PS1, must change", "/srv/pw.alt.PS1", "/srv/pw.alt.txt",
                             &testing::powerShellUtf8Rows, true, "powershell-utf8-change.ps1",
                             utf8List},
        PowerShellExportCase{"Ps1, Windows-1252", "/srv/konten.Ps1", "/srv/konten.txt",
                             &testing::powerShellCp1252Rows, false, "powershell-cp1252.ps1",
                             "m\xFC\tok#12\r\nx\tp\x91q\x82r#00\r\n"}));

TEST_F(Export, PowerShellNameAsksAboutAnExistingListLikeAnyOther) {
    // The account list already exists; answered no, the PowerShell export stops as the VBScript
    // one does.
    files.put("/srv/konten.txt", "jdoe;CN=Jo\r\n");
    messages.answer = false;
    setRows({{"jdoe", "pw", "CN=Jo"}});
    save.willConfirm("/srv/konten.ps1");

    run();

    EXPECT_EQ(messages.asked,
              std::vector<std::string>{texts::listExistsQuestion("/srv/konten.txt")});
    EXPECT_EQ(files.bytes("/srv/konten.txt"), "jdoe;CN=Jo\r\n");
    EXPECT_TRUE(observed.created.empty());
}

// A byte the account file's code page has no character for refuses the PowerShell export before
// the list question and before any file is made; the VBScript, which keeps the bytes, is written.
TEST_F(Export, UnconvertibleCellRefusesThePowerShellScriptBeforeAnyFile) {
    files.put("/srv/konten.txt", "alt");
    // 0x81 has no character in Windows-1252, the default code page of the fixture.
    setRows({{"a", "pw1", "CN=a,DC=corp"}, {"b", "pw2", "CN=b\x81,DC=corp"}});
    save.willConfirm("/srv/konten.ps1");

    const Failure failure = runFailing();

    EXPECT_EQ(failure.code(), FailureCode::Unconvertible);
    // rfind at position 0 checks only that the message starts with this text: row 2 counted from 1
    // and the account's logon.
    EXPECT_EQ(failure.message().rfind("Zeile 2 der Tabelle (Konto b) enthält das Byte 0x81", 0), 0u)
        << failure.message();
    EXPECT_TRUE(messages.asked.empty());
    EXPECT_TRUE(observed.created.empty());
    EXPECT_FALSE(files.exists("/srv/konten.ps1"));
    EXPECT_EQ(files.bytes("/srv/konten.txt"), "alt");

    // In ISO-8859-1 every byte is a character; the same table is then written.
    codePage = "ISO-8859-1";
    messages.answer = true;
    save.willConfirm("/srv/konten.ps1");
    run();
    EXPECT_TRUE(files.exists("/srv/konten.ps1"));

    save.willConfirm("/srv/konten.vbs");
    // Back to Windows-1252: the VBScript takes the 0x81 byte into its DN unchanged.
    codePage = std::string(CodePage::windows1252);
    run();
    EXPECT_NE(files.bytes("/srv/konten.vbs").find("LDAP://CN=b\x81,DC=corp"), std::string::npos);
}

TEST_F(Export, FullDiskDuringThePowerShellScriptIsAnIoError) {
    // 300 bytes is more than this table's 221-byte VBScript, so running out of space comes from
    // the PowerShell script.
    files.outputCapacity = 300;
    setRows({{"a", "pw1", "CN=a,DC=corp"}, {"b", "pw2", "CN=b,DC=corp"}});
    save.willConfirm("/srv/voll.ps1");

    const Failure failure = runFailing();

    EXPECT_EQ(failure.code(), FailureCode::Io);
    EXPECT_EQ(failure.osError(), ENOSPC);
    // As with the VBScript, nothing cut is left under either name.
    EXPECT_FALSE(files.exists("/srv/voll.ps1"));
    EXPECT_FALSE(files.exists("/srv/voll.txt"));
}

} // namespace
} // namespace tarvelin
