#pragma once

#include "batch/Options.h"
#include "batch/Output.h"
#include "directory/DirectoryAccounts.h"
#include "directory/DirectoryLogin.h"
#include "directory/PasswordDirectory.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

class FileSystem;
class RandomSource;
class Collation;
class Session;

// tarvelin-batch: the window's commands (Import, Passwörter erstellen, Export, Im Verzeichnis
// setzen) on the same session, driven by the command line instead of dialogs: options, the
// session's command, then standard error and the exit status. Each mode lives in a file of its
// own (RoadCommand.cpp, ApplyCommand.cpp, DryRun.cpp, StrengthCommand.cpp); this class
// dispatches.
class BatchCommand {
public:
    enum ExitStatus { Success = BatchSuccess, Failed = BatchFailed, UsageError = BatchUsageError };

    using Options = BatchOptions;
    using Parsed = ParsedArguments;

    using DirectoryOpener =
        std::function<std::unique_ptr<DirectoryConnection>(const DirectoryLogin&)>;
    using PasswordDirectoryOpener =
        std::function<std::unique_ptr<PasswordDirectory>(const DirectoryLogin&)>;

    BatchCommand(FileSystem& files, RandomSource& random, const Collation& collation,
                 std::string defaultExceptionsPath)
        : m_files(files)
        , m_random(random)
        , m_collation(collation)
        , m_defaultExceptionsPath(std::move(defaultExceptionsPath)) {}

    // Tests put a fake directory in place of the real connection; the session reaches it
    // through an opener bound to the options' login.
    void setDirectoryOpener(DirectoryOpener opener) { m_openDirectory = std::move(opener); }
    void setPasswordDirectoryOpener(PasswordDirectoryOpener opener) {
        m_openPasswordDirectory = std::move(opener);
    }
    // Whether standard error is a terminal that shows the updating progress line.
    void setProgressTerminal(bool terminal) { m_progressTerminal = terminal; }

    // Runs the whole road; writes the tick list (no script file) to `out` and a failure's text
    // to `err`. Returns the exit status.
    int run(const Options& options, std::ostream& out, std::ostream& err);

    // Parses and runs; the entry point of main().
    int main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

private:
    FileSystem& m_files;
    RandomSource& m_random;
    const Collation& m_collation;
    std::string m_defaultExceptionsPath;
    DirectoryOpener m_openDirectory = openDirectory;
    PasswordDirectoryOpener m_openPasswordDirectory = [](const DirectoryLogin& login) {
        return std::unique_ptr<PasswordDirectory>(openLdap(login));
    };
    bool m_progressTerminal = false;

    // RoadCommand.cpp: the steps of the road before the passwords leave the program.
    void readFromDirectory(const Options& options, Session& session, std::ostream& err);
    bool importAccountFile(const Options& options, Session& session, std::ostream& err);
    void exportFiles(const Options& options, Session& session);
    // The slips of --handout: for the export's rows, or a run's confirmed ones with its setting.
    struct SlipsOf {
        std::string scriptPath;
        bool mustChange = false;
        std::optional<std::vector<std::size_t>> onlyRows;
    };
    void writeSlips(const Options& options, Session& session, SlipsOf of);

    // ApplyCommand.cpp: --apply and --resume (whose rows come from the list and its journal),
    // and the dry run of either.
    int runApply(const Options& options, Session& session, std::ostream& out, std::ostream& err);

    // --exceptions, else the file beside the program.
    std::string exceptionsPathOf(const Options& options) const {
        return options.exceptionsFile.value_or(m_defaultExceptionsPath);
    }
};

} // namespace tarvelin
