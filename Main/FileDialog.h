#pragma once

#include <optional>
#include <string>

namespace tarvelin {

// A modal file dialog: the confirmed full path, or nothing when the operator cancelled.
// Remembering the last name and filter is the dialog's own business.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    virtual std::optional<std::string> run() = 0;
};

} // namespace tarvelin
