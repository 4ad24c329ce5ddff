#include "apply/ApplyTexts.h"

#include <cmath>

namespace tarvelin::texts {

std::string applyProgress(std::size_t done, std::size_t total, std::size_t failed,
                          std::chrono::duration<double> elapsed) {
    const double seconds = elapsed.count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    // Tenths counted as a whole number, so no locale decides the separator.
    const long long tenths = std::llround(rate * 10);
    std::string out = std::to_string(done) + " von " + std::to_string(total) + ", " +
                      std::to_string(failed) + " fehlgeschlagen, " + std::to_string(tenths / 10) +
                      "," + std::to_string(tenths % 10) + "/s";
    if (rate > 0 && done <= total) {
        const long long left = std::llround(static_cast<double>(total - done) / rate);
        const long long restSeconds = left % 60;
        out += ", noch " + std::to_string(left / 60) + ":" + (restSeconds < 10 ? "0" : "") +
               std::to_string(restSeconds) + " min";
    }
    return out;
}

} // namespace tarvelin::texts
