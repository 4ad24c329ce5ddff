#pragma once

#include "directory/PasswordDirectory.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace tarvelin {

class FileDialog;

// What the window shows while "Im Verzeichnis setzen" sends: the progress, and whether the
// operator asked to stop ("Abbrechen"). Stopping ends the sending; the answers in flight are
// still awaited and journaled.
class ApplyProgress {
public:
    virtual ~ApplyProgress() = default;
    virtual void advance(std::size_t done, std::size_t failed) = 0;
    virtual bool cancelled() = 0;
};

// The window's ways to the directory. The program passes the Qt dialogs; tests pass fakes.
struct DirectoryApplyServices {
    // The connection dialog: asks for the address and the login and opens the connection;
    // nothing when the operator cancels. A failed connection throws its Failure.
    std::function<std::unique_ptr<PasswordDirectory>()> connect;
    // The save dialog for the password list.
    FileDialog& listDialog;
    std::function<std::unique_ptr<ApplyProgress>(std::size_t total)> progress;
};

} // namespace tarvelin
