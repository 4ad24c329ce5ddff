#pragma once

#include <string>
#include <string_view>

// The words of text/ (the code pages), in German, UTF-8 encoded.
namespace tarvelin::texts {

// The PowerShell script in UTF-8: the account file's code page for the cells that are not.
std::string unknownCodePage(std::string_view name); // a problem of the command line

} // namespace tarvelin::texts
