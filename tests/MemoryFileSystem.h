#pragma once

// An in-memory FileSystem with failures to order, for the error paths of the commands. The real
// faults (full disk, permissions, crashes) are provoked on the real file system in tests/fault.

#include "Failure.h"
#include "FileSystem.h"
#include "Texts.h"

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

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
        bool closed = true;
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

    // The next replaceContent of that path fails as a full disk does.
    std::optional<std::string> shortWriteOn;
    // Output files fail once this many bytes were written to them (errno ENOSPC).
    std::optional<std::size_t> outputCapacity;
    // close() of an output file fails with this errno.
    std::optional<int> closeError;
    int replaceCalls = 0;
    int createCalls = 0;
    // createContent refuses every new file, as a folder without write permission does.
    bool unwritableFolder = false;
    // Runs after every readWhole, with the path read: another program acting between a load
    // and what the command does next.
    std::function<void(const std::string&)> afterRead;

    bool isExistingFile(const std::string& path) override { return exists(path); }

    LoadedFile readWhole(const std::string& path) override {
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

    void replaceContent(const std::string& path, std::string_view bytes,
                        const FileIdentity& expected) override {
        ++replaceCalls;
        auto it = m_files.find(path);
        if (it == m_files.end() || it->second.readOnly)
            throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
        if (!(identityOf(it->second) == expected))
            throw Failure(FailureCode::FileChanged, texts::fileChangedBeforeRewrite(path));
        if (shortWriteOn && *shortWriteOn == path)
            throw Failure(FailureCode::StreamWrite, std::string(texts::streamWriteError));
        it->second.bytes.assign(bytes);
        ++it->second.version;
    }

    std::optional<FileIdentity> identify(const std::string& path) override {
        auto it = m_files.find(path);
        if (it == m_files.end())
            return std::nullopt;
        return identityOf(it->second);
    }

    void createContent(const std::string& path, std::string_view bytes) override {
        ++createCalls;
        if (exists(path) || unwritableFolder)
            throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
        put(path, std::string(bytes));
    }

    std::unique_ptr<OutputFile> createPrivate(const std::string& path) override {
        auto it = m_files.find(path);
        if (it != m_files.end() && it->second.readOnly)
            throw ioError(EACCES, path);
        if (it != m_files.end() && !it->second.closed)
            throw ioError(EBUSY, path);
        put(path, "");
        File& f = m_files[path];
        f.mode = 0600;
        f.closed = false;
        return std::make_unique<MemoryOutput>(*this, path);
    }

    // Journals: what was synced is in the file; appended bytes wait in the journal object. A
    // sync that would make the file longer than journalCapacity writes up to it and fails
    // with ENOSPC, as a full disk does.
    std::optional<std::size_t> journalCapacity;
    int journalSyncs = 0;

    std::unique_ptr<AppendFile> createJournal(const std::string& path) override {
        if (exists(path) || unwritableFolder)
            throw Failure(FailureCode::FileCreate, texts::fileCannotBeCreated(path));
        put(path, "");
        m_files[path].mode = 0600;
        return std::make_unique<MemoryJournal>(*this, path);
    }

    std::unique_ptr<AppendFile> openJournal(const std::string& path) override {
        if (!exists(path))
            throw ioError(ENOENT, path);
        return std::make_unique<MemoryJournal>(*this, path);
    }

private:
    class MemoryJournal final : public AppendFile {
    public:
        MemoryJournal(MemoryFileSystem& fs, std::string path)
            : m_fs(fs)
            , m_path(std::move(path)) {}
        void append(std::string_view bytes) override { m_pending.append(bytes); }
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
        MemoryFileSystem& m_fs;
        std::string m_path;
        std::string m_pending;
    };

    class MemoryOutput final : public OutputFile {
    public:
        MemoryOutput(MemoryFileSystem& fs, std::string path)
            : m_fs(fs)
            , m_path(std::move(path)) {}
        void write(std::string_view bytes) override {
            std::string& target = m_fs.m_files.at(m_path).bytes;
            if (m_fs.outputCapacity && target.size() + bytes.size() > *m_fs.outputCapacity) {
                target.append(bytes.substr(0, *m_fs.outputCapacity - target.size()));
                throw ioError(ENOSPC, m_path);
            }
            target.append(bytes);
        }
        void close() override {
            m_fs.m_files.at(m_path).closed = true;
            if (m_fs.closeError)
                throw ioError(*m_fs.closeError, m_path);
        }

    private:
        MemoryFileSystem& m_fs;
        std::string m_path;
    };

    static FileIdentity identityOf(const File& f) {
        return {1, f.inode, static_cast<std::int64_t>(f.bytes.size()), f.version};
    }

    std::map<std::string, File> m_files;
    std::uint64_t m_nextInode = 0;
};

} // namespace tarvelin::testing
