#include "ScriptDn.h"

#include "TextRules.h"

#include <cstddef>

namespace tarvelin {
namespace {

constexpr char slash = '/';
constexpr char backslash = '\\';
constexpr char cutBefore = ';';

} // namespace

std::string scriptDn(std::string_view dnCell) {
    std::string out;
    appendScriptDn(out, dnCell);
    return out;
}

void appendScriptDn(std::string& out, std::string_view dnCell) {
    // Trim first, then cut: blanks just before the ";" belong to the DN and stay.
    const std::string_view trimmed = textrules::trim(dnCell);
    const std::string_view dn = trimmed.substr(0, trimmed.find(cutBefore));
    if (dn.find(slash) == std::string_view::npos)
        out.append(dn); // nothing to escape, as in nearly every DN
    else
        out.append(escapeSlashes(dn));
}

std::string escapeSlashes(std::string_view dn) {
    std::string out;
    out.reserve(dn.size());
    // Backslashes directly before the current byte; an odd count escapes a "/", an even one
    // (zero included) escapes only the backslashes themselves.
    std::size_t backslashes = 0;
    for (const char c : dn) {
        if (c == slash && backslashes % 2 == 0)
            out.push_back(backslash);
        out.push_back(c);
        backslashes = c == backslash ? backslashes + 1 : 0;
    }
    return out;
}

} // namespace tarvelin
