#pragma once

// The low-level pieces that the POSIX file operations share: owned descriptors, checked reads
// and writes, durable folder entries, paths and identities, and files created beside a target.
// For the POSIX code of the product; the names of those files are in PosixSideFiles.h.

#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvelin {

inline constexpr char pathSeparator = '/';
inline constexpr char hiddenPrefix = '.';
inline constexpr std::string_view uniqueTemplate = "XXXXXX";
inline constexpr std::size_t maxNameBytes = NAME_MAX;
// Written bytes are handed on to the disk in steps of this size.
inline constexpr std::size_t writebackBytes = std::size_t{8} * 1024 * 1024;
// Files read piece by piece (readPieces, the rewrite's comparison) are read in pieces of this
// size: small enough to stay in the processor's cache between the read and the look at it.
inline constexpr std::size_t pieceBytes = std::size_t{64} * 1024;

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

bool sameInode(const struct stat& a, const struct stat& b);

// Takes a non-blocking flock. A file system without advisory locks (ENOLCK, EOPNOTSUPP)
// cannot stand in for sharing; the operation goes on unlocked there. Returns 0 or the errno
// that refuses the lock, EWOULDBLOCK when another open file holds a conflicting one.
int tryLock(int fd, int operation);
// Takes an exclusive flock, waiting for it. 0 also where the file system keeps no locks: the
// file is then as unguarded as any other there.
int lockWaiting(int fd);
// tryLock, its refusal thrown: FileInUse when another holds the lock, Io otherwise.
void lockOrRefuse(int fd, int operation, const std::string& path);

// Writes all of `bytes` at the file offset, retrying interrupted and partial writes. A short
// write is followed by another attempt, which reports why the first one stopped. Returns 0 or
// the errno; `written` tells how many bytes reached the file.
int writeAll(int fd, std::string_view bytes, std::size_t& written);

// Reads up to `size` bytes at offset `at` (pread) or, with a negative `at`, at the file offset,
// retrying interrupted reads. Returns the count, 0 at the end of the file, or -1 with errno set.
ssize_t readSome(int fd, char* data, std::size_t size, off_t at);

// As writeAll, at offset `at` and following, independent of the file offset.
int writeAllAt(int fd, std::string_view bytes, std::size_t at, std::size_t& written);
// As writeAll, at offset 0 and following, independent of the file offset.
inline int writeAllAtStart(int fd, std::string_view bytes, std::size_t& written) {
    return writeAllAt(fd, bytes, 0, written);
}

// Reads from offset 0 (pread) or from the file offset up to the end of the file into `out`.
// `sizeHint` is the size fstat reported; the file may still turn out longer or shorter. `out`
// keeps room for `room` bytes more, which are not touched. Returns 0 or the errno of a failing
// read.
int readAll(int fd, bool fromStart, std::size_t sizeHint, std::string& out, std::size_t room = 0);

// Starts the disk writing `bytes` bytes of the file from `from` on, without waiting for it, so
// that the fsync that follows finds most of them written already. Only a hint: the fsync still
// forces everything to the disk and reports every failure (starting writeback does not take a
// write error from the file's record, as waiting for it would).
void startWriteback(int fd, std::size_t from, std::size_t bytes);

// Forces a folder's entries to the disk, so that a rename or a new name survives a power cut.
// File systems that cannot sync a folder (EINVAL) keep their entries as they do.
int syncFolder(const std::string& folder);

struct FolderAndName {
    std::string folder; // without a trailing "/", except for the root itself
    std::string name;
};

// The folder of a path and the name in it: "." for a path without a "/", the root for a name
// right under it. The one split of a path for the file operations.
FolderAndName splitResolved(const std::string& path);

// ".<name><marker>", shortened so that the unique part still fits into one name component.
// The same shortening is used when leftovers are looked for, so they are always recognised.
std::string sidePrefix(const std::string& name, std::string_view marker);

std::string joinPath(const std::string& folder, const std::string& name);

// The final target of `path` (a symlink stays a link: its target is what gets replaced), or
// nothing when it cannot be resolved.
std::optional<std::string> resolvedTarget(const std::string& path);

// The identity of the file `st` describes.
FileIdentity identityOf(const struct stat& st);

// A file created beside the target that is removed again unless it was given away by a
// rename. Holds an exclusive flock from its creation to its end (also after close() of the
// written descriptor), so that a cleaning run never takes it for a leftover of a crash.
class SideFile {
public:
    SideFile(const std::string& folder, const std::string& prefix);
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
        m_lock.close();
    }

private:
    static constexpr int newNameAttempts = 8;
    Descriptor m_fd;
    Descriptor m_lock; // the exclusive flock, on a descriptor of its own
    std::string m_path;
    int m_error = 0;
};

} // namespace tarvelin
