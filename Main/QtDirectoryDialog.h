#pragma once

#include "Main/DirectoryDialog.h"

#include <QString>

class QDialog;
class QWidget;

namespace tarvelin {

// The German connection dialog of both directory commands: address, for reading the base,
// scope, filter and group, then bind name, password (masked) and CA file with a file picker.
// It opens with what was typed last, so after a failure the operator mends only what was
// wrong; the address, base, bind name and CA file are also kept between runs in the user's
// configuration folder (QSettings, ~/.config/tarvelin/tarvelin.conf), and before anything is
// kept they start from libldap's configuration. The password is never kept: the dialog is
// built anew for every run and its password field overwritten before it goes.
class QtDirectoryDialog final : public DirectoryDialog {
public:
    explicit QtDirectoryDialog(QWidget* parent = nullptr);
    void setParentWidget(QWidget* parent) { m_parent = parent; }
    std::optional<DirectoryChoice> run(DirectoryPurpose purpose) override;

private:
    // What was typed last, the password aside.
    struct Typed {
        QString uri;
        QString base;
        int scope = 0;
        QString filter;
        QString group;
        QString bind;
        QString caFile;
    };
    // The dialog's inputs; those of the search are null for the apply variant.
    struct Fields;
    Fields addFields(QDialog& dialog, bool reading) const;
    // What the fields hold, kept as typed and taken into `choice`; the password byte by byte.
    void takeChoice(const Fields& fields, bool reading, DirectoryChoice& choice);
    void remember() const;

    QWidget* m_parent;
    Typed m_typed;
};

} // namespace tarvelin
