#include "messages/SharedTexts.h"

#include "platform/TextFill.h"

#include <cmath>
#include <cstdio>

namespace tarvelin::texts {
namespace {

constexpr char fullStop = '.';

} // namespace

std::string memoryNotPrivate() {
    return "Tarvelin: das System lässt Speicherabbilder und fremden Zugriff auf den Speicher "
           "des Programms nicht abschalten; ohne diesen Schutz werden keine Passwörter verarbeitet";
}

std::string restoredAfterInterruptedWrite(std::string_view path) {
    return fill("Die Datei %s wurde nach einem unterbrochenen Schreibvorgang aus ihrer Sicherung "
                "wiederhergestellt.",
                path);
}

std::string applyStoppedInDoubt(std::string_view reason, std::size_t inDoubt, std::size_t notSent) {
    std::string out(reason);
    out += ". ";
    out += std::to_string(inDoubt);
    out += " Änderungen blieben ohne bestätigte Antwort, ";
    out += std::to_string(notSent);
    out += " wurden nicht gesendet; --resume setzt sie mit den Passwörtern der Liste";
    return out;
}

std::string applyCancelled(std::size_t notSent) {
    return "Abgebrochen: " + std::to_string(notSent) +
           " Konten wurden nicht gesendet; --resume setzt sie mit den Passwörtern der Liste";
}

std::string applySummary(std::size_t changed, std::size_t total) {
    return std::to_string(changed) + " von " + std::to_string(total) + " Konten geändert";
}

std::string failureBoxText(std::string_view message) {
    std::string text(message);
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>(fullStop))
        text.push_back(fullStop);
    return text;
}

} // namespace tarvelin::texts
