#pragma once

#include "accounts/Collation.h"
#include "export/PasswordExport.h"

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

class FileSystem;
class GridRows;
class OutputFile;

// The page the slips are laid out on, in PDF points: A4 portrait, the group's heading in a band
// at the top, then a grid of 2 x 5 slips.
namespace handout {
inline constexpr double pageWidth = 595.2756;  // 210 mm
inline constexpr double pageHeight = 841.8898; // 297 mm
inline constexpr int columns = 2;
inline constexpr int rows = 5;
inline constexpr int slipsPerPage = columns * rows;
inline constexpr double margin = 28.3465; // 10 mm
inline constexpr double headerHeight = 22;
inline constexpr double footerHeight = 20;
inline constexpr double slipWidth = (pageWidth - 2 * margin) / columns;
inline constexpr double slipHeight = (pageHeight - 2 * margin - headerHeight - footerHeight) / rows;
inline constexpr double slipPadding = 10;

// The class list's two columns, name and logon, across the page between the margins: the names
// wider, as names are the longer.
inline constexpr double listWidth = pageWidth - 2 * margin;
inline constexpr double listColumnGap = 12;
inline constexpr double listNameWidth = (listWidth - listColumnGap) * 0.6;
inline constexpr double listLogonLeft = margin + listNameWidth + listColumnGap;
inline constexpr double listLogonWidth = listWidth - listNameWidth - listColumnGap;

struct SlipBox {
    double left;
    double top;
};
// Where slip `index` (0-based, in its group's order) lies on its page: row by row, left to right.
SlipBox slipBox(int index);
} // namespace handout

struct HandoutOptions {
    // The one line each slip carries under the password (UTF-8); empty: none.
    std::string operatorLine;
    // The date in the footer, as the operator reads it.
    std::string date;
    // The class lists say that the accounts must change the password at the first logon.
    bool mustChange = false;
    // After each group's slips, its class list: name and logon of every account, no password.
    bool classLists = true;
    // The order of the groups and of the slips in a group: the tick list's.
    Collation collation = Collation::bytewise();
};

// The default operator line for the must-change option: the request to change the password at
// the first logon when it is on, nothing when it is off.
std::string defaultOperatorLine(bool mustChange);
// `when` in the local time zone as "TT.MM.JJJJ".
std::string handoutDate(std::time_t when);
// The handout's path beside the list of `scriptPath`: the list path with ".pdf" in place of
// ".txt".
std::string handoutPathFor(std::string_view scriptPath);

// The name a slip shows for a DN cell, and the heading of a group for its container's DN: the
// first RDN's value unescaped, as the directory's policy reads it, shown as the window shows
// text (UTF-8 where valid, else Windows-1252).
std::string handoutName(std::string_view dnCell);

// Draws one slip per row of `table` (logon, password, DN) as a PDF into
// `out`, then closes `out`. The slips come in groups, one per container (the DN after its first
// RDN, A-Z compared without regard to case); the groups in the order of their headings (the
// container's handoutName), ties by the container's DN, the accounts without a container last;
// in a group the slips in the order of their names, ties by logon, then by the table's order;
// every comparison by `options.collation`. Each group starts a page, every page of it headed
// with the group's name and count, ten slips to a page; then, with `options.classLists`, the
// group's class list. Pages are numbered within their group. The fonts are embedded (the
// glyphs used). A piece too long for its place gets a smaller font and wraps; nothing is ever
// cut off. Throws what `out` throws, std::bad_alloc, or a Failure of code HandoutDraw; the
// drawing is the module slips/, loaded on the first call (a Failure of code ModuleUnusable when
// it is missing or not this build's).
void writeHandout(const GridRows& table, OutputFile& out, const HandoutOptions& options);

// The files a handout must never replace: the account file, the exceptions file, the script and
// the script's password list.
std::vector<std::string> protectedHandoutPaths(const std::string& accountFile,
                                               const std::string& exceptionsFile,
                                               const std::string& scriptFile);

// Throws HandoutProtected when `path` names any of `protectedPaths` by name or as the same file
// under another name (a hard link, a case-folding file system).
void refuseProtectedHandoutPath(FileSystem& files, const std::string& path,
                                const std::vector<std::string>& protectedPaths);
// The handout as the export's third file at `path`, written as script and list are: a new
// private file that takes the path only once complete. Refuses, before anything is created, a
// path that names any of `protectedPaths` (those of protectedHandoutPaths; HandoutProtected, see
// refuseProtectedHandoutPath) or a symbolic link. A file at
// `path` is dealt with as `existing` says; false when nothing was written because of it (Ask).
bool writeHandoutFile(FileSystem& files, const std::string& path, const GridRows& table,
                      const HandoutOptions& options, const std::vector<std::string>& protectedPaths,
                      ExistingOutput existing);

} // namespace tarvelin
