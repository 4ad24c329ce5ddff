#pragma once

#include "Main/DirectoryApply.h"

class QWidget;

namespace tarvelin {

// The Qt parts of "Im Verzeichnis setzen": the connection dialog (address, login name, empty
// for Kerberos, password, CA file) and the progress dialog with "Abbrechen".
std::unique_ptr<PasswordDirectory> askAndConnect(QWidget* parent);
std::unique_ptr<ApplyProgress> showApplyProgress(QWidget* parent, std::size_t total);

} // namespace tarvelin
