// The journal of the directory's password changes on a POSIX system: a private file that grows
// by records, held under an exclusive lock by the one run that writes it.

#include "platform/Failure.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixIo.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvelin {
namespace {

constexpr mode_t privateMode = S_IRUSR | S_IWUSR;

// Appended records wait in memory until sync(), which writes them with one write() where it
// can and forces them to the disk: one flush for every group of answers.
class PosixAppendFile final : public AppendFile {
public:
    PosixAppendFile(int fd, std::string path)
        : m_fd(fd)
        , m_path(std::move(path)) {}

    void append(std::string_view bytes) override { m_pending.append(bytes); }

    void sync() override {
        if (!m_fd.valid())
            throw ioError(EBADF, m_path);
        std::size_t written = 0;
        const int err = writeAll(m_fd.get(), m_pending, written);
        m_pending.erase(0, written);
        if (err != 0)
            throw ioError(err, m_path);
        if (::fsync(m_fd.get()) != 0)
            throw ioError(errno, m_path);
    }

    std::string readBack() override {
        struct stat st {};
        if (!m_fd.valid())
            throw ioError(EBADF, m_path);
        if (::fstat(m_fd.get(), &st) != 0)
            throw ioError(errno, m_path);
        std::string bytes;
        if (const int err = readAll(m_fd.get(), true, static_cast<std::size_t>(st.st_size), bytes))
            throw ioError(err, m_path);
        return bytes;
    }

    void discard() noexcept override {
        m_pending.clear();
        if (!m_fd.valid())
            return;
        struct stat held {};
        struct stat named {};
        // Removed while still locked, so that no other run can have claimed the name between.
        if (::fstat(m_fd.get(), &held) == 0 && ::lstat(m_path.c_str(), &named) == 0 &&
            sameInode(held, named) && ::unlink(m_path.c_str()) == 0)
            syncFolder(splitResolved(m_path).folder);
        m_fd.close();
    }

    int descriptor() const { return m_fd.get(); }

private:
    Descriptor m_fd;
    std::string m_path;
    std::string m_pending;
};

// Whether the regular file at `path` is held locked by another open file; nothing is followed.
bool heldLocked(const std::string& path) {
    const Descriptor fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    return fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
           tryLock(fd.get(), LOCK_SH) == EWOULDBLOCK;
}

} // namespace

std::unique_ptr<AppendFile> PosixFileSystem::createJournal(const std::string& path) {
    // O_EXCL with O_CREAT never follows a symlink, dangling or not.
    Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_NOCTTY | O_CLOEXEC,
                         privateMode));
    if (!fd.valid()) {
        const int err = errno; // heldLocked's own open may change errno
        if (err == EEXIST && heldLocked(path))
            throw Failure(FailureCode::FileInUse, texts::fileInUse(path));
        if (err == EEXIST)
            throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
        throw ioError(err, path);
    }
    // From here on the name is ours: a failure removes it again.
    auto file = std::make_unique<PosixAppendFile>(fd.release(), path);
    const auto fail = [&](int err) {
        file->discard();
        return ioError(err, path);
    };
    // Waits for the lock: on a name made a moment ago only another run's look whether the
    // journal is in use can hold one, and only for that moment.
    if (const int err = lockWaiting(file->descriptor()))
        throw fail(err);
    if (::fchmod(file->descriptor(), privateMode) != 0)
        throw fail(errno);
    if (const int err = syncFolder(splitResolved(path).folder))
        throw fail(err);
    return file;
}

std::unique_ptr<AppendFile> PosixFileSystem::openJournal(const std::string& path) {
    Descriptor fd(
        ::open(path.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        throw ioError(errno == ELOOP ? EACCES : errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw ioError(errno, path);
    if (!S_ISREG(st.st_mode))
        throw ioError(EACCES, path);
    lockOrRefuse(fd.get(), LOCK_EX, path);
    return std::make_unique<PosixAppendFile>(fd.release(), path);
}

} // namespace tarvelin
