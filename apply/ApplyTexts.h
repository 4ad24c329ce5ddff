#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The words of apply/ (setting the passwords in the directory), in German, UTF-8 encoded.
namespace tarvelin::texts {

// Setting the passwords in the directory (--apply, --resume, --dry-run).
inline constexpr std::string_view applyPasswordNotText =
    "Das Passwort der Liste ist kein gültiger UTF-8-Text und wird nicht gesetzt";
std::string applyJournalExists(std::string_view journalPath);
std::string applyJournalMissing(std::string_view journalPath);
std::string applyJournalDamaged(std::string_view journalPath);
std::string applyListMismatch(std::string_view listPath, std::string_view journalPath,
                              std::size_t line);
std::string applyListNotOfRun(std::string_view listPath, std::string_view journalPath);
std::string applyRunInUse(std::string_view listPath, std::string_view journalPath);
std::string applyJournalOtherVersion(std::string_view journalPath, int version);
std::string applyJournalWriteFailed(std::string_view reason);

} // namespace tarvelin::texts
