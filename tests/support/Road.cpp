/*
 * Drives the window's holders (path field, sorted list, exception list, tick list, command
 * switches, grid) through the account commands the way the window does. The shown steps are the
 * dialog's answer, then the box or notice, then the command. import and generate hand those
 * holders, together with the in-memory file system, to the import and generation functions, and
 * items and ticks read the tick list back. exportAsWindow plays "Skript erstellen" without any
 * window state: warning, save dialog, then the export that asks before replacing a list.
 */
#include "support/Road.h"

#include "Main/WindowTexts.h"
#include "accounts/AccountImport.h"
#include "messages/SharedTexts.h"
#include "platform/FileSystem.h"

namespace tarvelin::testing {

void Road::import() {
    // A cancelled dialog leaves the field's previous text, so the import reuses the last path.
    if (std::optional<std::string> chosen = dialog.run())
        datei.setText(std::move(*chosen));
    const std::string& path = datei.text();
    // Only NotAFile stops here, after its box; a restored backup shows its notice and still
    // imports.
    switch (startImport(m_files, path)) {
    case ImportStart::NotAFile:
        boxes.show(texts::chooseValidFile);
        return;
    case ImportStart::RestoredBackup:
        boxes.notice(texts::restoredAfterInterruptedWrite(path));
        break;
    case ImportStart::Ready:
        break;
    }
    // The holders are filled by importAccounts; the switch pwerstellen is handed over with them.
    importAccounts(path, {Liste, ausnahmen, CheckList, pwerstellen},
                   {m_files, collation, m_exceptionsPath});
}

void Road::generate(const PasswordMaker& makePassword, const PasswordCheck& accept) {
    generatePasswords({datei.text(), Liste, CheckList, m_files}, makePassword, accept, gitter,
                      skripterstellen);
}

// Read index by index so that items()[i] and ticks()[i] describe the same entry.
std::vector<std::string> Road::items() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < CheckList.count(); ++i)
        out.push_back(CheckList.item(i));
    return out;
}

std::vector<bool> Road::ticks() const {
    std::vector<bool> out;
    for (std::size_t i = 0; i < CheckList.count(); ++i)
        out.push_back(CheckList.isTicked(i));
    return out;
}

std::optional<std::string> exportAsWindow(const Grid& table, ExportRequest request,
                                          FileDialog& save, MessageBoxes& messages,
                                          FileSystem& files) {
    messages.show(texts::exportWarning);
    std::optional<std::string> chosen = save.run();
    if (!chosen)
        return std::nullopt;
    request.scriptPath = std::move(*chosen);
    // The export asks its question through this callback, and the operator's yes or no decides; a
    // declined replacement yields no path.
    if (!exportAskingToReplace(table, request, files, [&messages](std::string_view question) {
            return messages.askYesNo(question);
        }))
        return std::nullopt;
    return request.scriptPath;
}

} // namespace tarvelin::testing
