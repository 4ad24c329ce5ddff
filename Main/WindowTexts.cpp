/*
 * Builds the window's German messages that carry a value. Paths go to fill with the text holding
 * the %s, and counts are joined in with std::to_string.
 */
#include "Main/WindowTexts.h"

#include "platform/TextFill.h"

namespace tarvelin::texts {

std::string noDisplay() {
    return "Tarvelin: keine grafische Anzeige gefunden (DISPLAY oder WAYLAND_DISPLAY ist nicht "
           "gesetzt)";
}

std::string applyChoiceFresh(std::string_view listPath) {
    return fill("Die Passwörter der Tabelle werden in die Liste %s geschrieben und im "
                "Verzeichnis gesetzt. „Nur prüfen“ meldet sich an und prüft nur, ob jeder DN ein "
                "Konto nennt; es schreibt und ändert nichts.",
                listPath);
}

std::string applyChoiceUnfinished(std::string_view listPath) {
    return fill("Der Lauf mit der Liste %s ist nicht abgeschlossen. „Fortsetzen“ setzt die "
                "Konten, die das Verzeichnis noch nicht bestätigt hat, mit den Passwörtern der "
                "Liste und der Einstellung des Laufs; die Tabelle zeigt dann die Liste. „Nur "
                "prüfen“ prüft nur, ob jeder DN dieser Konten ein Konto nennt.",
                listPath);
}

std::string applyListFinished(std::string_view listPath) {
    return fill("Die Liste %s gehört zu einem abgeschlossenen Lauf: das Verzeichnis hat jedes "
                "ihrer Konten bestätigt. Für neue Passwörter bitte einen anderen Namen wählen.",
                listPath);
}

// Found 3 of 10 gives "3 von 10 Konten im Verzeichnis gefunden; nichts geändert".
std::string applyCheckSummary(std::size_t found, std::size_t total) {
    return std::to_string(found) + " von " + std::to_string(total) +
           " Konten im Verzeichnis gefunden; nichts geändert";
}

// Puts the heading first, then one "logon: reason" line per account, stopping after the first
// five. For 7 accounts the five lines are followed by "und 2 weitere". With five or fewer there is
// no tail, and an empty vector leaves the heading alone.
std::string applyAccountsNamed(std::string_view heading,
                               const std::vector<NamedAccount>& accounts) {
    // Enough to start with; the table and the file of the refused accounts hold the rest.
    constexpr std::size_t shown = 5;
    std::string out(heading);
    for (std::size_t i = 0; i < accounts.size() && i < shown; ++i) {
        out += "\n";
        out.append(accounts[i].logon);
        out += ": ";
        out.append(accounts[i].reason);
    }
    // Reached only when more than five were named; the count is those left out.
    if (accounts.size() > shown)
        out += "\nund " + std::to_string(accounts.size() - shown) + " weitere";
    return out;
}

std::string failedAccountsWritten(std::string_view path) {
    return fill("Die fehlgeschlagenen Konten stehen in %s.", path);
}

} // namespace tarvelin::texts
