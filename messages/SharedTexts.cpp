/*
 * Builds the German messages the header declares from their counts and paths: most by plain
 * concatenation, those naming a file through fill with one %s, and applyRunFinished wraps
 * applySummary so a finished resume reports the same words as a run.
 */
#include "messages/SharedTexts.h"

#include "platform/TextFill.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tarvelin::texts {
namespace {

constexpr char fullStop = '.';

} // namespace

std::string oneDecimal(double value) {
    // Rounding to whole tenths before splitting gives the decimal from integers, free of the
    // locale: 8.66 gives 87 tenths, "8,7"; -0.46 gives -5, "-0,5"; -0.04 rounds to 0 and shows
    // "0,0" without a sign.
    const long long tenths = std::llround(value * 10);
    const long long whole = std::llabs(tenths);
    return (tenths < 0 ? "-" : "") + std::to_string(whole / 10) + "," + std::to_string(whole % 10);
}

std::string memoryNotPrivate() {
    return "Tarvelin: das System lässt Speicherabbilder und fremden Zugriff auf den Speicher "
           "des Programms nicht abschalten; ohne diesen Schutz werden keine Passwörter verarbeitet";
}

std::string restoredAfterInterruptedWrite(std::string_view path) {
    return fill("Die Datei %s wurde nach einem unterbrochenen Schreibvorgang aus ihrer Sicherung "
                "wiederhergestellt.",
                path);
}

std::string applyStoppedInDoubt(std::string_view reason, std::size_t inDoubt, std::size_t notSent,
                                std::string_view resumeHint) {
    std::string out(reason);
    // The reason is followed directly by ". ", so a reason ending in its own full stop would show
    // two.
    out += ". ";
    out += std::to_string(inDoubt);
    out += " Änderungen blieben ohne bestätigte Antwort, ";
    out += std::to_string(notSent);
    out += " wurden nicht gesendet; ";
    out.append(resumeHint);
    return out;
}

std::string applyCancelled(std::size_t notSent, std::string_view resumeHint) {
    std::string out = "Abgebrochen: " + std::to_string(notSent) + " Konten wurden nicht gesendet; ";
    out.append(resumeHint);
    return out;
}

std::string applySummary(std::size_t changed, std::size_t total) {
    return std::to_string(changed) + " von " + std::to_string(total) + " Konten geändert";
}

std::string applyRunFinished(std::size_t changed, std::size_t total) {
    return "Nichts mehr zu tun, nichts gesendet: der Lauf ist abgeschlossen und hatte gemeldet: " +
           applySummary(changed, total);
}

std::string failedAccountsFileIsInput(std::string_view path) {
    return fill("Die Datei %s für die fehlgeschlagenen Konten ist eine Datei, die der Lauf "
                "gelesen hat, und wird nicht ersetzt",
                path);
}

std::string failureBoxText(std::string_view message) {
    std::string text(message);
    // Bytes compare unsigned: a message ending in a letter, digit or UTF-8 byte gains the full
    // stop, one ending in "." or "!" keeps its end, and an empty one stays empty.
    if (!text.empty() &&
        static_cast<unsigned char>(text.back()) > static_cast<unsigned char>(fullStop))
        text.push_back(fullStop);
    return text;
}

} // namespace tarvelin::texts
