#pragma once

#include "Main/FileDialog.h"

#include <QString>
#include <QStringList>
#include <string_view>

class QWidget;

namespace tarvelin {

// `Open` and `Save` as Qt's own (non-native) file dialog, German through Qt's translations.
// Each run opens with the path and the filter of the last accepted run (a cancelled run changes
// neither); the first run selects the first filter and starts in the working folder. A typed
// name without extension gets the default one; in `Save` it gets the extension of the filter
// chosen ("*.ps1" gives ".ps1"), and the default one for a filter of all files. `Open` accepts
// names of files that do not exist (the import tests existence itself); `Save` replaces an
// existing file without asking. When the dialog opens, its file-name field has the keyboard
// focus, so a typed full path and Enter accept it.
class QtFileDialog final : public FileDialog {
public:
    // SaveAccounts: the account file read from the directory (text files, replacing one asks).
    // SaveList: the password list of "Im Verzeichnis setzen" (text files, ".txt").
    enum class Purpose { Open, Save, SaveAccounts, SaveList };

    explicit QtFileDialog(Purpose purpose, QWidget* parent = nullptr);

    // The window the dialog is modal over; it may be set after the window exists.
    void setParentWidget(QWidget* parent) { m_parent = parent; }

    std::optional<std::string> run() override;

    // Qt's filter strings for "Name|pattern|Name|pattern...": "Name (pattern)". The pattern
    // "*.*" becomes "*", which on Linux also shows files without an extension, as "all files"
    // promises.
    static QStringList nameFilters(std::string_view pairs);

private:
    Purpose m_purpose;
    QWidget* m_parent;
    QString m_lastPath;
    QString m_lastFilter;
};

} // namespace tarvelin
