#pragma once

#include <string>
#include <string_view>

// The words of passwords/ (the strength line), in German, UTF-8 encoded.
namespace tarvelin::texts {

// The strength line of the settings.
std::string strengthSummary(std::string_view bitsWithComma, bool meetsPolicy);
std::string strengthTooShort(int length, int minimum); // "6 von 7 Zeichen"
std::string strengthLength(int length);                // "8 Zeichen"
std::string strengthTooFewClasses(int classes);        // "nur 2 Zeichenarten"
std::string strengthClasses(int classes);              // "3 Zeichenarten"

} // namespace tarvelin::texts
