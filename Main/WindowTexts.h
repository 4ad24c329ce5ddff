#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The words of the window (Main/) and of its start-up, in German, UTF-8 encoded.
namespace tarvelin::texts {

inline constexpr std::string_view applicationTitle = "Tarvelin";
inline constexpr std::string_view windowCaption = "Benutzer-Passwörter erstellen";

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
inline constexpr std::string_view exportWarning =
    "Bitte überprüfen Sie sorgfältig die Benutzerliste, damit keine Systembenutzer neue "
    "Passwörter erhalten! Dieser Vorgang kann nur durch eine Wiederherstellung des Active "
    "Directory rückgängig gemacht werden";

// The start-up without a display.
std::string noDisplay();

// Reading accounts from the directory: the button and its dialog.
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

// Setting the passwords in the directory: the button, the table's outcome, the progress and
// the connection's dialog.
inline constexpr std::string_view applySetOutcome = "gesetzt";
inline constexpr std::string_view captionApply = "Im Verzeichnis setzen";
inline constexpr std::string_view hintApply = "Die Passwörter direkt im Verzeichnis setzen";
inline constexpr std::string_view applyProgressCaption = "Passwörter werden gesetzt …";
inline constexpr std::string_view applyCancelButton = "Abbrechen";
inline constexpr std::string_view applyConnectCaption = "Verbindung zum Verzeichnis";

// What "Im Verzeichnis setzen" does with the chosen list, asked before the connection: a fresh
// run or, beside an unfinished run's journal, its resume; either may be checked only.
inline constexpr std::string_view applyChoiceSet = "Setzen";
inline constexpr std::string_view applyChoiceCheck = "Nur prüfen";
inline constexpr std::string_view applyChoiceResume = "Fortsetzen";
std::string applyChoiceFresh(std::string_view listPath);
std::string applyChoiceUnfinished(std::string_view listPath);
// A list whose run the directory confirmed whole is not sent again.
std::string applyListFinished(std::string_view listPath);
// How the window resumes a run that stopped early.
inline constexpr std::string_view windowResumeHint =
    "„Im Verzeichnis setzen“ mit derselben Liste und „Fortsetzen“ setzt sie mit den "
    "Passwörtern der Liste";

// The check's marks in the table and its summary.
inline constexpr std::string_view applyCheckFound = "gefunden";
inline constexpr std::string_view applyCheckMissing = "Kein Objekt mit diesem DN im Verzeichnis";
std::string applyCheckSummary(std::size_t found, std::size_t total);

// The accounts a run refused or a check did not find, as the summary names them: the first
// few with their reason, then how many more; and where the refused ones are written.
struct NamedAccount {
    std::string_view logon;
    std::string_view reason;
};
std::string applyAccountsNamed(std::string_view heading, const std::vector<NamedAccount>& accounts);
inline constexpr std::string_view applyRefusedHeading = "Nicht gesetzt:";
inline constexpr std::string_view applyMissingHeading = "Nicht gefunden:";
std::string failedAccountsWritten(std::string_view path);

// The tick list's context menu.
inline constexpr std::string_view menuTickAll = "Alle ankreuzen";
inline constexpr std::string_view menuTickNone = "Keine ankreuzen";
inline constexpr std::string_view menuTickInvert = "Auswahl umkehren";

} // namespace tarvelin::texts
