#pragma once

#include <string>
#include <string_view>

// The words of platform/ (the files, the random source), in German, UTF-8 encoded.
namespace tarvelin::texts {

// Failure texts (the failure box adds the full stop).
inline constexpr std::string_view fileNotFound = "Datei nicht gefunden";
inline constexpr std::string_view invalidFileName = "Ungültiger Dateiname";
inline constexpr std::string_view tooManyOpenFiles = "Zu viele geöffnete Dateien";
inline constexpr std::string_view accessDenied = "Dateizugriff verweigert";
inline constexpr std::string_view streamWriteError = "Stream-Schreibfehler";

std::string ioErrorNumbered(int number);                // "E/A-Fehler %d"
std::string fileCannotBeCreated(std::string_view path); // "Datei %s kann nicht erstellt werden"
std::string fileChangedBeforeRewrite(std::string_view path);
std::string randomUnavailable(int osError);
std::string listIsScript(std::string_view path);

// Another program holds the file locked: the import's read and rewrite, and the export.
std::string fileInUse(std::string_view path); // "Die Datei %s wird gerade von einem anderen ..."

// The export's guard of its paths.
std::string outputIsLink(std::string_view path);

// The account file's rewrite and its backup (interrupted in-place rewrites).
std::string backupImpossible(std::string_view path);
std::string backupForeign(std::string_view path, std::string_view backupPath);
std::string backupNotRestored(std::string_view path, std::string_view backupPath);

// A part of the program that is loaded only when needed (the slips, the directory connection).
std::string moduleMissing(std::string_view path);
std::string moduleUnusable(std::string_view path, std::string_view reason);
std::string moduleEntryMissing(std::string_view entry);
std::string moduleVersion(unsigned found, unsigned wanted);

} // namespace tarvelin::texts
