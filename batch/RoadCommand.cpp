// The road of tarvelin-batch: import (from the file, or first from the directory), tick,
// generate, and then export (script, list, slips) or hand over to --apply.

#include "accounts/AccountTexts.h"
#include "accounts/CheckListHolder.h"
#include "batch/BatchCommand.h"
#include "batch/BatchTexts.h"
#include "handout/Handout.h"
#include "messages/SharedTexts.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Parallel.h"
#include "session/Session.h"
#include "text/TextRules.h"

#include <ctime>
#include <ostream>
#include <vector>

namespace tarvelin {
namespace {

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

// What the import took but the operator may not have meant, on standard error; the road goes
// on and the exit status stays.
void warnAboutAccounts(const Session& session, std::ostream& err) {
    // Counted in shares side by side; the example is the first such line of the file.
    const SortedLineList& lines = session.lines();
    const std::size_t shares = sharesFor(lines.count());
    std::vector<std::size_t> counts(shares, 0);
    std::vector<std::size_t> firsts(shares, lines.count());
    runShares(shares, [&](std::size_t share) {
        const ShareRange range = shareRange(share, shares, lines.count());
        for (std::size_t i = range.first; i < range.last; ++i) {
            const std::string_view line = lines.item(i);
            if (line.find_first_of("\t;") != std::string_view::npos ||
                textrules::trim(line).empty())
                continue;
            if (counts[share]++ == 0)
                firsts[share] = i;
        }
    });
    std::size_t withoutSeparator = 0;
    std::string_view first;
    for (std::size_t share = 0; share < shares; ++share) {
        if (counts[share] > 0 && withoutSeparator == 0)
            first = lines.item(firsts[share]);
        withoutSeparator += counts[share];
    }
    if (withoutSeparator > 0)
        err << texts::linesWithoutSeparator(withoutSeparator, first) << '\n';
    const CheckListHolder& ticks = session.checkList();
    bool anyTicked = false;
    for (std::size_t i = 0; i < ticks.count() && !anyTicked; ++i)
        anyTicked = ticks.isTicked(i);
    if (!anyTicked)
        err << texts::noAccountTicked << '\n';
}

} // namespace

void BatchCommand::readFromDirectory(const Options& options, Session& session, std::ostream& err) {
    const std::optional<DirectoryRead> read = session.readFromDirectory(
        [&] { return m_openDirectory(options.directory->login); }, options.directory->query);
    if (!read)
        return; // an opener that connects to nothing leaves the file as it is
    session.saveAccountFile(options.accountFile, *read);
    // Notices are lines on standard error, and the road goes on.
    for (const std::string& line : readNotices(*read))
        err << line << '\n';
}

// False when the account file is no file to import (its failure already reported).
bool BatchCommand::importAccountFile(const Options& options, Session& session, std::ostream& err) {
    switch (session.beginImport(options.accountFile)) {
    case ImportOutcome::NotAFile:
        // The window says "Gültige Datei auswählen!"; a script's log needs the path and why.
        reportFailure(
            err, texts::accountFileNotAFile(options.accountFile,
                                            m_files.identify(options.accountFile).has_value()));
        return false;
    case ImportOutcome::RestoredBackup:
        // A notice is one line on standard error, and the road goes on.
        err << texts::restoredAfterInterruptedWrite(options.accountFile) << '\n';
        break;
    case ImportOutcome::Ready:
        break;
    }
    session.importAccountFile();
    return true;
}

void BatchCommand::exportFiles(const Options& options, Session& session) {
    // The export's warning is no message here: the operator of a script has read the manual
    // page instead.
    ExportSettings settings;
    settings.scriptPath = *options.scriptFile;
    settings.existingList = options.replaceList ? ExistingOutput::Replace : ExistingOutput::Refuse;
    settings.mustChange = options.mustChange;
    settings.codePage = options.codePage;
    session.exportFiles(settings);
    if (options.handoutFile)
        writeSlips(options, session, {settings.scriptPath, options.mustChange, std::nullopt});
}

void BatchCommand::writeSlips(const Options& options, Session& session, SlipsOf of) {
    SlipSettings slips;
    slips.path = *options.handoutFile;
    slips.scriptPath = std::move(of.scriptPath);
    slips.operatorLine = options.handoutText.value_or(defaultOperatorLine(of.mustChange));
    slips.date = handoutDate(std::time(nullptr));
    slips.mustChange = of.mustChange;
    slips.classLists = !options.handoutNoClassList;
    slips.existing = ExistingOutput::Replace;
    slips.onlyRows = std::move(of.onlyRows);
    session.writeSlips(slips);
}

int BatchCommand::run(const Options& options, std::ostream& out, std::ostream& err) {
    try {
        Session session({m_files, m_collation, m_random, exceptionsPathOf(options)});
        if (options.apply && options.apply->resume)
            return runApply(options, session, out, err);
        // A handout path that would replace the account file, the script or the list is refused
        // before the import rewrites anything.
        if (options.handoutFile)
            session.refuseSlipPath(*options.handoutFile, options.accountFile,
                                   options.scriptFile ? *options.scriptFile
                                                      : options.apply->listFile);
        if (options.directory)
            readFromDirectory(options, session, err);
        if (!importAccountFile(options, session, err))
            return Failed;
        if (const auto unknown = session.changeTicks(options.tickChanges))
            return reportFailure(err, texts::noAccountNamed(*unknown));
        warnAboutAccounts(session, err);
        if (!options.scriptFile && !options.apply)
            return printTicks(session.checkList(), out, err);
        session.generate(options.passwordSettings());
        if (options.apply)
            return runApply(options, session, out, err);
        exportFiles(options, session);
        return Success;
    } catch (const Failure& failure) {
        return reportFailure(err, failure.message());
    } catch (const std::bad_alloc&) {
        return reportFailure(err, std::string(texts::lineInsertError));
    }
}

} // namespace tarvelin
