/*
 * Builds the German command-line message naming a code page that iconv does not accept.
 */
#include "text/CodePageTexts.h"

#include "platform/TextFill.h"

namespace tarvelin::texts {

std::string unknownCodePage(std::string_view name) {
    return fill("unbekannte Zeichenkodierung %s (--codepage nimmt einen Namen, den iconv kennt, "
                "zum Beispiel WINDOWS-1252 oder CP932)",
                name);
}

} // namespace tarvelin::texts
