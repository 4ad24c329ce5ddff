#pragma once

#include "directory/DirectoryAccounts.h"
#include "directory/DirectoryLogin.h"
#include "passwords/PasswordGenerator.h"
#include "text/CodePage.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvelin {

// What one command line of tarvelin-batch asks for.
struct BatchOptions {
    std::string accountFile;
    std::optional<std::string> scriptFile;
    std::optional<std::string> exceptionsFile;
    int length = passwordLength.standard;
    int digits = passwordDigits.standard;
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

    PasswordSettings passwordSettings() const { return {length, digits, capital}; }
};

struct ParsedArguments {
    enum Action { Run, Help, Version, Strength, Usage } action = Usage;
    BatchOptions options;
    // With Usage: the reason, the first line on standard error before the hint at --help.
    std::string usageProblem;
};

// Reads the arguments (without the program's name). Options may stand anywhere before "--",
// take their value as the next argument or after "="; --help and --version end the reading
// where they stand.
ParsedArguments parseArguments(const std::vector<std::string>& args);

// The text of --help.
std::string usageText();

} // namespace tarvelin
