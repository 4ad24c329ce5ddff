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
    // The directory: the connection dialog and the one way to open the connection (tests put
    // a fake directory there), for "Aus Verzeichnis" and "Im Verzeichnis setzen" alike; and
    // the save dialog of the account file "Aus Verzeichnis" writes. Without all three
    // "Aus Verzeichnis" is disabled.
    DirectoryDialog* directory = nullptr;
    FileDialog* saveAccounts = nullptr;
    std::function<std::unique_ptr<Directory>(const DirectoryLogin&, Secret&)> openDirectory{};
};

} // namespace tarvelin
