#pragma once

// Whole-file helpers of the tests: bytes in and out exactly, no text-mode translation.

#include <filesystem>
#include <string>

namespace tarvelin::testing {

std::string slurp(const std::filesystem::path& p);
void spit(const std::filesystem::path& p, const std::string& bytes);

} // namespace tarvelin::testing
