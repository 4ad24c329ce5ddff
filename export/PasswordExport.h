#pragma once

#include "text/CodePage.h"

#include <optional>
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
    // The files the export must never replace: the imported account file and the exceptions
    // file (empty: none). A script or list path naming either is refused.
    std::string accountFile{};
    std::string exceptionsFile{};
    // The account file's code page (an iconv name): the PowerShell script converts the cells
    // that are not UTF-8 from it. The window takes Windows-1252, the batch --codepage.
    std::string codePage{CodePage::windows1252};
};

// The export command: the warning, the save dialog, then the script and the list, written as
// new files (mode 0600, fsync before close) that replace whatever stood at both paths together
// or not at all. A script path ending in ".ps1" (any case) gets the PowerShell script, every
// other one the VBScript; the list is the same for both. Refuses, before anything is created
// and before any question, a script or list path that is the account file, the exceptions file
// or a symbolic link, a script path whose list path is the script itself, and a PowerShell
// table with a cell that the code page cannot make UTF-8; asks (or refuses) before a file at the
// list path is replaced. Changes no holder. Gives the script's path once both files are in
// place, nothing when the operator cancelled or declined.
class PasswordExport {
public:
    PasswordExport(const Grid& gitter, ExportServices services)
        : m_gitter(gitter)
        , m_services(std::move(services)) {}
    std::optional<std::string> run();

private:
    const Grid& m_gitter;
    ExportServices m_services;
};

} // namespace tarvelin
