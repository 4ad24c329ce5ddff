/*
 * Stores the window's table as committed row blocks plus a map of cells set one at a time, and the
 * map's cells win over the blocks. cell looks in the map first and then in the newest block long
 * enough for the row. setCell, setRowCount and commitRows each wrap their change in one observer
 * reset pair, and commitRows silences the inner pair of setRowCount.
 */
#include "Main/Grid.h"

#include <stdexcept>

namespace tarvelin {
namespace {

std::int64_t keyOf(int column, int row) {
    // Row-major key: with three columns, cell (2, 1) is 1 * 3 + 2 = 5, so map order follows the
    // rows and keyOf(0, r) is the first key of row r.
    return static_cast<std::int64_t>(row) * Grid::columnCount + column;
}

} // namespace

Grid::Grid() = default;

std::string_view Grid::cell(int column, int row) const {
    if (column < 0 || column >= columnCount || row < 0)
        return {};
    // Skips the map search when the key lies beyond the largest stored key.
    if (!m_single.empty() && keyOf(column, row) <= m_single.rbegin()->first) {
        const auto it = m_single.find(keyOf(column, row));
        if (it != m_single.end())
            return it->second;
    }
    if (row == 0)
        return {};
    const auto index = static_cast<std::size_t>(row);
    // Blocks run newest first, so the first block holding at least `row` rows has the newest data;
    // row r is entry r - 1 of that block.
    for (const GridRows& block : m_blocks) {
        if (index <= block.size())
            return block.cell(index - 1, static_cast<std::size_t>(column));
    }
    return {};
}

void Grid::setCell(int column, int row, std::string text) {
    if (column < 0 || column >= columnCount || row < 0)
        throw std::out_of_range("Grid::setCell");
    if (m_observer)
        m_observer->gridAboutToReset();
    m_single[keyOf(column, row)] = std::move(text);
    if (m_observer)
        m_observer->gridReset();
}

void Grid::setRowCount(int value) {
    if (m_observer)
        m_observer->gridAboutToReset();
    m_rowCount = value < 1 ? 1 : value;
    if (m_fixedRows >= m_rowCount) {
        m_fixedRows = m_rowCount - 1;
        m_currentRow = m_fixedRows;
        m_currentColumn = 0;
    }
    if (m_observer)
        m_observer->gridReset();
}

void Grid::commitRows(GridRows rows) {
    const std::size_t count = rows.size();
    const int needed = static_cast<int>(count + 1);
    // Everything that allocates comes first; what follows moves and erases only.
    std::vector<GridRows> blocks;
    blocks.reserve(m_blocks.size() + 1);
    if (m_observer)
        m_observer->gridAboutToReset();
    blocks.push_back(std::move(rows));
    for (GridRows& older : m_blocks) {
        if (older.size() > count)
            blocks.push_back(std::move(older));
    }
    m_blocks.swap(blocks);
    // Drops the single cells of rows 1 .. count, which the new block covers; a count of 2 erases
    // keys 3 up to, but not including, 9.
    m_single.erase(m_single.lower_bound(keyOf(0, 1)), m_single.lower_bound(keyOf(0, needed)));
    GridObserver* observer = m_observer;
    m_observer = nullptr; // one reset for the whole commit
    setRowCount(needed);
    m_observer = observer;
    if (m_observer)
        m_observer->gridReset();
}

} // namespace tarvelin
