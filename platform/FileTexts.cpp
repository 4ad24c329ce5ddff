/*
 * Builds the German failure texts of file, random-source and module operations. Most place paths
 * into a fixed sentence through fill or fillTwo, and the numeric ones join numbers with
 * std::to_string. All but fileInUse end without the full stop that the failure box adds.
 */
#include "platform/FileTexts.h"

#include "platform/TextFill.h"

namespace tarvelin::texts {

std::string ioErrorNumbered(int number) {
    return "E/A-Fehler " + std::to_string(number);
}

std::string fileCannotBeCreated(std::string_view path) {
    return fill("Datei %s kann nicht erstellt werden", path);
}

std::string fileChangedBeforeRewrite(std::string_view path) {
    return fill("Die Datei %s wurde während des Imports von einem anderen Programm verändert und "
                "bleibt unverändert. Bitte erneut importieren",
                path);
}

std::string randomUnavailable(int osError) {
    // osError is the system's error code, e.g. 38 gives "(Fehler 38)" inside the sentence.
    return "Der Zufallsgenerator des Systems liefert keine Zufallszahlen (Fehler " +
           std::to_string(osError) + "). Es wurde kein Passwort erstellt";
}

std::string listIsScript(std::string_view path) {
    return fill("Die Passwortliste %s wäre das Skript selbst. Bitte einen Skriptnamen mit einer "
                "anderen Endung als .txt wählen",
                path);
}

// The export's guard of its paths.
std::string outputIsLink(std::string_view path) {
    return fill("Die Datei %s ist eine symbolische Verknüpfung. Skript und Passwortliste werden "
                "nie über eine Verknüpfung geschrieben. Bitte einen anderen Namen wählen",
                path);
}

std::string fileInUse(std::string_view path) {
    return fill("Die Datei %s wird gerade von einem anderen Programm benutzt.", path);
}

std::string backupImpossible(std::string_view path) {
    return fill("Die Datei %s kann nur an Ort und Stelle umgeschrieben werden, und neben ihr lässt "
                "sich keine vollständige Sicherung anlegen (Ordner schreibgeschützt, Datenträger "
                "voll oder zu viele offene Dateien). Die Datei bleibt unverändert",
                path);
}

std::string backupForeign(std::string_view path, std::string_view backupPath) {
    // The file's path comes first and the backup's second, matching the order of the two
    // placeholders.
    return fillTwo("Neben der Datei %s liegt die Sicherung %s, die nicht von Tarvelin für diese "
                   "Datei angelegt wurde. Die Datei wird nicht eingelesen; bitte die Sicherung "
                   "prüfen und entfernen",
                   path, backupPath);
}

std::string backupNotRestored(std::string_view path, std::string_view backupPath) {
    return fillTwo("Die Datei %s kann nicht aus ihrer Sicherung %s wiederhergestellt werden und "
                   "wird nicht eingelesen. Die Sicherung bleibt erhalten",
                   path, backupPath);
}

std::string moduleMissing(std::string_view path) {
    return fill("Der Programmteil %s fehlt. Bitte Tarvelin neu installieren", path);
}

std::string moduleUnusable(std::string_view path, std::string_view reason) {
    // reason fills the parentheses: a loader's own message, or a fragment from moduleEntryMissing
    // or moduleVersion.
    return fillTwo("Der Programmteil %s ist unbrauchbar (%s). Bitte Tarvelin neu installieren",
                   path, reason);
}

std::string moduleEntryMissing(std::string_view entry) {
    // A lowercase fragment that sits inside moduleUnusable's parentheses.
    return fill("ihm fehlt der Einsprungpunkt %s", entry);
}

std::string moduleVersion(unsigned found, unsigned wanted) {
    // found is the interface number the module reports and wanted the one this build needs, e.g. 2
    // and 3 give "Schnittstelle 2 statt 3".
    return "Schnittstelle " + std::to_string(found) + " statt " + std::to_string(wanted);
}

} // namespace tarvelin::texts
