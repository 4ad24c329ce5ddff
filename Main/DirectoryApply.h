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

// What "Im Verzeichnis setzen" needs beyond the connection (WindowServices opens that). The
// program passes the Qt dialogs; tests pass fakes.
struct DirectoryApplyServices {
    // The save dialog for the password list.
    FileDialog& listDialog;
    std::function<std::unique_ptr<ApplyProgress>(std::size_t total)> progress;
};

} // namespace tarvelin
