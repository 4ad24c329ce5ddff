#pragma once

#include "export/PasswordExport.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

class FileSystem;
class Grid;
class OutputFile;

// The page the slips are laid out on, in PDF points: A4 portrait, a grid of 2 x 5 slips.
namespace handout {
inline constexpr double pageWidth = 595.2756;  // 210 mm
inline constexpr double pageHeight = 841.8898; // 297 mm
inline constexpr int columns = 2;
inline constexpr int rows = 5;
inline constexpr int slipsPerPage = columns * rows;
inline constexpr double margin = 28.3465; // 10 mm
inline constexpr double footerHeight = 20;
inline constexpr double slipWidth = (pageWidth - 2 * margin) / columns;
inline constexpr double slipHeight = (pageHeight - 2 * margin - footerHeight) / rows;
inline constexpr double slipPadding = 10;

struct SlipBox {
    double left;
    double top;
};
// Where slip `index` (0-based, in list order) lies on its page: row by row, left to right.
SlipBox slipBox(int index);
} // namespace handout

struct HandoutOptions {
    // The one line each slip carries under the password (UTF-8); empty: none.
    std::string operatorLine;
    // The date in the footer, as the operator reads it.
    std::string date;
};

// The default operator line for the must-change option: the request to change the password at
// the first logon when it is on, nothing when it is off.
std::string defaultOperatorLine(bool mustChange);
// `when` in the local time zone as "TT.MM.JJJJ".
std::string handoutDate(std::time_t when);
// The handout's path beside the list of `scriptPath`: the list path with ".pdf" in place of
// ".txt".
std::string handoutPathFor(std::string_view scriptPath);

// Draws one slip per row 1 .. rowCount - 1 of `table` (logon, password, DN) as a PDF into
// `out`, ten to a page in list order, then closes `out`. A slip's name is the DN's first RDN
// value unescaped, as the directory's policy reads it. The fonts are embedded (the glyphs
// used). Names and logons show as the window shows them: UTF-8 where valid, else Windows-1252.
// A piece too long for its slip gets a smaller font and wraps; nothing is ever cut off. Throws
// what `out` throws, std::bad_alloc, or a Failure of code HandoutDraw.
void writeHandout(const Grid& table, OutputFile& out, const HandoutOptions& options);

// Throws HandoutProtected when `path` names any of `protectedPaths` by name or as the same file
// under another name (a hard link, a case-folding file system).
void refuseProtectedHandoutPath(FileSystem& files, const std::string& path,
                                const std::vector<std::string>& protectedPaths);
// The handout as the export's third file at `path`, written as script and list are: a new
// private file that takes the path only once complete. Refuses, before anything is created, a
// path that names any of `protectedPaths` (HandoutProtected: the account file, the exceptions
// file, the script and the list; see refuseProtectedHandoutPath) or a symbolic link. A file at
// `path` is dealt with as `existing` says; false when nothing was written because of it (Ask).
bool writeHandoutFile(FileSystem& files, const std::string& path, const Grid& table,
                      const HandoutOptions& options, const std::vector<std::string>& protectedPaths,
                      ExistingOutput existing);

} // namespace tarvelin
