#pragma once

#include <string>
#include <string_view>

// The words of export/ (the script and the list), in German, UTF-8 encoded.
namespace tarvelin::texts {

// A file stands at the list's path: the window asks, the batch refuses.
std::string listExistsQuestion(std::string_view path);
std::string listExistsRefused(std::string_view path);

// The export's guard of its paths.
std::string outputIsAccountFile(std::string_view path);
std::string outputIsExceptionsFile(std::string_view path);

// The PowerShell script in UTF-8: the account file's code page for the cells that are not.
// `row` is the table's row (from 1), `byte` the first one that cannot be converted.
std::string unconvertibleCell(int row, std::string_view logonName, unsigned char byte,
                              std::string_view codePage);

} // namespace tarvelin::texts
