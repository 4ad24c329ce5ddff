/*
 * Puts given bytes, unchanged, into the first one or two "%s" gaps of a text pattern.
 */
#include "platform/TextFill.h"

namespace tarvelin::texts {

std::string fill(std::string_view pattern, std::string_view value) {
    std::string out;
    const auto at = pattern.find("%s");
    out.reserve(pattern.size() + value.size());
    out.append(pattern.substr(0, at));
    out.append(value);
    out.append(pattern.substr(at + 2));
    return out;
}

std::string fillTwo(std::string_view pattern, std::string_view first, std::string_view second) {
    const auto at = pattern.find("%s");
    // The first piece ends right after the first "%s", so `first` is never searched for another.
    return fill(pattern.substr(0, at + 2), first) + fill(pattern.substr(at + 2), second);
}

} // namespace tarvelin::texts
