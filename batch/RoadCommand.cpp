// The road of tarvelin-batch: import (from the file, or first from the directory), tick,
// generate, and then export (script, list, slips) or hand over to --apply.

#include "accounts/AccountImport.h"
#include "accounts/AccountTexts.h"
#include "accounts/CheckListHolder.h"
#include "accounts/Collation.h"
#include "accounts/CommandSwitch.h"
#include "accounts/Generation.h"
#include "accounts/Grid.h"
#include "accounts/LineList.h"
#include "accounts/SortedLineList.h"
#include "batch/BatchCommand.h"
#include "batch/BatchTexts.h"
#include "export/PasswordExport.h"
#include "handout/Handout.h"
#include "messages/SharedTexts.h"
#include "passwords/DirectoryPolicy.h"
#include "passwords/PasswordGenerator.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "text/TextRules.h"

#include <ctime>
#include <ostream>

namespace tarvelin {

// The holders of one road, as the window keeps them.
struct BatchCommand::Road {
    SortedLineList lines;
    LineList exceptions;
    CheckListHolder checkList;
    Grid table;
    CommandSwitch generation;
    CommandSwitch exportSwitch;
};

namespace {

// A name that matches no account is a typo, and the account meant keeps the tick the operator
// wanted to change: the name is returned and nothing is made.
std::optional<std::string> changeTicks(CheckListHolder& checkList,
                                       const std::vector<std::pair<bool, std::string>>& changes) {
    for (const auto& [tick, name] : changes) {
        bool matched = false;
        for (std::size_t i = 0; i < checkList.count(); ++i) {
            if (textrules::equalsFolded(checkList.item(i), name)) {
                checkList.setTicked(i, tick);
                matched = true;
            }
        }
        if (!matched)
            return name;
    }
    return std::nullopt;
}

// The tick list without a script file: "x" or a blank, TAB, the name.
int printTicks(const CheckListHolder& checkList, std::ostream& out, std::ostream& err) {
    std::string listing;
    for (std::size_t i = 0; i < checkList.count(); ++i) {
        listing += checkList.isTicked(i) ? 'x' : ' ';
        listing += '\t';
        listing += checkList.item(i);
        listing += '\n';
    }
    return writeOutput(out, err, [&] { out << listing; });
}

} // namespace

void BatchCommand::readFromDirectory(const Options& options, std::ostream& err) {
    const std::unique_ptr<DirectoryConnection> connection =
        m_openDirectory(options.directory->login);
    const DirectoryRead read = readAccountFile(*connection, options.directory->query);
    writeAccountFile(m_files, options.accountFile, read.file);
    // Notices are lines on standard error, and the road goes on.
    for (const std::string& line : readNotices(read))
        err << line << '\n';
}

// False when the account file is no file to import (its failure already reported).
bool BatchCommand::importAccountFile(const Options& options, Road& road, std::ostream& err) {
    switch (startImport(m_files, options.accountFile)) {
    case ImportStart::NotAFile:
        reportFailure(err, std::string(texts::chooseValidFile));
        return false;
    case ImportStart::RestoredBackup:
        // A notice is one line on standard error, and the road goes on.
        err << texts::restoredAfterInterruptedWrite(options.accountFile) << '\n';
        break;
    case ImportStart::Ready:
        break;
    }
    importAccounts(options.accountFile,
                   {road.lines, road.exceptions, road.checkList, road.generation},
                   {m_files, m_collation, exceptionsPathOf(options)});
    return true;
}

void BatchCommand::generate(const Options& options, Road& road) {
    const PasswordSettings settings = options.passwordSettings();
    generatePasswords(
        {options.accountFile, road.lines, road.checkList, m_files},
        [&] { return makePassword(settings, m_random); },
        [](const std::string& password, const std::string& logon, const std::string& dn) {
            return DirectoryPolicy::accepts(password, logon, dn);
        },
        road.table, road.exportSwitch);
}

void BatchCommand::exportFiles(const Options& options, const Grid& table) {
    const std::string exceptionsPath = exceptionsPathOf(options);
    // The export's warning is no message here: the operator of a script has read the manual
    // page instead.
    ExportRequest request;
    request.scriptPath = *options.scriptFile;
    request.existingList = options.replaceList ? ExistingOutput::Replace : ExistingOutput::Refuse;
    request.mustChange = options.mustChange;
    request.accountFile = options.accountFile;
    request.exceptionsFile = exceptionsPath;
    request.codePage = options.codePage;
    exportPasswords(table, request, m_files);
    if (!options.handoutFile)
        return;
    const HandoutOptions handout{
        options.handoutText.value_or(defaultOperatorLine(options.mustChange)),
        handoutDate(std::time(nullptr)), options.mustChange, !options.handoutNoClassList,
        m_collation};
    writeHandoutFile(m_files, *options.handoutFile, table, handout,
                     protectedHandoutPaths(options.accountFile, exceptionsPath, request.scriptPath),
                     ExistingOutput::Replace);
}

int BatchCommand::run(const Options& options, std::ostream& out, std::ostream& err) {
    try {
        if (options.apply && options.apply->resume)
            return runApply(options, nullptr, out, err);
        // A handout path that would replace the account file, the script or the list is refused
        // before the import rewrites anything.
        if (options.handoutFile && options.scriptFile)
            refuseProtectedHandoutPath(m_files, *options.handoutFile,
                                       protectedHandoutPaths(options.accountFile,
                                                             exceptionsPathOf(options),
                                                             *options.scriptFile));
        if (options.directory)
            readFromDirectory(options, err);
        Road road;
        if (!importAccountFile(options, road, err))
            return Failed;
        if (const auto unknown = changeTicks(road.checkList, options.tickChanges))
            return reportFailure(err, texts::noAccountNamed(*unknown));
        if (!options.scriptFile && !options.apply)
            return printTicks(road.checkList, out, err);
        generate(options, road);
        if (options.apply)
            return runApply(options, &road.table, out, err);
        exportFiles(options, road.table);
        return Success;
    } catch (const Failure& failure) {
        return reportFailure(err, failure.message());
    } catch (const std::bad_alloc&) {
        return reportFailure(err, std::string(texts::lineInsertError));
    }
}

} // namespace tarvelin
