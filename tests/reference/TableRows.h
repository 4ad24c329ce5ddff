#pragma once

#include "accounts/GridRows.h"

#include <array>
#include <string>
#include <vector>

namespace tarvelin::reference {

// One row as the tests write it: logon, password, DN.
using Row = std::array<std::string, GridRows::columnCount>;

// Rows given cell by cell, as the commands take them: every cell a copy in the rows' own bytes.
GridRows gridRows(const std::vector<Row>& rows);

} // namespace tarvelin::reference
