#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The words of tarvelin-batch (batch/; its usage is made in Usage.cpp), in German, UTF-8
// encoded.
namespace tarvelin::texts {

// The line after a usage error's reason: the whole help is one call away, not in the way of it.
extern const std::string_view batchHelpHint;

// An account file that is not there or is no regular file (a folder): the path and why.
std::string accountFileNotAFile(std::string_view path, bool somethingThere);
// Warnings after the import: lines that name no logon, and no account ticked.
std::string linesWithoutSeparator(std::size_t count, std::string_view first);
inline constexpr std::string_view noAccountTicked =
    "Warnung: kein Konto ist angekreuzt; es werden keine Passwörter erzeugt";

// What the operator selects is what is changed: --tick and --untick name accounts that exist.
std::string noAccountNamed(std::string_view name);

// Setting the passwords in the directory (--apply, --resume, --dry-run): what only the batch says.
std::string applyResumeMustChangeContrary(std::string_view journalPath);
// How the batch resumes a run that stopped early (applyCancelled, applyStoppedInDoubt).
extern const std::string_view batchResumeHint;
// The file of the refused accounts, named after the run's summary.
std::string failedAccountsWritten(std::string_view path, std::size_t count);
std::string applyAccountFailed(std::string_view logon, std::string_view dn,
                               std::string_view message);
std::string applyWouldSet(std::string_view logon, std::string_view dn, bool mustChange);
std::string applyDnMissing(std::string_view logon, std::string_view dn, std::string_view problem);
std::string applyDryRunSummary(std::size_t found, std::size_t total);

} // namespace tarvelin::texts
