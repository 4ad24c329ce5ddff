#include "platform/PosixIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>

namespace tarvelin {

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int tryLock(int fd, int operation) {
    if (::flock(fd, operation | LOCK_NB) == 0)
        return 0;
    const int err = errno;
    return err == ENOLCK || err == EOPNOTSUPP ? 0 : err;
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

FolderAndName splitResolved(const std::string& resolved) {
    const auto slash = resolved.find_last_of(pathSeparator);
    if (slash == 0)
        return {"/", resolved.substr(1)};
    return {resolved.substr(0, slash), resolved.substr(slash + 1)};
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

SideFile::SideFile(const std::string& folder, const std::string& prefix) {
    m_path = joinPath(folder, prefix + std::string(uniqueTemplate));
    m_fd.reset(::mkostemp(m_path.data(), O_CLOEXEC));
    if (!m_fd.valid()) {
        m_error = errno;
        m_path.clear();
        return;
    }
    ::flock(m_fd.get(), LOCK_EX | LOCK_NB); // a brand-new name: nobody else holds it
}

} // namespace tarvelin
