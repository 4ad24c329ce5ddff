#include "PosixFileSystem.h"

#include "Failure.h"
#include "HugePages.h"
#include "Texts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarvelin {
namespace {

constexpr std::size_t kibibyte = 1024;
constexpr std::size_t outputBufferBytes = 64 * kibibyte;
constexpr std::size_t readChunkBytes = 64 * kibibyte;
constexpr std::size_t pieceBytes = 256 * kibibyte;
// Written bytes are handed on to the disk in steps of this size.
constexpr std::size_t writebackBytes = 8 * kibibyte * kibibyte;
constexpr long nanosecondsPerSecond = 1'000'000'000L;
constexpr mode_t anyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t permissionBits = 07777;
constexpr mode_t privateMode = S_IRUSR | S_IWUSR;
constexpr char pathSeparator = '/';
constexpr char hiddenPrefix = '.';

// Temporary names beside a file "<name>": ".<name>.tarvelin-XXXXXX" holds the new content on
// its way to replacing the file; ".<name>.tarvelin-backup-XXXXXX" holds the old content while
// the file is rewritten in place. Only the former is ever removed by a later run: a backup
// left by a crash may be the one intact copy of the old content, so it stays for the operator.
constexpr std::string_view tempMarker = ".tarvelin-";
constexpr std::string_view backupMarker = ".tarvelin-backup-";
constexpr std::string_view uniqueTemplate = "XXXXXX";
constexpr std::size_t maxNameBytes = NAME_MAX;

// Owns one file descriptor; closes it, ignoring errors, unless it was closed with a check.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes and returns 0, or the errno of a failing close (the descriptor is gone either way).
    int close() {
        const int fd = std::exchange(m_fd, -1);
        return ::close(fd) == 0 ? 0 : errno;
    }

private:
    int m_fd;
};

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * nanosecondsPerSecond +
                st.st_mtim.tv_nsec};
}

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes a non-blocking flock. A file system without advisory locks (ENOLCK, EOPNOTSUPP)
// cannot stand in for sharing; the operation goes on unlocked there. Returns 0 or the errno
// that refuses the lock, EWOULDBLOCK when another open file holds a conflicting one.
int tryLock(int fd, int operation) {
    if (::flock(fd, operation | LOCK_NB) == 0)
        return 0;
    const int err = errno;
    return err == ENOLCK || err == EOPNOTSUPP ? 0 : err;
}

// Writes all of `bytes` at the file offset, retrying interrupted and partial writes. A short
// write is followed by another attempt, which reports why the first one stopped. Returns 0 or
// the errno; `written` tells how many bytes reached the file.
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

// Starts the disk writing `bytes` bytes of the file from `from` on, without waiting for it, so
// that the fsync that follows finds most of them written already. Only a hint: the fsync still
// forces everything to the disk and reports every failure (starting writeback does not take a
// write error from the file's record, as waiting for it would).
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

// As writeAll for a large text written from the file's start, in pieces, each handed to the
// disk as soon as it is in the file: the disk works while the next pieces are copied.
int writeAllHandingOn(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const std::size_t piece = std::min(writebackBytes, bytes.size() - written);
        std::size_t done = 0;
        const int err = writeAll(fd, bytes.substr(written, piece), done);
        written += done;
        if (err != 0)
            return err;
        startWriteback(fd, written - done, done);
    }
    return 0;
}

// As writeAll, at offset 0 and following, independent of the file offset.
int writeAllAtStart(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                                   static_cast<off_t>(written));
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

// Reads from offset 0 (pread) or from the file offset up to the end of the file. `sizeHint`
// is the size fstat reported; the file may still turn out longer or shorter. The buffer is
// reserved before its first byte is written, so that a large one is laid out in huge pages
// (a few dozen page faults instead of one per 4 KiB).
int readAll(int fd, bool fromStart, std::size_t sizeHint, std::string& out) {
    out.clear();
    out.reserve(sizeHint + 1); // one spare byte, so that the end is seen without growing
    adviseHugePages(out.data(), out.capacity());
    out.resize(sizeHint + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == out.size())
            out.resize(out.size() + std::max(readChunkBytes, out.size() / 2));
        const ssize_t n =
            fromStart ? ::pread(fd, out.data() + used, out.size() - used, static_cast<off_t>(used))
                      : ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    out.resize(used);
    return 0;
}

// Forces a folder's entries to the disk, so that a rename or a new name survives a power cut.
// File systems that cannot sync a folder (EINVAL) keep their entries as they do.
int syncFolder(const std::string& folder) {
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return errno;
    if (::fsync(dir.get()) != 0 && errno != EINVAL)
        return errno;
    return 0;
}

struct FolderAndName {
    std::string folder; // without a trailing "/", except for the root itself
    std::string name;
};

FolderAndName splitResolved(const std::string& resolved) {
    const auto slash = resolved.find_last_of(pathSeparator);
    if (slash == 0)
        return {"/", resolved.substr(1)};
    return {resolved.substr(0, slash), resolved.substr(slash + 1)};
}

// ".<name><marker>", shortened so that the unique part still fits into one name component.
// The same shortening is used when leftovers are looked for, so they are always recognised.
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

// A file created beside the target that is removed again unless it was given away by a
// rename. Holds an exclusive flock while open, so that a cleaning run never takes it for a
// leftover of a crash.
class SideFile {
public:
    SideFile(const std::string& folder, const std::string& prefix) {
        m_path = joinPath(folder, prefix + std::string(uniqueTemplate));
        m_fd.reset(::mkostemp(m_path.data(), O_CLOEXEC));
        if (!m_fd.valid()) {
            m_error = errno;
            m_path.clear();
            return;
        }
        ::flock(m_fd.get(), LOCK_EX | LOCK_NB); // a brand-new name: nobody else holds it
    }
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile() { discard(); }

    bool created() const { return !m_path.empty(); }
    int error() const { return m_error; }
    int fd() const { return m_fd.get(); }
    const std::string& path() const { return m_path; }
    int close() { return m_fd.close(); }
    // The name now belongs to someone else (renamed over the target), or is to stay.
    void keep() { m_path.clear(); }
    void discard() {
        if (m_fd.valid())
            m_fd.close();
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        m_path.clear();
    }

private:
    Descriptor m_fd;
    std::string m_path;
    int m_error = 0;
};

// Removes temporary files of earlier runs that were killed between creating their temporary
// file and renaming it. Taken only: names of exactly our pattern for this target, regular
// files with a single link owned by us or by the target's owner (a run as root gives its
// temporary file that owner), that no live writer holds locked. Runs while the caller holds
// the target's exclusive lock, which every writer of the target holds too.
void removeLeftoverTemps(const std::string& folder, const std::string& prefix, uid_t targetOwner) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const int dirFd = ::dirfd(dir);
    std::vector<std::string> candidates;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() == prefix.size() + uniqueTemplate.size() && name.starts_with(prefix))
            candidates.emplace_back(name);
    }
    for (const std::string& name : candidates) {
        Descriptor fd(::openat(dirFd, name.c_str(),
                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            (st.st_uid != ::geteuid() && st.st_uid != targetOwner) || st.st_nlink != 1)
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat named {};
        if (::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameInode(st, named))
            ::unlinkat(dirFd, name.c_str(), 0);
    }
    ::closedir(dir);
}

// Gives `to` every extended attribute of `from` (ACLs, security labels, user attributes).
// False when one cannot be copied: a new inode would then not be the same file to its users.
bool copyExtendedAttributes(int from, int to) {
    ssize_t listSize = ::flistxattr(from, nullptr, 0);
    if (listSize < 0)
        return errno == ENOTSUP;
    if (listSize == 0)
        return true;
    std::string names(static_cast<std::size_t>(listSize), '\0');
    listSize = ::flistxattr(from, names.data(), names.size());
    if (listSize < 0)
        return false;
    names.resize(static_cast<std::size_t>(listSize));
    std::string value;
    for (std::size_t at = 0; at < names.size();) {
        const char* name = names.c_str() + at;
        at += std::string_view(name).size() + 1;
        const ssize_t valueSize = ::fgetxattr(from, name, nullptr, 0);
        if (valueSize < 0)
            return false;
        value.assign(static_cast<std::size_t>(valueSize), '\0');
        const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
        if (got < 0 || ::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0)
            return false;
    }
    return true;
}

// One replacement of a file's content. The target is open read-write and exclusively locked
// for the whole operation; `m_locked` is its state as checked against the caller's identity.
class Rewrite {
public:
    Rewrite(const std::string& shownPath, std::string target, std::string_view bytes)
        : m_shownPath(shownPath)
        , m_target(std::move(target))
        , m_parts(splitResolved(m_target))
        , m_bytes(bytes) {}

    void run(const FileIdentity& expected) {
        m_fd.reset(::open(m_target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!m_fd.valid() || ::fstat(m_fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            throw cannotCreate();
        // Root may write a file without any write bit; the file's owner still meant it to stay
        // as it is.
        if ((opened.st_mode & anyWriteBit) == 0)
            throw cannotCreate();
        if (tryLock(m_fd.get(), LOCK_EX) != 0)
            throw cannotCreate();
        if (::fstat(m_fd.get(), &m_locked) != 0)
            throw cannotCreate();
        if (!(identityOf(m_locked) == expected) || !targetStillNamesLockedFile())
            throw changed();

        if (m_locked.st_nlink == 1 && replaceByRename())
            return;
        rewriteInPlace();
    }

private:
    Failure cannotCreate() const {
        return Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(m_shownPath));
    }
    Failure changed() const {
        return Failure(FailureCode::FileChanged, texts::fileChangedBeforeRewrite(m_shownPath));
    }
    static Failure writeFailed() {
        return Failure(FailureCode::StreamWrite, std::string(texts::streamWriteError));
    }

    bool targetStillNamesLockedFile() const {
        struct stat named {};
        return ::stat(m_target.c_str(), &named) == 0 && sameInode(named, m_locked);
    }

    // Throws FileChanged when a writer that ignores advisory locks changed the file meanwhile.
    void checkUnchanged() const {
        struct stat now {};
        if (::fstat(m_fd.get(), &now) != 0 || !(identityOf(now) == identityOf(m_locked)) ||
            !targetStillNamesLockedFile())
            throw changed();
    }

    // The new content goes to a temporary file that is renamed over the target: at every
    // moment the target's name holds the old or the new content in full. False (nothing
    // changed) when the new inode could not be the same file to its users: a folder we may
    // not write, an owner, group, mode or attribute we may not give it, a name that cannot be
    // renamed over.
    bool replaceByRename() {
        const std::string prefix = sidePrefix(m_parts.name, tempMarker);
        removeLeftoverTemps(m_parts.folder, prefix, m_locked.st_uid);
        SideFile temp(m_parts.folder, prefix);
        if (!temp.created())
            return false;
        if (::fchown(temp.fd(), m_locked.st_uid, m_locked.st_gid) != 0 ||
            ::fchmod(temp.fd(), m_locked.st_mode & permissionBits) != 0 ||
            !copyExtendedAttributes(m_fd.get(), temp.fd()))
            return false;

        std::size_t written = 0;
        if (writeAllHandingOn(temp.fd(), m_bytes, written) != 0 || ::fsync(temp.fd()) != 0 ||
            temp.close() != 0)
            throw writeFailed();
        checkUnchanged();
        if (::rename(temp.path().c_str(), m_target.c_str()) != 0) {
            const int err = errno;
            // A bind-mounted file or a sticky folder refuses the rename, yet may be written.
            if (err == EBUSY || err == EXDEV || err == EPERM || err == EACCES)
                return false;
            throw writeFailed();
        }
        temp.keep();
        // The file holds all new bytes; failing to make the rename durable is still reported.
        if (syncFolder(m_parts.folder) != 0)
            throw writeFailed();
        return true;
    }

    // The target's inode is rewritten, so hard links, owner and attributes stay as they are.
    // The old content is kept in memory and, where the folder allows it, in a backup file
    // beside the target, which a crash leaves behind as the intact old content. Room for a
    // longer text is reserved before the first byte changes, so a full disk usually fails
    // without touching the file; any later failure writes the old bytes back.
    void rewriteInPlace() {
        std::string original;
        if (const int err =
                readAll(m_fd.get(), true, static_cast<std::size_t>(m_locked.st_size), original))
            throw ioError(err, m_shownPath);
        if (original.size() != static_cast<std::size_t>(m_locked.st_size))
            throw changed();
        checkUnchanged();

        SideFile backup(m_parts.folder, sidePrefix(m_parts.name, backupMarker));
        if (backup.created() && !writeBackup(backup, original))
            backup.discard();

        const off_t newSize = static_cast<off_t>(m_bytes.size());
        if (m_bytes.size() > original.size()) {
            if (::posix_fallocate(m_fd.get(), 0, newSize) != 0) {
                restore(original, 0, backup);
                throw writeFailed();
            }
        }
        std::size_t written = 0;
        if (writeAllAtStart(m_fd.get(), m_bytes, written) != 0 ||
            ::ftruncate(m_fd.get(), newSize) != 0 || ::fsync(m_fd.get()) != 0) {
            restore(original, written, backup);
            throw writeFailed();
        }
        backup.discard();
    }

    // The backup keeps the mode 0600 of its creation: it is meant for the operator alone. Its
    // name is made durable before the first byte of the target changes.
    bool writeBackup(SideFile& backup, std::string_view original) const {
        std::size_t written = 0;
        return writeAll(backup.fd(), original, written) == 0 && ::fsync(backup.fd()) == 0 &&
               backup.close() == 0 && syncFolder(m_parts.folder) == 0;
    }

    // Puts back the first `overwritten` bytes of the old content and the old size. When that
    // succeeds the backup file is no longer needed; when it fails the backup stays.
    void restore(const std::string& original, std::size_t overwritten, SideFile& backup) {
        const std::string_view damaged =
            std::string_view(original).substr(0, std::min(overwritten, original.size()));
        std::size_t written = 0;
        const bool restored = writeAllAtStart(m_fd.get(), damaged, written) == 0 &&
                              ::ftruncate(m_fd.get(), static_cast<off_t>(original.size())) == 0 &&
                              ::fsync(m_fd.get()) == 0;
        if (restored)
            backup.discard();
        else
            backup.keep();
    }

    const std::string& m_shownPath;
    std::string m_target;
    FolderAndName m_parts;
    std::string_view m_bytes;
    Descriptor m_fd;
    struct stat m_locked {};
};

// The export's output: buffered, every write checked, forced to the disk at close.
class PosixOutputFile final : public OutputFile {
public:
    PosixOutputFile(int fd, std::string path)
        : m_fd(fd)
        , m_path(std::move(path)) {
        m_buffer.reserve(outputBufferBytes);
    }

    // Destroyed without close(): the descriptor and its lock are released, buffered bytes are
    // dropped. This is the path of an export that failed elsewhere.
    ~PosixOutputFile() override = default;

    void write(std::string_view bytes) override {
        if (!m_fd.valid())
            throw ioError(EBADF, m_path);
        if (m_buffer.size() + bytes.size() <= outputBufferBytes) {
            m_buffer.append(bytes);
            return;
        }
        flush();
        if (bytes.size() >= outputBufferBytes)
            writeThrough(bytes);
        else
            m_buffer.append(bytes);
    }

    // Closing twice is harmless; the first close decides.
    void close() override {
        if (!m_fd.valid())
            return;
        flush();
        if (::fsync(m_fd.get()) != 0)
            throw ioError(errno, m_path);
        if (const int err = m_fd.close())
            throw ioError(err, m_path);
    }

private:
    // On failure the bytes that did reach the file leave the buffer, so a later retry neither
    // loses nor repeats any.
    void flush() {
        std::size_t written = 0;
        const int err = writeAll(m_fd.get(), m_buffer, written);
        m_buffer.erase(0, written);
        wrote(written);
        if (err != 0)
            throw ioError(err, m_path);
    }

    void writeThrough(std::string_view bytes) {
        std::size_t written = 0;
        const int err = writeAll(m_fd.get(), bytes, written);
        wrote(written);
        if (err != 0) {
            m_buffer.assign(bytes.substr(written));
            throw ioError(err, m_path);
        }
    }

    // Hands what was written on to the disk in large steps, so that close() mostly finds it
    // there already.
    void wrote(std::size_t bytes) {
        m_written += bytes;
        if (m_written - m_handedOn >= writebackBytes) {
            startWriteback(m_fd.get(), m_handedOn, m_written - m_handedOn);
            m_handedOn = m_written;
        }
    }

    Descriptor m_fd;
    std::string m_path;
    std::string m_buffer;
    std::size_t m_written = 0;  // bytes in the file
    std::size_t m_handedOn = 0; // of those, the ones whose writeback was started
};

} // namespace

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
    if (const int err = tryLock(fd.get(), LOCK_SH))
        throw ioError(err, path);
    // The identity is taken before reading: a change made while reading shows at the rewrite.
    if (::fstat(fd.get(), &st) != 0)
        throw ioError(errno, path);
}

} // namespace

LoadedFile PosixFileSystem::readWhole(const std::string& path) {
    Descriptor fd;
    struct stat st {};
    openForReading(path, fd, st);
    LoadedFile loaded;
    loaded.identity = identityOf(st);
    if (const int err =
            readAll(fd.get(), false, static_cast<std::size_t>(st.st_size), loaded.bytes))
        throw ioError(err, path);
    return loaded;
}

FileIdentity PosixFileSystem::readPieces(const std::string& path,
                                         const std::function<bool(std::string_view)>& take) {
    Descriptor fd;
    struct stat st {};
    openForReading(path, fd, st);
    // One buffer for every piece: small enough to stay in the processor's cache between the
    // read and the caller's look at it.
    std::string piece(pieceBytes, '\0');
    for (;;) {
        const ssize_t n = ::read(fd.get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw ioError(errno, path);
        if (n == 0 || !take(std::string_view(piece.data(), static_cast<std::size_t>(n))))
            break;
    }
    return identityOf(st);
}

void PosixFileSystem::replaceContent(const std::string& path, std::string_view bytes,
                                     const FileIdentity& expected) {
    // A symlink stays a link: its final target is what gets replaced.
    char* resolved = path.empty() ? nullptr : ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
    std::string target(resolved);
    std::free(resolved); // NOLINT(cppcoreguidelines-no-malloc): realpath's contract
    Rewrite(path, std::move(target), bytes).run(expected);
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

std::unique_ptr<OutputFile> PosixFileSystem::createPrivate(const std::string& path) {
    // The file is emptied only once the lock is ours: a second create of a file that is still
    // being written fails without destroying what the first one wrote. O_NONBLOCK keeps a FIFO
    // from blocking the open; regular files ignore it.
    Descriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, privateMode));
    if (!fd.valid())
        throw ioError(errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw ioError(errno, path);
    // Never narrow the rights of a device or a pipe that happens to carry the chosen name.
    if (!S_ISREG(st.st_mode))
        throw ioError(EACCES, path);
    if (const int err = tryLock(fd.get(), LOCK_EX))
        throw ioError(err, path);
    if (::fchmod(fd.get(), privateMode) != 0 || ::ftruncate(fd.get(), 0) != 0)
        throw ioError(errno, path);
    return std::make_unique<PosixOutputFile>(fd.release(), path);
}

void PosixFileSystem::createContent(const std::string& path, std::string_view bytes) {
    const auto cannotCreate = [&] {
        return Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
    };
    if (path.empty() || path.back() == pathSeparator)
        throw cannotCreate();
    const auto slash = path.find_last_of(pathSeparator);
    const FolderAndName parts =
        slash == std::string::npos
            ? FolderAndName{".", path}
            : FolderAndName{slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0)
        throw cannotCreate();

    // The bytes go to a side file first; link() then gives them the name, and fails when
    // anything (a file, a symlink) took the name meanwhile: it never follows a link.
    SideFile temp(parts.folder, sidePrefix(parts.name, tempMarker));
    if (!temp.created())
        throw cannotCreate();
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t newFileMode = (S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH) & ~mask;
    if (::fchmod(temp.fd(), newFileMode) != 0)
        throw cannotCreate();
    std::size_t written = 0;
    if (writeAll(temp.fd(), bytes, written) != 0 || ::fsync(temp.fd()) != 0 || temp.close() != 0)
        throw Failure(FailureCode::StreamWrite, std::string(texts::streamWriteError));
    if (::link(temp.path().c_str(), path.c_str()) != 0)
        throw cannotCreate();
    temp.discard();
    if (syncFolder(parts.folder) != 0)
        throw Failure(FailureCode::StreamWrite, std::string(texts::streamWriteError));
}

// The journal of the directory's password changes.

namespace {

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

private:
    Descriptor m_fd;
    std::string m_path;
    std::string m_pending;
};

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of(pathSeparator);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::unique_ptr<AppendFile> PosixFileSystem::createJournal(const std::string& path) {
    // O_EXCL with O_CREAT never follows a symlink, dangling or not.
    Descriptor fd(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOCTTY | O_CLOEXEC, privateMode));
    if (!fd.valid()) {
        if (errno == EEXIST)
            throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
        throw ioError(errno, path);
    }
    if (const int err = tryLock(fd.get(), LOCK_EX))
        throw ioError(err, path);
    if (::fchmod(fd.get(), privateMode) != 0)
        throw ioError(errno, path);
    if (const int err = syncFolder(folderOf(path)))
        throw ioError(err, path);
    return std::make_unique<PosixAppendFile>(fd.release(), path);
}

std::unique_ptr<AppendFile> PosixFileSystem::openJournal(const std::string& path) {
    Descriptor fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        throw ioError(errno == ELOOP ? EACCES : errno, path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw ioError(errno, path);
    if (!S_ISREG(st.st_mode))
        throw ioError(EACCES, path);
    if (const int err = tryLock(fd.get(), LOCK_EX))
        throw ioError(err, path);
    return std::make_unique<PosixAppendFile>(fd.release(), path);
}

} // namespace tarvelin
