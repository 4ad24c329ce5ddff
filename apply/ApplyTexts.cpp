/*
 * Builds the German messages for setting passwords in the directory. Journal and list failures are
 * filled in from their paths with fill or fillTwo, or are assembled by appending. A progress line
 * reports the counts, the rate and the time left.
 */
#include "apply/ApplyTexts.h"

#include "messages/SharedTexts.h"
#include "platform/TextFill.h"

#include <cmath>

namespace tarvelin::texts {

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

std::string applyJournalOtherVersion(std::string_view journalPath, int version) {
    // The version number is turned into decimal text so that both of the two placeholders receive
    // strings.
    return fillTwo("Das Journal %s hat das Format %s einer anderen Version von Tarvelin und wird "
                   "nicht fortgesetzt; die Konten, die es nicht als gesetzt nennt, mit der Version "
                   "fortsetzen, die es geschrieben hat",
                   journalPath, std::to_string(version));
}

std::string applyJournalWriteFailed(std::string_view reason) {
    // The reason appears inside the parentheses, as given.
    std::string out = "Das Journal kann nicht geschrieben werden (";
    out.append(reason);
    out += "); es wird nichts mehr gesendet";
    return out;
}

std::string applyProgress(std::size_t done, std::size_t total, std::size_t failed,
                          std::chrono::duration<double> elapsed) {
    const double seconds = elapsed.count();
    // The rate stays 0 when no time has passed, which avoids a division by zero, and then no time
    // left is appended.
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    std::string out = std::to_string(done) + " von " + std::to_string(total) + ", " +
                      std::to_string(failed) + " fehlgeschlagen, " + oneDecimal(rate) + "/s";
    // Checking done <= total keeps the unsigned total - done from wrapping around.
    if (rate > 0 && done <= total) {
        // The seconds left at the current rate, rounded. For example, with total 1000, done 100
        // and 10 s elapsed, the rate is 10/s and 900/10 = 90 s, shown as 1:30; minutes are not
        // split into hours.
        const long long left = std::llround(static_cast<double>(total - done) / rate);
        const long long restSeconds = left % 60;
        // Seconds below 10 get a leading zero, so 65 s shows as 1:05.
        out += ", noch " + std::to_string(left / 60) + ":" + (restSeconds < 10 ? "0" : "") +
               std::to_string(restSeconds) + " min";
    }
    return out;
}

} // namespace tarvelin::texts
