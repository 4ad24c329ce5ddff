/*
 * Builds the German pieces of the password strength line from ready numbers: a bit estimate with
 * its policy verdict, and the length and character-class counts, each followed by its word.
 */
#include "passwords/PasswordTexts.h"

namespace tarvelin::texts {

std::string strengthSummary(std::string_view bitsWithComma, bool meetsPolicy) {
    // The bits arrive already formatted, e.g. "42,5" gives "≈ 42,5 Bit · Richtlinie erfüllt".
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

} // namespace tarvelin::texts
