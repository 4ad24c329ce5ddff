/*
 * Builds the German failure messages of the account import and the password generation, each from
 * a fixed UTF-8 template with a path, logon name or DN given to fill or fillTwo; none ends in a
 * full stop.
 */
#include "accounts/AccountTexts.h"

#include "platform/TextFill.h"

namespace tarvelin::texts {

std::string fileCannotBeOpened(std::string_view path) {
    return fill("Datei %s kann nicht geöffnet werden", path);
}

std::string fileHoldsNul(std::string_view path) {
    // Used when a read file holds NUL bytes; the text names UTF-16 as one cause and asks for ANSI
    // or UTF-8.
    return fill("Die Datei %s enthält NUL-Bytes (zum Beispiel UTF-16) und wird nicht eingelesen. "
                "Bitte als ANSI- oder UTF-8-Text speichern",
                path);
}

std::string accountsChangedSinceImport(std::string_view path) {
    return fill("Die Kontendatei %s wurde seit dem Import verändert. Bitte erneut importieren",
                path);
}

std::string accountsOfOtherFile(std::string_view shown, std::string_view named) {
    // The order of the arguments matters: the file the list came from fills the first %s, the file
    // named in "Datei" the second.
    return fillTwo("Die angezeigte Liste stammt aus der Datei %s, nicht aus der Datei %s, die "
                   "„Datei“ nennt: deren Import wurde abgelehnt. Bitte erneut importieren",
                   shown, named);
}

std::string tooManyRedraws(std::string_view logonName) {
    return fill("Für das Konto %s wurde kein Passwort gefunden, das die Richtlinie erfüllt. "
                "Bitte die Passwortlänge erhöhen",
                logonName);
}

std::string duplicateLogon(std::string_view logonName) {
    // Shares its wording with duplicateDn; only the subject differs, an account name here and a DN
    // there.
    return fill("Das Konto %s ist mehrfach angekreuzt und bekäme mehrere Passwörter. Es wurden "
                "keine Passwörter erstellt. Bitte nur eine der Zeilen ankreuzen",
                logonName);
}

std::string duplicateDn(std::string_view scriptDn) {
    return fill("Der DN %s ist mehrfach angekreuzt und bekäme mehrere Passwörter. Es wurden "
                "keine Passwörter erstellt. Bitte nur eine der Zeilen ankreuzen",
                scriptDn);
}

} // namespace tarvelin::texts
