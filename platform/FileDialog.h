#pragma once

#include <optional>
#include <string>
#include <utility>

namespace tarvelin {

// A modal file dialog: the confirmed full path, or nothing when the operator cancelled.
// Remembering the last name and filter is the dialog's own business.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    virtual std::optional<std::string> run() = 0;
};

// A dialog that answers with a path known before: the batch's paths from the command line, the
// account file the window has just written from the directory.
class FixedPathDialog final : public FileDialog {
public:
    explicit FixedPathDialog(std::string path)
        : m_path(std::move(path)) {}
    std::optional<std::string> run() override { return m_path; }

private:
    std::string m_path;
};

} // namespace tarvelin
