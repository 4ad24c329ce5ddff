#include "export/PasswordExport.h"

#include "export/ListPath.h"
#include "export/PowerShellWriter.h"
#include "export/ScriptWriter.h"
#include "platform/Failure.h"
#include "platform/FileDialog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBoxes.h"
#include "platform/Texts.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {
namespace {

// What `path` names now, or nothing when it is absent or cannot even be looked at (a file that
// cannot be looked at cannot be replaced by the export either).
std::optional<FileIdentity> identityOrNothing(FileSystem& files, const std::string& path) {
    try {
        return files.identify(path);
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// Refuses `output` when it is `input` by name, or the same file under another name (a link, a
// case-folding file system, a hard link).
void refuseInput(FileSystem& files, const std::string& output, const std::string& input,
                 std::string (*text)(std::string_view)) {
    if (input.empty())
        return;
    if (output == input ||
        sameFile(identityOrNothing(files, output), identityOrNothing(files, input)))
        throw Failure(FailureCode::OutputIsInput, text(output));
}

} // namespace

std::optional<std::string> PasswordExport::run() {
    FileSystem& files = m_services.files;

    m_services.messages.show(texts::exportWarning);
    const std::optional<std::string> chosen = m_services.save.run();
    if (!chosen)
        return std::nullopt;
    const std::string& scriptPath = *chosen;
    const std::string listPath = listPathFor(scriptPath);
    const bool powerShell = powershell::isPowerShellPath(scriptPath);

    // Everything that could cost the operator a file is settled before anything is created and
    // before the list question, which must never be the only guard of a file.
    for (const std::string& path : {scriptPath, listPath}) {
        refuseInput(files, path, m_services.accountFile, texts::outputIsAccountFile);
        refuseInput(files, path, m_services.exceptionsFile, texts::outputIsExceptionsFile);
        if (files.isLink(path))
            throw Failure(FailureCode::OutputIsLink, texts::outputIsLink(path));
    }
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
            return std::nullopt;
    }

    const ScriptOptions options{powerShell ? ScriptLanguage::PowerShell : ScriptLanguage::VBScript,
                                m_services.mustChange, m_services.codePage};
    try {
        const std::unique_ptr<StagedOutputs> staged = files.stageOutputs({scriptPath, listPath});
        writeExportFiles(m_gitter, staged->file(0), staged->file(1), options);
        staged->commit();
    } catch (const Failure& failure) {
        // Neither name existed before, yet both turned out to be one (a file system that
        // ignores letter case): nothing was replaced, and the operator learns why.
        if (failure.code() == FailureCode::SameFile)
            throw Failure(FailureCode::SameFile, texts::listIsScript(listPath));
        throw;
    }
    return scriptPath;
}

} // namespace tarvelin
