/*
 * Holds a grid of text cells, starting with two rows, and tells an optional observer before and
 * after each change so that it can reset its view of the whole grid. Row storage (m_rows) and the
 * row count it reports (m_rowCount) are kept apart: setCell and commitRows only grow the storage,
 * and only setRowCount changes the count.
 */
#include "Grid.h"

#include <stdexcept>

namespace tarvelin {
namespace {
// Returned by reference for any cell outside the grid, so it must outlive every caller.
const std::string emptyCell;
}

Grid::Grid()
    : m_rows(2) {}

const std::string& Grid::cell(int column, int row) const {
    if (column < 0 || column >= columnCount || row < 0 ||
        static_cast<std::size_t>(row) >= m_rows.size())
        return emptyCell;
    return m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void Grid::setCell(int column, int row, std::string text) {
    if (column < 0 || column >= columnCount || row < 0)
        throw std::out_of_range("Grid::setCell");
    // Writing past the last row grows the storage instead of failing; only negative or
    // out-of-range coordinates throw.
    if (static_cast<std::size_t>(row) >= m_rows.size())
        m_rows.resize(static_cast<std::size_t>(row) + 1);
    if (m_observer)
        m_observer->gridAboutToReset();
    m_rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = std::move(text);
    if (m_observer)
        m_observer->gridReset();
}

void Grid::setRowCount(int value) {
    if (m_observer)
        m_observer->gridAboutToReset();
    // A count below one is raised to one; with fixed rows at or above it, e.g. value 0 with one
    // fixed row, the fixed rows drop to 0 and the current cell moves to row 0, column 0.
    m_rowCount = value < 1 ? 1 : value;
    if (m_fixedRows >= m_rowCount) {
        m_fixedRows = m_rowCount - 1;
        m_currentRow = m_fixedRows;
        m_currentColumn = 0;
    }
    if (m_observer)
        m_observer->gridReset();
}

void Grid::commitRows(std::vector<Row> rows) {
    if (m_observer)
        m_observer->gridAboutToReset();
    const std::size_t needed = rows.size() + 1;
    if (m_rows.size() < needed)
        m_rows.resize(needed);
    // Row 0 is never overwritten; the committed rows fill rows 1 to rows.size().
    for (std::size_t i = 0; i < rows.size(); ++i)
        m_rows[i + 1] = std::move(rows[i]);
    GridObserver* observer = m_observer;
    m_observer = nullptr; // one reset for the whole commit
    setRowCount(static_cast<int>(needed));
    m_observer = observer;
    if (m_observer)
        m_observer->gridReset();
}

} // namespace tarvelin
