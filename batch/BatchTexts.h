#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The words of tarvelin-batch (batch/; its usage is made in Usage.cpp), in German, UTF-8
// encoded.
namespace tarvelin::texts {

// The line after a usage error's reason: the whole help is one call away, not in the way of it.
extern const std::string_view batchHelpHint;

// What the operator selects is what is changed: --tick and --untick name accounts that exist.
std::string noAccountNamed(std::string_view name);

// Setting the passwords in the directory (--apply, --resume, --dry-run): what only the batch says.
std::string applyResumeMustChangeContrary(std::string_view journalPath);
std::string applyRunFinished(std::size_t changed, std::size_t total);
std::string applyAccountFailed(std::string_view logon, std::string_view dn,
                               std::string_view message);
std::string applyWouldSet(std::string_view logon, std::string_view dn, bool mustChange);
std::string applyDnMissing(std::string_view logon, std::string_view dn, std::string_view problem);
std::string applyDryRunSummary(std::size_t found, std::size_t total);

} // namespace tarvelin::texts
