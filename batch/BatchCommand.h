#pragma once

#include "directory/DirectoryAccounts.h"
#include "directory/DirectoryLogin.h"
#include "directory/PasswordDirectory.h"
#include "text/CodePage.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

class FileSystem;
class Grid;
class RandomSource;
class Collation;

// tarvelin-batch: the window's commands (Import, Passwörter erstellen, Export) on the same
// holders, driven by the command line instead of dialogs.
class BatchCommand {
public:
    enum ExitStatus { Success = 0, Failed = 1, UsageError = 2 };

    struct Options {
        std::string accountFile;
        std::optional<std::string> scriptFile;
        std::optional<std::string> exceptionsFile;
        int length = 7;
        int digits = 2;
        bool capital = false;
        bool replaceList = false;
        bool mustChange = false;
        // --handout FILE.pdf: the slips, written after the list; --handout-text sets their line,
        // --handout-no-class-list leaves out the class lists.
        std::optional<std::string> handoutFile;
        std::optional<std::string> handoutText;
        bool handoutNoClassList = false;
        // The account file's code page for the PowerShell script (an iconv name).
        std::string codePage{CodePage::windows1252};
        // --tick / --untick in command-line order: true = tick.
        std::vector<std::pair<bool, std::string>> tickChanges;
        // --from-directory: the account file is first read from the directory.
        struct Directory {
            DirectoryLogin login;
            AccountQuery query;
        };
        std::optional<Directory> directory;
        // --apply: the passwords are set in the directory instead of written into a script;
        // the second file argument is the list. With `resumeList` the accounts not yet
        // confirmed in that list's journal are set, without an account file.
        struct Apply {
            DirectoryLogin login;
            std::string listFile;
            bool resume = false;
            bool dryRun = false;
        };
        std::optional<Apply> apply;
    };

    using DirectoryOpener =
        std::function<std::unique_ptr<DirectoryConnection>(const DirectoryLogin&)>;

    struct Parsed {
        enum Action { Run, Help, Version, Strength, Usage } action = Usage;
        Options options;
        std::string usageProblem;
    };

    static Parsed parse(const std::vector<std::string>& args);
    static std::string usageText();

    BatchCommand(FileSystem& files, RandomSource& random, const Collation& collation,
                 std::string defaultExceptionsPath)
        : m_files(files)
        , m_random(random)
        , m_collation(collation)
        , m_defaultExceptionsPath(std::move(defaultExceptionsPath)) {}

    using PasswordDirectoryOpener =
        std::function<std::unique_ptr<PasswordDirectory>(const DirectoryLogin&)>;

    // Tests put a fake directory in place of the real connection.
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

    int runApply(const Options& options, const Grid* table, std::ostream& out, std::ostream& err);
    // --exceptions, else the file beside the program.
    std::string exceptionsPathOf(const Options& options) const {
        return options.exceptionsFile.value_or(m_defaultExceptionsPath);
    }
};

} // namespace tarvelin
