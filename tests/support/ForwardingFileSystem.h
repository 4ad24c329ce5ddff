/*
 * Passes every FileSystem call on to an inner file system after sending each path through the
 * virtual route(). By default route() returns the path unchanged, so a plain instance behaves
 * exactly like the inner one. Subclasses override route() or a single call and inherit the rest.
 * Return values and exceptions of the inner calls pass through untouched.
 */
#pragma once

// A FileSystem that passes every call on to another one, each path first through route(): the
// base of test file systems that change one behaviour of the in-memory one and keep the rest.

#include "platform/FileSystem.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::testing {

class ForwardingFileSystem : public FileSystem {
public:
    explicit ForwardingFileSystem(FileSystem& inner)
        : m_inner(inner) {}

    bool isExistingFile(const std::string& path) override {
        return m_inner.isExistingFile(route(path));
    }
    std::optional<FileIdentity> identify(const std::string& path) override {
        return m_inner.identify(route(path));
    }
    using FileReading::readWhole;
    // The using line above keeps the base class's other readWhole overloads callable, since
    // declaring this override alone would hide them; the same holds for replaceContent.
    LoadedFile readWhole(const std::string& path, LoadRoom room) override {
        return m_inner.readWhole(route(path), room);
    }
    void readWholeInto(const std::string& path, std::string& bytes) override {
        m_inner.readWholeInto(route(path), bytes);
    }
    FileIdentity readPieces(const std::string& path,
                            const std::function<bool(std::string_view)>& take) override {
        return m_inner.readPieces(route(path), take);
    }
    using FileRewriting::replaceContent;
    void replaceContent(const std::string& path, const NewContent& content,
                        const LoadedFile& loaded) override {
        m_inner.replaceContent(route(path), content, loaded);
    }
    bool restoreInterruptedRewrite(const std::string& path) override {
        return m_inner.restoreInterruptedRewrite(route(path));
    }
    bool isLink(const std::string& path) override { return m_inner.isLink(route(path)); }
    std::unique_ptr<StagedOutputs> stageOutputs(const std::vector<std::string>& paths) override {
        // Paths are routed in their given order, so file(i) of the staged outputs still belongs to
        // paths[i].
        std::vector<std::string> routed;
        routed.reserve(paths.size());
        for (const std::string& path : paths)
            routed.push_back(route(path));
        return m_inner.stageOutputs(routed);
    }
    void createContent(const std::string& path, std::string_view bytes) override {
        m_inner.createContent(route(path), bytes);
    }
    std::unique_ptr<AppendFile> createJournal(const std::string& path) override {
        return m_inner.createJournal(route(path));
    }
    std::unique_ptr<AppendFile> openJournal(const std::string& path) override {
        return m_inner.openJournal(route(path));
    }

protected:
    // The path the inner file system is asked about.
    virtual std::string route(const std::string& path) const { return path; }

private:
    // Held by reference, so the inner file system must outlive this object.
    FileSystem& m_inner;
};

} // namespace tarvelin::testing
