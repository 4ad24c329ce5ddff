// New files on a POSIX system. The export's files: each written as a new file of its own beside
// its path, then put in place by renames that can all be undone until the last one has
// succeeded. A file created whole (createContent): its name appears once all of it is on the disk.

#include "platform/Failure.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"
#include "platform/PosixIo.h"
#include "platform/PosixSideFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvelin {
namespace {

constexpr std::size_t outputBufferBytes = std::size_t{64} * 1024;
constexpr mode_t anyWriteBit = S_IWUSR | S_IWGRP | S_IWOTH;

bool cannotExchange(int err) {
    return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP;
}

Failure inUse(const std::string& path) {
    return Failure(FailureCode::FileInUse, texts::fileInUse(path));
}

class NewFile;

// One file of the set, from the look at its path to its place there.
struct Output {
    enum class Placed { Not, Exchanged, MovedAside, New };

    std::string path;
    FolderAndName parts;
    bool existed = false;
    struct stat old {}; // what stood at the path when it was looked at
    Descriptor oldLock; // holds the old file's exclusive lock, where it may be opened
    std::unique_ptr<SideFile> fresh;
    struct stat made {}; // the new file
    std::unique_ptr<NewFile> out;
    Placed placed = Placed::Not;
    std::unique_ptr<SideFile> aside; // the old file's name while it is moved aside
};

// Refuses what may not be replaced, before anything is created. A link is never followed:
// rename would replace the link itself, yet the operator meant the file it names.
void lookAtPath(Output& o) {
    const std::string& path = o.path;
    if (path.empty() || path.back() == pathSeparator)
        throw ioError(EISDIR, path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return; // a missing folder shows when the new file cannot be created in it
        throw ioError(errno, path);
    }
    if (S_ISLNK(st.st_mode))
        throw Failure(FailureCode::OutputIsLink, texts::outputIsLink(path));
    if (S_ISDIR(st.st_mode))
        throw ioError(EISDIR, path);
    // A device or a pipe that carries the chosen name is no file to replace.
    if (!S_ISREG(st.st_mode))
        throw ioError(EACCES, path);
    // A file we may not write, or one without any write bit (root may write it, yet its
    // owner meant it to stay), is not replaced either.
    if ((st.st_mode & anyWriteBit) == 0 ||
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        throw ioError(EACCES, path);
    // The old file's lock keeps two exports from mixing their files; one we may not open
    // for reading is replaced unlocked, if the folder lets us.
    o.oldLock.reset(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (o.oldLock.valid()) {
        struct stat opened {};
        if (::fstat(o.oldLock.get(), &opened) != 0 || !sameInode(opened, st))
            throw inUse(path);
        lockOrRefuse(o.oldLock.get(), LOCK_EX, path);
    }
    o.existed = true;
    o.old = st;
}

// A new file of the set: buffered, every write checked, forced to the disk at close. Its
// failures name the path the operator chose; the new file's own name is never shown.
class NewFile final : public OutputFile {
public:
    NewFile(SideFile& file, const std::string& shownPath)
        : m_file(file)
        , m_path(shownPath) {
        m_buffer.reserve(outputBufferBytes);
    }

    void write(std::string_view bytes) override {
        if (m_file.fd() < 0)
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

    // What is written so far goes to the disk without waiting for it: files forced to the disk
    // one after the other then have their bytes on the way at once, and each fsync waits less.
    void handOn() {
        if (m_file.fd() < 0)
            return;
        flush();
        if (m_written > m_handedOn) {
            startWriteback(m_file.fd(), m_handedOn, m_written - m_handedOn);
            m_handedOn = m_written;
        }
    }

    // Closing twice is harmless; the first close decides.
    void close() override {
        if (m_file.fd() < 0)
            return;
        flush();
        if (::fsync(m_file.fd()) != 0)
            throw ioError(errno, m_path);
        if (const int err = m_file.close())
            throw ioError(err, m_path);
    }

private:
    // On failure the bytes that did reach the file leave the buffer, so a later retry neither
    // loses nor repeats any.
    void flush() {
        std::size_t written = 0;
        const int err = writeAll(m_file.fd(), m_buffer, written);
        m_buffer.erase(0, written);
        wrote(written);
        if (err != 0)
            throw ioError(err, m_path);
    }

    void writeThrough(std::string_view bytes) {
        std::size_t written = 0;
        const int err = writeAll(m_file.fd(), bytes, written);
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
            startWriteback(m_file.fd(), m_handedOn, m_written - m_handedOn);
            m_handedOn = m_written;
        }
    }

    SideFile& m_file;
    const std::string& m_path;
    std::string m_buffer;
    std::size_t m_written = 0;  // bytes in the file
    std::size_t m_handedOn = 0; // of those, the ones whose writeback was started
};

class PosixStagedOutputs final : public StagedOutputs {
public:
    explicit PosixStagedOutputs(const std::vector<std::string>& paths)
        : m_outputs(paths.size()) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            m_outputs[i].path = paths[i];
            m_outputs[i].parts = splitResolved(paths[i]);
            lookAtPath(m_outputs[i]);
            for (std::size_t j = 0; j < i; ++j) {
                if (paths[j] == paths[i] || (m_outputs[j].existed && m_outputs[i].existed &&
                                             sameInode(m_outputs[j].old, m_outputs[i].old)))
                    throw Failure(FailureCode::SameFile, texts::listIsScript(paths[i]));
            }
        }
        for (Output& o : m_outputs) {
            // A run killed while writing left its new file, which holds passwords: the next
            // export of the same path removes it. Old files moved aside are never taken: one
            // may be all that is left of the file at the path.
            const std::string prefix = sidePrefix(o.parts.name, newMarker);
            removeLeftoverTemps(o.parts.folder, prefix, ::geteuid());
            o.fresh = std::make_unique<SideFile>(o.parts.folder, prefix);
            if (!o.fresh->created())
                throw ioError(o.fresh->error(), o.path);
            if (::fstat(o.fresh->fd(), &o.made) != 0)
                throw ioError(errno, o.path);
            o.out = std::make_unique<NewFile>(*o.fresh, o.path);
        }
    }

    // Without a commit the new files go; every path still holds what it held.
    ~PosixStagedOutputs() override = default;

    OutputFile& file(std::size_t index) override { return *m_outputs.at(index).out; }

    void commit() override {
        for (Output& o : m_outputs)
            o.out->handOn();
        for (Output& o : m_outputs)
            o.out->close();
        std::size_t placed = 0;
        try {
            for (; placed < m_outputs.size(); ++placed)
                place(m_outputs[placed]);
        } catch (...) {
            rollBack(placed + 1);
            throw;
        }
        // Until the new names are durable the old files stay at hand: a folder that cannot be
        // synced puts the old ones back. One sync makes every entry of its folder durable, so
        // a folder shared by several outputs is synced once.
        std::set<std::string> synced;
        for (const Output& o : m_outputs) {
            if (!synced.insert(o.parts.folder).second)
                continue;
            if (const int err = syncFolder(o.parts.folder)) {
                rollBack(m_outputs.size());
                throw ioError(err, o.path);
            }
        }
        bool removedOld = false;
        for (Output& o : m_outputs)
            removedOld = finish(o) || removedOld;
        // Only the removal of an old file changed a folder since its sync.
        if (removedOld)
            syncFolders();
    }

private:
    void place(Output& o) {
        const char* fresh = o.fresh->path().c_str();
        const char* path = o.path.c_str();
        if (o.existed) {
            // The exchange keeps the old file under the new file's name until the end: one
            // step undoes it, and a descriptor open on the old file never sees the new bytes.
            if (::renameat2(AT_FDCWD, fresh, AT_FDCWD, path, RENAME_EXCHANGE) == 0) {
                o.placed = Output::Placed::Exchanged;
                checkOldOne(o, o.fresh->path());
                return;
            }
            if (!cannotExchange(errno))
                throw ioError(errno, o.path);
            // A file system without exchange: the old file moves to a name of its own first.
            o.aside =
                std::make_unique<SideFile>(o.parts.folder, sidePrefix(o.parts.name, oldMarker));
            if (!o.aside->created())
                throw ioError(o.aside->error(), o.path);
            if (::rename(path, o.aside->path().c_str()) != 0)
                throw ioError(errno, o.path);
            o.placed = Output::Placed::MovedAside;
            checkOldOne(o, o.aside->path());
            if (::rename(fresh, path) != 0)
                throw ioError(errno, o.path);
            o.fresh->keep();
            return;
        }
        if (::renameat2(AT_FDCWD, fresh, AT_FDCWD, path, RENAME_NOREPLACE) != 0) {
            const int err = errno;
            if (err == EEXIST)
                throw takenMeanwhile(o);
            if (!cannotExchange(err))
                throw ioError(err, o.path);
            // Without the flag, a hard link gives the name only if it is still free.
            if (::link(fresh, path) != 0) {
                if (errno == EEXIST)
                    throw takenMeanwhile(o);
                throw ioError(errno, o.path);
            }
            ::unlink(fresh);
        }
        o.placed = Output::Placed::New;
        o.fresh->keep();
    }

    // The file moved away from the path must be the one looked at; another program may have
    // put a file of its own there meanwhile.
    static void checkOldOne(const Output& o, const std::string& nowAt) {
        struct stat st {};
        if (::lstat(nowAt.c_str(), &st) != 0 || !sameInode(st, o.old))
            throw inUse(o.path);
    }

    // The free name of a path was taken after it was looked at: by another file of this set
    // (a file system that ignores letter case) or by another program.
    Failure takenMeanwhile(const Output& o) const {
        struct stat st {};
        if (::lstat(o.path.c_str(), &st) == 0) {
            for (const Output& other : m_outputs) {
                if (&other != &o && sameInode(st, other.made))
                    return Failure(FailureCode::SameFile, texts::listIsScript(o.path));
            }
        }
        return inUse(o.path);
    }

    // Undoes the first `count` placements, the last one first.
    void rollBack(std::size_t count) {
        for (std::size_t i = std::min(count, m_outputs.size()); i-- > 0;) {
            Output& o = m_outputs[i];
            switch (o.placed) {
            case Output::Placed::Exchanged:
                ::renameat2(AT_FDCWD, o.fresh->path().c_str(), AT_FDCWD, o.path.c_str(),
                            RENAME_EXCHANGE);
                break;
            case Output::Placed::MovedAside:
                ::rename(o.aside->path().c_str(), o.path.c_str());
                o.aside->keep();
                break;
            case Output::Placed::New: {
                struct stat st {};
                if (::lstat(o.path.c_str(), &st) == 0 && sameInode(st, o.made))
                    ::unlink(o.path.c_str());
                break;
            }
            case Output::Placed::Not:
                break;
            }
            o.placed = Output::Placed::Not;
        }
        syncFolders();
    }

    // Best effort: the paths hold complete files whether or not this reaches the disk.
    void syncFolders() const {
        std::set<std::string> folders;
        for (const Output& o : m_outputs)
            folders.insert(o.parts.folder);
        for (const std::string& folder : folders)
            syncFolder(folder);
    }

    // Every new file is in place: the old ones go. True when one went.
    static bool finish(Output& o) {
        switch (o.placed) {
        case Output::Placed::Exchanged:
            o.fresh->discard(); // the old file, under the new file's former name
            return true;
        case Output::Placed::MovedAside:
            o.aside->discard();
            return true;
        case Output::Placed::New:
        case Output::Placed::Not:
            break;
        }
        return false;
    }

    std::vector<Output> m_outputs;
};

} // namespace

bool PosixFileSystem::isLink(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::unique_ptr<StagedOutputs>
PosixFileSystem::stageOutputs(const std::vector<std::string>& paths) {
    return std::make_unique<PosixStagedOutputs>(paths);
}

void PosixFileSystem::createContent(const std::string& path, std::string_view bytes) {
    const auto cannotCreate = [&] {
        return Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
    };
    if (path.empty() || path.back() == pathSeparator)
        throw cannotCreate();
    const FolderAndName parts = splitResolved(path);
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

} // namespace tarvelin
