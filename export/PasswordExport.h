#pragma once

#include "CodePage.h"

#include <string>
#include <utility>

namespace tarvelin {

class Grid;
class FileDialog;
class MessageBoxes;
class FileSystem;

struct ExportServices {
    FileDialog& save;
    MessageBoxes& messages;
    FileSystem& files;
    // Whether an existing file at the list path may be replaced without asking (batch option).
    bool replaceExistingList = false;
    // Whether to ask (window) or refuse (batch) when a file exists at the list path.
    bool askBeforeReplacingList = true;
    // Whether every account must change its new password at the next logon (pwdLastSet 0 in
    // each block of the script, VBScript or PowerShell).
    bool mustChange = false;
    // The account file's code page (an iconv name): the PowerShell script converts the cells
    // that are not UTF-8 from it. The window takes Windows-1252, the batch --codepage.
    std::string codePage{CodePage::windows1252};
};

// The export command: the warning, the save dialog, then the script and the list (mode 0600,
// fsync before close). A script path ending in ".ps1" (any case) gets the PowerShell script,
// every other one the VBScript; the list is the same for both. Refuses a script path whose list
// path is the script itself, and asks (or refuses) before a file at the list path is replaced.
// A PowerShell table with a cell that the code page cannot make UTF-8 is refused before that.
// Changes no holder.
class PasswordExport {
public:
    PasswordExport(const Grid& gitter, ExportServices services)
        : m_gitter(gitter)
        , m_services(std::move(services)) {}
    void run();

private:
    const Grid& m_gitter;
    ExportServices m_services;
};

} // namespace tarvelin
