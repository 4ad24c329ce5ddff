// The holders of the window and the one place that words a failure.

#include "accounts/CheckListHolder.h"
#include "accounts/Grid.h"
#include "messages/SharedTexts.h"
#include "platform/Failure.h"
#include "reference/TableRows.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace tarvelin {
namespace {

struct FullStopCase {
    std::string message;
    std::string shown;
};

class FailureBoxText : public ::testing::TestWithParam<FullStopCase> {};

TEST_P(FailureBoxText, AppendsFullStopOnlyAfterBytesAbove46) {
    EXPECT_EQ(texts::failureBoxText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FailureBoxText,
    ::testing::Values(FullStopCase{"Datei nicht gefunden", "Datei nicht gefunden."},
                      FullStopCase{"E/A-Fehler 28", "E/A-Fehler 28."},
                      FullStopCase{"Frage:", "Frage:."}, FullStopCase{"Frage?", "Frage?."},
                      FullStopCase{"schon.", "schon."}, FullStopCase{"Achtung!", "Achtung!"},
                      FullStopCase{"(x)", "(x)"}, FullStopCase{"a,", "a,"},
                      FullStopCase{"a-", "a-"}, FullStopCase{"a ", "a "},
                      FullStopCase{"\"a\"", "\"a\""}, FullStopCase{"/", "/."},
                      FullStopCase{"Gr\xC3\xB6\xC3\x9F", "Gr\xC3\xB6\xC3\x9F."},
                      FullStopCase{"", ""}));

struct ErrnoCase {
    int err;
    std::string path;
    std::string message;
};

class IoErrorText : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(IoErrorText, MapsErrnoOntoTheFailureTable) {
    EXPECT_EQ(ioError(GetParam().err, GetParam().path).message(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Errnos, IoErrorText,
    ::testing::Values(ErrnoCase{ENOENT, "/tmp/gibt-es-nicht.txt", "Datei nicht gefunden"},
                      ErrnoCase{ENOENT, "/gibt/es/nicht.txt", "Ungültiger Dateiname"},
                      ErrnoCase{ENOTDIR, "/etc/passwd/x", "Ungültiger Dateiname"},
                      ErrnoCase{EMFILE, "/tmp/x", "Zu viele geöffnete Dateien"},
                      ErrnoCase{ENFILE, "/tmp/x", "Zu viele geöffnete Dateien"},
                      ErrnoCase{EACCES, "/tmp/x", "Dateizugriff verweigert"},
                      ErrnoCase{EPERM, "/tmp/x", "Dateizugriff verweigert"},
                      ErrnoCase{EISDIR, "/tmp", "Dateizugriff verweigert"},
                      ErrnoCase{EROFS, "/tmp/x", "Dateizugriff verweigert"},
                      ErrnoCase{ENOSPC, "/tmp/x", "E/A-Fehler 28"},
                      ErrnoCase{EIO, "/tmp/x", "E/A-Fehler 5"}));

TEST(Grid, StartsWithHeaderFixedAndTwoRows) {
    Grid g;
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.fixedRows(), 1);
    EXPECT_EQ(g.cell(0, 1), "");
    EXPECT_EQ(g.cell(2, 99), ""); // never set reads empty
}

TEST(Grid, RowCountOneUnfixesTheHeaderForGood) {
    Grid g;
    g.setCell(0, 0, "Logon");
    g.setRowCount(0); // below 1 counts as 1
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(g.fixedRows(), 0);
    EXPECT_EQ(g.currentRow(), 0);
    EXPECT_EQ(g.currentColumn(), 0);
    g.setRowCount(5);
    EXPECT_EQ(g.fixedRows(), 0);
    EXPECT_EQ(g.cell(0, 0), "Logon");
}

TEST(Grid, KeepsCellsBeyondTheRowCount) {
    Grid g;
    g.commitRows(reference::gridRows({{"a", "p1", "d1"}, {"b", "p2", "d2"}, {"c", "p3", "d3"}}));
    EXPECT_EQ(g.rowCount(), 4);
    g.commitRows(reference::gridRows({{"x", "q1", "e1"}}));
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.cell(0, 1), "x");
    EXPECT_EQ(g.cell(0, 3), "c"); // kept, though not shown
}

TEST(CheckListHolder, SelectingTheSelectedItemAgainIsNoChange) {
    struct Counter final : CheckListObserver {
        void itemsAboutToReset() override {}
        void itemsReset() override {}
        void tickChanged(std::size_t) override {}
        void selectionChanged(long long) override { ++selections; }
        int selections = 0;
    } counter;
    CheckListHolder list;
    list.assign({"a", "b"}, {1, 0});
    list.setObserver(&counter);
    list.select(1);
    list.select(1);
    EXPECT_EQ(counter.selections, 1);
    list.select(5); // out of range: ignored
    EXPECT_EQ(list.selected(), 1);
    list.clear();
    EXPECT_EQ(list.selected(), -1);
}

} // namespace
} // namespace tarvelin
