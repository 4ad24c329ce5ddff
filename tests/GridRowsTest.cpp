// The compact row blocks: what a cell reads must not depend on how it was stored.

#include "accounts/GridRows.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using Cells = std::vector<std::string>;

// The row's cells one by one; the row read at once must give the same.
Cells rowOf(const GridRows& rows, std::size_t r) {
    const Cells cells = {std::string(rows.cell(r, 0)), std::string(rows.cell(r, 1)),
                         std::string(rows.cell(r, 2))};
    const GridRows::Row all = rows.row(r);
    EXPECT_EQ((Cells{std::string(all.logon), std::string(all.password), std::string(all.dn)}),
              cells)
        << "row " << r;
    return cells;
}

// Appended rows hold their own copies: what they were given from may change or go.
TEST(GridRows, AppendedCellsAreCopies) {
    GridRows rows;
    std::string password = "pw1";
    auto text = std::make_unique<std::string>("jdoe;CN=J");
    rows.append(std::string_view(*text).substr(0, 4), password, std::string_view(*text).substr(5));
    password = "changed";
    text.reset();
    rows.append("bob", "pw2", std::string_view());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rowOf(rows, 0), (Cells{"jdoe", "pw1", "CN=J"}));
    EXPECT_EQ(rowOf(rows, 1), (Cells{"bob", "pw2", ""}));
}

// Rows cut from an import's lines read as the rows the generation appended before: the logon
// part untrimmed, the password, at most 255 bytes of the DN part; runs follow one another, and
// the rows keep the lines alive.
TEST(GridRows, CutFromLinesReadAsTheirCells) {
    const std::string longDn = "CN=" + std::string(300, 'd');
    const std::vector<std::string> lines = {" jdoe ;CN=J", "CN=NoLogon", "bob\tCN=B;x",
                                            "skipped;CN=S", "eve;" + longDn};
    std::string text;
    SharedLines::Starts starts{0};
    for (const std::string& line : lines) {
        text += line + "\r\n";
        starts.push_back(text.size());
    }
    auto shared = std::make_shared<const std::string>(text);
    const std::weak_ptr<const std::string> alive = shared;
    std::vector<GridRows::Run> runs(3);
    runs[0] = {{0, 1}, "pw1pw22", {3, 7}};
    runs[2] = {{2, 4}, "x3y", {1, 3}}; // runs[1] has no rows
    GridRows rows(SharedLines(std::move(shared),
                              std::make_shared<const SharedLines::Starts>(std::move(starts))),
                  std::move(runs));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rowOf(rows, 0), (Cells{" jdoe ", "pw1", "CN=J"}));
    EXPECT_EQ(rowOf(rows, 1), (Cells{"", "pw22", "CN=NoLogon"}));
    EXPECT_EQ(rowOf(rows, 2), (Cells{"bob", "x", "CN=B;x"}));
    EXPECT_EQ(rowOf(rows, 3), (Cells{"eve", "3y", longDn.substr(0, maxDnBytes)}));
    EXPECT_FALSE(alive.expired());
    EXPECT_THROW(rows.append("a", "b", "c"), std::logic_error);
    EXPECT_EQ(rows.size(), 4u);
}

TEST(GridRows, KeepsCellsTooLongForTheCompactFormInFull) {
    const std::string huge(std::size_t{1} << 24, 'h'); // one byte past the compact size limit
    GridRows rows;
    rows.append("a", huge, "b");
    rows.append(huge, "c", "x");
    rows.append("d", "e", "f");
    EXPECT_EQ(rows.cell(0, 1), huge);
    EXPECT_EQ(rowOf(rows, 0)[0], "a");
    EXPECT_EQ(rowOf(rows, 0)[2], "b");
    EXPECT_EQ(rows.cell(1, 0), huge);
    EXPECT_EQ(rows.cell(1, 2), "x");
    EXPECT_EQ(rowOf(rows, 2), (Cells{"d", "e", "f"}));
}

TEST(GridRows, GrowsWithoutReserving) {
    GridRows rows;
    for (int i = 0; i < 1000; ++i)
        rows.append(std::to_string(i), "p" + std::to_string(i), "");
    ASSERT_EQ(rows.size(), 1000u);
    EXPECT_EQ(rowOf(rows, 999), (Cells{"999", "p999", ""}));
    EXPECT_EQ(rowOf(rows, 0), (Cells{"0", "p0", ""}));
}

} // namespace
} // namespace tarvelin
