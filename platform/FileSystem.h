#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

// Who a file is and what state it was in: equal identities mean nobody replaced or wrote the
// file in between (as far as the file system can tell).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// How large a loaded file's string is made: just the file, or with room for a text twice as
// long plus roomBeyondDouble bytes.
enum class LoadRoom { None, Doubled };
inline constexpr std::size_t roomBeyondDouble = 16;

// One file under two names: same device and inode. Size and time do not matter here.
inline bool sameFile(const std::optional<FileIdentity>& a, const std::optional<FileIdentity>& b) {
    return a && b && a->device == b->device && a->inode == b->inode;
}

class FileReading;

// Whether writing `output` would replace `input`: the same name, or the same file under another
// (a link, a hard link, a case-folding file system). An empty `input` names no file. A path
// that cannot even be looked at counts as no file: what cannot be looked at cannot be replaced
// either, and the write that follows reports why.
bool wouldReplace(FileReading& files, const std::string& output, const std::string& input);

struct LoadedFile {
    std::string bytes;
    FileIdentity identity;
};

// A file being written by the export. Writes may be buffered; close() writes what is left,
// forces it to the disk and releases the file. Every failure throws a Failure of code Io.
class OutputFile {
public:
    virtual ~OutputFile() = default;
    virtual void write(std::string_view bytes) = 0;
    virtual void close() = 0;
};

// New files that take the place of the files at their paths all together or not at all. Each
// is written as a file of its own beside its path (mode 0600, owned by the running user), so
// nothing at any path changes while they are written. commit() closes what is still open and
// puts every file at its path; if any step fails, every path holds again what it held before
// and the new files are gone. Destroyed without a successful commit(), the new files are
// removed and the paths are untouched. An open descriptor on a file that was replaced keeps
// reading its old bytes.
class StagedOutputs {
public:
    virtual ~StagedOutputs() = default;
    // The new file for paths[index] of stageOutputs().
    virtual OutputFile& file(std::size_t index) = 0;
    // Throws a Failure: Io classified from errno; FileInUse when another program holds, put
    // or replaced a file at a path meanwhile; SameFile when two paths turn out to be one file.
    virtual void commit() = 0;
};

// A file that grows by whole records and is made durable group by group (the journal of the
// directory's password changes). append() only buffers; sync() writes what was appended and
// forces it to the disk. A failing sync() throws a Failure of code Io; what reached the file then
// may end in a torn record, which a reader must ignore.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    virtual void append(std::string_view bytes) = 0;
    virtual void sync() = 0;
    // The file's bytes from its start as they are now (appends not yet synced excluded), read
    // through the file held open, so under its lock. Throws a Failure of code Io.
    virtual std::string readBack() = 0;
    // Removes the file from its path, if the path still names this very file, and gives up the
    // file and its lock: a journal claimed by a run that could not start. Never throws.
    virtual void discard() noexcept = 0;
};

// The file operations of the commands, in four roles, so that a command can take only the one
// it needs; FileSystem combines them. Paths are byte strings as the operator gave them. Every
// implementation offers every operation of the roles it implements.

// Looking at paths and reading files.
class FileReading {
public:
    virtual ~FileReading() = default;

    // The import's existence test: true only when `path` names an existing regular file
    // (a symlink counts as what it points to). Empty paths and folders fail.
    virtual bool isExistingFile(const std::string& path) = 0;

    // The identity of what `path` names now (symlinks followed), or nothing if it is absent.
    virtual std::optional<FileIdentity> identify(const std::string& path) = 0;

    // Reads the whole file while holding a shared advisory lock, so that a cooperating writer
    // cannot change it halfway. Throws a Failure of code Io classified from errno.
    LoadedFile readWhole(const std::string& path) { return readWhole(path, LoadRoom::None); }
    // The same, the bytes' string with the room asked for: a text that takes the loaded one's
    // place later needs no new memory then. The room is address space only until it is written.
    virtual LoadedFile readWhole(const std::string& path, LoadRoom room) = 0;
    // The bytes alone, as readWhole reads them, into `bytes`, whose memory is reused where it
    // has room; on a failure `bytes` holds nothing.
    virtual void readWholeInto(const std::string& path, std::string& bytes) = 0;

    // Hands the file's bytes to `take` in order, in pieces of bounded size, under the same lock
    // and with the same failures as readWhole; `take` returns false to stop reading early. So a
    // file can be checked line by line without a copy of it in memory. Gives the identity taken
    // before reading.
    virtual FileIdentity readPieces(const std::string& path,
                                    const std::function<bool(std::string_view)>& take) = 0;
};

// The new content of a rewrite, made piece by piece while it is written, so that it need not be
// held in memory beside the loaded bytes. `produce(write)` hands exactly `size` bytes to `write`,
// in order, in pieces, and stops once `write` returns false (the write failed); it may throw
// (memory), and the rewrite then fails as it does on a failing write.
struct NewContent {
    std::size_t size = 0;
    std::function<void(const std::function<bool(std::string_view)>& write)> produce;
};

// Rewriting an existing file (the account file) so that no failure leaves it half-written.
class FileRewriting {
public:
    virtual ~FileRewriting() = default;

    // Replaces the content of the existing file `path` by `bytes` so that, whatever fails, the
    // file holds either its old bytes or all the new ones. `loaded` is what the caller read
    // from it: under the exclusive lock, just before the replace, the file's identity and its
    // bytes are compared with it. A symlink stays a link; its target is replaced. Mode, owner
    // and group are kept. Throws FileCreate when the file may not be written (read-only, no
    // permission), FileInUse when another program holds its lock, FileChanged when it is no
    // longer what was loaded, StreamWrite when the bytes cannot all be written (full disk),
    // BackupImpossible when it can only be rewritten in place and no backup can be made first;
    // the file is then byte-identical to before and no temporary file is left.
    void replaceContent(const std::string& path, std::string_view bytes, const LoadedFile& loaded) {
        replaceContent(path,
                       NewContent{bytes.size(),
                                  [bytes](const auto& write) {
                                      write(bytes);
                                  }},
                       loaded);
    }
    // The same with the content as `content` produces it.
    virtual void replaceContent(const std::string& path, const NewContent& content,
                                const LoadedFile& loaded) = 0;

    // To be called before `path` is read for a rewrite. A backup that an interrupted in-place
    // rewrite left beside it is written back into the file (the same inode, so links stay)
    // and removed; true when that happened. Throws BackupForeign when what lies at the
    // backup's name is not a backup this program made of this file (nothing is changed or
    // removed then), FileInUse when another program holds the file's lock, BackupRestore when
    // the backup cannot be put back or removed (it stays).
    virtual bool restoreInterruptedRewrite(const std::string& path) = 0;
};

// Writing new files: the export's staged outputs and files created whole.
class FileOutputs {
public:
    virtual ~FileOutputs() = default;

    // True when `path` itself is a symbolic link (dangling or not); nothing is followed.
    virtual bool isLink(const std::string& path) = 0;

    // Stages new files for `paths` (see StagedOutputs). Before anything is created, each path
    // is refused that is a symbolic link (OutputIsLink), a folder or anything but a regular
    // file, or a file that may not be written (Io, access denied), or that another program
    // holds locked (FileInUse).
    virtual std::unique_ptr<StagedOutputs> stageOutputs(const std::vector<std::string>& paths) = 0;

    // Creates the new file `path` holding `bytes`, with the permissions a new file gets from
    // the umask (it holds no secret). Nothing may exist at `path`, not even a dangling symlink,
    // and the name appears only once all bytes are on the disk: a reader never sees a part.
    // Throws FileCreate when something exists there or the folder may not be written,
    // StreamWrite when the bytes cannot all be written; nothing is left behind then.
    virtual void createContent(const std::string& path, std::string_view bytes) = 0;
};

// The journal of the directory's password changes.
class JournalFiles {
public:
    virtual ~JournalFiles() = default;

    // Creates the new file `path` (nothing may exist there, not even a dangling symlink) with
    // permissions 0600 under an exclusive advisory lock, and forces its folder's entries to the
    // disk, so that its name and every name made before in that folder survive a power cut.
    // The lock is held until the returned file is destroyed. Throws FileInUse when a file
    // exists there that another open file holds locked, FileCreate when something else exists
    // there, Io otherwise.
    virtual std::unique_ptr<AppendFile> createJournal(const std::string& path) = 0;

    // Opens the existing regular file `path` for appending under an exclusive advisory lock,
    // held until the returned file is destroyed; a symlink is refused. Throws FileInUse when
    // another open file holds the lock, Io otherwise.
    virtual std::unique_ptr<AppendFile> openJournal(const std::string& path) = 0;
};

// Every file operation: what the window and the batch hand to the commands.
class FileSystem : public FileReading,
                   public FileRewriting,
                   public FileOutputs,
                   public JournalFiles {};

} // namespace tarvelin
