/*
 * Builds a GridRows block from rows written cell by cell, copying each cell into storage reserved
 * for the whole block.
 */
#include "reference/TableRows.h"

#include <cstddef>

namespace tarvelin::reference {

GridRows gridRows(const std::vector<Row>& rows) {
    // The total of all cell lengths lets reserve size the block before the first append.
    std::size_t bytes = 0;
    for (const Row& row : rows)
        for (const std::string& cell : row)
            bytes += cell.size();
    GridRows block;
    block.reserve(rows.size(), bytes);
    for (const Row& row : rows)
        block.append(row[GridRows::logonColumn], row[GridRows::passwordColumn],
                     row[GridRows::dnColumn]);
    return block;
}

} // namespace tarvelin::reference
