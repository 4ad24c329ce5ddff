#include "text/ScriptDn.h"

#include "text/TextRules.h"

#include <cstddef>

namespace tarvelin {
namespace {

constexpr char slash = '/';
constexpr char backslash = '\\';
constexpr char cutBefore = textrules::semicolon;

} // namespace

std::string scriptDn(std::string_view dnCell) {
    std::string out;
    appendScriptDn(out, dnCell);
    return out;
}

std::string_view scriptDnText(std::string_view dnCell) {
    // Trim first, then cut: blanks just before the ";" belong to the DN and stay.
    const std::string_view trimmed = textrules::trim(dnCell);
    // Only the semicolons are looked at, each with the run of backslashes right before it: a
    // DN holds few or none, and the search for one is far cheaper than a look at every byte.
    for (std::size_t at = trimmed.find(cutBefore); at != std::string_view::npos;
         at = trimmed.find(cutBefore, at + 1)) {
        std::size_t backslashes = 0;
        while (backslashes < at && trimmed[at - 1 - backslashes] == backslash)
            ++backslashes;
        if (backslashes % 2 == 0)
            return trimmed.substr(0, at);
    }
    return trimmed;
}

std::string_view scriptDnView(std::string_view dnCell, std::string& buffer) {
    const std::string_view dn = scriptDnText(dnCell);
    if (dn.find(slash) == std::string_view::npos)
        return dn;
    buffer.clear();
    appendEscapedSlashes(buffer, dn);
    return buffer;
}

void appendScriptDn(std::string& out, std::string_view dnCell) {
    appendEscapedSlashes(out, scriptDnText(dnCell));
}

void appendEscapedSlashes(std::string& out, std::string_view dn) {
    if (dn.find(slash) == std::string_view::npos) {
        out.append(dn); // nothing to escape, as in nearly every DN
        return;
    }
    // Backslashes directly before the current byte; an odd count escapes a "/", an even one
    // (zero included) escapes only the backslashes themselves.
    std::size_t backslashes = 0;
    for (const char c : dn) {
        if (c == slash && backslashes % 2 == 0)
            out.push_back(backslash);
        out.push_back(c);
        backslashes = c == backslash ? backslashes + 1 : 0;
    }
}

} // namespace tarvelin
