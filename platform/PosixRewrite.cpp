// Replacing an account file's content on a POSIX system: by a new file renamed over it where
// the new inode can be the same file to its users, else in place behind a durable backup that
// the next import puts back (PosixRecovery.cpp) should this run be stopped halfway.

#include "platform/Failure.h"
#include "platform/FileTexts.h"
#include "platform/Parallel.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixIo.h"
#include "platform/PosixSideFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace tarvelin {
namespace {

constexpr mode_t anyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;
constexpr mode_t permissionBits = 07777;
// From this size on the comparison under the lock runs on a thread of its own beside the fsync:
// reading back 1 MiB takes about as long as a thread's start on a virtual machine.
constexpr std::size_t comparedBesideFrom = std::size_t{1} << 20;

// Writes what `content` produces to `fd` from offset 0 on, each piece where the one before it
// ended. With `handOn`, every writebackBytes are handed to the disk as soon as they are in the
// file: the disk works while the next pieces are made. Returns 0 or the errno; a content that
// does not produce exactly its size counts as a failed write.
int writeContent(int fd, const NewContent& content, bool handOn) {
    std::size_t at = 0;
    std::size_t handed = 0;
    int err = 0;
    content.produce([&](std::string_view piece) {
        std::size_t done = 0;
        err = writeAllAt(fd, piece, at, done);
        at += done;
        if (err != 0)
            return false;
        if (handOn && at - handed >= writebackBytes) {
            startWriteback(fd, handed, at - handed);
            handed = at;
        }
        return true;
    });
    if (err != 0)
        return err;
    if (handOn && at > handed)
        startWriteback(fd, handed, at - handed);
    return at == content.size ? 0 : EIO;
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
        const ssize_t n = readSome(fd, piece.data(), piece.size(), static_cast<off_t>(at));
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
    Rewrite(const std::string& shownPath, std::string target, const NewContent& content,
            const LoadedFile& loaded)
        : m_shownPath(shownPath)
        , m_target(std::move(target))
        , m_parts(splitResolved(m_target))
        , m_content(content)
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

    // The temporary file is forced to the disk while the target's bytes are compared with the
    // loaded ones on a second thread: neither depends on the other, and the rename waits for
    // both. The fsync stays on the calling thread, in its place among the others. A failing
    // fsync is reported before a changed file, as when the two ran one after the other, which
    // a small file does: its comparison takes less than a thread's start.
    void syncWhileChecking(SideFile& temp) const {
        const auto sync = [&] {
            if (::fsync(temp.fd()) != 0 || temp.close() != 0)
                throw writeFailed();
        };
        const auto check = [&] {
            checkContentAsLoaded();
        };
        if (m_loaded.bytes.size() < comparedBesideFrom) {
            sync();
            check();
            return;
        }
        runBeside(sync, check);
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

        if (writeContent(temp.fd(), m_content, true) != 0)
            throw writeFailed();
        syncWhileChecking(temp);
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

        const off_t newSize = static_cast<off_t>(m_content.size);
        if (m_content.size > original.size()) {
            if (::posix_fallocate(m_fd.get(), 0, newSize) != 0) {
                undo(original, backup);
                throw writeFailed();
            }
        }
        int err = 0;
        try {
            err = writeContent(m_fd.get(), m_content, false);
        } catch (...) {
            undo(original, backup);
            throw;
        }
        if (err != 0 || ::ftruncate(m_fd.get(), newSize) != 0 || ::fsync(m_fd.get()) != 0) {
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
    const NewContent& m_content;
    const LoadedFile& m_loaded;
    Descriptor m_fd;
    struct stat m_locked {};
};

} // namespace

void PosixFileSystem::replaceContent(const std::string& path, const NewContent& content,
                                     const LoadedFile& loaded) {
    std::optional<std::string> target = resolvedTarget(path);
    if (!target)
        throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
    Rewrite(path, std::move(*target), content, loaded).run();
}

} // namespace tarvelin
