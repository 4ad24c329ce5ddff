// The generation on in-memory files: rows cut from the account file, the check that the file
// still is the one imported, and rows that change only when the whole run succeeded.

#include "accounts/Generation.h"

#include "accounts/AccountTexts.h"
#include "messages/SharedTexts.h"
#include "platform/Failure.h"
#include "reference/TableRows.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"
#include "support/ParamName.h"
#include "support/SessionRig.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {
namespace {

using testing::accountPath;
using testing::exceptionsPath;
using testing::FakeFileDialog;
using testing::MemoryFileSystem;
using testing::paramName;
using testing::RecordingMessageBoxes;
using testing::ScriptedRandom;
using Lines = std::vector<std::string>;

// What a run may change: the session's rows, and Export.
struct TableState {
    std::vector<reference::Row> rows;
    bool skripterstellen;
    bool operator==(const TableState&) const = default;
};

class GenerationTest : public ::testing::Test, protected testing::SessionRig {
protected:
    GenerationTest()
        : SessionRig(fs) {}
    // An import as the window runs it, so Liste, CheckList and the file agree as after one.
    void importFile(const std::string& bytes, const std::string& exceptions = "") {
        fs.put(accountPath, bytes);
        fs.put(exceptionsPath, exceptions);
        dialog.willConfirm(accountPath);
        import();
        ASSERT_TRUE(pwerstellen.isEnabled());
    }
    // A password maker like the real one: every character drawn from the random source, so a
    // failing source fails it and each password shows which draws made it.
    std::string drawPassword() {
        std::string password;
        for (int i = 0; i < 3; ++i)
            password += static_cast<char>('a' + random.below(26));
        return password;
    }
    void generate(PasswordCheck accept = {}) {
        SessionRig::generate([this] { return drawPassword(); }, accept);
    }
    std::size_t rowCount() const { return session.rows().size(); }
    // Row `r` of the session's rows (the account ticked r-th), empty beyond them.
    reference::Row row(std::size_t r) const {
        if (r >= rowCount())
            return {};
        const GridRows& rows = session.rows();
        return {std::string(rows.cell(r, 0)), std::string(rows.cell(r, 1)),
                std::string(rows.cell(r, 2))};
    }
    TableState table() const {
        std::vector<reference::Row> rows;
        for (std::size_t r = 0; r < rowCount(); ++r)
            rows.push_back(row(r));
        return {rows, skripterstellen.isEnabled()};
    }
    void tickAll() {
        for (std::size_t i = 0; i < CheckList.count(); ++i)
            CheckList.setTicked(i, true);
    }

    MemoryFileSystem fs;
    ScriptedRandom random;
};

TEST_F(GenerationTest, ThreeItemsWithTheFirstUntickedGiveTwoRows) {
    importFile("a;CN=A\r\nb\tCN=B\r\nc;CN=C\r\n");
    CheckList.setTicked(0, false);
    random = ScriptedRandom({0, 1, 2, 3, 4, 5});
    generate();
    EXPECT_EQ(rowCount(), 2u);
    EXPECT_EQ(row(0), (reference::Row{"b", "abc", "CN=B"}));
    EXPECT_EQ(row(1), (reference::Row{"c", "def", "CN=C"}));
    EXPECT_EQ(random.bounds.size(), 6u); // one password per ticked item, none for the other
    EXPECT_TRUE(skripterstellen.isEnabled());
}

// One ticked account line and the row it gives.
struct RowCase {
    std::string name;
    std::string line;
    std::string logon;
    std::string dn;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class GeneratedRow : public GenerationTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(GeneratedRow, TakesTheLogonUntrimmedAndAtMost255BytesOfTheDn) {
    importFile(GetParam().line + "\r\n");
    tickAll(); // the operator may tick what the import left unticked
    generate();
    ASSERT_EQ(rowCount(), 1u);
    EXPECT_EQ(row(0)[0], GetParam().logon);
    EXPECT_EQ(row(0)[1].size(), 3u);
    EXPECT_EQ(row(0)[2], GetParam().dn);
}

const std::string dn300 = "CN=" + std::string(297, 'x');

INSTANTIATE_TEST_SUITE_P(
    Lines, GeneratedRow,
    ::testing::Values(
        RowCase{"TabBeatsEarlierSemicolon", "a;b\tCN=J;x", "a;b", "CN=J;x"},
        RowCase{"BlanksKeptInLogon", "  jdoe \t;CN=J", "  jdoe ", ";CN=J"},
        RowCase{"DnCutTo255", "jdoe;" + dn300, "jdoe", dn300.substr(0, 255)},
        RowCase{"Dn255Kept", "jdoe;" + dn300.substr(0, 255), "jdoe", dn300.substr(0, 255)},
        RowCase{"NoSeparator", dn300, "", dn300.substr(0, 255)},
        RowCase{"SeparatorLast", "jdoe;", "jdoe", ""},
        // The file's own mark is kept aside; one more, as two files joined with
        // cat leave it, is no part of the line's names either.
        RowCase{"MarkAtTheLineStart", "\xEF\xBB\xBF\xEF\xBB\xBFjdoe;CN=J", "jdoe", "CN=J"},
        RowCase{"MarksBeforeALineWithoutSeparator",
                "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF"
                "CN=J",
                "", "CN=J"},
        RowCase{"MarkAfterABlankIsText", " \xEF\xBB\xBFjdoe;CN=J", " \xEF\xBB\xBFjdoe", "CN=J"},
        RowCase{"CtrlZIsText",
                "j\x1a"
                "doe;CN=\x1a",
                "j\x1a"
                "doe",
                "CN=\x1a"}),
    paramName<RowCase>);

// Ticked rows that would give one account two passwords, and rows that only look alike.
struct RepeatCase {
    std::string name;
    std::string file;
    std::vector<std::size_t> unticked;
    std::optional<std::string> refusal; // the failure's message; none: accepted
};

void PrintTo(const RepeatCase& c, std::ostream* os) {
    *os << c.name;
}

class RepeatedAccount : public GenerationTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatedAccount, IsRefusedNamingItAndTheTableStaysAsItWas) {
    const RepeatCase& c = GetParam();
    importFile(c.file);
    tickAll();
    for (std::size_t i = 1; i < CheckList.count(); ++i)
        CheckList.setTicked(i, false);
    generate(); // one row: an earlier table that a refusal must leave
    const TableState before = table();
    tickAll();
    for (const std::size_t i : c.unticked)
        CheckList.setTicked(i, false);

    if (!c.refusal) {
        EXPECT_NO_THROW(generate());
        EXPECT_EQ(rowCount(), CheckList.count() - c.unticked.size());
        return;
    }
    try {
        generate();
        ADD_FAILURE() << "not refused";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::DuplicateAccount);
        EXPECT_EQ(failure.message(), *c.refusal);
    }
    EXPECT_EQ(table(), before);
}

const std::string dnOf260 = "CN=" + std::string(252, 'x');

INSTANTIATE_TEST_SUITE_P(
    Files, RepeatedAccount,
    ::testing::Values(
        // Bytewise order: "  JDoe " sorts first; the later row is named.
        RepeatCase{"SameTrimmedLogonInOtherCase",
                   "jdoe;CN=a\r\n  JDoe \tCN=b\r\n",
                   {},
                   texts::duplicateLogon("jdoe")},
        RepeatCase{"SameLogonBehindAMark",
                   "a;CN=1\r\n\xEF\xBB\xBF"
                   "a;CN=2\r\n",
                   {},
                   texts::duplicateLogon("a")},
        // As the script binds them: folded, trimmed, cut before ";", a bare "/" escaped.
        RepeatCase{"SameScriptDn",
                   "a;CN=x/y,DC=c\r\nb; cn=X\\/Y,dc=C;rest\r\n",
                   {},
                   texts::duplicateDn("cn=X\\/Y,dc=C")},
        // The cell keeps 255 bytes of the DN; the rest never reaches the script.
        RepeatCase{"SameDnUpToTheCut",
                   "a;" + dnOf260 + "1\r\nb;" + dnOf260 + "2\r\n",
                   {},
                   texts::duplicateDn(dnOf260.substr(0, 255))},
        // A semicolon that a backslash escapes is part of the name: two accounts.
        RepeatCase{"EscapedSemicolonsNameTwoAccounts",
                   "a;CN=Semi\\;Eins,DC=c\r\nb;CN=Semi\\;Zwei,DC=c\r\n",
                   {},
                   {}},
        RepeatCase{"SameDnBeforeABareSemicolonAfterAnEscapedBackslash",
                   "a;CN=Semi\\\\;Eins\r\nb;CN=Semi\\\\;Zwei\r\n",
                   {},
                   texts::duplicateDn("CN=Semi\\\\")},
        RepeatCase{"UntickedRepeatDoesNotCount", "jdoe;CN=a\r\njdoe;CN=b\r\n", {1}, {}},
        // An empty logon or DN names no account.
        RepeatCase{"EmptyNamesAndDnsAreNoAccount", "CN=a\r\nCN=b\r\nx;\r\ny;\r\n", {}, {}},
        // Only A-Z are folded: "ärger" and "Ärger" are two accounts, and so are DNs with a blank
        // kept before the cut.
        RepeatCase{"OtherLettersAndKeptBlanksDiffer",
                   "\xC3\xA4rger;CN=a\r\n\xC3\x84rger;CN=a ;x\r\n",
                   {},
                   {}}),
    paramName<RepeatCase>);

TEST_F(GenerationTest, CtrlZKeepsTheLaterLinesWithTheirItems) {
    importFile("a\x1a;CN=A\x1a\r\nb;CN=B\r\n");
    generate();
    EXPECT_EQ(rowCount(), 2u);
    EXPECT_EQ(row(0)[2], "CN=A\x1a");
    EXPECT_EQ(row(1)[0], "b");
}

// The window shows its header alone then (tests/gui/GridTest.cpp).
TEST_F(GenerationTest, NoTickedItemGivesNoRowsAndExportStaysPossible) {
    importFile("administrator;CN=A\r\n\r\n", "administrator\r\n");
    generate();
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_TRUE(random.bounds.empty());
    EXPECT_TRUE(skripterstellen.isEnabled());

    CheckList.setTicked(1, true);
    generate();
    EXPECT_EQ(rowCount(), 1u);
}

TEST_F(GenerationTest, EmptyListGivesTheSameAsNoTick) {
    importFile("");
    generate();
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_TRUE(skripterstellen.isEnabled());
}

TEST_F(GenerationTest, ASecondShorterRunShowsOnlyNewRows) {
    importFile("a;1\r\nb;2\r\nc;3\r\n");
    random = ScriptedRandom({}, 0);
    generate();
    ASSERT_EQ(rowCount(), 3u);
    EXPECT_EQ(row(0)[1], "aaa");
    CheckList.setTicked(0, false);
    random = ScriptedRandom({}, 1);
    generate();
    EXPECT_EQ(rowCount(), 2u);
    EXPECT_EQ(row(0), (reference::Row{"b", "bbb", "2"}));
    EXPECT_EQ(row(1), (reference::Row{"c", "bbb", "3"}));
}

TEST_F(GenerationTest, ByteOrderMarkOfTheImportedFileIsSkipped) {
    importFile("\xEF\xBB\xBFjdoe;CN=J\r\n");
    generate();
    EXPECT_EQ(row(0)[0], "jdoe");
}

TEST_F(GenerationTest, FileDeletedAfterTheImportChangesNothing) {
    importFile("a;1\r\nb;2\r\n");
    const TableState before = table();
    fs.remove(accountPath);
    try {
        generate();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::Io);
        EXPECT_EQ(texts::failureBoxText(f.message()), "Datei nicht gefunden.");
    }
    EXPECT_EQ(table(), before);
    EXPECT_FALSE(skripterstellen.isEnabled());
    EXPECT_TRUE(random.bounds.empty());
}

TEST_F(GenerationTest, UnreadableFileFailsWithItsIoError) {
    importFile("a;1\r\n");
    fs.file(accountPath).unreadable = true;
    const TableState before = table();
    try {
        generate();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), "Dateizugriff verweigert");
    }
    EXPECT_EQ(table(), before);
}

// A change made to the account file after a completed import.
struct ChangeCase {
    std::string name;
    std::string bytes;
};

void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangedFile : public GenerationTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangedFile, IsRefusedBeforeAnyCellIsWritten) {
    importFile("admin;CN=A\r\nbob;CN=B\r\ncarl;CN=C\r\n", "admin\r\n");
    random = ScriptedRandom({}, 5);
    generate(); // a completed run before, so its rows must survive
    const TableState before = table();
    random.bounds.clear();
    fs.put(accountPath, GetParam().bytes);
    try {
        generate();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::AccountsChanged);
        EXPECT_EQ(f.message(), texts::accountsChangedSinceImport(accountPath));
    }
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(random.bounds.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedFile,
    ::testing::Values(ChangeCase{"Reordered", "bob;CN=B\r\nadmin;CN=A\r\ncarl;CN=C\r\n"},
                      ChangeCase{"DnEdited", "admin;CN=A\r\nbob;CN=Bx\r\ncarl;CN=C\r\n"},
                      ChangeCase{"Shortened", "admin;CN=A\r\nbob;CN=B\r\n"},
                      ChangeCase{"LineAdded", "admin;CN=A\r\nbob;CN=B\r\ncarl;CN=C\r\nx;y\r\n"},
                      ChangeCase{"EmptyLineAdded", "admin;CN=A\r\nbob;CN=B\r\ncarl;CN=C\r\n\r\n"},
                      ChangeCase{"Emptied", ""}, ChangeCase{"Replaced", "zoe;CN=Z\r\n"}),
    paramName<ChangeCase>);

TEST_F(GenerationTest, FileRewrittenWithOtherBreaksButTheSameLinesIsAccepted) {
    importFile("admin;CN=A\r\nbob;CN=B\r\n");
    fs.put(accountPath, "admin;CN=A\nbob;CN=B"); // an editor saved it with LF, no final break
    generate();
    EXPECT_EQ(rowCount(), 2u);
}

TEST_F(GenerationTest, FailedImportOfAnotherFileIsNotPairedWithTheOldTicks) {
    importFile("admin;CN=A\r\nbob;CN=B\r\n", "admin\r\n");
    // The next import chooses a sorted file with other names, loads it into Liste and then
    // stops for want of the exceptions file: CheckList keeps the old names.
    const std::string other = "/tmp/andere.txt";
    fs.put(other, "carl;CN=C\r\ndora;CN=D\r\n");
    fs.remove(exceptionsPath);
    dialog.willConfirm(other);
    EXPECT_THROW(import(), Failure);
    ASSERT_EQ(Liste.lines(), (Lines{"carl;CN=C", "dora;CN=D"}));
    const TableState before = table();
    try {
        generate();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(), texts::accountsOfOtherFile(accountPath, other));
    }
    EXPECT_EQ(table(), before);
}

TEST_F(GenerationTest, RandomSourceFailingMidRunChangesNothing) {
    importFile("a;1\r\nb;2\r\nc;3\r\n");
    random.failAfter = 4; // the second password fails halfway
    EXPECT_THROW(generate(), Failure);
    EXPECT_EQ(rowCount(), 0u);
    EXPECT_FALSE(skripterstellen.isEnabled());

    random = ScriptedRandom({}, 2);
    generate();
    const TableState before = table();
    random.failAfter = 7;
    try {
        generate();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::RandomUnavailable);
    }
    EXPECT_EQ(table(), before);
}

// An account ticked twice is refused only when every draw succeeded: a draw that gives up is
// what the run reports.
TEST_F(GenerationTest, ADrawThatGivesUpComesBeforeARepeatedAccount) {
    importFile("jdoe;CN=a\r\nJDOE;CN=b\r\n");
    tickAll();
    try {
        generate([](std::string_view, std::string_view, std::string_view) { return false; });
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::TooManyRedraws);
    }
    try {
        generate();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::DuplicateAccount);
    }
}

TEST_F(GenerationTest, RedrawsWhileTheCheckRefusesAndGivesUpAfterTheBound) {
    importFile("jdoe;CN=J\r\n");
    std::vector<std::string> seen;
    random = ScriptedRandom({0, 0, 0, 1, 1, 1, 2, 2, 2});
    generate([&](std::string_view password, std::string_view logon, std::string_view dn) {
        seen.push_back(std::string(password) + "|" + std::string(logon) + "|" + std::string(dn));
        return password == "ccc";
    });
    EXPECT_EQ(seen, (Lines{"aaa|jdoe|CN=J", "bbb|jdoe|CN=J", "ccc|jdoe|CN=J"}));
    EXPECT_EQ(row(0)[1], "ccc");

    const TableState before = table();
    int calls = 0;
    try {
        generate([&](std::string_view, std::string_view, std::string_view) {
            ++calls;
            return false;
        });
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::TooManyRedraws);
        EXPECT_EQ(f.message(), texts::tooManyRedraws("jdoe"));
    }
    EXPECT_EQ(calls, 1000);
    EXPECT_EQ(table(), before);
}

} // namespace
} // namespace tarvelin
