// Properties of the derived texts: the script DN holds no bare "/" and no ";" and is what is
// left of the trimmed cell; the list path keeps the folder and ends in ".txt".

#include "ListPath.h"
#include "ScriptDn.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool hasBareSlash(const std::string& s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '/')
            continue;
        std::size_t backslashes = 0;
        for (std::size_t j = i; j > 0 && s[j - 1] == '\\'; --j)
            ++backslashes;
        if (backslashes % 2 == 0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string cell(reinterpret_cast<const char*>(data), size);
    const std::string dn = tarvelin::scriptDn(cell);
    if (hasBareSlash(dn) || dn.find(';') != std::string::npos)
        std::abort();
    if (tarvelin::escapeSlashes(dn) != dn)
        std::abort(); // escaping is idempotent: no bare "/" is left to escape

    const std::string list = tarvelin::listPathFor(cell);
    if (list.size() < 4 || list.compare(list.size() - 4, 4, ".txt") != 0)
        std::abort();
    const std::string stem = list.substr(0, list.size() - 4);
    if (cell.compare(0, stem.size(), stem) != 0)
        std::abort(); // only the extension may change
    const auto folderEnd = cell.find_last_of("/\\");
    const std::size_t folder = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    if (stem.size() < folder)
        std::abort(); // a dot in a folder name never counts
    return 0;
}
