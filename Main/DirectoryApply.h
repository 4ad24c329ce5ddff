#pragma once

#include "directory/PasswordDirectory.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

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

// What the operator does with the chosen list: send (a fresh run, or the resume of the run the
// list belongs to), only check that every DN names an object, or nothing.
enum class ApplyChoice { Send, Check, Cancel };

// What "Im Verzeichnis setzen" needs beyond the connection (WindowServices opens that). The
// program passes the Qt dialogs; tests pass fakes.
struct DirectoryApplyServices {
    // The save dialog for the password list.
    FileDialog& listDialog;
    std::function<std::unique_ptr<ApplyProgress>(std::size_t total)> progress;
    // Asked once the list is chosen, before the connection: `unfinished` offers "Fortsetzen"
    // in place of "Setzen". Without it every run is sent at once (a test of the sending).
    std::function<ApplyChoice(const std::string& listPath, bool unfinished)> choose{};
};

} // namespace tarvelin
