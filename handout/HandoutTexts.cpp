/*
 * Builds the German texts of the handout slips and class lists. Messages that carry a path or a
 * reason go through fill, while the footer and the group headings are joined directly from their
 * parts. classListHeading reuses the group heading behind its own prefix.
 */
#include "handout/HandoutTexts.h"

#include "platform/TextFill.h"

namespace tarvelin::texts {

// Handout slips.
std::string handoutIsProtected(std::string_view path) {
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

std::string handoutNotDrawn(std::string_view reason) {
    return fill("Die Zettel können nicht erstellt werden (%s)", reason);
}

std::string handoutFooter(int page, int pages, std::string_view date) {
    return "Seite " + std::to_string(page) + " von " + std::to_string(pages) + " · " +
           std::string(date);
}

std::string handoutGroupHeading(std::string_view name, std::size_t count) {
    // The noun follows the count: 1 gives "Klasse 7b · 1 Konto", while 0 or 25 give "Klasse 7b · 0
    // Konten" or "Klasse 7b · 25 Konten".
    return std::string(name) + " · " + std::to_string(count) + (count == 1 ? " Konto" : " Konten");
}

std::string classListHeading(std::string_view name, std::size_t count) {
    return "Klassenliste · " + handoutGroupHeading(name, count);
}

} // namespace tarvelin::texts
