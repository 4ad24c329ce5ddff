#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

class ProcessLauncher;

inline constexpr std::size_t shellOpenBufferSize = 80; // 79 bytes and the terminating NUL

// Opens `text` (a program such as "cmd.exe") in a window of its own, without waiting and without
// looking at the result. An empty text does nothing; a text longer than 79 bytes is refused.
// On Linux the command prompt is the desktop's terminal emulator, started in the current
// directory with an argument vector, never through a shell.
void ShellOpen(std::string_view text, ProcessLauncher& launcher);

// The terminal programs tried, in order, when the command prompt is asked for.
const std::vector<std::string>& terminalCandidates();

} // namespace tarvelin
