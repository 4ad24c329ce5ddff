#include "platform/PosixProcessLauncher.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tarvelin {
namespace {

constexpr std::string_view defaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
constexpr int execFailedStatus = 127;
constexpr unsigned firstInheritedFdToClose = 3; // stdin, stdout and stderr stay

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The file execvp would run for `program`, resolved here so that the forked children only make
// async-signal-safe calls.
std::optional<std::string> findExecutable(const std::string& program) {
    if (program.empty())
        return std::nullopt;
    if (program.find('/') != std::string::npos)
        return isExecutableFile(program) ? std::optional<std::string>(program) : std::nullopt;
    const char* pathVariable = std::getenv("PATH");
    const std::string_view dirs =
        pathVariable && *pathVariable ? std::string_view(pathVariable) : defaultSearchPath;
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string_view::npos)
            end = dirs.size();
        const std::string_view dir = dirs.substr(start, end - start);
        std::string candidate = dir.empty() ? std::string(".") : std::string(dir);
        candidate += '/';
        candidate += program;
        if (isExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// In the grandchild: dispositions that exec keeps (ignored signals) and the blocked mask go
// back to their defaults, and descriptors beyond the standard three do not reach the program.
void resetInheritedState() {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &byDefault, nullptr); // fails harmlessly for SIGKILL, SIGSTOP
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
#ifdef CLOSE_RANGE_CLOEXEC
    ::close_range(firstInheritedFdToClose, ~0U, CLOSE_RANGE_CLOEXEC);
#endif
}

void reportErrno(int fd, int err) {
    const ssize_t written = ::write(fd, &err, sizeof err);
    (void)written; // nothing more can be done from a child about to exit
}

} // namespace

bool PosixProcessLauncher::isAvailable(const std::string& program) {
    return findExecutable(program).has_value();
}

// Double fork: the intermediate child starts a new session, forks the program and exits at
// once, so the program is adopted by init (or a subreaper) and never becomes our zombie; we wait
// only for the intermediate child, which takes no time. A close-on-exec pipe tells whether the
// exec succeeded: it reaches end of file on success and carries errno on failure.
bool PosixProcessLauncher::launchDetached(const std::vector<std::string>& argv) {
    if (argv.empty())
        return false;
    const std::optional<std::string> executable = findExecutable(argv.front());
    if (!executable)
        return false;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            resetInheritedState();
            ::execve(executable->c_str(), args.data(), environ);
            reportErrno(report[1], errno);
            ::_exit(execFailedStatus);
        }
        if (grandchild < 0)
            reportErrno(report[1], errno);
        ::_exit(0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int childErrno = 0;
    ssize_t got = 0;
    do {
        got = ::read(report[0], &childErrno, sizeof childErrno);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    return got == 0;
}

} // namespace tarvelin
