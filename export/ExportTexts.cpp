/*
 * Builds the German operator texts of the export. The path messages fill a template through fill.
 * The unconvertible-cell message is assembled by hand from the row, the logon name, the offending
 * byte and the code page.
 */
#include "export/ExportTexts.h"

#include "platform/TextFill.h"

namespace tarvelin::texts {

std::string listExistsQuestion(std::string_view path) {
    return fill("Die Datei %s für die Passwortliste gibt es schon. Soll sie ersetzt werden?", path);
}

std::string listExistsRefused(std::string_view path) {
    return fill("Die Datei %s für die Passwortliste gibt es schon und wird nicht ersetzt "
                "(--replace-list erlaubt es)",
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

// The byte is written as 0x and two uppercase hex digits, high nibble first. For example, byte 233
// gives 233 >> 4 = 14 ('E') and 233 & 15 = 9 ('9'), so the text shows 0xE9.
std::string unconvertibleCell(int row, std::string_view logonName, unsigned char byte,
                              std::string_view codePage) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    constexpr unsigned nibble = 4;
    constexpr unsigned low = 0x0F;
    std::string hex = "0x";
    hex.push_back(hexDigits[byte >> nibble]);
    hex.push_back(hexDigits[byte & low]);
    // The row appears in decimal as given; the caller passes it already counted from 1.
    std::string out = "Zeile " + std::to_string(row) + " der Tabelle (Konto ";
    out.append(logonName);
    out += ") enthält das Byte " + hex + ", das in der Zeichenkodierung ";
    out.append(codePage);
    out += " nicht vorkommt. Es wurde kein Skript geschrieben. Bitte die Zeichenkodierung der "
           "Kontendatei angeben (tarvelin-batch --codepage) oder die Datei als UTF-8 speichern";
    return out;
}

} // namespace tarvelin::texts
