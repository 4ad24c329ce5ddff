/*
 * Builds the German messages the program shows, one function per situation, each returning a
 * finished std::string. Paths, names and directory replies enter through the local fill or
 * fillTwo, which copy them byte for byte into a "%s" of a fixed pattern. Messages with three or
 * more values, or with counts, are built by appending pieces. The directory messages share
 * withDiagnostic, which adds the server's own words in parentheses when there are any.
 * failureBoxText finishes a message for a dialog by adding a full stop when the last byte calls
 * for one.
 */
#include "platform/Texts.h"

#include <cmath>
#include <cstdio>

namespace tarvelin::texts {
namespace {

// Puts `value` in place of the first "%s" of `pattern`, byte for byte.
std::string fill(std::string_view pattern, std::string_view value) {
    // Reserves room for pattern plus value, which is two bytes more than needed because "%s" is
    // dropped. It then copies the text before the gap, the value and the text after it. Example:
    // "Datei %s kann" with "a.txt" gives "Datei a.txt kann".
    std::string out;
    const auto at = pattern.find("%s");
    out.reserve(pattern.size() + value.size());
    out.append(pattern.substr(0, at));
    out.append(value);
    out.append(pattern.substr(at + 2));
    return out;
}

// As fill, with `first` and `second` in place of the first two "%s"; a "%s" inside `first`
// stays as it is.
std::string fillTwo(std::string_view pattern, std::string_view first, std::string_view second) {
    // Example: "Neben %s liegt %s" with "a" and "b". The first piece "Neben %s" becomes "Neben a"
    // and the rest " liegt %s" becomes " liegt b". Since `first` is placed after the split, a "%s"
    // inside it stays literal.
    const auto at = pattern.find("%s");
    return fill(pattern.substr(0, at + 2), first) + fill(pattern.substr(at + 2), second);
}

// failureBoxText both appends this byte and compares the message's last byte against it.
constexpr char fullStop = '.';

} // namespace

// Only the number given by the caller is shown; 5 gives "E/A-Fehler 5".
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

// SystemRandom.cpp passes its error here before throwing Failure(RandomUnavailable). On Windows
// that value is an NTSTATUS cast to int, so it may print as a negative decimal.
std::string randomUnavailable(int osError) {
    return "Der Zufallsgenerator des Systems liefert keine Zufallszahlen (Fehler " +
           std::to_string(osError) + "). Es wurde kein Passwort erstellt";
}

std::string listIsScript(std::string_view path) {
    return fill("Die Passwortliste %s wäre das Skript selbst. Bitte einen Skriptnamen mit einer "
                "anderen Endung als .txt wählen",
                path);
}

// The question form serves a run that can ask. The refused form names --replace-list, the option
// that allows the replacement.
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

// This is the text for keepMemoryPrivate returning false, after which the program stops before any
// secret exists.
std::string memoryNotPrivate() {
    return "Tarvelin: das System lässt Speicherabbilder und fremden Zugriff auf den Speicher "
           "des Programms nicht abschalten; ohne diesen Schutz werden keine Passwörter verarbeitet";
}

// The export's guard of its paths.

std::string outputIsLink(std::string_view path) {
    // This and the next two texts refuse an output path for the script or password list. Each ends
    // by asking for another name.
    return fill("Die Datei %s ist eine symbolische Verknüpfung. Skript und Passwortliste werden "
                "nie über eine Verknüpfung geschrieben. Bitte einen anderen Namen wählen",
                path);
}

std::string outputIsAccountFile(std::string_view path) {
    return fill("Die Datei %s ist die eingelesene Kontendatei und wird nicht durch das Skript "
                "oder die Passwortliste ersetzt. Bitte einen anderen Namen wählen",
                path);
}

std::string outputIsExceptionsFile(std::string_view path) {
    return fill("Die Datei %s ist die Ausnahmendatei und wird nicht durch das Skript oder die "
                "Passwortliste ersetzt. Bitte einen anderen Namen wählen",
                path);
}

// The text carries its own full stop, so failureBoxText adds none.
std::string fileInUse(std::string_view path) {
    return fill("Die Datei %s wird gerade von einem anderen Programm benutzt.", path);
}

// This is the complete backup described in PosixSideFiles.h. When it cannot be made beside a file
// that must be rewritten in place, the file is left unchanged.
std::string backupImpossible(std::string_view path) {
    return fill("Die Datei %s kann nur an Ort und Stelle umgeschrieben werden, und neben ihr lässt "
                "sich keine vollständige Sicherung anlegen (Ordner schreibgeschützt, Datenträger "
                "voll oder zu viele offene Dateien). Die Datei bleibt unverändert",
                path);
}

// This reports the next import putting back the complete backup that a killed rewrite left. It
// ends with its own full stop.
std::string restoredAfterInterruptedWrite(std::string_view path) {
    return fill("Die Datei %s wurde nach einem unterbrochenen Schreibvorgang aus ihrer Sicherung "
                "wiederhergestellt.",
                path);
}

// The backup's header line names the file it belongs to. This text covers a backup at that name
// that is not Tarvelin's or belongs to another file, and reading stops. fillTwo keeps any "%s" in
// `path` literal.
std::string backupForeign(std::string_view path, std::string_view backupPath) {
    return fillTwo("Neben der Datei %s liegt die Sicherung %s, die nicht von Tarvelin für diese "
                   "Datei angelegt wurde. Die Datei wird nicht eingelesen; bitte die Sicherung "
                   "prüfen und entfernen",
                   path, backupPath);
}

// Unlike a foreign backup, this one is Tarvelin's but could not be put back. It is kept and the
// file is not read.
std::string backupNotRestored(std::string_view path, std::string_view backupPath) {
    return fillTwo("Die Datei %s kann nicht aus ihrer Sicherung %s wiederhergestellt werden und "
                   "wird nicht eingelesen. Die Sicherung bleibt erhalten",
                   path, backupPath);
}

// Handout slips.
std::string handoutIsProtected(std::string_view path) {
    // A handout file may not take the name of any of the four files the program reads or writes.
    return fill("Die Zettel-Datei %s wäre die Kontendatei, die Ausnahmendatei, das Skript oder die "
                "Passwortliste. "
                "Bitte einen anderen Namen wählen",
                path);
}

std::string handoutExistsQuestion(std::string_view path) {
    return fill("Die Zettel-Datei %s existiert bereits. Ersetzen?", path);
}

std::string handoutExistsRefused(std::string_view path) {
    return fill("Die Zettel-Datei %s existiert bereits und wird nicht ersetzt", path);
}

// `reason` ends inside parentheses, and the final ")" keeps failureBoxText from adding a stop.
std::string handoutNotDrawn(std::string_view reason) {
    return fill("Die Zettel können nicht erstellt werden (%s)", reason);
}

// Example: page 2 of 3 with date "d" gives "Seite 2 von 3 · d"; the date arrives already
// formatted.
std::string handoutFooter(int page, int pages, std::string_view date) {
    return "Seite " + std::to_string(page) + " von " + std::to_string(pages) + " · " +
           std::string(date);
}

// Only a count of exactly 1 takes the singular: ("5a", 1) gives "5a · 1 Konto" and ("5a", 0) gives
// "5a · 0 Konten".
std::string handoutGroupHeading(std::string_view name, std::size_t count) {
    return std::string(name) + " · " + std::to_string(count) + (count == 1 ? " Konto" : " Konten");
}

// This is the group heading with a prefix, so it follows the same singular rule.
std::string classListHeading(std::string_view name, std::size_t count) {
    return "Klassenliste · " + handoutGroupHeading(name, count);
}

// A logon name ticked twice would get two passwords, so nothing is created. The next text does the
// same for a DN.
std::string duplicateLogon(std::string_view logonName) {
    return fill("Das Konto %s ist mehrfach angekreuzt und bekäme mehrere Passwörter. Es wurden "
                "keine Passwörter erstellt. Bitte nur eine der Zeilen ankreuzen",
                logonName);
}

std::string duplicateDn(std::string_view scriptDn) {
    return fill("Der DN %s ist mehrfach angekreuzt und bekäme mehrere Passwörter. Es wurden "
                "keine Passwörter erstellt. Bitte nur eine der Zeilen ankreuzen",
                scriptDn);
}

std::string noAccountNamed(std::string_view name) {
    return fill("Kein Konto heißt %s. Es wurde nichts erstellt", name);
}

// This is built by appending because it has four values. The row is printed as given, and the byte
// is shown in hex.
std::string unconvertibleCell(int row, std::string_view logonName, unsigned char byte,
                              std::string_view codePage) {
    // Example: byte 0xE4 gives hexDigits[0xE4 >> 4] = 'E' and hexDigits[0xE4 & 0x0F] = '4', so the
    // text shows "0xE4".
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    constexpr unsigned nibble = 4;
    constexpr unsigned low = 0x0F;
    std::string hex = "0x";
    hex.push_back(hexDigits[byte >> nibble]);
    hex.push_back(hexDigits[byte & low]);
    std::string out = "Zeile " + std::to_string(row) + " der Tabelle (Konto ";
    out.append(logonName);
    out += ") enthält das Byte " + hex + ", das in der Zeichenkodierung ";
    out.append(codePage);
    out += " nicht vorkommt. Es wurde kein Skript geschrieben. Bitte die Zeichenkodierung der "
           "Kontendatei angeben (tarvelin-batch --codepage) oder die Datei als UTF-8 speichern";
    return out;
}

std::string unknownCodePage(std::string_view name) {
    // The name is shown as given. The text names iconv because openUtf8Converter returns null for
    // any name iconv_open rejects.
    return fill("unbekannte Zeichenkodierung %s (--codepage nimmt einen Namen, den iconv kennt, "
                "zum Beispiel WINDOWS-1252 oder CP932)",
                name);
}

// Reading accounts from the directory.
namespace {
// An empty diagnostic leaves `text` as it is. Otherwise ("X", "busy") gives "X (Verzeichnis:
// busy)". The ")" at the end means failureBoxText adds no stop after it.
std::string withDiagnostic(std::string text, std::string_view diagnostic) {
    if (!diagnostic.empty()) {
        text += " (Verzeichnis: ";
        text.append(diagnostic);
        text += ')';
    }
    return text;
}
} // namespace

// The address is rejected before any connection. The text lists the two schemes it expects.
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

// `name` is the bind name that was rejected; the password never enters the text.
std::string directoryWrongCredentials(std::string_view name, std::string_view diagnostic) {
    return withDiagnostic(fill("Anmeldung als %s abgelehnt: Name oder Passwort falsch", name),
                          diagnostic);
}

// No name is filled in here because Kerberos uses the ticket's identity; only the diagnostic is
// added.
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

std::string directoryCertificateForOtherHost(std::string_view host, std::string_view uri) {
    return fillTwo("Das Zertifikat des Verzeichnisses nennt nicht den Rechner %s der Adresse %s; "
                   "es wird nicht angemeldet",
                   host, uri);
}

// An empty version is replaced by a German phrase for an unknown version, so the second gap is
// never left blank.
std::string directoryOldTls(std::string_view uri, std::string_view version) {
    return fillTwo("Das Verzeichnis %s verbindet nur mit %s; verlangt ist mindestens TLS 1.2, "
                   "es wird nicht angemeldet",
                   uri,
                   version.empty() ? std::string_view("einer unbekannten TLS-Version") : version);
}

// The flag chooses which fault fills the second gap: a repeated cookie or a page with no new
// entry. Either way reading stops and no file is written.
std::string directoryPagingBroken(std::string_view base, bool repeatedCookie) {
    return fillTwo("Das Verzeichnis liefert beim seitenweisen Lesen unter %s %s; das Lesen wird "
                   "abgebrochen, keine Datei geschrieben",
                   base,
                   repeatedCookie ? "eine frühere Seite noch einmal (gleiches Cookie)"
                                  : "eine Seite ohne neuen Eintrag");
}

// The count is turned into a string and filled into the gap. A count of 1 picks the singular
// pattern and any other count the plural.
std::string directoryReferencesNotFollowed(std::size_t count) {
    return fill(count == 1 ? "%s Verweis des Verzeichnisses (Referral) nicht verfolgt; "
                             "Konten dort wurden nicht gelesen"
                           : "%s Verweise des Verzeichnisses (Referrals) nicht verfolgt; "
                             "Konten dort wurden nicht gelesen",
                std::to_string(count));
}

// `reason` completes the sentence after the sAMAccountName, so the caller supplies a verb phrase,
// not a bare noun.
std::string directoryNameLeftOut(std::string_view dn, std::string_view reason) {
    return fillTwo("Konto %s ausgelassen: sein Anmeldename (sAMAccountName) %s und käme in "
                   "Liste und Zetteln verändert an",
                   dn, reason);
}

// This is the total after single lines like the one above; 1 takes the singular wording.
std::string directoryNamesLeftOut(std::size_t count) {
    return fill(count == 1 ? "%s Konto wegen seines Anmeldenamens ausgelassen"
                           : "%s Konten wegen ihres Anmeldenamens ausgelassen",
                std::to_string(count));
}

// This is the refusal of a password file readable by others. The next text covers a file that
// cannot be read at all.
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

// The prompt ends in ": " so typing starts on the same line.
std::string passwordPrompt(std::string_view name) {
    return fill("Passwort für %s: ", name);
}

// The journal texts guard resuming a run: it already exists without --resume, it is missing, or it
// is damaged.
std::string applyJournalExists(std::string_view journalPath) {
    return fill("Das Journal %s gibt es schon: ein früherer Lauf ist nicht abgeschlossen. Mit "
                "--resume fortsetzen oder das Journal beiseitelegen",
                journalPath);
}

std::string applyJournalMissing(std::string_view journalPath) {
    return fill("Das Journal %s fehlt; ohne es ist nicht bekannt, welche Konten schon gesetzt "
                "sind",
                journalPath);
}

std::string applyJournalDamaged(std::string_view journalPath) {
    return fill("Das Journal %s ist beschädigt oder unvollständig und wird nicht verwendet",
                journalPath);
}

// This has three values, so it is built by appending; fill and fillTwo take at most two. The line
// number is printed as given.
std::string applyListMismatch(std::string_view listPath, std::string_view journalPath,
                              std::size_t line) {
    std::string out = "Die Passwortliste ";
    out.append(listPath);
    out += " passt in Zeile ";
    out += std::to_string(line);
    out += " nicht zum Journal ";
    out.append(journalPath);
    return out;
}

std::string applyListNotOfRun(std::string_view listPath, std::string_view journalPath) {
    return fillTwo("Die Passwortliste %s gehört nicht zum Journal %s: die Liste wurde seit dem "
                   "Lauf geändert, oder das Journal stammt von einem anderen Lauf. Es wird nichts "
                   "gesendet",
                   listPath, journalPath);
}

std::string applyRunInUse(std::string_view listPath, std::string_view journalPath) {
    return fillTwo("Die Passwortliste %s und ihr Journal %s werden gerade von einem anderen Lauf "
                   "benutzt",
                   listPath, journalPath);
}

// The number is turned into a string and filled into the second gap. Example: version 2 gives "das
// Format 2".
std::string applyJournalOtherVersion(std::string_view journalPath, int version) {
    return fillTwo("Das Journal %s hat das Format %s einer anderen Version von Tarvelin und wird "
                   "nicht fortgesetzt; die Konten, die es nicht als gesetzt nennt, mit der Version "
                   "fortsetzen, die es geschrieben hat",
                   journalPath, std::to_string(version));
}

std::string applyResumeMustChangeContrary(std::string_view journalPath) {
    return fill("--must-change widerspricht dem Lauf im Journal %s: er setzt die Passwörter ohne "
                "Änderungszwang. --resume übernimmt die Einstellung des Laufs",
                journalPath);
}

// This reuses applySummary, so the ending reads like the finished run's own report, e.g.
// "…gemeldet: 3 von 5 Konten geändert".
std::string applyRunFinished(std::size_t changed, std::size_t total) {
    return "Nichts mehr zu tun, nichts gesendet: der Lauf ist abgeschlossen und hatte gemeldet: " +
           applySummary(changed, total);
}

std::string applyJournalWriteFailed(std::string_view reason) {
    std::string out = "Das Journal kann nicht geschrieben werden (";
    out.append(reason);
    out += "); es wird nichts mehr gesendet";
    return out;
}

// `reason` starts the text and is followed by ". " and the two counts. Example:
// ("Zeitüberschreitung", 2, 7) gives "Zeitüberschreitung. 2 Änderungen blieben …, 7 wurden nicht
// gesendet; …".
std::string applyStoppedInDoubt(std::string_view reason, std::size_t inDoubt, std::size_t notSent) {
    std::string out(reason);
    out += ". ";
    out += std::to_string(inDoubt);
    out += " Änderungen blieben ohne bestätigte Antwort, ";
    out += std::to_string(notSent);
    out += " wurden nicht gesendet; --resume setzt sie mit den Passwörtern der Liste";
    return out;
}

std::string applyCancelled(std::size_t notSent) {
    return "Abgebrochen: " + std::to_string(notSent) +
           " Konten wurden nicht gesendet; --resume setzt sie mit den Passwörtern der Liste";
}

// Example: ("anna", "CN=a", "x") gives "anna (CN=a): x".
std::string applyAccountFailed(std::string_view logon, std::string_view dn,
                               std::string_view message) {
    std::string out(logon);
    out += " (";
    out.append(dn);
    out += "): ";
    out.append(message);
    return out;
}

std::string applySummary(std::size_t changed, std::size_t total) {
    return std::to_string(changed) + " von " + std::to_string(total) + " Konten geändert";
}

// Forcing a change at next logon adds a clause inside the parentheses; otherwise they close right
// after the DN.
std::string applyWouldSet(std::string_view logon, std::string_view dn, bool mustChange) {
    std::string out = "Würde das Passwort von ";
    out.append(logon);
    out += " setzen (";
    out.append(dn);
    out += mustChange ? "), Änderung bei der nächsten Anmeldung erzwungen" : ")";
    return out;
}

// `problem` is the directory's reason, placed in parentheses after the DN.
std::string applyDnMissing(std::string_view logon, std::string_view dn, std::string_view problem) {
    std::string out(logon);
    out += ": ";
    out.append(dn);
    out += " nennt kein Objekt im Verzeichnis (";
    out.append(problem);
    out += ")";
    return out;
}

std::string applyDryRunSummary(std::size_t found, std::size_t total) {
    return std::to_string(found) + " von " + std::to_string(total) +
           " Konten würden geändert; nichts wurde geändert";
}

// The caller formats the bit count, decimal comma included; this adds only "≈ " and the policy
// verdict.
std::string strengthSummary(std::string_view bitsWithComma, bool meetsPolicy) {
    std::string out = "≈ ";
    out.append(bitsWithComma);
    out += meetsPolicy ? " Bit · Richtlinie erfüllt" : " Bit · Richtlinie verfehlt";
    return out;
}

// This and the next three texts are the short parts of the strength display, such as "8 von 12
// Zeichen" or "nur 2 Zeichenarten".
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

// The comparison uses unsigned bytes. A last byte above '.' gets a stop, such as a letter, a digit
// or the final byte of a UTF-8 character like "ü". A last byte at or below '.', such as '.', ')',
// '!' or a space, does not. An empty message stays empty.
std::string failureBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>(fullStop))
        text.push_back(fullStop);
    return text;
}

} // namespace tarvelin::texts
