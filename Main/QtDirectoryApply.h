#pragma once

#include "Main/DirectoryApply.h"

#include <string>

class QWidget;

namespace tarvelin {

// The progress dialog of "Im Verzeichnis setzen", with the rate, the time left and
// "Abbrechen". (The connection is asked by the one connection dialog, QtDirectoryDialog.)
std::unique_ptr<ApplyProgress> showApplyProgress(QWidget* parent, std::size_t total);

// The box that asks what to do with the chosen list: "Setzen" or, beside an unfinished run,
// "Fortsetzen" (the default), then "Nur prüfen" and "Abbrechen".
ApplyChoice askApplyChoice(QWidget* parent, const std::string& listPath, bool unfinished);

} // namespace tarvelin
