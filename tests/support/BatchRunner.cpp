/*
 * Runs the batch program as a forked child with stdout and stderr sent to files, then polls it
 * until it ends or its deadline passes. The captured streams are read back into a RunResult. The
 * wait status decides whether the result reports an exit, a signal or a kill for running out of
 * time.
 */
#include "support/BatchRunner.h"

#include "support/Files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarvelin::testing {

std::ostream& operator<<(std::ostream& os, const RunResult& r) {
    if (r.timedOut)
        return os << "killed after its time ran out";
    if (!r.exited)
        return os << "ended by signal " << r.signal << "; stderr: " << r.err.substr(0, 2000);
    return os << "exit " << r.status << "; stderr: " << r.err.substr(0, 2000);
}

RunResult runBatch(const std::vector<std::string>& args, const fs::path& captureDir,
                   const RunOptions& options) {
    // Output is captured only when no stdoutFile is given; it then goes to .stdout in captureDir,
    // which is read and removed after the run.
    const bool captured = !options.stdoutFile;
    const fs::path outFile = captured ? captureDir / ".stdout" : *options.stdoutFile;
    const fs::path errFile = captureDir / ".stderr";
    std::string program = TARVELIN_BATCH_PATH;
    // execv takes non-const char pointers, so argv points into this local copy and into `program`.
    std::vector<std::string> copy = args;
    std::vector<char*> argv{program.data()};
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // _exit skips the stdio flushing and exit handlers copied from the parent; 126 marks a
        // failed redirect, 127 an execv that returned.
        if (!std::freopen(outFile.c_str(), "w", stdout) ||
            !std::freopen(errFile.c_str(), "w", stderr))
            _exit(126);
        if (options.cLocale)
            setenv("LC_ALL", "C", 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    RunResult r;
    if (pid < 0) {
        r.err = "fork failed";
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + options.timeout;
    int wstatus = 0;
    for (;;) {
        // WNOHANG lets the loop check the deadline every 5 ms; an EINTR result is simply polled
        // again.
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR) {
            r.err = "waitpid failed";
            return r;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            // The blocking waitpid after SIGKILL reaps the child, and exited stays false because
            // timedOut is set.
            kill(pid, SIGKILL);
            waitpid(pid, &wstatus, 0);
            r.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.exited = !r.timedOut && WIFEXITED(wstatus);
    r.status = r.exited ? WEXITSTATUS(wstatus) : -1;
    r.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    if (captured) {
        r.out = slurp(outFile);
        fs::remove(outFile);
    }
    r.err = slurp(errFile);
    fs::remove(errFile);
    return r;
}

} // namespace tarvelin::testing
