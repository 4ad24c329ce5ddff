// What interrupted runs left beside a file on a POSIX system: the complete backup of an in-place
// rewrite (PosixRewrite.cpp), written back into the file by the next import, and the side files
// of killed runs, removed by the next run that makes one of the same kind.

#include "platform/Failure.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixIo.h"
#include "platform/PosixSideFiles.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarvelin {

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

namespace {

// Puts back the backup an interrupted in-place rewrite left beside a file (see PosixRewrite.cpp).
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

bool PosixFileSystem::restoreInterruptedRewrite(const std::string& path) {
    std::optional<std::string> target = resolvedTarget(path);
    return target && Recovery(path, std::move(*target)).run();
}

} // namespace tarvelin
