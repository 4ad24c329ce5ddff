#include "PasswordExport.h"

#include "Failure.h"
#include "FileDialog.h"
#include "FileSystem.h"
#include "ListPath.h"
#include "MessageBoxes.h"
#include "PowerShellWriter.h"
#include "ScriptWriter.h"
#include "Texts.h"

#include <optional>
#include <string>

namespace tarvelin {
namespace {

// One file under two names: same device and inode. Size and time do not matter here.
bool sameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
    return a && b && a->device == b->device && a->inode == b->inode;
}

} // namespace

void PasswordExport::run() {
    FileSystem& files = m_services.files;

    m_services.messages.show(texts::exportWarning);
    const std::optional<std::string> chosen = m_services.save.run();
    if (!chosen)
        return;
    const std::string& scriptPath = *chosen;
    const std::string listPath = listPathFor(scriptPath);
    const bool powerShell = powershell::isPowerShellPath(scriptPath);

    // Everything that could cost the operator a file is settled before anything is created.
    // A script name ending in ".txt" would make the list the script itself; a hard link or a
    // case-folding file system can do the same under another name.
    if (powerShell)
        powershell::checkConvertible(m_gitter, m_services.codePage);
    const std::optional<FileIdentity> existingList = files.identify(listPath);
    if (listPath == scriptPath || sameFile(existingList, files.identify(scriptPath)))
        throw Failure(FailureCode::SameFile, texts::listIsScript(listPath));
    if (existingList && !m_services.replaceExistingList) {
        if (!m_services.askBeforeReplacingList)
            throw Failure(FailureCode::ListExists, texts::listExistsRefused(listPath));
        if (!m_services.messages.askYesNo(texts::listExistsQuestion(listPath)))
            return;
    }

    const std::unique_ptr<OutputFile> script = files.createPrivate(scriptPath);
    // Neither name existed before, yet creating the script may have brought the list path into
    // being (a file system that ignores letter case): the list must not empty the script.
    if (!existingList && sameFile(files.identify(listPath), files.identify(scriptPath)))
        throw Failure(FailureCode::SameFile, texts::listIsScript(listPath));
    const std::unique_ptr<OutputFile> list = files.createPrivate(listPath);
    const ScriptOptions options{powerShell ? ScriptLanguage::PowerShell : ScriptLanguage::VBScript,
                                m_services.mustChange, m_services.codePage};
    writeExportFiles(m_gitter, *script, *list, options);
}

} // namespace tarvelin
