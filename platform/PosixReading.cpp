// Looking at files and reading them on a POSIX system: the import's existence test, the
// identity of a path, and whole-file and piece reads under a shared lock.

#include "platform/Failure.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixIo.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvelin {

bool PosixFileSystem::isExistingFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {

// Opens `path` for reading as both whole-file reads need it: a regular file, held under a
// shared lock, `st` describing it as it was once the lock was taken.
void openForReading(const std::string& path, Descriptor& fd, struct stat& st) {
    // O_NONBLOCK keeps a FIFO at that name from blocking the open; it is refused below.
    fd.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        throw ioError(errno, path);
    if (::fstat(fd.get(), &st) != 0)
        throw ioError(errno, path);
    if (S_ISDIR(st.st_mode))
        throw ioError(EISDIR, path);
    if (!S_ISREG(st.st_mode))
        throw ioError(EACCES, path);
    // The shared lock stands in for deny-write sharing: a writer that holds the exclusive lock
    // makes the open fail, as it would on a system with sharing modes.
    lockOrRefuse(fd.get(), LOCK_SH, path);
    // The identity is taken before reading: a change made while reading shows at the rewrite.
    if (::fstat(fd.get(), &st) != 0)
        throw ioError(errno, path);
}

} // namespace

LoadedFile PosixFileSystem::readWhole(const std::string& path, LoadRoom room) {
    Descriptor fd;
    struct stat st {};
    openForReading(path, fd, st);
    LoadedFile loaded;
    loaded.identity = identityOf(st);
    const auto size = static_cast<std::size_t>(st.st_size);
    if (const int err = readAll(fd.get(), false, size, loaded.bytes,
                                room == LoadRoom::Doubled ? size + roomBeyondDouble : 0))
        throw ioError(err, path);
    return loaded;
}

void PosixFileSystem::readWholeInto(const std::string& path, std::string& bytes) {
    Descriptor fd;
    struct stat st {};
    try {
        openForReading(path, fd, st);
    } catch (...) {
        bytes.clear();
        throw;
    }
    if (const int err = readAll(fd.get(), false, static_cast<std::size_t>(st.st_size), bytes)) {
        bytes.clear();
        throw ioError(err, path);
    }
}

FileIdentity PosixFileSystem::readPieces(const std::string& path,
                                         const std::function<bool(std::string_view)>& take) {
    Descriptor fd;
    struct stat st {};
    openForReading(path, fd, st);
    // One buffer for every piece, reused.
    std::string piece(pieceBytes, '\0');
    for (;;) {
        const ssize_t n = readSome(fd.get(), piece.data(), piece.size(), -1);
        if (n < 0)
            throw ioError(errno, path);
        if (n == 0 || !take(std::string_view(piece.data(), static_cast<std::size_t>(n))))
            break;
    }
    return identityOf(st);
}

std::optional<FileIdentity> PosixFileSystem::identify(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return identityOf(st);
    const int err = errno;
    if (err == ENOENT || err == ENOTDIR)
        return std::nullopt;
    throw ioError(err, path);
}

} // namespace tarvelin
