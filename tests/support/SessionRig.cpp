/*
 * Puts a Session behind the window's dialog, boxes and switches. The view members (Liste,
 * ausnahmen, CheckList, datei) refer into the session instead of holding copies. import and
 * generate run the session's commands and then copy what the session allows onto the two switches.
 * exportAsWindow runs the export once and, when it reports anything but Written, asks the list
 * question and repeats the export with Replace.
 */
#include "support/SessionRig.h"

#include "Main/WindowTexts.h"
#include "export/ExportTexts.h"
#include "export/ListPath.h"
#include "messages/SharedTexts.h"
#include "platform/FileSystem.h"

namespace tarvelin::testing {

// Members start in declaration order, so collation and sessionRandom exist before session takes
// them, and session exists before the references bind to its holders.
SessionRig::SessionRig(FileSystem& files, std::string exceptionsFile)
    : session({files, collation, sessionRandom, std::move(exceptionsFile)})
    , Liste(session.lines())
    , ausnahmen(session.exceptions())
    , CheckList(session.checkList()) {}

// Only enables: a switch once on stays on for the rest of this rig.
void SessionRig::followSession() {
    if (session.canGenerate())
        pwerstellen.enable();
    if (session.canExport())
        skripterstellen.enable();
}

void SessionRig::import() {
    std::optional<std::string> chosen = dialog.run();
    // A cancelled dialog falls back on the session's current account file.
    const std::string path = chosen ? *chosen : session.accountFile();
    switch (session.beginImport(path)) {
    case ImportOutcome::NotAFile:
        boxes.show(texts::chooseValidFile);
        return;
    case ImportOutcome::RestoredBackup:
        boxes.notice(texts::restoredAfterInterruptedWrite(path));
        break;
    case ImportOutcome::Ready:
        break;
    }
    session.importAccountFile();
    followSession();
}

void SessionRig::generate(const PasswordMaker& makePassword, const PasswordCheck& accept) {
    session.generate(makePassword, accept);
    followSession();
}

std::vector<std::string> SessionRig::items() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < CheckList.count(); ++i)
        out.emplace_back(CheckList.item(i));
    return out;
}

std::vector<bool> SessionRig::ticks() const {
    std::vector<bool> out;
    for (std::size_t i = 0; i < CheckList.count(); ++i)
        out.push_back(CheckList.isTicked(i));
    return out;
}

std::optional<std::string> exportAsWindow(const GridRows& rows, ExportRequest request,
                                          FileDialog& save, MessageBoxes& messages,
                                          FileSystem& files) {
    messages.show(texts::exportWarning);
    std::optional<std::string> chosen = save.run();
    if (!chosen)
        return std::nullopt;
    request.scriptPath = std::move(*chosen);
    // The first export runs under the request's own existingList setting; Written means both files
    // are done.
    if (exportPasswords(rows, request, files) == ExportOutcome::Written)
        return request.scriptPath;
    if (!messages.askYesNo(texts::listExistsQuestion(listPathFor(request.scriptPath))))
        return std::nullopt;
    // After a yes, the second export replaces the list, and the script's path is returned.
    request.existingList = ExistingOutput::Replace;
    exportPasswords(rows, request, files);
    return request.scriptPath;
}

} // namespace tarvelin::testing
