#pragma once

#include <string>
#include <string_view>

namespace tarvelin::reference {

// The script's block of one row on its own, through scriptwriter::appendBlock: what the tests
// build the expected script from, row by row.
std::string scriptBlock(std::string_view scriptDn, std::string_view password,
                        bool mustChange = false);

} // namespace tarvelin::reference
