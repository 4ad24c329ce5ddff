#include "tools/ShellOpen.h"

#include "platform/ProcessLauncher.h"
#include "text/TextRules.h"

#include <algorithm>
#include <array>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#endif

namespace tarvelin {
namespace {

#ifndef _WIN32
// What the Windows shell opens as its command prompt; on Linux it means the terminal emulator.
constexpr std::string_view commandPrompt = "cmd.exe";

bool namesCommandPrompt(std::string_view text) {
    return textrules::equalsFolded(text, commandPrompt);
}
#endif

} // namespace

const std::vector<std::string>& terminalCandidates() {
    // Debian's alternatives link first: it names the terminal the desktop chose.
    static const std::vector<std::string> candidates = {
        "x-terminal-emulator", "gnome-terminal", "konsole", "xfce4-terminal",
        "mate-terminal",       "lxterminal",     "xterm"};
    return candidates;
}

void ShellOpen(std::string_view text, ProcessLauncher& launcher) {
    if (text.empty() || text.size() >= shellOpenBufferSize)
        return; // nothing to open, or more than the buffer holds: refused, nothing written
    std::array<char, shellOpenBufferSize> buffer{};
    std::copy(text.begin(), text.end(), buffer.begin()); // the NUL after it is already there

#ifdef _WIN32
    (void)launcher;
    // The result is not looked at: what the shell shows on failure is the shell's business.
    ShellExecuteA(GetActiveWindow(), "open", buffer.data(), nullptr, nullptr, SW_SHOW);
#else
    const std::string program(buffer.data()); // the buffer's text, up to its NUL
    if (!namesCommandPrompt(program)) {
        launcher.launchDetached({program});
        return;
    }
    // The first terminal that starts is the command prompt; when none does, nothing is shown.
    for (const std::string& terminal : terminalCandidates())
        if (launcher.isAvailable(terminal) && launcher.launchDetached({terminal}))
            return;
#endif
}

} // namespace tarvelin
