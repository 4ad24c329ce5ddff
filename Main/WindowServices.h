#pragma once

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
};

} // namespace tarvelin
