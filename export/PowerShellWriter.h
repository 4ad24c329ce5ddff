#pragma once

#include "text/CodePage.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvelin {

class GridRows;
class OutputFile;

// The PowerShell form of the password script: one try/catch block per row, so a
// refused password or a missing account is reported with its DN and the script goes on with the
// next one; a summary at the end; the number of failures as exit code; -WhatIf binds every
// account and reports whether it exists, changing nothing.
namespace powershell {

// The script is UTF-8 with a byte-order mark, whatever the rows hold: Windows PowerShell 5.1
// reads a file without one in the machine's ANSI code page, where on double-byte code pages the
// typographic quotes have other bytes (Shift-JIS U+2019 is 81 66) and a literal could end
// early. A DN or password that is not valid UTF-8 is converted from `codePage` (an iconv name,
// the account file's code page) first, so every literal is quoted in that one text.

// A single-quoted literal of UTF-8 text. PowerShell ends such a literal at "'" and at the
// typographic quotes U+2018, U+2019, U+201A, U+201B; each of them is doubled. Nothing else is
// special inside single quotes ("$", backtick and '"' stay as they are).
std::string quote(std::string_view utf8Text);

// Refuses rows with a DN or password that `codePage` cannot make UTF-8 (Failure Unconvertible,
// naming the first such row, counted from 1), so that the export fails before it creates a file.
void checkConvertible(const GridRows& rows, const std::string& codePage);

// The whole file for every row: the byte-order mark, CR LF after every line. With
// `mustChange` every account is also made to change its password at the next logon (pwdLastSet
// 0 before the commit). Throws as checkConvertible() for a cell it cannot convert.
std::string script(const GridRows& rows, bool mustChange,
                   const std::string& codePage = std::string(CodePage::windows1252));

// The same bytes as script(), handed to `file` in pieces of bounded size. Does not close it.
void writeScript(const GridRows& rows, bool mustChange, const std::string& codePage,
                 OutputFile& file);

// The script in parts, for a writer that renders the blocks of many rows at once: appendHead,
// the blocks of every row in their order, appendTail.
void appendHead(std::string& out);
void appendTail(std::string& out);
// The blocks of rows [first, last). Each call converts with a code page of its own, so calls for
// different rows may run at the same time. Throws as checkConvertible() for a cell it cannot
// convert.
void appendBlocks(const GridRows& rows, std::size_t first, std::size_t last, bool mustChange,
                  const std::string& codePage, std::string& out);
// Rows to a piece of about 400 KiB of script, for blocks of common DNs.
inline constexpr std::size_t rowsPerPiece = 512;

// Whether a script path asks for PowerShell: it ends in ".ps1" in any letter case.
bool isPowerShellPath(std::string_view path);

} // namespace powershell
} // namespace tarvelin
