#pragma once

#include "Main/DirectoryDialog.h"

class QWidget;

namespace tarvelin {

// The German dialog for the directory: address, base, scope, filter or group, bind name,
// password (masked) and CA file. It is built anew for every run, so no field outlives it; the
// password field is overwritten before the dialog goes.
class QtDirectoryDialog final : public DirectoryDialog {
public:
    explicit QtDirectoryDialog(QWidget* parent = nullptr)
        : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }
    std::optional<DirectoryChoice> run() override;

private:
    QWidget* m_parent;
};

} // namespace tarvelin
