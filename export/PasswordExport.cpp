#include "export/PasswordExport.h"

#include "accounts/GridRows.h"
#include "export/ExportTexts.h"
#include "export/ListPath.h"
#include "export/PowerShellWriter.h"
#include "export/ScriptWriter.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/FileTexts.h"

#include <optional>
#include <string>
#include <string_view>

namespace tarvelin {

ExportOutcome exportPasswords(const GridRows& rows, const ExportRequest& request,
                              FileSystem& files) {
    const std::string& scriptPath = request.scriptPath;
    const std::string listPath = listPathFor(scriptPath);
    const bool powerShell = powershell::isPowerShellPath(scriptPath);

    // Everything that could cost the operator a file is settled before anything is created and
    // before the list question, which must never be the only guard of a file.
    for (const std::string& path : {scriptPath, listPath}) {
        if (wouldReplace(files, path, request.accountFile))
            throw Failure(FailureCode::OutputIsInput, texts::outputIsAccountFile(path));
        if (wouldReplace(files, path, request.exceptionsFile))
            throw Failure(FailureCode::OutputIsInput, texts::outputIsExceptionsFile(path));
        if (files.isLink(path))
            throw Failure(FailureCode::OutputIsLink, texts::outputIsLink(path));
    }
    if (powerShell)
        powershell::checkConvertible(rows, request.codePage);
    // A script name ending in ".txt" would make the list the script itself; a hard link or a
    // case-folding file system can do the same under another name.
    const std::optional<FileIdentity> existingList = files.identify(listPath);
    if (listPath == scriptPath || sameFile(existingList, files.identify(scriptPath)))
        throw Failure(FailureCode::SameFile, texts::listIsScript(listPath));
    if (existingList) {
        if (request.existingList == ExistingOutput::Refuse)
            throw Failure(FailureCode::ListExists, texts::listExistsRefused(listPath));
        if (request.existingList == ExistingOutput::Ask)
            return ExportOutcome::ListExists;
    }

    const ScriptOptions options{powerShell ? ScriptLanguage::PowerShell : ScriptLanguage::VBScript,
                                request.mustChange, request.codePage};
    try {
        const std::unique_ptr<StagedOutputs> staged = files.stageOutputs({scriptPath, listPath});
        writeExportFiles(rows, staged->file(0), staged->file(1), options);
        staged->commit();
    } catch (const Failure& failure) {
        // Neither name existed before, yet both turned out to be one (a file system that
        // ignores letter case): nothing was replaced, and the operator learns why.
        if (failure.code() == FailureCode::SameFile)
            throw Failure(FailureCode::SameFile, texts::listIsScript(listPath));
        throw;
    }
    return ExportOutcome::Written;
}

} // namespace tarvelin
