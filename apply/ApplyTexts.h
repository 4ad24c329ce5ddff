#pragma once

#include <chrono>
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

// The progress of a run as both faces show it (the window's progress dialog, the terminal's
// line): done, failed, the answers per second since the start and, once there is a rate, the
// time left at it. The rate has a German decimal comma ("8,7/s") whatever the C locale says.
std::string applyProgress(std::size_t done, std::size_t total, std::size_t failed,
                          std::chrono::duration<double> elapsed);

} // namespace tarvelin::texts
