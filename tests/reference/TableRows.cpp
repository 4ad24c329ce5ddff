#include "reference/TableRows.h"

#include <cstddef>

namespace tarvelin::reference {

GridRows gridRows(const std::vector<Grid::Row>& rows) {
    std::size_t bytes = 0;
    for (const Grid::Row& row : rows)
        for (const std::string& cell : row)
            bytes += cell.size();
    GridRows block;
    block.reserve(rows.size(), bytes);
    for (const Grid::Row& row : rows)
        block.append(row[Grid::logonColumn], row[Grid::passwordColumn], row[Grid::dnColumn]);
    return block;
}

GridRows tableRows(const Grid& table) {
    std::vector<Grid::Row> rows;
    for (int row = 1; row < table.rowCount(); ++row)
        rows.push_back({std::string(table.cell(Grid::logonColumn, row)),
                        std::string(table.cell(Grid::passwordColumn, row)),
                        std::string(table.cell(Grid::dnColumn, row))});
    return gridRows(rows);
}

} // namespace tarvelin::reference
