#pragma once

#include <string>
#include <string_view>

namespace tarvelin {

class Grid;
class OutputFile;

// The PowerShell form of the password script: one try/catch block per row of the table, so a
// refused password or a missing account is reported with its DN and the script goes on with the
// next one; a summary at the end; the number of failures as exit code; -WhatIf binds every
// account and reports whether it exists, changing nothing.
namespace powershell {

// A single-quoted literal. PowerShell ends such a literal at "'" and at the typographic quotes
// U+2018, U+2019, U+201A, U+201B; each of them is doubled. In text that is not UTF-8 the
// Windows-1252 bytes of those quotes (0x82, 0x91, 0x92) are doubled instead, and the UTF-8 bytes
// of those quotes, which PowerShell 7 would read as quotes in a file without a byte-order mark,
// are cut between their second and third byte into two literals joined in parentheses
// ('..E2 80' + '99..'): read in the ANSI code page or as UTF-8, the literals are the same and
// no text ends one early. Nothing else is special inside single quotes ("$", backtick and '"'
// stay as they are).
std::string quote(std::string_view text, bool utf8);

// The whole file for rows 1 .. rowCount-1: a UTF-8 byte-order mark when every byte of the script
// is valid UTF-8 (Windows PowerShell 5.1 then reads the names right; otherwise it reads the
// bytes in the ANSI code page), CR LF after every line. With `mustChange` every account is also
// made to change its password at the next logon (pwdLastSet 0 before the commit).
std::string script(const Grid& gitter, bool mustChange);

// The same bytes as script(), handed to `file` in pieces of bounded size. Does not close it.
void writeScript(const Grid& gitter, bool mustChange, OutputFile& file);

// Whether a script path asks for PowerShell: it ends in ".ps1" in any letter case.
bool isPowerShellPath(std::string_view path);

} // namespace powershell
} // namespace tarvelin
