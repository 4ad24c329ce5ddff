#include "Texts.h"

namespace tarvelin::texts {
namespace {

// Puts `value` in place of the first "%s" of `pattern`, byte for byte.
std::string fill(std::string_view pattern, std::string_view value) {
    std::string out;
    const auto at = pattern.find("%s");
    out.reserve(pattern.size() + value.size());
    out.append(pattern.substr(0, at));
    out.append(value);
    out.append(pattern.substr(at + 2));
    return out;
}

constexpr char fullStop = '.';

} // namespace

std::string ioErrorNumbered(int number) {
    return "E/A-Fehler " + std::to_string(number);
}

std::string fileCannotBeOpened(std::string_view path) {
    return fill("Datei %s kann nicht geöffnet werden", path);
}

std::string fileCannotBeCreated(std::string_view path) {
    return fill("Datei %s kann nicht erstellt werden", path);
}

std::string fileHoldsNul(std::string_view path) {
    return fill("Die Datei %s enthält NUL-Bytes (zum Beispiel UTF-16) und wird nicht eingelesen. "
                "Bitte als ANSI- oder UTF-8-Text speichern",
                path);
}

std::string fileChangedBeforeRewrite(std::string_view path) {
    return fill("Die Datei %s wurde während des Imports von einem anderen Programm verändert und "
                "bleibt unverändert. Bitte erneut importieren",
                path);
}

std::string accountsChangedSinceImport(std::string_view path) {
    return fill("Die Kontendatei %s wurde seit dem Import verändert. Bitte erneut importieren",
                path);
}

std::string randomUnavailable(int osError) {
    return "Der Zufallsgenerator des Systems liefert keine Zufallszahlen (Fehler " +
           std::to_string(osError) + "). Es wurde kein Passwort erstellt";
}

std::string listIsScript(std::string_view path) {
    return fill("Die Passwortliste %s wäre das Skript selbst. Bitte einen Skriptnamen mit einer "
                "anderen Endung als .txt wählen",
                path);
}

std::string listExistsQuestion(std::string_view path) {
    return fill("Die Datei %s für die Passwortliste gibt es schon. Soll sie ersetzt werden?", path);
}

std::string listExistsRefused(std::string_view path) {
    return fill("Die Datei %s für die Passwortliste gibt es schon und wird nicht ersetzt "
                "(--replace-list erlaubt es)",
                path);
}

std::string tooManyRedraws(std::string_view logonName) {
    return fill("Für das Konto %s wurde kein Passwort gefunden, das die Richtlinie erfüllt. "
                "Bitte die Passwortlänge erhöhen",
                logonName);
}

std::string noDisplay() {
    return "Tarvelin: keine grafische Anzeige gefunden (DISPLAY oder WAYLAND_DISPLAY ist nicht "
           "gesetzt)";
}

// Reading accounts from the directory.
namespace {
std::string withDiagnostic(std::string text, std::string_view diagnostic) {
    if (!diagnostic.empty()) {
        text += " (Verzeichnis: ";
        text.append(diagnostic);
        text += ')';
    }
    return text;
}
} // namespace

std::string directoryBadAddress(std::string_view uri) {
    return fill("Die Verzeichnisadresse %s ist ungültig; erwartet wird ldaps://RECHNER oder "
                "ldap://RECHNER (mit StartTLS)",
                uri);
}

std::string directoryUnreachable(std::string_view uri, std::string_view diagnostic) {
    return withDiagnostic(fill("Das Verzeichnis %s ist nicht erreichbar", uri), diagnostic);
}

std::string directoryUntrusted(std::string_view uri, std::string_view diagnostic) {
    return withDiagnostic(fill("Dem Zertifikat des Verzeichnisses %s wird nicht vertraut; die "
                               "ausstellende CA mit --ca-file, LDAPTLS_CACERT oder TLS_CACERT in "
                               "ldap.conf angeben",
                               uri),
                          diagnostic);
}

std::string directoryHostMismatch(std::string_view uri, std::string_view diagnostic) {
    return withDiagnostic(
        fill("Das Zertifikat des Verzeichnisses nennt nicht den Rechner der Adresse %s", uri),
        diagnostic);
}

std::string directoryUnencrypted(std::string_view uri, std::string_view diagnostic) {
    return withDiagnostic(fill("Das Verzeichnis %s bietet keine verschlüsselte Verbindung "
                               "(StartTLS) an; ohne Verschlüsselung wird nicht angemeldet",
                               uri),
                          diagnostic);
}

std::string directoryWrongCredentials(std::string_view name, std::string_view diagnostic) {
    return withDiagnostic(fill("Anmeldung als %s abgelehnt: Name oder Passwort falsch", name),
                          diagnostic);
}

std::string directoryKerberosFailed(std::string_view diagnostic) {
    return withDiagnostic("Anmeldung mit Kerberos fehlgeschlagen; gibt es ein gültiges Ticket "
                          "(kinit)?",
                          diagnostic);
}

std::string directoryNoSuchBase(std::string_view base, std::string_view diagnostic) {
    return withDiagnostic(fill("Die Suchbasis %s gibt es im Verzeichnis nicht", base), diagnostic);
}

std::string directoryFailed(std::string_view what, std::string_view diagnostic) {
    return withDiagnostic(fill("Verzeichnisfehler: %s", what), diagnostic);
}

std::string accountNotWritable(std::string_view dn) {
    return fill("Das Konto %s enthält ein Steuerzeichen, das die Kontendatei nicht aufnehmen kann",
                dn);
}

std::string passwordFileTooOpen(std::string_view path) {
    return fill("Die Passwortdatei %s darf nur für ihren Besitzer lesbar sein (chmod 600) und "
                "wird nicht verwendet",
                path);
}

std::string passwordFileUnusable(std::string_view path) {
    return fill("Die Passwortdatei %s kann nicht gelesen werden", path);
}

std::string passwordEmpty() {
    return "Das Passwort ist leer; ohne Passwort wird nicht angemeldet";
}

std::string passwordNoTerminal() {
    return "Kein Terminal für die Passworteingabe; das Passwort mit --password-file angeben "
           "oder ohne --bind mit Kerberos anmelden";
}

std::string passwordPrompt(std::string_view name) {
    return fill("Passwort für %s: ", name);
}

std::string strengthSummary(std::string_view bitsWithComma, bool meetsPolicy) {
    std::string out = "≈ ";
    out.append(bitsWithComma);
    out += meetsPolicy ? " Bit · Richtlinie erfüllt" : " Bit · Richtlinie verfehlt";
    return out;
}

std::string strengthTooShort(int length, int minimum) {
    return std::to_string(length) + " von " + std::to_string(minimum) + " Zeichen";
}

std::string strengthLength(int length) {
    return std::to_string(length) + " Zeichen";
}

std::string strengthTooFewClasses(int classes) {
    return "nur " + std::to_string(classes) + " Zeichenarten";
}

std::string strengthClasses(int classes) {
    return std::to_string(classes) + " Zeichenarten";
}

std::string failureBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>(fullStop))
        text.push_back(fullStop);
    return text;
}

} // namespace tarvelin::texts
