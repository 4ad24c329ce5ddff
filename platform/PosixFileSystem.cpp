#include "platform/PosixFileSystem.h"

#include "platform/Failure.h"
#include "platform/HugePages.h"
#include "platform/PosixIo.h"
#include "platform/Texts.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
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
constexpr std::size_t readChunkBytes = 64 * kibibyte;
constexpr std::size_t pieceBytes = 256 * kibibyte;
constexpr long nanosecondsPerSecond = 1'000'000'000L;
constexpr mode_t anyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t permissionBits = 07777;
constexpr mode_t privateMode = S_IRUSR | S_IWUSR;

// Names beside a file "<name>": ".<name>.tarvelin-XXXXXX" holds the new content on its way to
// replacing the file; ".<name>.tarvelin-backup-XXXXXX" is a backup of the old content being
// made; ".<name>.tarvelin-backup.bak" is the complete, durable backup while the file is
// rewritten in place. Temporary names of a killed run are removed by a later one; the
// complete backup is the one intact copy of the old content and is put back by the next import.
constexpr std::string_view tempMarker = ".tarvelin-";
constexpr std::string_view backupMarker = ".tarvelin-backup-";
constexpr std::string_view backupSuffix = ".tarvelin-backup.bak";
// The backup's first line names the file it belongs to: "tarvelin-backup 1 DEV INO SIZE\n".
constexpr std::string_view backupHeaderTag = "tarvelin-backup 1 ";

FileIdentity identityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * nanosecondsPerSecond +
                st.st_mtim.tv_nsec};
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

// The fixed name of the complete backup beside the file `name`, shortened as sidePrefix does.
std::string backupName(const std::string& name) {
    const std::size_t room = maxNameBytes - 1 - backupSuffix.size();
    std::string out(1, hiddenPrefix);
    out.append(name, 0, std::min(name.size(), room));
    out.append(backupSuffix);
    return out;
}

std::string backupHeader(const struct stat& target) {
    return std::string(backupHeaderTag) + std::to_string(target.st_dev) + ' ' +
           std::to_string(target.st_ino) + ' ' + std::to_string(target.st_size) + '\n';
}

// Gives `from` the name `to` only if nothing has that name yet, so that a backup already
// there is never replaced. Returns 0 or the errno.
int renameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    // A file system without the flag: a second link, which fails on an existing name, then
    // the first name goes.
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// Compares the whole content of `fd` with `expected`, reading from offset 0 in pieces.
// Returns 0 with `same` set, or the errno of a failing read.
int compareContent(int fd, std::string_view expected, bool& same) {
    std::string piece(pieceBytes, '\0');
    std::size_t at = 0;
    same = false;
    for (;;) {
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            break;
        const auto got = static_cast<std::size_t>(n);
        if (got > expected.size() - at ||
            std::string_view(piece.data(), got) != expected.substr(at, got))
            return 0;
        at += got;
    }
    same = at == expected.size();
    return 0;
}

// One replacement of a file's content. The target is open read-write and exclusively locked
// for the whole operation; `m_locked` is its state as checked against what the caller loaded.
class Rewrite {
public:
    Rewrite(const std::string& shownPath, std::string target, std::string_view bytes,
            const LoadedFile& loaded)
        : m_shownPath(shownPath)
        , m_target(std::move(target))
        , m_parts(splitResolved(m_target))
        , m_bytes(bytes)
        , m_loaded(loaded) {}

    void run() {
        m_fd.reset(::open(m_target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        struct stat opened {};
        if (!m_fd.valid() || ::fstat(m_fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode))
            throw cannotCreate();
        // Root may write a file without any write bit; the file's owner still meant it to stay
        // as it is.
        if ((opened.st_mode & anyWriteBit) == 0)
            throw cannotCreate();
        if (const int err = tryLock(m_fd.get(), LOCK_EX))
            throw err == EWOULDBLOCK ? inUse() : cannotCreate();
        if (::fstat(m_fd.get(), &m_locked) != 0)
            throw cannotCreate();
        if (!(identityOf(m_locked) == m_loaded.identity) || !targetStillNamesLockedFile())
            throw changed();

        if (m_locked.st_nlink == 1 && replaceByRename())
            return;
        rewriteInPlace();
    }

private:
    Failure cannotCreate() const {
        return Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(m_shownPath));
    }
    Failure inUse() const { return Failure(FailureCode::FileInUse, texts::fileInUse(m_shownPath)); }
    Failure changed() const {
        return Failure(FailureCode::FileChanged, texts::fileChangedBeforeRewrite(m_shownPath));
    }
    Failure noBackup() const {
        return Failure(FailureCode::BackupImpossible, texts::backupImpossible(m_shownPath));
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

    // The identity cannot tell a same-size edit within one timestamp tick, nor one whose mtime
    // was put back (cp -p, rsync -t, unzip): the bytes themselves are read again and compared
    // with the loaded ones. Throws FileChanged on any difference.
    void checkContentAsLoaded() const {
        bool same = false;
        if (const int err = compareContent(m_fd.get(), m_loaded.bytes, same))
            throw ioError(err, m_shownPath);
        if (!same)
            throw changed();
        checkUnchanged();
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
        checkContentAsLoaded();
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
    // As a database's rollback journal: a complete backup of the old content is durable under
    // its fixed name before the first byte of the target changes, so that whatever stops this
    // run, the next import finds it and puts the old content back. The old content is the
    // loaded one, compared with the file under the lock. Room for a longer text is reserved
    // first, so a full disk usually fails without touching the file; any later failure writes
    // every old byte back.
    void rewriteInPlace() {
        checkContentAsLoaded();
        const std::string_view original = m_loaded.bytes;
        const std::string backup = writeBackup(original);

        const off_t newSize = static_cast<off_t>(m_bytes.size());
        if (m_bytes.size() > original.size()) {
            if (::posix_fallocate(m_fd.get(), 0, newSize) != 0) {
                undo(original, backup);
                throw writeFailed();
            }
        }
        std::size_t written = 0;
        if (writeAllAtStart(m_fd.get(), m_bytes, written) != 0 ||
            ::ftruncate(m_fd.get(), newSize) != 0 || ::fsync(m_fd.get()) != 0) {
            undo(original, backup);
            throw writeFailed();
        }
        removeBackup(backup);
    }

    // Makes the backup under a temporary name, every write checked and forced to the disk, and
    // only then gives it its fixed name, made durable too: a half-made backup never carries
    // that name. It keeps the mode 0600 of its creation: it is meant for the operator alone.
    // Returns its path; throws BackupImpossible, the target untouched, when any step fails.
    std::string writeBackup(std::string_view original) const {
        const std::string prefix = sidePrefix(m_parts.name, backupMarker);
        removeLeftoverTemps(m_parts.folder, prefix, m_locked.st_uid);
        SideFile temp(m_parts.folder, prefix);
        if (!temp.created())
            throw noBackup();
        std::size_t written = 0;
        if (writeAll(temp.fd(), backupHeader(m_locked), written) != 0 ||
            writeAll(temp.fd(), original, written) != 0 || ::fsync(temp.fd()) != 0 ||
            temp.close() != 0)
            throw noBackup();
        std::string path = joinPath(m_parts.folder, backupName(m_parts.name));
        if (renameNoReplace(temp.path(), path) != 0)
            throw noBackup();
        temp.keep();
        if (syncFolder(m_parts.folder) != 0) {
            ::unlink(path.c_str());
            throw noBackup();
        }
        return path;
    }

    // Puts back every byte of the old content and its size. Once that is on the disk the
    // backup goes; when it fails the backup stays for the next import.
    void undo(std::string_view original, const std::string& backup) const {
        std::size_t written = 0;
        if (writeAllAtStart(m_fd.get(), original, written) == 0 &&
            ::ftruncate(m_fd.get(), static_cast<off_t>(original.size())) == 0 &&
            ::fsync(m_fd.get()) == 0)
            removeBackup(backup);
    }

    // A backup that cannot be removed stays: the next import puts back what it holds, which is
    // then the old content of a file that holds the same lines sorted, so nothing is lost.
    void removeBackup(const std::string& backup) const {
        if (::unlink(backup.c_str()) == 0)
            syncFolder(m_parts.folder);
    }

    const std::string& m_shownPath;
    std::string m_target;
    FolderAndName m_parts;
    std::string_view m_bytes;
    const LoadedFile& m_loaded;
    Descriptor m_fd;
    struct stat m_locked {};
};

// Puts back the backup an interrupted in-place rewrite left beside a file (see Rewrite).
class Recovery {
public:
    Recovery(const std::string& shownPath, std::string target)
        : m_shownPath(shownPath)
        , m_target(std::move(target))
        , m_parts(splitResolved(m_target))
        , m_backup(joinPath(m_parts.folder, backupName(m_parts.name))) {}

    bool run() {
        struct stat named {};
        if (::lstat(m_backup.c_str(), &named) != 0)
            return false; // none there, or a folder we cannot look into: the read will tell
        // Never follow a link, never block on a FIFO: what lies there may be anyone's.
        Descriptor backup(
            ::open(m_backup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!backup.valid() || ::fstat(backup.get(), &st) != 0 || !sameInode(st, named))
            throw foreign();

        m_fd.reset(::open(m_target.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        struct stat target {};
        if (!m_fd.valid() || ::fstat(m_fd.get(), &target) != 0 || !S_ISREG(target.st_mode))
            throw notRestored();
        // A rewrite that is still running holds this lock: its backup is not a leftover.
        if (const int err = tryLock(m_fd.get(), LOCK_EX))
            throw err == EWOULDBLOCK ? inUse() : notRestored();
        if (::fstat(m_fd.get(), &target) != 0)
            throw notRestored();

        // Ours is a regular file with one link, made by this user or by the file's owner.
        if (!S_ISREG(st.st_mode) || st.st_nlink != 1 ||
            (st.st_uid != ::geteuid() && st.st_uid != target.st_uid))
            throw foreign();
        std::string bytes;
        if (readAll(backup.get(), true, static_cast<std::size_t>(st.st_size), bytes) != 0)
            throw notRestored();
        const std::string_view old = oldContentFor(bytes, target);

        std::size_t written = 0;
        if (writeAllAtStart(m_fd.get(), old, written) != 0 ||
            ::ftruncate(m_fd.get(), static_cast<off_t>(old.size())) != 0 ||
            ::fsync(m_fd.get()) != 0)
            throw notRestored();
        // Removed only while the name still is the file just checked.
        struct stat still {};
        if (::lstat(m_backup.c_str(), &still) != 0 || !sameInode(still, st) ||
            ::unlink(m_backup.c_str()) != 0 || syncFolder(m_parts.folder) != 0)
            throw notRestored();
        return true;
    }

private:
    Failure foreign() const {
        return Failure(FailureCode::BackupForeign, texts::backupForeign(m_shownPath, m_backup));
    }
    Failure notRestored() const {
        return Failure(FailureCode::BackupRestore, texts::backupNotRestored(m_shownPath, m_backup));
    }
    Failure inUse() const { return Failure(FailureCode::FileInUse, texts::fileInUse(m_shownPath)); }

    // The old content in a backup of `target`: after the header naming this very file (device
    // and inode) and the size of what follows. Anything else is not ours to apply.
    std::string_view oldContentFor(std::string_view bytes, const struct stat& target) const {
        const auto end = bytes.find('\n');
        if (end == std::string_view::npos || !bytes.starts_with(backupHeaderTag))
            throw foreign();
        const std::string_view rest = bytes.substr(end + 1);
        struct stat named = target;
        named.st_size = static_cast<off_t>(rest.size());
        if (bytes.substr(0, end + 1) != backupHeader(named))
            throw foreign();
        return rest;
    }

    const std::string& m_shownPath;
    std::string m_target;
    FolderAndName m_parts;
    std::string m_backup;
    Descriptor m_fd;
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
    if (const int err = tryLock(fd.get(), LOCK_SH)) {
        if (err == EWOULDBLOCK)
            throw Failure(FailureCode::FileInUse, texts::fileInUse(path));
        throw ioError(err, path);
    }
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

namespace {

// The final target of `path` (a symlink stays a link: its target is what gets replaced), or
// nothing when it cannot be resolved.
std::optional<std::string> resolvedTarget(const std::string& path) {
    char* resolved = path.empty() ? nullptr : ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return std::nullopt;
    std::string target(resolved);
    std::free(resolved); // NOLINT(cppcoreguidelines-no-malloc): realpath's contract
    return target;
}

} // namespace

void PosixFileSystem::replaceContent(const std::string& path, std::string_view bytes,
                                     const LoadedFile& loaded) {
    std::optional<std::string> target = resolvedTarget(path);
    if (!target)
        throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
    Rewrite(path, std::move(*target), bytes, loaded).run();
}

bool PosixFileSystem::restoreInterruptedRewrite(const std::string& path) {
    std::optional<std::string> target = resolvedTarget(path);
    return target && Recovery(path, std::move(*target)).run();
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

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of(pathSeparator);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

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
            syncFolder(folderOf(m_path));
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
        if (errno == EEXIST && heldLocked(path))
            throw Failure(FailureCode::FileInUse, texts::fileInUse(path));
        if (errno == EEXIST)
            throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
        throw ioError(errno, path);
    }
    // From here on the name is ours: a failure removes it again.
    auto file = std::make_unique<PosixAppendFile>(fd.release(), path);
    const auto fail = [&](int err) {
        file->discard();
        return ioError(err, path);
    };
    // Waits for the lock: on a name made a moment ago only another run's look whether the
    // journal is in use can hold one, and only for that moment.
    int locked = 0;
    while ((locked = ::flock(file->descriptor(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP)
        throw fail(errno);
    if (::fchmod(file->descriptor(), privateMode) != 0)
        throw fail(errno);
    if (const int err = syncFolder(folderOf(path)))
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
    if (const int err = tryLock(fd.get(), LOCK_EX)) {
        if (err == EWOULDBLOCK)
            throw Failure(FailureCode::FileInUse, texts::fileInUse(path));
        throw ioError(err, path);
    }
    return std::make_unique<PosixAppendFile>(fd.release(), path);
}

} // namespace tarvelin
