#include "directory/Secret.h"

#include "directory/DirectoryTexts.h"
#include "platform/Failure.h"
#include "platform/PosixIo.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string.h> // NOLINT(modernize-deprecated-headers): explicit_bzero is not in <cstring>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace tarvelin {
namespace {

constexpr mode_t groupOrOthers = S_IRWXG | S_IRWXO;

Failure sourceFailure(std::string message) {
    return Failure(FailureCode::PasswordSource, std::move(message));
}

// Reads bytes up to the first line end into `secret`; false on a read error or a line longer
// than a secret holds. The bytes pass through a one-byte buffer only, which is wiped.
bool readLine(int fd, Secret& secret) {
    char c = 0;
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0 || c == '\n' || c == '\r')
            break;
        if (!secret.push(c)) {
            ok = false;
            break;
        }
    }
    explicit_bzero(&c, sizeof c);
    return ok;
}

// The prompt and its line end on the terminal; a terminal that takes no text shows none.
void show(int fd, std::string_view text) {
    std::size_t written = 0;
    (void)writeAll(fd, text, written);
}

} // namespace

Secret::Secret(Secret&& other) noexcept {
    // Moving a string of reserved capacity hands over its buffer; nothing is copied.
    m_bytes = std::move(other.m_bytes);
    other.m_bytes.clear();
}

bool Secret::push(char c) {
    if (m_bytes.size() >= capacity)
        return false;
    m_bytes.push_back(c);
    return true;
}

void Secret::wipe() noexcept {
    if (m_bytes.capacity() > 0)
        explicit_bzero(m_bytes.data(), m_bytes.capacity());
    m_bytes.clear();
}

Secret readPasswordFile(const std::string& path) {
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw sourceFailure(texts::passwordFileUnusable(path));
    if ((st.st_mode & groupOrOthers) != 0)
        throw sourceFailure(texts::passwordFileTooOpen(path));
    Secret secret;
    if (!readLine(fd.get(), secret))
        throw sourceFailure(texts::passwordFileUnusable(path));
    if (secret.empty())
        throw sourceFailure(texts::passwordEmpty());
    return secret;
}

Secret readPasswordFromTerminal(std::string_view prompt) {
    const Descriptor tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    struct termios saved {};
    if (tty.get() < 0 || ::tcgetattr(tty.get(), &saved) != 0)
        throw sourceFailure(texts::passwordNoTerminal());
    struct termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    quiet.c_lflag |= ICANON;
    // Ctrl-C or Ctrl-Z while echo is off would leave the terminal silent for the shell; they
    // wait until the line is read and echo is back.
    sigset_t held;
    sigset_t previous;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTSTP);
    sigaddset(&held, SIGQUIT);
    ::sigprocmask(SIG_BLOCK, &held, &previous);
    show(tty.get(), prompt);
    Secret secret;
    bool ok = ::tcsetattr(tty.get(), TCSAFLUSH, &quiet) == 0 && readLine(tty.get(), secret);
    ::tcsetattr(tty.get(), TCSAFLUSH, &saved);
    show(tty.get(), "\n");
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (!ok)
        throw sourceFailure(texts::passwordNoTerminal());
    if (secret.empty())
        throw sourceFailure(texts::passwordEmpty());
    return secret;
}

} // namespace tarvelin
