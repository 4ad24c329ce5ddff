/*
 * Builds the German text that --help prints: three call forms, one or more lines per option, and
 * two closing notes on the script file. The fixed parts are string literals that the compiler
 * joins. Only the ranges of length and digits are computed, by range(), from the same SettingRange
 * values that BatchOptions takes its standard settings from.
 */
#include "batch/Options.h"

#include <string>

namespace tarvelin {
namespace {

// "5..100 (Standard 7)"
std::string range(const SettingRange& r) {
    // Each number is printed by std::to_string without padding or grouping, so the help always
    // shows the current lowest, highest and standard of the range it is given; changing a range
    // needs no edit in the text below.
    return std::to_string(r.lowest) + ".." + std::to_string(r.highest) + " (Standard " +
           std::to_string(r.standard) + ")";
}

} // namespace

// Adjacent literals are merged at compile time, while each + joins a std::string. The first + adds
// a literal to the std::string from range(), so every + must have a std::string on one side,
// because two bare literals cannot be added.
std::string usageText() {
    // The closing note on a missing SKRIPTDATEI matches run, which prints the tick list when
    // neither a script file nor --apply is given. The option lines are aligned to one column with
    // spaces, and a wrapped description continues on an indented line without its option.
    return "Aufruf: tarvelin-batch [OPTIONEN] KONTENDATEI [SKRIPTDATEI]\n"
           "       tarvelin-batch --apply URI [OPTIONEN] KONTENDATEI LISTE\n"
           "       tarvelin-batch --apply URI [OPTIONEN] --resume LISTE\n"
           "  --exceptions DATEI   Ausnahmen (Standard: ausnahmen.txt neben dem Programm)\n"
           "  --length N           Passwortlänge " +
           range(passwordLength) +
           "\n"
           "  --digits N           Anzahl Ziffern " +
           range(passwordDigits) +
           "\n"
           "  --capital            erster Buchstabe groß\n"
           "  --tick NAME          Konto NAME ankreuzen (wiederholbar)\n"
           "  --untick NAME        Konto NAME nicht ankreuzen (wiederholbar)\n"
           "  --replace-list       eine vorhandene Passwortliste ersetzen\n"
           "  --must-change        Passwortänderung bei der nächsten Anmeldung erzwingen\n"
           "  --codepage NAME      Zeichenkodierung der Kontendatei, wo sie nicht UTF-8 ist\n"
           "                       (iconv-Name, Standard WINDOWS-1252, z. B. CP932); das\n"
           "                       PowerShell-Skript wird daraus UTF-8 mit Byte-Order-Mark\n"
           "  --strength           nur die Stärke der Einstellungen ausgeben\n"
           "  --handout DATEI.pdf  Zettel zum Ausschneiden (PDF), nach der Passwortliste\n"
           "  --handout-text TEXT  Zeile auf jedem Zettel (Standard mit --must-change:\n"
           "                       Bitte ändern Sie das Passwort bei der ersten Anmeldung.)\n"
           "  --handout-no-class-list  ohne die Klassenliste nach den Zetteln jeder Klasse\n"
           "  --from-directory URI Konten aus dem Verzeichnis lesen (ldaps://RECHNER oder\n"
           "                       ldap://RECHNER mit StartTLS) und als KONTENDATEI schreiben\n"
           "  --base DN            Suchbasis (mit --from-directory nötig)\n"
           "  --scope sub|one      ganzer Teilbaum (Standard) oder nur eine Ebene\n"
           "  --filter FILTER      LDAP-Filter, schränkt die Benutzer weiter ein\n"
           "  --group DN           nur Mitglieder der Gruppe, verschachtelte eingeschlossen\n"
           "  --bind NAME          einfache Anmeldung als NAME@REALM oder DN (sonst Kerberos)\n"
           "  --password-file DATEI  Passwort in der ersten Zeile (nur für den Besitzer lesbar);\n"
           "                       ohne sie wird es am Terminal ohne Echo abgefragt\n"
           "  --ca-file DATEI      CA-Zertifikat des Verzeichnisses (zusätzlich zu ldap.conf)\n"
           "  --apply URI          die Passwörter im Verzeichnis setzen statt ein Skript zu\n"
           "                       schreiben: KONTENDATEI LISTE; die Liste und ihr Journal\n"
           "                       LISTE.journal entstehen, bevor etwas gesendet wird\n"
           "  --resume LISTE       mit --apply: die Konten der Liste ohne Antwort mit deren\n"
           "                       Passwörtern und der Einstellung des Laufs setzen (ohne\n"
           "                       KONTENDATEI); nur Liste und Journal desselben Laufs\n"
           "  --dry-run            mit --apply: nur anmelden und prüfen, dass jeder DN ein\n"
           "                       Objekt nennt; nichts wird geschrieben oder geändert\n"
           "  --help, --version\n"
           "Ohne SKRIPTDATEI wird die Liste der Konten mit ihren Häkchen ausgegeben.\n"
           "Endet SKRIPTDATEI auf .ps1, entsteht ein PowerShell-Skript, sonst ein VBScript.\n";
}

} // namespace tarvelin
