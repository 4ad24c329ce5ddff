#pragma once

#include "platform/Version.h"

#include <cstddef>
#include <string>
#include <string_view>

// Every text the operator reads is made here, in German, UTF-8 encoded. Paths and names that
// are put into a text keep their bytes exactly.
namespace tarvelin::texts {

inline constexpr std::string_view applicationTitle = "Tarvelin";
inline constexpr std::string_view windowCaption = "Benutzer-Passwörter erstellen";
inline constexpr std::string_view fileVersion = version::file;
inline constexpr std::string_view productVersion = version::product;

// Window controls.
inline constexpr std::string_view labelDatei = "Datei";
inline constexpr std::string_view labelLaenge = "Passwortlänge";
inline constexpr std::string_view labelZahlen = "Zahlen";
inline constexpr std::string_view labelSuche = "Suche";
inline constexpr std::string_view captionImport = "Import";
inline constexpr std::string_view hintImport = "Datei Einlesen";
inline constexpr std::string_view captionGenerate = "Passwörter erstellen";
inline constexpr std::string_view hintGenerate = "Passwörter generieren";
inline constexpr std::string_view captionExport = "Export";
inline constexpr std::string_view hintExport = "Passwort-Skript speichern";
inline constexpr std::string_view hintShell = "Kommandozeile öffnen";
inline constexpr std::string_view captionCapital = "Großbuchstaben";
inline constexpr std::string_view captionMustChange = "Passwortänderung erzwingen";
inline constexpr std::string_view hintMustChange = "bei der nächsten Anmeldung";
inline constexpr std::string_view statusNotice = version::notice;
inline constexpr std::string_view headerLogon = "Logon";
inline constexpr std::string_view headerPasswort = "Passwort";
inline constexpr std::string_view headerDn = "dn";
// Handout slips: the box that writes "<list name>.pdf" beside the list after an export.
inline constexpr std::string_view captionHandout = "Zettel (PDF)";
inline constexpr std::string_view hintHandout = "Zettel zum Ausschneiden neben der Passwortliste";
// Beside it: after each class's slips a list of its accounts for the teacher, no passwords.
inline constexpr std::string_view captionClassLists = "Klassenlisten";
inline constexpr std::string_view hintClassLists =
    "nach den Zetteln jeder Klasse eine Liste der Namen und Anmeldenamen, ohne Passwörter";

// File dialogs: pairs of description and pattern.
inline constexpr std::string_view openFilter =
    "Text-Dateien|*.txt|CSV-Dateien|*.csv|Alle Dateien|*.*";
inline constexpr std::string_view openDefaultExtension = "txt";
inline constexpr std::string_view saveFilter =
    "VB-Skripte|*.vbs|PowerShell-Skripte|*.ps1|alle Dateien|*.*";
inline constexpr std::string_view saveDefaultExtension = "vbs";

// Messages of the simple message box.
inline constexpr std::string_view chooseValidFile = "Gültige Datei auswählen!";
inline constexpr std::string_view exportWarning =
    "Bitte überprüfen Sie sorgfältig die Benutzerliste, damit keine Systembenutzer neue "
    "Passwörter erhalten! Dieser Vorgang kann nur durch eine Wiederherstellung des Active "
    "Directory rückgängig gemacht werden";

// Failure texts (the failure box adds the full stop).
inline constexpr std::string_view fileNotFound = "Datei nicht gefunden";
inline constexpr std::string_view invalidFileName = "Ungültiger Dateiname";
inline constexpr std::string_view tooManyOpenFiles = "Zu viele geöffnete Dateien";
inline constexpr std::string_view accessDenied = "Dateizugriff verweigert";
inline constexpr std::string_view streamWriteError = "Stream-Schreibfehler";
inline constexpr std::string_view lineInsertError = "Zeile kann nicht eingefügt werden";

std::string ioErrorNumbered(int number);                // "E/A-Fehler %d"
std::string fileCannotBeOpened(std::string_view path);  // "Datei %s kann nicht geöffnet werden"
std::string fileCannotBeCreated(std::string_view path); // "Datei %s kann nicht erstellt werden"
std::string fileHoldsNul(std::string_view path);
std::string fileChangedBeforeRewrite(std::string_view path);
std::string accountsChangedSinceImport(std::string_view path);
std::string randomUnavailable(int osError);
std::string listIsScript(std::string_view path);
std::string listExistsQuestion(std::string_view path);
std::string listExistsRefused(std::string_view path);
std::string tooManyRedraws(std::string_view logonName);
std::string noDisplay();
std::string memoryNotPrivate();
// Handout slips.
std::string handoutIsProtected(std::string_view path);
std::string handoutExistsQuestion(std::string_view path);
std::string handoutExistsRefused(std::string_view path);
std::string handoutNotDrawn(std::string_view reason);

// Another program holds the file locked: the import's read and rewrite, and the export.
std::string fileInUse(std::string_view path); // "Die Datei %s wird gerade von einem anderen ..."

// The export's guard of its paths.
std::string outputIsLink(std::string_view path);
std::string outputIsAccountFile(std::string_view path);
std::string outputIsExceptionsFile(std::string_view path);

// The account file's rewrite and its backup (interrupted in-place rewrites).
std::string backupImpossible(std::string_view path);
std::string restoredAfterInterruptedWrite(std::string_view path);
std::string backupForeign(std::string_view path, std::string_view backupPath);
std::string backupNotRestored(std::string_view path, std::string_view backupPath);

// What the operator selects is what is changed: one password per account, names that exist.
std::string duplicateLogon(std::string_view logonName);
std::string duplicateDn(std::string_view scriptDn);
std::string noAccountNamed(std::string_view name);

// The PowerShell script in UTF-8: the account file's code page for the cells that are not.
// `row` is the table's row (from 1), `byte` the first one that cannot be converted.
std::string unconvertibleCell(int row, std::string_view logonName, unsigned char byte,
                              std::string_view codePage);
std::string unknownCodePage(std::string_view name); // a problem of the command line

// Reading accounts from the directory. `diagnostic` is the directory's own text, added when it
// gave one.
std::string directoryBadAddress(std::string_view uri);
std::string directoryUnreachable(std::string_view uri, std::string_view diagnostic);
std::string directoryUntrusted(std::string_view uri, std::string_view diagnostic);
std::string directoryHostMismatch(std::string_view uri, std::string_view diagnostic);
std::string directoryUnencrypted(std::string_view uri, std::string_view diagnostic);
std::string directoryWrongCredentials(std::string_view name, std::string_view diagnostic);
std::string directoryKerberosFailed(std::string_view diagnostic);
std::string directoryNoSuchBase(std::string_view base, std::string_view diagnostic);
std::string directoryFailed(std::string_view what, std::string_view diagnostic);
std::string accountNotWritable(std::string_view dn);
std::string directoryCertificateForOtherHost(std::string_view host, std::string_view uri);
std::string directoryOldTls(std::string_view uri, std::string_view version);
std::string directoryPagingBroken(std::string_view base, bool repeatedCookie);
// Notices of a read that went through: references not followed, names left out.
std::string directoryReferencesNotFollowed(std::size_t count);
std::string directoryNameLeftOut(std::string_view dn, std::string_view reason);
std::string directoryNamesLeftOut(std::size_t count);
inline constexpr std::string_view nameReasonBlankAtEdge = "beginnt oder endet mit Leerraum";
inline constexpr std::string_view nameReasonControl = "enthält ein Steuerzeichen";
inline constexpr std::string_view nameReasonByteOrderMark = "enthält eine Byte-Order-Mark (U+FEFF)";
std::string passwordFileTooOpen(std::string_view path);
std::string passwordFileUnusable(std::string_view path);
std::string passwordEmpty();
std::string passwordNoTerminal();
std::string passwordPrompt(std::string_view name);
inline constexpr std::string_view captionDirectory = "Aus Verzeichnis";
inline constexpr std::string_view hintDirectory = "Konten aus dem Verzeichnis (LDAP) lesen";
inline constexpr std::string_view directoryDialogTitle = "Konten aus dem Verzeichnis lesen";
inline constexpr std::string_view directoryLabelUri = "Adresse (ldaps:// oder ldap://)";
inline constexpr std::string_view directoryLabelBase = "Suchbasis (DN)";
inline constexpr std::string_view directoryLabelScope = "Bereich";
inline constexpr std::string_view directoryScopeSubtree = "ganzer Teilbaum";
inline constexpr std::string_view directoryScopeOneLevel = "nur eine Ebene";
inline constexpr std::string_view directoryLabelFilter = "zusätzlicher Filter";
inline constexpr std::string_view directoryLabelGroup = "nur Mitglieder der Gruppe (DN)";
inline constexpr std::string_view directoryLabelBind = "Anmeldename";
inline constexpr std::string_view directoryHintBind = "name@REALM oder DN; leer: Kerberos";
inline constexpr std::string_view directoryLabelPassword = "Passwort";
inline constexpr std::string_view directoryLabelCa = "CA-Datei";
inline constexpr std::string_view directoryChooseCa = "Auswählen…";
inline constexpr std::string_view directoryCaFilter =
    "Zertifikate (*.pem *.crt *.cer);;Alle Dateien (*)";

// Setting the passwords in the directory (--apply, --resume, --dry-run).
inline constexpr std::string_view applyPasswordNotText =
    "Das Passwort der Liste ist kein gültiger UTF-8-Text und wird nicht gesetzt";
inline constexpr std::string_view applySetOutcome = "gesetzt";
inline constexpr std::string_view captionApply = "Im Verzeichnis setzen";
inline constexpr std::string_view hintApply = "Die Passwörter direkt im Verzeichnis setzen";
inline constexpr std::string_view applyProgressCaption = "Passwörter werden gesetzt …";
inline constexpr std::string_view applyCancelButton = "Abbrechen";
inline constexpr std::string_view applyConnectCaption = "Verbindung zum Verzeichnis";
std::string applyJournalExists(std::string_view journalPath);
std::string applyJournalMissing(std::string_view journalPath);
std::string applyJournalDamaged(std::string_view journalPath);
std::string applyListMismatch(std::string_view listPath, std::string_view journalPath,
                              std::size_t line);
std::string applyListNotOfRun(std::string_view listPath, std::string_view journalPath);
std::string applyRunInUse(std::string_view listPath, std::string_view journalPath);
std::string applyJournalOtherVersion(std::string_view journalPath, int version);
std::string applyResumeMustChangeContrary(std::string_view journalPath);
std::string applyRunFinished(std::size_t changed, std::size_t total);
std::string applyJournalWriteFailed(std::string_view reason);
std::string applyStoppedInDoubt(std::string_view reason, std::size_t inDoubt, std::size_t notSent);
std::string applyCancelled(std::size_t notSent);
std::string applyAccountFailed(std::string_view logon, std::string_view dn,
                               std::string_view message);
std::string applySummary(std::size_t changed, std::size_t total);
std::string applyWouldSet(std::string_view logon, std::string_view dn, bool mustChange);
std::string applyDnMissing(std::string_view logon, std::string_view dn, std::string_view problem);
std::string applyDryRunSummary(std::size_t found, std::size_t total);

// The strength line of the settings.
std::string strengthSummary(std::string_view bitsWithComma, bool meetsPolicy);
std::string strengthTooShort(int length, int minimum); // "6 von 7 Zeichen"
std::string strengthLength(int length);                // "8 Zeichen"
std::string strengthTooFewClasses(int classes);        // "nur 2 Zeichenarten"
std::string strengthClasses(int classes);              // "3 Zeichenarten"

// Handout slips: what a slip and the page's footer say. The operator line is the default of
// the one line each slip may carry, used when the accounts must change their password.
inline constexpr std::string_view slipLogonLabel = "Anmeldename";
inline constexpr std::string_view slipPasswordLabel = "Passwort";
inline constexpr std::string_view slipMustChangeLine =
    "Bitte ändern Sie das Passwort bei der ersten Anmeldung.";
std::string handoutFooter(int page, int pages, std::string_view date); // "Seite 1 von 2 · …"
// The slips and the class list come in groups, one per container of the accounts.
std::string handoutGroupHeading(std::string_view name,
                                std::size_t count); // "Klasse 7b · 25 Konten"
std::string classListHeading(std::string_view name,
                             std::size_t count); // "Klassenliste · Klasse 7b · …"
// The heading of the accounts whose DN names no container (one RDN, or no DN at all).
inline constexpr std::string_view handoutNoContainer = "Ohne Container";
inline constexpr std::string_view classListNameLabel = "Name";
inline constexpr std::string_view classListMustChangeLine =
    "Passwortänderung bei der ersten Anmeldung";

// The failure box's text: a full stop is appended when the message is not empty and its last
// byte is above that of "." (46).
std::string failureBoxText(std::string_view message);

} // namespace tarvelin::texts
