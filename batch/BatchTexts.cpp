/*
 * Builds the batch's German messages. Some fill the %s slot of a fixed text; the rest are
 * concatenated piece by piece.
 */
#include "batch/BatchTexts.h"

#include "messages/SharedTexts.h"
#include "platform/TextFill.h"

namespace tarvelin::texts {

const std::string_view batchHelpHint = "Hilfe: tarvelin-batch --help";

std::string noAccountNamed(std::string_view name) {
    return fill("Kein Konto heißt %s. Es wurde nichts erstellt", name);
}

std::string applyResumeMustChangeContrary(std::string_view journalPath) {
    return fill("--must-change widerspricht dem Lauf im Journal %s: er setzt die Passwörter ohne "
                "Änderungszwang. --resume übernimmt die Einstellung des Laufs",
                journalPath);
}

std::string accountFileNotAFile(std::string_view path, bool somethingThere) {
    // The condition picks one of two texts, each with a single %s for the path.
    return fill(somethingThere ? "Die Kontendatei %s ist keine Datei (ein Ordner oder Gerät)"
                               : "Die Kontendatei %s gibt es nicht",
                path);
}

std::string linesWithoutSeparator(std::size_t count, std::string_view first) {
    // The count is spliced in as digits and picks the singular or plural wording before fill sees
    // the text; only `first` goes to fill. Count 1 reads "1 Zeile ... nennt", and 3 reads "3
    // Zeilen ... nennen".
    return fill("Warnung: " + std::to_string(count) +
                    (count == 1 ? " Zeile der Kontendatei ohne Trennzeichen (TAB oder ;) nennt"
                                : " Zeilen der Kontendatei ohne Trennzeichen (TAB oder ;) nennen") +
                    " kein Konto, zum Beispiel: %s",
                first);
}

const std::string_view batchResumeHint = "--resume setzt sie mit den Passwörtern der Liste";

std::string failedAccountsWritten(std::string_view path, std::size_t count) {
    // The count is written into the text, in parentheses, before fill; the path takes the %s.
    return fill("Die fehlgeschlagenen Konten (" + std::to_string(count) + ") stehen in %s", path);
}

std::string applyAccountFailed(std::string_view logon, std::string_view dn,
                               std::string_view message) {
    // Concatenated verbatim, with nothing passed through fill: "LOGON (DN): MESSAGE".
    std::string out(logon);
    out += " (";
    out.append(dn);
    out += "): ";
    out.append(message);
    return out;
}

std::string applyWouldSet(std::string_view logon, std::string_view dn, bool mustChange) {
    std::string out = "Würde das Passwort von ";
    out.append(logon);
    out += " setzen (";
    out.append(dn);
    // With mustChange the closing parenthesis carries the forced-change clause; without it the
    // text ends at ")".
    out += mustChange ? "), Änderung bei der nächsten Anmeldung erzwungen" : ")";
    return out;
}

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
    // found 3 of total 5 gives "3 von 5 Konten würden geändert; nichts wurde geändert".
    return std::to_string(found) + " von " + std::to_string(total) +
           " Konten würden geändert; nichts wurde geändert";
}

} // namespace tarvelin::texts
