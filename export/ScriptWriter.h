#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

class Grid;
class OutputFile;

// The texts of the two export files, line by line, with CR LF after every line.
namespace scriptwriter {

inline constexpr std::string_view lineEnd = "\r\n";
inline constexpr std::string_view firstLine = "Const ADS_PROPERTY_UPDATE = 2";

// Doubles every double quote.
std::string doubleQuotes(std::string_view text);

// The four-line block of one row: bind, set password, commit, empty line.
std::string scriptBlock(std::string_view scriptDn, std::string_view password);

// One line of the password list: logon, TAB, password, CR LF.
std::string listLine(std::string_view logon, std::string_view password);

} // namespace scriptwriter

// Writes the script and the list for rows 1 .. rowCount - 1 of `gitter`. Throws what the files
// throw; closes the list, then the script.
void writeExportFiles(const Grid& gitter, OutputFile& script, OutputFile& list);

} // namespace tarvelin
