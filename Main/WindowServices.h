#pragma once

#include "Main/DirectoryDialog.h"

#include <functional>
#include <memory>
#include <string>

namespace tarvelin {

class FileDialog;
class MessageBoxes;
class FailureBox;
class FileSystem;
class RandomSource;
class ProcessLauncher;
class Collation;

// Everything the window's commands reach outside the holders. The program passes the real
// dialogs and system services; tests pass fakes, so no handler needs a modal window to run.
// All referenced objects must outlive the window.
struct WindowServices {
    FileDialog& open;
    FileDialog& save;
    MessageBoxes& messages;
    FailureBox& failures;
    FileSystem& files;
    RandomSource& random;
    ProcessLauncher& launcher;
    const Collation& collation;
    std::string exceptionsPath; // "ausnahmen.txt" beside the executable
    // "Aus Verzeichnis": the directory dialog, the save dialog of the account file and the way
    // to the directory (tests put a fake directory there). Without all three the control is
    // disabled.
    DirectoryDialog* directory = nullptr;
    FileDialog* saveAccounts = nullptr;
    std::function<std::unique_ptr<DirectoryConnection>(DirectoryChoice&)> openDirectory{};
};

} // namespace tarvelin
