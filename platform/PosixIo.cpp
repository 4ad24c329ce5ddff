#include "platform/PosixIo.h"

#include "platform/Failure.h"
#include "platform/FileTexts.h"
#include "platform/HugePages.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <vector>

namespace tarvelin {
namespace {

constexpr std::size_t readChunkBytes = std::size_t{64} * 1024;
constexpr long nanosecondsPerSecond = 1'000'000'000L;

} // namespace

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int tryLock(int fd, int operation) {
    if (::flock(fd, operation | LOCK_NB) == 0)
        return 0;
    const int err = errno;
    return err == ENOLCK || err == EOPNOTSUPP ? 0 : err;
}

void lockOrRefuse(int fd, int operation, const std::string& path) {
    if (const int err = tryLock(fd, operation))
        throw err == EWOULDBLOCK ? Failure(FailureCode::FileInUse, texts::fileInUse(path))
                                 : ioError(err, path);
}

int writeAll(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC; // a regular file that takes nothing has no room left
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

void startWriteback(int fd, std::size_t from, std::size_t bytes) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(bytes),
                      SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)from;
    (void)bytes;
#endif
}

int syncFolder(const std::string& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return errno;
    if (::fsync(dir.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

FolderAndName splitResolved(const std::string& path) {
    const auto slash = path.find_last_of(pathSeparator);
    if (slash == std::string::npos)
        return {".", path};
    if (slash == 0)
        return {"/", path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string sidePrefix(const std::string& name, std::string_view marker) {
    const std::size_t room = maxNameBytes - 1 - marker.size() - uniqueTemplate.size();
    std::string prefix(1, hiddenPrefix);
    prefix.append(name, 0, std::min(name.size(), room));
    prefix.append(marker);
    return prefix;
}

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.back() == pathSeparator ? folder + name : folder + pathSeparator + name;
}

ssize_t readSome(int fd, char* data, std::size_t size, off_t at) {
    for (;;) {
        const ssize_t n = at < 0 ? ::read(fd, data, size) : ::pread(fd, data, size, at);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

int writeAllAt(int fd, std::string_view bytes, std::size_t at, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                                   static_cast<off_t>(at + written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// The buffer is reserved before its first byte is written, so that a large one is laid out in
// huge pages (a few dozen page faults instead of one per 4 KiB).
int readAll(int fd, bool fromStart, std::size_t sizeHint, std::string& out, std::size_t room) {
    out.clear();
    // One spare byte, so that the end is seen without growing.
    out.reserve(sizeHint + 1 + room);
    prepareBlock(out.data(), sizeHint + 1);
    out.resize(sizeHint + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size())
            out.resize(out.size() + std::max(readChunkBytes, out.size() / 2));
        const ssize_t n = readSome(fd, out.data() + used, out.size() - used,
                                   fromStart ? static_cast<off_t>(used) : -1);
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return 0;
}

std::optional<std::string> resolvedTarget(const std::string& path) {
    char* resolved = path.empty() ? nullptr : ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    std::string target(resolved);
    std::free(resolved); // NOLINT(cppcoreguidelines-no-malloc): realpath's contract
    return target;
}

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * nanosecondsPerSecond +
                st.st_mtim.tv_nsec};
}

int lockWaiting(int fd) {
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0)
            return 0;
        if (errno == EINTR)
            continue;
        return errno == ENOLCK || errno == EOPNOTSUPP ? 0 : errno;
    }
}

SideFile::SideFile(const std::string& folder, const std::string& prefix) {
    // A run that removes leftovers of killed runs may open a brand-new name before it is locked
    // here, take it for a leftover and remove it; the name is then gone and another is drawn.
    for (int attempt = 0; attempt < newNameAttempts; ++attempt) {
        m_path = joinPath(folder, prefix + std::string(uniqueTemplate));
        m_fd.reset(::mkostemp(m_path.data(), O_CLOEXEC));
        if (!m_fd.valid()) {
            m_error = errno;
            break;
        }
        // The lock lives on a descriptor of its own, so that it outlasts the close of the
        // written one until the file has its place or is gone. Mode 0600: only this user opens
        // the file, and a remover holds the lock only for a moment.
        m_lock.reset(::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat made {};
        struct stat locked {};
        if (!m_lock.valid() || ::fstat(m_fd.get(), &made) != 0 ||
            ::fstat(m_lock.get(), &locked) != 0) {
            m_error = errno;
            break;
        }
        if (!sameInode(made, locked)) {
            m_error = EEXIST; // another file took the name meanwhile
            break;
        }
        if (const int err = lockWaiting(m_lock.get())) {
            m_error = err;
            break;
        }
        if (::fstat(m_fd.get(), &made) != 0) {
            m_error = errno;
            break;
        }
        if (made.st_nlink > 0)
            return;
        m_lock.close();
        m_fd.close();
        m_error = EEXIST;
    }
    // Only a file of our own making is removed; one that took its name meanwhile stays.
    if (m_fd.valid()) {
        struct stat made {};
        struct stat named {};
        if (::fstat(m_fd.get(), &made) == 0 && ::lstat(m_path.c_str(), &named) == 0 &&
            sameInode(made, named))
            ::unlink(m_path.c_str());
        m_fd.close();
    }
    m_lock.close();
    m_path.clear();
}

} // namespace tarvelin
