#pragma once

#include "platform/Version.h"

#include <cstddef>
#include <string>
#include <string_view>

// The words that several rooms show (the window, the batch, their start-up), in German, UTF-8
// encoded.
namespace tarvelin::texts {

// The version lines: the batch's --version, the window program's version and status bar.
inline constexpr std::string_view fileVersion = version::file;
inline constexpr std::string_view productVersion = version::product;
inline constexpr std::string_view statusNotice = version::notice;

// A number as the German texts write it, with one decimal after a comma ("8,7", "-0,5"),
// whatever the locale: the tenths are counted as a whole number.
std::string oneDecimal(double value);

// Messages of the simple message box.
inline constexpr std::string_view chooseValidFile = "Gültige Datei auswählen!";

// Both programs refuse to start when the system cannot keep their memory private.
std::string memoryNotPrivate();

// The account file's rewrite and its backup (interrupted in-place rewrites).
std::string restoredAfterInterruptedWrite(std::string_view path);

// Setting the passwords in the directory (--apply, --resume): the outcome the window and the
// batch report.
// `resumeHint` tells how the face resumes the run (a command-line option, a button).
std::string applyStoppedInDoubt(std::string_view reason, std::size_t inDoubt, std::size_t notSent,
                                std::string_view resumeHint);
std::string applyCancelled(std::size_t notSent, std::string_view resumeHint);
std::string applySummary(std::size_t changed, std::size_t total);
// A resume of a run the directory has confirmed whole.
std::string applyRunFinished(std::size_t changed, std::size_t total);

// The file of a run's refused accounts, which the session writes for both faces: its header
// line (the columns, tab-separated), and the refusal to write it over a file the run read.
inline constexpr std::string_view failedAccountsHeader = "Anmeldename\tDN\tGrund";
std::string failedAccountsFileIsInput(std::string_view path);

// The failure box's text: a full stop is appended when the message is not empty and its last
// byte is above that of "." (46).
std::string failureBoxText(std::string_view message);

} // namespace tarvelin::texts
