#pragma once

// Support for tests on the real file system: a private folder, file access that does not go
// through the code under test, and a forked child whose outcome comes back as text.

#include "platform/Failure.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tarvelin::testing {

// The account that unprivileged children run as (Debian's "nobody" and "nogroup").
inline constexpr uid_t unprivilegedUser = 65534;
inline constexpr gid_t unprivilegedGroup = 65534;

// A fresh folder under the system's temporary folder, removed with all it holds. Mode 0755,
// so that a child running as another user can enter it.
class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarvelin-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp: " + std::string(std::strerror(errno)));
        m_path = pattern;
        ::chmod(m_path.c_str(), 0755);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // Folders a test made read-only must become writable again to be emptied.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_path, ec);
    }

    const std::string& path() const { return m_path; }
    std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

private:
    std::string m_path;
};

inline std::string readFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("open " + path + ": " + std::strerror(errno));
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

inline void writeFile(const std::string& path, std::string_view bytes, mode_t mode = 0644) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("create " + path + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("write " + path + ": " + std::strerror(errno));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    ::chmod(path.c_str(), mode);
}

inline struct stat statOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("lstat " + path + ": " + std::strerror(errno));
    return st;
}

// The names in a folder, sorted, without "." and "..".
inline std::vector<std::string> entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The names in a folder that contain `marker` (e.g. the temporary files of a rewrite).
inline std::vector<std::string> entriesWith(const std::string& folder, std::string_view marker) {
    std::vector<std::string> names = entries(folder);
    std::erase_if(names, [&](const std::string& n) { return n.find(marker) == std::string::npos; });
    return names;
}

// The first line of a backup of `path` holding `size` bytes of old content.
inline std::string backupHeaderOf(const std::string& path, std::size_t size) {
    const struct stat st = statOf(path);
    return "tarvelin-backup 1 " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
           " " + std::to_string(size) + "\n";
}

// The lines of a text, sorted, whatever their line ends.
inline std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        at = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

#ifdef TARVELIN_BATCH_PATH
struct BatchRun {
    int status = -1;
    std::string err;
    std::string out;
};

// Runs the real tarvelin-batch listing the accounts of `path` (no exceptions); the files it
// needs besides are made in `folder` and removed again.
inline BatchRun listWithBatch(const std::string& folder, const std::string& path) {
    const std::string exceptions = folder + "/ausnahmen.txt";
    const std::string out = folder + "/out";
    const std::string err = folder + "/err";
    writeFile(exceptions, "");
    const std::string command = std::string(TARVELIN_BATCH_PATH) + " --exceptions '" + exceptions +
                                "' '" + path + "' >'" + out + "' 2>'" + err + "'";
    BatchRun run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = readFile(err);
    run.out = readFile(out);
    for (const std::string& made : {exceptions, out, err})
        ::unlink(made.c_str());
    return run;
}
#endif

// A text of `size` bytes made of account lines, different for every `seed`.
inline std::string accountText(std::size_t size, char seed) {
    std::string text;
    text.reserve(size + 64);
    for (std::size_t line = 0; text.size() < size; ++line)
        text += std::string(1, seed) + std::to_string(line) + ";CN=User " + std::to_string(line) +
                ",OU=Staff,DC=corp\r\n";
    text.resize(size);
    return text;
}

inline const char* codeName(FailureCode code) {
    switch (code) {
    case FailureCode::Io:
        return "Io";
    case FailureCode::FileOpen:
        return "FileOpen";
    case FailureCode::FileCreate:
        return "FileCreate";
    case FailureCode::StreamWrite:
        return "StreamWrite";
    case FailureCode::FileChanged:
        return "FileChanged";
    case FailureCode::SameFile:
        return "SameFile";
    case FailureCode::FileInUse:
        return "FileInUse";
    case FailureCode::OutputIsLink:
        return "OutputIsLink";
    case FailureCode::OutputIsInput:
        return "OutputIsInput";
    case FailureCode::BackupImpossible:
        return "BackupImpossible";
    case FailureCode::BackupForeign:
        return "BackupForeign";
    case FailureCode::BackupRestore:
        return "BackupRestore";
    default:
        return "other Failure";
    }
}

// How an operation ended: "ok", or the failure's code and exact message.
inline std::string outcomeOf(const std::function<void()>& operation) {
    try {
        operation();
        return "ok";
    } catch (const Failure& f) {
        return std::string(codeName(f.code())) + ": " + f.message();
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    }
}

struct ChildOutcome {
    bool exitedNormally = false;
    int exitCode = -1;
    int signal = 0;
    std::string report; // what the child's body returned
};

inline std::string readAllFrom(int fd) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

inline ChildOutcome waitForChild(pid_t pid, int readEnd) {
    ChildOutcome outcome;
    outcome.report = readEnd >= 0 ? readAllFrom(readEnd) : std::string();
    if (readEnd >= 0)
        ::close(readEnd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.exitedNormally = WIFEXITED(status);
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return outcome;
}

// Forks a child that runs `child` with the write end of a pipe, and hands back what it wrote
// there with how it ended. The child never returns into the test framework: it leaves with
// _exit (or execs), whatever happens.
inline ChildOutcome forkWithReport(const std::function<void(int reportFd)>& child) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2");
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        ::close(fds[0]);
        try {
            child(fds[1]);
        } catch (...) {
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    return waitForChild(pid, fds[0]);
}

// Runs `body` in a forked child and hands back the text it returned.
inline ChildOutcome runInChild(const std::function<std::string()>& body) {
    return forkWithReport([&body](int reportFd) {
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        } catch (...) {
            report = "unknown exception";
        }
        std::size_t done = 0;
        while (done < report.size()) {
            const ssize_t n = ::write(reportFd, report.data() + done, report.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
    });
}

// Child side: become the unprivileged user for good. False when the system refuses.
inline bool becomeUnprivileged() {
    return ::setgroups(0, nullptr) == 0 && ::setgid(unprivilegedGroup) == 0 &&
           ::setuid(unprivilegedUser) == 0 && ::geteuid() == unprivilegedUser;
}

// Child side: files may grow to `bytes` at most; a write beyond fails with EFBIG instead of
// killing the process.
inline bool limitFileSize(rlim_t bytes) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

// Child side: a private mount namespace with a tmpfs of `size` bytes at `folder`. Empty when
// it worked, else why not.
inline std::string mountTinyFileSystem(const std::string& folder, const char* size) {
    if (::unshare(CLONE_NEWNS) != 0)
        return "unshare: " + std::string(std::strerror(errno));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "private mounts: " + std::string(std::strerror(errno));
    const std::string options = std::string("size=") + size;
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
        return "mount tmpfs: " + std::string(std::strerror(errno));
    return {};
}

// Writes until the file system takes no more.
inline void fillUp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

} // namespace tarvelin::testing
