#pragma once

#include "FileSystem.h"

namespace tarvelin {

// The real file system of a POSIX system.
class PosixFileSystem final : public FileSystem {
public:
    bool isExistingFile(const std::string& path) override;
    LoadedFile readWhole(const std::string& path) override;
    FileIdentity readPieces(const std::string& path,
                            const std::function<bool(std::string_view)>& take) override;
    void replaceContent(const std::string& path, std::string_view bytes,
                        const FileIdentity& expected) override;
    std::optional<FileIdentity> identify(const std::string& path) override;
    std::unique_ptr<OutputFile> createPrivate(const std::string& path) override;
    void createContent(const std::string& path, std::string_view bytes) override;
    std::unique_ptr<AppendFile> createJournal(const std::string& path) override;
    std::unique_ptr<AppendFile> openJournal(const std::string& path) override;
};

} // namespace tarvelin
