// Properties of the derived texts. The script DN is what is left of the cell trimmed of bytes
// 0..32 at both ends and cut before its first bare ";" (one behind an even number of
// backslashes), with a backslash put before every bare "/" and nothing else changed; so it holds
// no bare "/" and no bare ";", and escaping it again changes nothing. The list path is the path
// with the file name's extension (from its last "." on, when no "/", "\" or ":" follows) replaced
// by ".txt", or
// ".txt" appended: the folder never changes.

#include "export/ListPath.h"
#include "text/ScriptDn.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr unsigned char lastTrimmed = 32;

// Whether s[i] stands behind an even number of backslashes (none included).
bool isBare(std::string_view s, std::size_t i) {
    std::size_t backslashes = 0;
    for (std::size_t j = i; j > 0 && s[j - 1] == '\\'; --j)
        ++backslashes;
    return backslashes % 2 == 0;
}

bool hasBare(std::string_view s, char c) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == c && isBare(s, i))
            return true;
    return false;
}

std::size_t firstBare(std::string_view s, char c) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == c && isBare(s, i))
            return i;
    return std::string_view::npos;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= lastTrimmed)
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= lastTrimmed)
        s.remove_suffix(1);
    return s;
}

// The script DN built the other way round: cut first, then every "/" looked at with the run of
// backslashes before it counted afresh.
std::string expectedScriptDn(std::string_view cell) {
    std::string_view dn = trimmed(cell);
    dn = dn.substr(0, firstBare(dn, ';'));
    std::string out;
    for (std::size_t i = 0; i < dn.size(); ++i) {
        if (dn[i] == '/') {
            std::size_t run = 0;
            while (run < i && dn[i - 1 - run] == '\\')
                ++run;
            if (run % 2 == 0)
                out += '\\';
        }
        out += dn[i];
    }
    return out;
}

std::string expectedListPath(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t stop = path.find_last_of("/\\:");
    const bool extension =
        dot != std::string_view::npos && (stop == std::string_view::npos || stop < dot);
    return std::string(extension ? path.substr(0, dot) : path) + ".txt";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string cell(reinterpret_cast<const char*>(data), size);
    const std::string dn = tarvelin::scriptDn(cell);
    if (dn != expectedScriptDn(cell))
        std::abort();
    if (hasBare(dn, '/') || hasBare(dn, ';'))
        std::abort();
    std::string escapedAgain;
    tarvelin::appendEscapedSlashes(escapedAgain, dn);
    if (escapedAgain != dn)
        std::abort(); // escaping is idempotent: no bare "/" is left to escape

    const std::string list = tarvelin::listPathFor(cell);
    if (list != expectedListPath(cell))
        std::abort();
    const auto folderEnd = cell.find_last_of("/\\");
    const std::size_t folder = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    if (list.compare(0, folder, cell, 0, folder) != 0)
        std::abort(); // a dot in a folder name never counts
    return 0;
}
