#pragma once

#include "text/CodePage.h"

#include <string>
#include <string_view>

namespace tarvelin {

class GridRows;
class FileSystem;

// What to do when a file stands at an output path that is to be written.
enum class ExistingOutput {
    // Write nothing and say so (ExportOutcome::ListExists): the caller asks the operator and
    // comes back with Replace.
    Ask,
    Replace,
    // Refused with a Failure naming the file.
    Refuse,
};

struct ExportRequest {
    // A path ending in ".ps1" (any case) gets the PowerShell script, every other one the
    // VBScript; the list lies beside it (listPathFor).
    std::string scriptPath;
    ExistingOutput existingList = ExistingOutput::Refuse;
    // Whether every account must change its new password at the next logon (pwdLastSet 0 in
    // each block of the script, VBScript or PowerShell).
    bool mustChange = false;
    // The files the export must never replace: the imported account file and the exceptions
    // file (empty: none). A script or list path naming either is refused.
    std::string accountFile{};
    std::string exceptionsFile{};
    // The account file's code page (an iconv name): the PowerShell script converts the cells
    // that are not UTF-8 from it. The window takes Windows-1252, the batch --codepage.
    std::string codePage{CodePage::windows1252};
};

enum class ExportOutcome {
    Written,
    // A file stands at the list path and the request said Ask: nothing was created.
    ListExists,
};

// The export command: the script and the list for `rows`, written as new files (mode 0600,
// fsync before close) that replace whatever stood at both paths together or not at all; the
// list is the same for both languages. Refuses, before anything is created, a script or list
// path that is the account file, the exceptions file or a symbolic link, a script path whose
// list path is the script itself, and PowerShell rows with a cell that the code page cannot
// make UTF-8. A list at its path under Ask gives ListExists: the caller asks the operator and
// comes back with Replace.
ExportOutcome exportPasswords(const GridRows& rows, const ExportRequest& request,
                              FileSystem& files);

} // namespace tarvelin
