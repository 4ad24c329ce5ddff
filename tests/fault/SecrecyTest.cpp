// A process that holds passwords keeps them to itself: it writes no core dump, and another
// process of the same user can neither attach to it nor read its /proc files. Checked on the
// real tarvelin-batch, run as "nobody" while it waits on a directory that never answers, beside
// a plain program of the same user started the same way, which shows that the kernel would
// allow all of it.

#include "fault/FaultSupport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ptrace.h>
#include <sys/socket.h>

namespace tarvelin {
namespace {

using testing::entries;
using testing::runInChild;
using testing::TempFolder;
using testing::unprivilegedGroup;
using testing::unprivilegedUser;
using testing::writeFile;

// A TCP listener on loopback that accepts connections and never answers them.
class SilentServer {
public:
    SilentServer() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_fd, 4) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("listener: " + std::string(std::strerror(errno)));
        m_port = ntohs(address.sin_port);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    ~SilentServer() {
        if (m_client >= 0)
            ::close(m_client);
        ::close(m_fd);
    }
    int port() const { return m_port; }
    // Whether a client connected and sent its first request within `seconds`.
    bool requestArrived(int seconds) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, seconds * 1000) != 1)
            return false;
        m_client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        pollfd c{m_client, POLLIN, 0};
        return m_client >= 0 && ::poll(&c, 1, seconds * 1000) == 1;
    }

private:
    int m_fd = -1;
    int m_client = -1;
    int m_port = 0;
};

// A program run as "nobody" in `folder`, with core dumps allowed as far as limits go; killed by
// its PID when the test ends early.
class UnprivilegedProgram {
public:
    UnprivilegedProgram(const std::string& folder, std::vector<std::string> argv)
        : m_program(std::filesystem::canonical(argv.at(0)).string()) {
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork");
        if (m_pid != 0)
            return;
        // Opened while still root: the program's own folder may be closed to nobody (a checkout
        // below a private folder), its file is not.
        const int program = ::open(m_program.c_str(), O_RDONLY | O_CLOEXEC);
        const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        const int devNull = ::open("/dev/null", O_RDWR);
        if (!testing::becomeUnprivileged() || ::setrlimit(RLIMIT_CORE, &unlimited) != 0 ||
            ::chdir(folder.c_str()) != 0 || devNull < 0 || program < 0)
            ::_exit(111);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        std::vector<char*> args;
        for (std::string& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::fexecve(program, args.data(), environ);
        ::_exit(112);
    }
    UnprivilegedProgram(const UnprivilegedProgram&) = delete;
    UnprivilegedProgram& operator=(const UnprivilegedProgram&) = delete;
    ~UnprivilegedProgram() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    pid_t pid() const { return m_pid; }
    // Whether it runs its program (its exec done) within a few seconds.
    bool runsItsProgram() const {
        const std::string exe = "/proc/" + std::to_string(m_pid) + "/exe";
        for (int i = 0; i < 500; ++i) {
            std::error_code ec;
            if (std::filesystem::read_symlink(exe, ec).string() == m_program)
                return true;
            ::usleep(10'000);
        }
        return false;
    }
    // Its exec has happened before its main() runs: gives main() up to a few seconds to make
    // the process private (the kernel then gives its /proc files to root). No verdict here.
    void awaitStartUp() const {
        const std::string environ = "/proc/" + std::to_string(m_pid) + "/environ";
        for (int i = 0; i < 500; ++i) {
            struct stat st {};
            if (::stat(environ.c_str(), &st) == 0 && st.st_uid == 0)
                return;
            ::usleep(10'000);
        }
    }
    // Ends it with SIGSEGV; whether the kernel says a core was dumped.
    bool crashDumpedCore() {
        ::kill(m_pid, SIGSEGV);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return WIFSIGNALED(status) && WCOREDUMP(status);
    }

private:
    std::string m_program;
    pid_t m_pid = -1;
};

// What another process of the same user gets of `pid`: its environment through /proc, and a
// ptrace attach.
std::string spyOn(pid_t pid) {
    const auto outcome = runInChild([pid] {
        if (!testing::becomeUnprivileged())
            return std::string("cannot drop privileges");
        const std::string environ = "/proc/" + std::to_string(pid) + "/environ";
        const int fd = ::open(environ.c_str(), O_RDONLY | O_CLOEXEC);
        std::string report = fd >= 0 ? "environ readable" : "environ denied";
        if (fd >= 0)
            ::close(fd);
        if (::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) == 0) {
            ::waitpid(pid, nullptr, __WALL);
            ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
            report += ", attached";
        } else {
            report += errno == EPERM ? ", attach refused" : ", attach failed otherwise";
        }
        return report;
    });
    return outcome.report;
}

bool holdsCore(const std::string& folder) {
    for (const std::string& name : entries(folder))
        if (name.starts_with("core"))
            return true;
    return false;
}

// A copy of the program with the modules it loads from beside itself, in a folder "nobody" may
// enter: the build may lie below a folder only its owner enters (a clone in a private temporary
// folder), and the modules are read by the running program, not opened by the test.
std::string copyWithModules(const std::string& program, const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path from = fs::canonical(program);
    const fs::path modules = fs::path(folder) / "modules";
    fs::create_directories(modules);
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(modules, fs::perms(0755));
    const fs::path to = fs::path(folder) / from.filename();
    fs::copy_file(from, to);
    fs::permissions(to, fs::perms(0755));
    for (const fs::directory_entry& module :
         fs::directory_iterator(from.parent_path() / "modules")) {
        const fs::path copy = modules / module.path().filename();
        fs::copy_file(module.path(), copy);
        fs::permissions(copy, fs::perms(0644));
    }
    return to.string();
}

void makeFolderOfNobody(const std::string& folder) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chown(folder.c_str(), unprivilegedUser, unprivilegedGroup), 0);
}

// A plain program of the same user, started the same way: the kernel lets another process of
// that user read its /proc files and attach, and a crash dumps its core. Without it, the checks
// of our programs could pass for reasons of the machine's own.
void expectTheKernelAllowsAllOfItForAPlainProgram(const TempFolder& dir) {
    const std::string folder = dir / "plain";
    makeFolderOfNobody(folder);
    UnprivilegedProgram plain(folder, {"/bin/sleep", "60"});
    ASSERT_TRUE(plain.runsItsProgram());
    EXPECT_EQ(spyOn(plain.pid()), "environ readable, attached");
    EXPECT_TRUE(plain.crashDumpedCore());
    EXPECT_TRUE(holdsCore(folder));
}

void expectPrivate(UnprivilegedProgram& program, const std::string& folder) {
    EXPECT_EQ(spyOn(program.pid()), "environ denied, attach refused");
    EXPECT_FALSE(program.crashDumpedCore());
    EXPECT_FALSE(holdsCore(folder));
}

TEST(ProcessSecrecy, TheBatchWaitingOnTheDirectoryWithThePasswordReadKeepsItsMemory) {
    ASSERT_EQ(::geteuid(), 0u) << "becoming another user needs root";
    TempFolder dir;
    const std::string folder = dir / "batch";
    makeFolderOfNobody(folder);
    const std::string passwordFile = folder + "/admin.pw";
    writeFile(passwordFile, "Geheim-123\n", 0600);
    ASSERT_EQ(::chown(passwordFile.c_str(), unprivilegedUser, unprivilegedGroup), 0);

    SilentServer server;
    const std::string program = copyWithModules(TARVELIN_BATCH_PATH, dir / "program");
    UnprivilegedProgram batch(folder, {program, "--from-directory",
                                       "ldap://127.0.0.1:" + std::to_string(server.port()),
                                       "--base", "DC=t", "--bind", "admin@T", "--password-file",
                                       passwordFile, "konten.txt"});
    // Its StartTLS request shows that it read the password and now waits on the directory.
    ASSERT_TRUE(server.requestArrived(30));
    expectPrivate(batch, folder);
    expectTheKernelAllowsAllOfItForAPlainProgram(dir);
}

TEST(ProcessSecrecy, TheWindowKeepsItsMemory) {
    ASSERT_EQ(::geteuid(), 0u) << "becoming another user needs root";
    TempFolder dir;
    const std::string folder = dir / "window";
    makeFolderOfNobody(folder);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    UnprivilegedProgram window(folder, {TARVELIN_WINDOW_PATH});
    ASSERT_TRUE(window.runsItsProgram());
    window.awaitStartUp();
    expectPrivate(window, folder);
    expectTheKernelAllowsAllOfItForAPlainProgram(dir);
}

} // namespace
} // namespace tarvelin
