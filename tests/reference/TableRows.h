#pragma once

#include "accounts/Grid.h"

#include <vector>

namespace tarvelin::reference {

// Rows given cell by cell, as the tests write them, in the block that Grid::commitRows takes:
// every cell a copy in the rows' own bytes.
GridRows gridRows(const std::vector<Grid::Row>& rows);

// The rows 1 .. rowCount - 1 of a table (its row 0 the header), as the commands take them.
GridRows tableRows(const Grid& table);

} // namespace tarvelin::reference
