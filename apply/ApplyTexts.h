#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace tarvelin::texts {

// The progress of a run as both faces show it (the window's progress dialog, the terminal's
// line): done, failed, the answers per second since the start and, once there is a rate, the
// time left at it. The rate has a German decimal comma ("8,7/s") whatever the C locale says.
std::string applyProgress(std::size_t done, std::size_t total, std::size_t failed,
                          std::chrono::duration<double> elapsed);

} // namespace tarvelin::texts
