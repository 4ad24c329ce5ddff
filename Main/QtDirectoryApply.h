#pragma once

#include "Main/DirectoryApply.h"

class QWidget;

namespace tarvelin {

// The progress dialog of "Im Verzeichnis setzen", with the rate, the time left and
// "Abbrechen". (The connection is asked by the one connection dialog, QtDirectoryDialog.)
std::unique_ptr<ApplyProgress> showApplyProgress(QWidget* parent, std::size_t total);

} // namespace tarvelin
