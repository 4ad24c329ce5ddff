/*
 * Reads a file whole into a string and writes a string as a file's entire content, both in binary
 * mode.
 */
#include "support/Files.h"

#include <fstream>
#include <sstream>

namespace tarvelin::testing {

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::filesystem::path& p, const std::string& bytes) {
    // trunc drops any earlier content, so the file ends up holding exactly `bytes`.
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace tarvelin::testing
