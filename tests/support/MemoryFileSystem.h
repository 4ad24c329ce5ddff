#pragma once

// An in-memory FileSystem with failures to order, for the error paths of the commands. The real
// faults (full disk, permissions, crashes) are provoked on the real file system in tests/fault.

#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/FileTexts.h"

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarvelin::testing {

class MemoryFileSystem final : public FileSystem {
public:
    struct File {
        std::string bytes;
        bool readOnly = false;
        bool unreadable = false;
        unsigned mode = 0644;
        std::uint64_t inode = 0;
        std::int64_t version = 0;
        // Another program holds the file locked.
        bool locked = false;
    };

    void put(const std::string& path, std::string bytes) {
        File& f = m_files[path];
        f.bytes = std::move(bytes);
        f.inode = f.inode ? f.inode : ++m_nextInode;
        ++f.version;
    }
    bool exists(const std::string& path) const { return m_files.count(path) != 0; }
    File& file(const std::string& path) { return m_files.at(path); }
    const std::string& bytes(const std::string& path) const { return m_files.at(path).bytes; }
    void remove(const std::string& path) { m_files.erase(path); }
    // Symbolic links: names that stand for no file of their own here.
    std::set<std::string> links;
    // New files of stageOutputs that are neither committed nor discarded yet.
    int pendingOutputs() const { return m_pending; }

    // The next replaceContent of that path fails as a full disk does.
    std::optional<std::string> shortWriteOn;
    // New output files fail once this many bytes were written to them (errno ENOSPC).
    std::optional<std::size_t> outputCapacity;
    // close() of a new output file fails with this errno.
    std::optional<int> closeError;
    // Paths whose output files were closed, in the order of their close.
    std::vector<std::string> closedOutputs;
    int replaceCalls = 0;
    int createCalls = 0;
    // createContent refuses every new file, as a folder without write permission does.
    bool unwritableFolder = false;
    // Runs after every readWhole, with the path read: another program acting between a load
    // and what the command does next.
    std::function<void(const std::string&)> afterRead;
    // Runs after every replaceContent has put the new bytes in place: another program acting
    // on the file just written.
    std::function<void(const std::string&)> afterReplace;

    bool isExistingFile(const std::string& path) override { return exists(path); }

    using FileReading::readWhole;
    LoadedFile readWhole(const std::string& path, LoadRoom /*room*/) override {
        auto it = m_files.find(path);
        if (it == m_files.end())
            throw ioError(ENOENT, path);
        if (it->second.unreadable)
            throw ioError(EACCES, path);
        LoadedFile loaded{it->second.bytes, identityOf(it->second)};
        if (afterRead)
            afterRead(path);
        return loaded;
    }

    // The whole file as one piece.
    FileIdentity readPieces(const std::string& path,
                            const std::function<bool(std::string_view)>& take) override {
        const LoadedFile loaded = readWhole(path);
        take(loaded.bytes);
        return loaded.identity;
    }

    using FileRewriting::replaceContent;
    void replaceContent(const std::string& path, const NewContent& content,
                        const LoadedFile& loaded) override {
        ++replaceCalls;
        auto it = m_files.find(path);
        if (it == m_files.end() || it->second.readOnly)
            throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
        if (!(identityOf(it->second) == loaded.identity) || it->second.bytes != loaded.bytes)
            throw Failure(FailureCode::FileChanged, texts::fileChangedBeforeRewrite(path));
        if (shortWriteOn && *shortWriteOn == path)
            throw Failure(FailureCode::StreamWrite, std::string(texts::streamWriteError));
        std::string bytes;
        content.produce([&](std::string_view piece) {
            bytes.append(piece);
            return true;
        });
        if (bytes.size() != content.size)
            throw Failure(FailureCode::StreamWrite, std::string(texts::streamWriteError));
        it->second.bytes = std::move(bytes);
        ++it->second.version;
        if (afterReplace)
            afterReplace(path);
    }

    void readWholeInto(const std::string& path, std::string& bytes) override {
        try {
            bytes = readWhole(path).bytes;
        } catch (...) {
            bytes.clear();
            throw;
        }
    }

    // A backup that an interrupted rewrite left, by the path of the file it belongs to.
    std::map<std::string, std::string> interruptedBackups;

    bool restoreInterruptedRewrite(const std::string& path) override {
        auto it = interruptedBackups.find(path);
        if (it == interruptedBackups.end())
            return false;
        put(path, it->second);
        interruptedBackups.erase(it);
        return true;
    }

    std::optional<FileIdentity> identify(const std::string& path) override {
        auto it = m_files.find(path);
        if (it == m_files.end())
            return std::nullopt;
        return identityOf(it->second);
    }

    bool isLink(const std::string& path) override { return links.count(path) != 0; }

    // As the real one: checks every path first, writes aside, and changes the files only at a
    // commit, all at once; a path that is a link, read-only or locked is refused.
    std::unique_ptr<StagedOutputs> stageOutputs(const std::vector<std::string>& paths) override {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string& path = paths[i];
            if (isLink(path))
                throw Failure(FailureCode::OutputIsLink, texts::outputIsLink(path));
            auto it = m_files.find(path);
            if (it != m_files.end() && it->second.readOnly)
                throw ioError(EACCES, path);
            if (it != m_files.end() && it->second.locked)
                throw Failure(FailureCode::FileInUse, texts::fileInUse(path));
            for (std::size_t j = 0; j < i; ++j)
                if (paths[j] == path)
                    throw Failure(FailureCode::SameFile, texts::listIsScript(path));
        }
        return std::make_unique<MemoryStaged>(*this, paths);
    }

    void createContent(const std::string& path, std::string_view bytes) override {
        ++createCalls;
        if (exists(path) || unwritableFolder)
            throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
        put(path, std::string(bytes));
    }

    // Journals: what was synced is in the file; appended bytes wait in the journal object. A
    // sync that would make the file longer than journalCapacity writes up to it and fails
    // with ENOSPC, as a full disk does.
    std::optional<std::size_t> journalCapacity;
    int journalSyncs = 0;

    // Journals held open, as the real ones hold their lock.
    std::set<std::string> journalsOpen;

    std::unique_ptr<AppendFile> createJournal(const std::string& path) override {
        if (journalsOpen.count(path) != 0)
            throw Failure(FailureCode::FileInUse, texts::fileInUse(path));
        if (exists(path) || unwritableFolder)
            throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
        put(path, "");
        m_files[path].mode = 0600;
        return std::make_unique<MemoryJournal>(*this, path);
    }

    std::unique_ptr<AppendFile> openJournal(const std::string& path) override {
        if (!exists(path))
            throw ioError(ENOENT, path);
        if (journalsOpen.count(path) != 0)
            throw Failure(FailureCode::FileInUse, texts::fileInUse(path));
        return std::make_unique<MemoryJournal>(*this, path);
    }

private:
    class MemoryJournal final : public AppendFile {
    public:
        MemoryJournal(MemoryFileSystem& fs, std::string path)
            : m_fs(fs)
            , m_path(std::move(path)) {
            m_fs.journalsOpen.insert(m_path);
        }
        ~MemoryJournal() override { release(); }
        void append(std::string_view bytes) override { m_pending.append(bytes); }
        std::string readBack() override { return m_fs.m_files.at(m_path).bytes; }
        void discard() noexcept override {
            if (m_open)
                m_fs.m_files.erase(m_path);
            release();
        }
        void sync() override {
            ++m_fs.journalSyncs;
            std::string& target = m_fs.m_files.at(m_path).bytes;
            if (m_fs.journalCapacity && target.size() + m_pending.size() > *m_fs.journalCapacity) {
                const std::size_t room = *m_fs.journalCapacity > target.size()
                                             ? *m_fs.journalCapacity - target.size()
                                             : 0;
                target.append(m_pending, 0, room);
                m_pending.erase(0, room);
                throw ioError(ENOSPC, m_path);
            }
            target += m_pending;
            m_pending.clear();
        }

    private:
        void release() noexcept {
            if (m_open)
                m_fs.journalsOpen.erase(m_path);
            m_open = false;
        }
        MemoryFileSystem& m_fs;
        std::string m_path;
        std::string m_pending;
        bool m_open = true;
    };

    class MemoryOutput final : public OutputFile {
    public:
        MemoryOutput(MemoryFileSystem& fs, std::string path)
            : m_fs(fs)
            , m_path(std::move(path)) {}
        void write(std::string_view bytes) override {
            if (m_fs.outputCapacity && text.size() + bytes.size() > *m_fs.outputCapacity) {
                text.append(bytes.substr(0, *m_fs.outputCapacity - text.size()));
                throw ioError(ENOSPC, m_path);
            }
            text.append(bytes);
        }
        void close() override {
            if (closed)
                return;
            m_fs.closedOutputs.push_back(m_path);
            if (m_fs.closeError)
                throw ioError(*m_fs.closeError, m_path);
            closed = true;
        }
        std::string text;
        bool closed = false;

    private:
        MemoryFileSystem& m_fs;
        std::string m_path;
    };

    class MemoryStaged final : public StagedOutputs {
    public:
        MemoryStaged(MemoryFileSystem& fs, const std::vector<std::string>& paths)
            : m_fs(fs)
            , m_paths(paths) {
            for (const std::string& path : paths)
                m_outputs.push_back(std::make_unique<MemoryOutput>(fs, path));
            m_fs.m_pending += static_cast<int>(paths.size());
        }
        ~MemoryStaged() override { m_fs.m_pending -= static_cast<int>(m_paths.size()); }
        OutputFile& file(std::size_t index) override { return *m_outputs.at(index); }
        void commit() override {
            for (auto& out : m_outputs)
                out->close();
            for (std::size_t i = 0; i < m_paths.size(); ++i) {
                m_fs.m_files.erase(m_paths[i]); // a new file: a new inode
                m_fs.put(m_paths[i], m_outputs[i]->text);
                m_fs.m_files[m_paths[i]].mode = 0600;
            }
            m_fs.m_pending -= static_cast<int>(m_paths.size());
            m_paths.clear();
        }

    private:
        MemoryFileSystem& m_fs;
        std::vector<std::string> m_paths;
        std::vector<std::unique_ptr<MemoryOutput>> m_outputs;
    };

    static FileIdentity identityOf(const File& f) {
        return {1, f.inode, static_cast<std::int64_t>(f.bytes.size()), f.version};
    }

    std::map<std::string, File> m_files;
    std::uint64_t m_nextInode = 0;
    int m_pending = 0;
};

} // namespace tarvelin::testing
