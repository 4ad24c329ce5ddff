#pragma once

// Whole files as byte strings, for tests that set up and read back real files.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tarvelin::testing {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace tarvelin::testing
