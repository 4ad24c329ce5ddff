#include "Main/WindowTexts.h"

namespace tarvelin::texts {

std::string noDisplay() {
    return "Tarvelin: keine grafische Anzeige gefunden (DISPLAY oder WAYLAND_DISPLAY ist nicht "
           "gesetzt)";
}

} // namespace tarvelin::texts
