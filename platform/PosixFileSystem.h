/*
 * Implements the FileSystem interface with POSIX calls and holds no state of its own; each group
 * of overrides is defined in the source file named above it.
 */
#pragma once

#include "platform/FileSystem.h"

namespace tarvelin {

// The real file system of a POSIX system, one source file a job.
class PosixFileSystem final : public FileSystem {
public:
    // PosixReading.cpp
    bool isExistingFile(const std::string& path) override;
    std::optional<FileIdentity> identify(const std::string& path) override;
    using FileReading::readWhole;
    LoadedFile readWhole(const std::string& path, LoadRoom room) override;
    void readWholeInto(const std::string& path, std::string& bytes) override;
    FileIdentity readPieces(const std::string& path,
                            const std::function<bool(std::string_view)>& take) override;
    // PosixRewrite.cpp
    using FileRewriting::replaceContent;
    void replaceContent(const std::string& path, const NewContent& content,
                        const LoadedFile& loaded) override;
    // PosixRecovery.cpp
    bool restoreInterruptedRewrite(const std::string& path) override;
    // PosixOutputFiles.cpp
    bool isLink(const std::string& path) override;
    // Checks every path and creates each new side file before returning, refusing links, folders
    // and repeated files; the paths themselves change only at commit.
    std::unique_ptr<StagedOutputs> stageOutputs(const std::vector<std::string>& paths) override;
    // Refuses a name already taken; the bytes are synced in a side file first, then linked to the
    // name.
    void createContent(const std::string& path, std::string_view bytes) override;
    // PosixJournalFiles.cpp
    std::unique_ptr<AppendFile> createJournal(const std::string& path) override;
    // Opens an existing regular file without following links, then takes its exclusive lock
    // without waiting, refusing with FileInUse when another holds it.
    std::unique_ptr<AppendFile> openJournal(const std::string& path) override;
};

} // namespace tarvelin
