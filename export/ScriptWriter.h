#pragma once

#include "text/CodePage.h"
#include "text/TextRules.h"

#include <string>
#include <string_view>

namespace tarvelin {

class GridRows;
class OutputFile;

// The texts of the two export files, line by line, with CR LF after every line.
namespace scriptwriter {

using textrules::lineEnd;
inline constexpr std::string_view firstLine = "Const ADS_PROPERTY_UPDATE = 2";
// Put right before the commit when the account must change its password at the next logon.
inline constexpr std::string_view mustChangeLine = "objUser.Put \"pwdLastSet\", 0";

// Appends the four-line block of one row: bind, set password, commit, empty line; with
// `mustChange` the line mustChangeLine stands before the commit (five lines). `scriptDn` is the
// DN as scriptDn() gives it.
void appendBlock(std::string& out, std::string_view scriptDn, std::string_view password,
                 bool mustChange);

// One line of the password list: logon, TAB, password, CR LF.
std::string listLine(std::string_view logon, std::string_view password);

} // namespace scriptwriter

enum class ScriptLanguage { VBScript, PowerShell };

struct ScriptOptions {
    ScriptLanguage language = ScriptLanguage::VBScript;
    // Every block also sets pwdLastSet to 0 before committing: the account must change the new
    // password at its next logon. Off, the script is exactly what it is without the option.
    bool mustChange = false;
    // PowerShell only: the code page (an iconv name) of the cells that are not UTF-8.
    std::string codePage{CodePage::windows1252};
};

// Writes the script and the list for every row of `rows`, in their order. The list is the same
// for both languages. The VBScript holds the cells' bytes as they are, except for rows whose
// cells are all UTF-8 and whose script has text beyond ASCII: that script is UTF-16LE behind its
// byte-order mark (FF FE), the form Windows Script Host reads whatever the ANSI code page.
// A large table is rendered on several threads; every write and both closes happen on the
// calling thread, in the order of writing row after row. Throws what the files throw; closes the
// list, then the script.
void writeExportFiles(const GridRows& rows, OutputFile& script, OutputFile& list,
                      const ScriptOptions& options = {});

} // namespace tarvelin
