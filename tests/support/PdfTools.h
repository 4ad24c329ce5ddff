#pragma once

// The PDF readers of poppler-utils (pdftotext, pdfinfo, pdffonts, pdftoppm), run as programs so
// that a handout is read back as a printer's user would see it. A reader that cannot be started
// is reported as missing: the tests that need it fail, naming the package.

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tarvelin::testing {

inline constexpr const char* popplerMissing =
    "poppler-utils is missing (pdftotext, pdfinfo, pdffonts, pdftoppm): run scripts/setup.sh";

struct ToolRun {
    bool started = false;
    int status = -1;
    std::string out;
};

// Runs `argv` (found on PATH) with standard output captured and standard error discarded.
inline ToolRun runTool(const std::vector<std::string>& argv) {
    ToolRun run;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (std::string& a : copy)
        args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned == 0) {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                run.out.append(buffer, static_cast<std::size_t>(n));
        int wstatus = 0;
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        // posix_spawnp reports a program not found as exit status 127 of the child.
        run.started = run.status != 127;
    }
    ::close(pipeEnds[0]);
    return run;
}

// The text of a PDF in the order it was drawn (pdftotext -raw), pages ended by form feeds.
inline ToolRun pdfRawText(const std::string& pdf) {
    return runTool({"pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"});
}

} // namespace tarvelin::testing
