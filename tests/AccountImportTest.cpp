// The import command on in-memory files: the worked examples, the line rules as the rewritten
// file shows them, and every failure with the state it leaves.

#include "accounts/AccountImport.h"

#include "accounts/AccountSearch.h"
#include "accounts/AccountTexts.h"
#include "platform/FileTexts.h"
#include "reference/PlainSearch.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"
#include "support/ParamName.h"
#include "support/SessionRig.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using testing::accountPath;
using testing::exceptionsPath;
using testing::FakeFileDialog;
using testing::MemoryFileSystem;
using testing::paramName;
using testing::RecordingMessageBoxes;
using testing::SessionRig;
using Lines = std::vector<std::string>;

// The UTF-8 byte order mark, as the tests about it place it in files.
const std::string bom = "\xEF\xBB\xBF";

// Everything the import may change, to compare before and after.
struct ImportState {
    // Field by field, the states of the widgets named alike; the defaulted == compares every
    // field.
    std::string datei;
    Lines liste;
    Lines ausnahmen;
    Lines items;
    std::vector<bool> ticks;
    bool pwerstellen = false;
    bool operator==(const ImportState&) const = default;
};

class ImportTest : public ::testing::Test, protected testing::SessionRig {
protected:
    ImportTest()
        : SessionRig(fs) {}
    // Puts both files in memory, has the dialog confirm `path` and runs the import. The exceptions
    // file is always at `exceptionsPath`.
    void importFile(const std::string& path, const std::string& bytes,
                    const std::string& exceptions) {
        fs.put(path, bytes);
        fs.put(exceptionsPath, exceptions);
        dialog.willConfirm(path);
        import();
    }
    ImportState state() const {
        return {datei.text(), Liste.lines(), ausnahmen.lines(),
                items(),      ticks(),       pwerstellen.isEnabled()};
    }

    MemoryFileSystem fs;
};

// One account line against the exceptions file, as in the table of worked examples.
struct LineCase {
    std::string name;
    std::string line;
    std::string exceptions;
    std::string item;
    bool ticked;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class WorkedLine : public ImportTest, public ::testing::WithParamInterface<LineCase> {};

// One line with a CRLF ending is already sorted, so the rewrite must give back exactly its bytes.
TEST_P(WorkedLine, GivesItsItemAndTick) {
    const LineCase& c = GetParam();
    importFile(accountPath, c.line + "\r\n", c.exceptions);
    ASSERT_EQ(items(), Lines{c.item});
    EXPECT_EQ(CheckList.isTicked(0), c.ticked);
    EXPECT_EQ(fs.bytes(accountPath), c.line + "\r\n");
}

// An exceptions file that names the one account in every worked line.
const std::string admin = "administrator\r\n";

// Two exports joined with cat: the mark of the second file, or of an exceptions file joined the
// same way, stands at the start of a line inside the file. It is no part of the name that is
// ticked, shown and searched; the rewrite keeps the line's bytes.
TEST_F(ImportTest, MarksAtTheStartOfInnerLinesAreNoPartOfTheNames) {
    // The double mark before "gast" checks that every mark at a line start is left out, not only
    // one. "Administrator" is unticked by folding against the exceptions, and "gast" by an
    // exceptions line with its own mark.
    const std::string file =
        "zed;CN=z\r\n" + bom + "Administrator\tCN=A\r\n" + bom + bom + "gast;CN=g\r\n";
    importFile(accountPath, file, admin + bom + "gast\r\n");

    EXPECT_EQ(items(), (Lines{"zed", "Administrator", "gast"}));
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(fs.bytes(accountPath), file);

    SearchIndex index;
    // The indexed search and the reference search must agree on every query.
    for (const bool indexed : {false, true}) {
        const auto find = [&](const std::string& typed) {
            const SearchText text = SearchText::fromUtf8(typed);
            return indexed ? index.find(CheckList, text)
                           : reference::findFirstItem(CheckList, text);
        };
        EXPECT_EQ(find("administrator"), 1);
        EXPECT_EQ(find("gast"), 2);
        EXPECT_EQ(find(bom), -1) << "the mark is searched as a name";
        EXPECT_EQ(find(bom + "g"), -1);
    }
}

// A tab anywhere decides the split before a semicolon, and a line with no separator gives an
// empty, unticked item. Exceptions compare against the trimmed name but are not trimmed
// themselves, and only ASCII letters are folded. The last case shows that a lone CR and a lone LF
// each end an exceptions line.
INSTANTIATE_TEST_SUITE_P(
    Table, WorkedLine,
    ::testing::Values(
        LineCase{"Tab", "jdoe\tCN=Jo Doe,OU=Staff,DC=corp", admin, "jdoe", true},
        LineCase{"Semicolon", "jdoe;CN=Jo Doe,OU=Staff,DC=corp", admin, "jdoe", true},
        LineCase{"TabWinsOverEarlierSemicolon", "a;b\tCN=Jo Doe,OU=Staff,DC=corp", admin, "a;b",
                 true},
        LineCase{"NoSeparator", "CN=Jo Doe,OU=Staff,DC=corp", admin, "", false},
        LineCase{"EmptyLine", "", admin, "", false},
        LineCase{"BlanksTrimmed", "  jdoe  ;CN=Jo Doe,OU=Staff,DC=corp", admin, "jdoe", true},
        LineCase{"TabFirst", "\tCN=Jo Doe,OU=Staff,DC=corp", admin, "", false},
        LineCase{"ExceptionUnderFolding", "ADMINISTRATOR;CN=Administrator,CN=Users,DC=corp", admin,
                 "ADMINISTRATOR", false},
        LineCase{"TrimmedBeforeComparing", "Administrator \tCN=Administrator,CN=Users,DC=corp",
                 admin, "Administrator", false},
        LineCase{"ExceptionLineNotTrimmed", "Administrator \tCN=Administrator,CN=Users,DC=corp",
                 "administrator \r\n", "Administrator", true},
        LineCase{"UmlautCaseNotFolded", "\xC3\x84RGER;CN=x", "\xC3\xA4rger\r\n", "\xC3\x84RGER",
                 true},
        LineCase{"AsciiCaseFoldedBesideUmlaut", "\xC3\xA4RGER;CN=x", "\xC3\xA4rger\r\n",
                 "\xC3\xA4RGER", false},
        LineCase{"EmptyExceptionsLineExcludesNothing", "jdoe;CN=x", "\r\n", "jdoe", true},
        LineCase{"EmptyExceptionsFile", "jdoe;CN=x", "", "jdoe", true},
        LineCase{"LaterExceptionsLineCounts", "gast;CN=x", "administrator\rGAST\n", "gast", false}),
    paramName<LineCase>);

TEST_F(ImportTest, WholeImportOfTheWorkedExample) {
    importFile(accountPath,
               "mmueller;CN=Max Mueller,OU=Staff,DC=corp\r\n"
               "Administrator\tCN=Administrator,CN=Users,DC=corp\r\n"
               "\r\n"
               "bschulz;CN=Bea Schulz,OU=Staff,DC=corp\r\n"
               "CN=Gast,CN=Users,DC=corp\r\n",
               "administrator\r\ngast\r\n");
    // Empty lines come first and the rest sort without regard to ASCII case: "Administrator",
    // "bschulz", "CN=Gast", "mmueller". A bytewise order would put "CN=" before "bschulz".
    const Lines expected = {"", "Administrator\tCN=Administrator,CN=Users,DC=corp",
                            "bschulz;CN=Bea Schulz,OU=Staff,DC=corp", "CN=Gast,CN=Users,DC=corp",
                            "mmueller;CN=Max Mueller,OU=Staff,DC=corp"};
    EXPECT_EQ(Liste.lines(), expected);
    std::string rewritten;
    for (const std::string& line : expected)
        rewritten += line + "\r\n";
    EXPECT_EQ(fs.bytes(accountPath), rewritten);
    // Lines with no separator give empty items. Those items, like the exception names, stay
    // unticked.
    EXPECT_EQ(items(), (Lines{"", "Administrator", "bschulz", "", "mmueller"}));
    EXPECT_EQ(ticks(), (std::vector<bool>{false, false, true, false, true}));
    EXPECT_EQ(ausnahmen.lines(), (Lines{"administrator", "gast"}));
    EXPECT_EQ(datei.text(), accountPath);
    EXPECT_EQ(CheckList.selected(), -1);
    EXPECT_TRUE(pwerstellen.isEnabled());
    EXPECT_TRUE(boxes.shown.empty());

    // Importing the rewritten file again changes nothing.
    const ImportState first = state();
    fs.put(accountPath, rewritten);
    dialog.willConfirm(accountPath);
    import();
    EXPECT_EQ(state(), first);
    EXPECT_EQ(fs.bytes(accountPath), rewritten);
}

// An account file's bytes, and the bytes that its rewrite, sorted and with CRLF endings, must
// give.
struct BreakCase {
    std::string name;
    std::string bytes;
    std::string rewritten;
};

void PrintTo(const BreakCase& c, std::ostream* os) {
    *os << c.name;
}

class RewrittenBreaks : public ImportTest, public ::testing::WithParamInterface<BreakCase> {};

// Every line gives one item in the check list.
TEST_P(RewrittenBreaks, EveryLineEndsWithCrLf) {
    importFile(accountPath, GetParam().bytes, "");
    EXPECT_EQ(fs.bytes(accountPath), GetParam().rewritten);
    EXPECT_EQ(CheckList.count(), Liste.count());
    EXPECT_TRUE(pwerstellen.isEnabled());
}

// An LF followed by a CR counts as two breaks, so an empty line lies between them and sorts first.
// A second final break likewise leaves an empty line.
INSTANTIATE_TEST_SUITE_P(
    Files, RewrittenBreaks,
    ::testing::Values(BreakCase{"LfOnly", "b;x\na;x\n", "a;x\r\nb;x\r\n"},
                      BreakCase{"CrOnly", "b;x\ra;x\r", "a;x\r\nb;x\r\n"},
                      BreakCase{"NoFinalBreak", "b;x\r\na;x", "a;x\r\nb;x\r\n"},
                      BreakCase{"LfCrGivesEmptyLine", "b;x\n\ra;x", "\r\na;x\r\nb;x\r\n"},
                      BreakCase{"TwoFinalBreaks", "a;x\r\n\r\n", "\r\na;x\r\n"},
                      BreakCase{"Empty", "", ""}),
    paramName<BreakCase>);

TEST_F(ImportTest, EmptyFileGivesEmptyListsAndEnablesGeneration) {
    importFile(accountPath, "", admin);
    EXPECT_EQ(Liste.count(), 0u);
    EXPECT_EQ(CheckList.count(), 0u);
    EXPECT_EQ(fs.bytes(accountPath), "");
    EXPECT_TRUE(pwerstellen.isEnabled());
}

// Lines that differ only in case keep one order: by the folded text, then bytewise ("BOB;CN=X"
// before "Bob;cn=x" before "bob;CN=x"). The second import must keep that order unchanged.
TEST_F(ImportTest, CaseOnlyDuplicatesKeepOneOrderEverywhere) {
    importFile(accountPath, "bob;CN=x\r\nBOB;CN=X\r\nBob;cn=x\r\nbob;CN=w\r\n", "");
    const Lines expected = {"bob;CN=w", "BOB;CN=X", "Bob;cn=x", "bob;CN=x"};
    EXPECT_EQ(Liste.lines(), expected);
    EXPECT_EQ(items(), (Lines{"bob", "BOB", "Bob", "bob"}));
    const std::string rewritten = "bob;CN=w\r\nBOB;CN=X\r\nBob;cn=x\r\nbob;CN=x\r\n";
    EXPECT_EQ(fs.bytes(accountPath), rewritten);
    dialog.willConfirm(accountPath);
    import();
    EXPECT_EQ(Liste.lines(), expected);
    EXPECT_EQ(fs.bytes(accountPath), rewritten);
}

// The mark is held apart from the first line, so that line sorts and shows like any other, and it
// is written back ahead of the sorted lines.
TEST_F(ImportTest, ByteOrderMarkOfTheAccountFileIsKeptAsideAndWrittenBackFirst) {
    importFile(accountPath, bom + "zed;CN=z\r\nalpha;CN=a\r\n", "zed\r\n");
    EXPECT_EQ(Liste.lines(), (Lines{"alpha;CN=a", "zed;CN=z"}));
    EXPECT_TRUE(Liste.savedText().starts_with(bom));
    EXPECT_EQ(items(), (Lines{"alpha", "zed"}));
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false})); // "zed" carries no mark to miss
    EXPECT_EQ(fs.bytes(accountPath), bom + "alpha;CN=a\r\nzed;CN=z\r\n");

    // A file without the mark is written back without one.
    importFile(accountPath, "zed;CN=z\r\n", "");
    EXPECT_FALSE(Liste.savedText().starts_with(bom));
    EXPECT_EQ(fs.bytes(accountPath), "zed;CN=z\r\n");
}

TEST_F(ImportTest, ByteOrderMarkOfTheExceptionsFileIsNotPartOfTheFirstName) {
    importFile(accountPath, "Administrator;CN=A\r\njdoe;CN=J\r\n", bom + "administrator\r\n");
    EXPECT_EQ(ausnahmen.lines(), Lines{"administrator"});
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true}));
}

// Cancelling runs the dialog again but re-imports the file of the import before. Because the
// exceptions are read anew, "b" is now unticked, the hand-made tick and selection are reset, and
// no box is shown.
TEST_F(ImportTest, CancelAfterAnImportImportsTheSameFileAndSetsEveryTickAgain) {
    importFile(accountPath, "b;x\r\na;x\r\n", "");
    CheckList.setTicked(0, false);
    CheckList.select(1);
    fs.put(exceptionsPath, "B\r\n"); // read afresh
    dialog.willCancel();
    import();
    EXPECT_EQ(dialog.runs, 2);
    EXPECT_EQ(items(), (Lines{"a", "b"}));
    EXPECT_EQ(ticks(), (std::vector<bool>{true, false}));
    EXPECT_EQ(CheckList.selected(), -1);
    EXPECT_TRUE(boxes.shown.empty());
}

// A failing import after an earlier completed one (or, in the first row, with none before).
struct FailureRow {
    std::string name;
    bool afterEarlierImport;
    // Runs after the new account and exceptions files are put, to break the step under test.
    std::function<void(MemoryFileSystem&, FakeFileDialog&)> arrange;
    // No code means the failure appears as a message box rather than a thrown Failure.
    std::optional<FailureCode> code; // nothing: the simple message box instead of a failure
    std::string message;
    std::string datei; // what `datei` shows afterwards
    // Whether the new account lines have been taken into `Liste` by the time the import fails.
    bool listeNew;
    // Whether the new exceptions lines have been taken into `ausnahmen` by the time the import
    // fails.
    bool ausnahmenNew;
    std::optional<std::string> fileAfter; // nothing: the account file is as before the import
};

void PrintTo(const FailureRow& row, std::ostream* os) {
    *os << row.name;
}

const std::string oldPath = "/tmp/alt.txt";
// Unsorted with LF endings, so a completed rewrite would differ from these bytes; `newListe` is
// their sorted order.
const std::string newBytes = "mmueller;CN=M\nbschulz;CN=B\n";
const Lines newListe = {"bschulz;CN=B", "mmueller;CN=M"};
const Lines newAusnahmen = {"gast"};

class ImportFailure : public ImportTest, public ::testing::WithParamInterface<FailureRow> {};

// Each row first puts the earlier import in place where it asks for one, then compares every part
// of the state with what the row says the failure leaves.
TEST_P(ImportFailure, StopsAtItsStepAndLeavesTheStateOfTheTable) {
    const FailureRow& row = GetParam();
    if (row.afterEarlierImport)
        importFile(oldPath, "zoe;CN=Zoe\r\nadministrator;CN=A\r\n", admin);
    const ImportState before = state();
    fs.put(accountPath, newBytes);
    fs.put(exceptionsPath, "gast\r\n");
    row.arrange(fs, dialog);
    // Read after `arrange`, so a row that replaces the file compares with its replaced bytes. A
    // missing file reads as empty.
    const std::string fileBefore = fs.exists(accountPath) ? fs.bytes(accountPath) : "";

    std::optional<Failure> failure;
    try {
        import();
    } catch (const Failure& f) {
        failure = f;
    }
    if (row.code) {
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->code(), *row.code);
        EXPECT_EQ(failure->message(), row.message);
        EXPECT_TRUE(boxes.shown.empty());
    } else {
        EXPECT_FALSE(failure.has_value());
        EXPECT_EQ(boxes.shown, Lines{row.message});
    }

    // Only `datei` and the two line lists may change, and only as the row states.
    ImportState expected = before;
    expected.datei = row.datei;
    if (row.listeNew)
        expected.liste = newListe;
    if (row.ausnahmenNew)
        expected.ausnahmen = newAusnahmen;
    EXPECT_EQ(state(), expected); // CheckList, ticks and pwerstellen always as before
    // The file is compared only when it still exists.
    if (fs.exists(accountPath)) {
        EXPECT_EQ(fs.bytes(accountPath), row.fileAfter.value_or(fileBefore));
    }
}

// Rows run in the order of the import's steps: dialog, account file, exceptions file, rewrite, and
// the check for a change. `Liste` is new once the account file is loaded, and `ausnahmen` once the
// exceptions are loaded too.
INSTANTIATE_TEST_SUITE_P(
    Table, ImportFailure,
    ::testing::Values(
        FailureRow{"CancelBeforeAnyImport", false,
                   [](MemoryFileSystem&, FakeFileDialog& d) { d.willCancel(); }, std::nullopt,
                   "G\xC3\xBCltige Datei ausw\xC3\xA4hlen!", "", false, false, std::nullopt},
        FailureRow{"TypedNameOfNoFile", true,
                   [](MemoryFileSystem&, FakeFileDialog& d) { d.willConfirm("/tmp/fehlt.txt"); },
                   std::nullopt, "G\xC3\xBCltige Datei ausw\xC3\xA4hlen!", "/tmp/fehlt.txt", false,
                   false, std::nullopt},
        FailureRow{"AccountFileUnreadable", true,
                   [](MemoryFileSystem& files, FakeFileDialog& d) {
                       d.willConfirm(accountPath);
                       files.file(accountPath).unreadable = true;
                   },
                   FailureCode::FileOpen,
                   "Datei /tmp/konten.txt kann nicht ge\xC3\xB6"
                   "ffnet werden",
                   accountPath, false, false, std::nullopt},
        FailureRow{"NulInAccountFile", true,
                   [](MemoryFileSystem& files, FakeFileDialog& d) {
                       d.willConfirm(accountPath);
                       // The explicit length keeps the embedded NUL bytes, which a C string would
                       // cut off at the first one.
                       files.put(accountPath, std::string("j\0d\0o\0e\0;\0", 10));
                   },
                   FailureCode::NulByte, texts::fileHoldsNul(accountPath), accountPath, false,
                   false, std::nullopt},
        FailureRow{"ExceptionsFileMissing", true,
                   [](MemoryFileSystem& files, FakeFileDialog& d) {
                       d.willConfirm(accountPath);
                       files.remove(exceptionsPath);
                   },
                   FailureCode::FileOpen,
                   "Datei /tmp/tarvelin-bin/ausnahmen.txt kann nicht ge\xC3\xB6"
                   "ffnet werden",
                   accountPath, true, false, std::nullopt},
        FailureRow{"ExceptionsFileUnreadable", true,
                   [](MemoryFileSystem& files, FakeFileDialog& d) {
                       d.willConfirm(accountPath);
                       files.file(exceptionsPath).unreadable = true;
                   },
                   FailureCode::FileOpen,
                   "Datei /tmp/tarvelin-bin/ausnahmen.txt kann nicht ge\xC3\xB6"
                   "ffnet werden",
                   accountPath, true, false, std::nullopt},
        FailureRow{"NulInExceptionsFile", true,
                   [](MemoryFileSystem& files, FakeFileDialog& d) {
                       d.willConfirm(accountPath);
                       files.put(exceptionsPath, std::string("g\0a\0s\0t\0", 8));
                   },
                   FailureCode::NulByte, texts::fileHoldsNul(exceptionsPath), accountPath, true,
                   false, std::nullopt},
        FailureRow{"AccountFileReadOnly", true,
                   [](MemoryFileSystem& files, FakeFileDialog& d) {
                       d.willConfirm(accountPath);
                       files.file(accountPath).readOnly = true;
                   },
                   FailureCode::FileCreate, "Datei /tmp/konten.txt kann nicht erstellt werden",
                   accountPath, true, true, std::nullopt},
        FailureRow{"ShortWrite", true,
                   [](MemoryFileSystem& files, FakeFileDialog& d) {
                       d.willConfirm(accountPath);
                       files.shortWriteOn = accountPath;
                   },
                   FailureCode::StreamWrite, "Stream-Schreibfehler", accountPath, true, true,
                   std::nullopt},
        FailureRow{"ChangedBetweenLoadAndRewrite", true,
                   [](MemoryFileSystem& files, FakeFileDialog& d) {
                       d.willConfirm(accountPath);
                       // Fires only while the file still holds `newBytes`, so the replacement
                       // happens once, after the import's read, and the refused rewrite leaves the
                       // other program's bytes.
                       files.afterRead = [&files](const std::string& path) {
                           if (path == accountPath && files.bytes(accountPath) == newBytes)
                               files.put(accountPath, "anders;CN=X\r\n");
                       };
                   },
                   FailureCode::FileChanged, texts::fileChangedBeforeRewrite(accountPath),
                   accountPath, true, true, std::string("anders;CN=X\r\n")}),
    paramName<FailureRow>);

// What another program does to the account file right after the rewrite, before it is read
// back, is not taken for the sorted lines: the import fails as a file changed since it, and the
// check list still shows the names of the import before.
TEST_F(ImportTest, AChangeRightAfterTheRewriteIsRefused) {
    importFile(oldPath, "zoe;CN=Zoe\r\nadministrator;CN=A\r\n", admin);
    const ImportState before = state();
    fs.put(accountPath, newBytes);
    // Gives the sorted bytes with one logon changed ("N" for "M"), so the file read back no longer
    // matches the lines just written.
    fs.afterReplace = [this](const std::string& path) {
        if (path == accountPath)
            fs.put(accountPath, "bschulz;CN=B\r\nmmueller;CN=N\r\n");
    };
    dialog.willConfirm(accountPath);

    std::optional<Failure> failure;
    try {
        import();
    } catch (const Failure& f) {
        failure = f;
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code(), FailureCode::AccountsChanged);
    EXPECT_EQ(failure->message(), texts::accountsChangedSinceImport(accountPath));
    EXPECT_EQ(items(), before.items);
    EXPECT_EQ(ticks(), before.ticks);
    // The refused lines are not kept, and the former ones are not restored either.
    EXPECT_TRUE(Liste.lines().empty());
}

// A load that fails after a completed import leaves the former lines, taken again from their
// file; a file changed meanwhile cannot give them, and the list is then empty (the check list
// keeps the former names either way, in copies: the former text itself is let go).
TEST_F(ImportTest, AFailedLoadTakesTheFormerLinesFromTheirFileOnlyUnchanged) {
    importFile(oldPath, "zoe;CN=Zoe\r\nadministrator;CN=A\r\n", admin);
    const ImportState before = state();
    // A weak pointer to the former text, which `expired()` later shows has been let go.
    const std::weak_ptr<const std::string> formerText = Liste.sharedLines().text();
    // In the first round the former file is unchanged and supplies the former lines again. In the
    // second it is changed first, so the list must come out empty.
    for (const bool formerChanged : {false, true}) {
        if (formerChanged)
            fs.put(oldPath, "anders;CN=X\r\n");
        fs.put(accountPath, newBytes);
        fs.file(accountPath).unreadable = true;
        dialog.willConfirm(accountPath);
        EXPECT_THROW(import(), Failure);
        EXPECT_EQ(items(), before.items);
        EXPECT_EQ(Liste.lines(), formerChanged ? Lines{} : before.liste) << formerChanged;
        EXPECT_TRUE(formerText.expired()) << formerChanged;
    }
}

} // namespace
} // namespace tarvelin
