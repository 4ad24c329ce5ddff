// The window's table: its header row, the row blocks it shows below it, cells set one at a time,
// and one reset for its view per change. What a cell reads must not depend on how it was stored.

#include "Main/Grid.h"

#include "reference/TableRows.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using Cells = std::vector<std::string>;

Cells rowOf(const Grid& grid, int r) {
    return {std::string(grid.cell(0, r)), std::string(grid.cell(1, r)),
            std::string(grid.cell(2, r))};
}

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

// A generation with no ticked account gives no rows: the header alone stays, as an ordinary row,
// and the rows of later runs come below it without fixing it again.
TEST(Grid, EmptyCommitLeavesTheHeaderAsAnOrdinaryRowForGood) {
    Grid g;
    g.setCell(0, 0, "Logon");
    g.commitRows(GridRows());
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(g.fixedRows(), 0);
    EXPECT_EQ(g.currentRow(), 0);
    EXPECT_EQ(g.cell(0, 0), "Logon");
    g.commitRows(reference::gridRows({{"a", "p1", "d1"}}));
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(g.fixedRows(), 0);
    EXPECT_EQ(rowOf(g, 1), (Cells{"a", "p1", "d1"}));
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

TEST(Grid, LayersCommitsAndSingleCellsByTheirOrder) {
    Grid g;
    g.setCell(0, 0, "Logon");
    g.setCell(1, 5, "early"); // set before any commit reaches row 5
    g.commitRows(reference::gridRows({{"a", "p1", "d1"}, {"b", "p2", "d2"}, {"c", "p3", "d3"}}));
    g.setCell(2, 2, "late"); // set after the commit: it wins
    EXPECT_EQ(rowOf(g, 0), (Cells{"Logon", "", ""}));
    EXPECT_EQ(rowOf(g, 2), (Cells{"b", "p2", "late"}));
    EXPECT_EQ(rowOf(g, 5), (Cells{"", "early", ""}));

    // A longer commit covers the single cells of its rows, also those set before.
    g.commitRows(reference::gridRows({{"w", "q1", "e1"},
                                      {"x", "q2", "e2"},
                                      {"y", "q3", "e3"},
                                      {"z", "q4", "e4"},
                                      {"v", "q5", "e5"}}));
    EXPECT_EQ(rowOf(g, 2), (Cells{"x", "q2", "e2"}));
    EXPECT_EQ(rowOf(g, 5), (Cells{"v", "q5", "e5"}));
    EXPECT_EQ(rowOf(g, 0), (Cells{"Logon", "", ""})); // the header is never covered

    // A shorter one leaves the rows beyond it as the longer one left them.
    g.commitRows(reference::gridRows({{"s", "r1", "f1"}}));
    EXPECT_EQ(g.rowCount(), 2);
    EXPECT_EQ(rowOf(g, 1), (Cells{"s", "r1", "f1"}));
    EXPECT_EQ(rowOf(g, 2), (Cells{"x", "q2", "e2"}));
    EXPECT_EQ(rowOf(g, 5), (Cells{"v", "q5", "e5"}));
    EXPECT_EQ(rowOf(g, 6), (Cells{"", "", ""}));
    EXPECT_EQ(g.cell(3, 1), "");  // no such column
    EXPECT_EQ(g.cell(0, -1), ""); // no such row

    // An empty commit shows only the header row, which stops being fixed.
    g.commitRows(GridRows());
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(g.fixedRows(), 0);
    EXPECT_EQ(rowOf(g, 1), (Cells{"s", "r1", "f1"}));
}

TEST(Grid, TellsAViewOfEachCommitOnce) {
    struct Counter final : GridObserver {
        void gridAboutToReset() override { ++before; }
        void gridReset() override {
            ++after;
            EXPECT_EQ(before, after);
        }
        int before = 0;
        int after = 0;
    } counter;
    Grid g;
    g.setObserver(&counter);
    g.commitRows(reference::gridRows({{"a", "p", "d"}}));
    EXPECT_EQ(counter.before, 1);
    EXPECT_EQ(counter.after, 1);
    g.setObserver(nullptr);
}

} // namespace
} // namespace tarvelin
