#pragma once

#include "accounts/GridRows.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

class GridObserver {
public:
    virtual ~GridObserver() = default;
    virtual void gridAboutToReset() = 0;
    virtual void gridReset() = 0;
};

// The window's table of the generated passwords, the session's rows below a header row: three
// text columns. Cells may be set at any row, also at or beyond the row count; they are kept until
// overwritten and shown once their row lies below the row count. Row 0 is fixed (the header)
// until the row count is set to 1; then it becomes an ordinary row for good and the current cell
// moves to (0, 0).
class Grid {
public:
    static constexpr int columnCount = static_cast<int>(GridRows::columnCount);

    Grid();

    // A cell never set reads as empty. The view stays valid until the table is next changed.
    std::string_view cell(int column, int row) const;
    void setCell(int column, int row, std::string text);

    int rowCount() const { return m_rowCount; }
    // A value below 1 counts as 1. When the fixed rows are not fewer than the value, they become
    // value - 1 and the current cell moves to the first non-fixed cell.
    void setRowCount(int value);

    int fixedRows() const { return m_fixedRows; }
    int currentRow() const { return m_currentRow; }
    int currentColumn() const { return m_currentColumn; }

    // Puts `rows` at rows 1 .. rows.size() and sets the row count to rows.size() + 1, as one
    // change for a view (no half-written table is ever visible). Rows beyond keep their cells.
    // A failure (memory) leaves the table as it was.
    void commitRows(GridRows rows);

    void setObserver(GridObserver* observer) { m_observer = observer; }

private:
    // Cells set one at a time, by row * columnCount + column. They win over the blocks: a
    // commit removes those it covers.
    std::map<std::int64_t, std::string> m_single;
    // Committed blocks, newest first; each holds rows 1 .. size(). A commit drops every block
    // that is not longer than its own, so the first block long enough for a row holds it.
    std::vector<GridRows> m_blocks;
    int m_rowCount = 2;
    int m_fixedRows = 1;
    int m_currentRow = 1;
    int m_currentColumn = 0;
    GridObserver* m_observer = nullptr;
};

} // namespace tarvelin
