// --apply and --resume: the passwords set in the directory, with the journal of the run.

#include "accounts/Grid.h"
#include "apply/Journal.h"
#include "apply/PasswordApply.h"
#include "batch/ApplyReporter.h"
#include "batch/BatchCommand.h"
#include "batch/BatchTexts.h"
#include "batch/DryRun.h"
#include "messages/SharedTexts.h"
#include "platform/FileSystem.h"

#include <optional>
#include <ostream>

namespace tarvelin {
namespace {

// What a run sends: the rows, the ones still to send, and the run's setting.
struct ApplyPlan {
    std::vector<ApplyRow> rows;
    std::vector<std::size_t> todo;
    std::unique_ptr<AppendFile> journal; // a resume's, open and locked
    bool mustChange = false;
    std::size_t setBefore = 0; // confirmed before this run
    // The exit status when nothing is to be sent at all.
    std::optional<int> ended;
};

ApplyPlan freshPlan(const Grid& table, bool mustChange) {
    ApplyPlan plan;
    plan.rows = rowsOf(table);
    plan.todo.resize(plan.rows.size());
    for (std::size_t i = 0; i < plan.rows.size(); ++i)
        plan.todo[i] = i;
    plan.mustChange = mustChange;
    return plan;
}

// The setting of the run is the one its journal holds; an option against it is a usage error.
ApplyPlan resumePlan(FileSystem& files, const BatchOptions& options, std::ostream& out,
                     std::ostream& err) {
    const std::string& listFile = options.apply->listFile;
    ResumedRun resumed = resumeRun(files, listFile);
    ApplyPlan plan;
    if (options.mustChange && !resumed.mustChange) {
        err << "tarvelin-batch: "
            << texts::applyResumeMustChangeContrary(journal::pathFor(listFile)) << '\n';
        plan.ended = BatchUsageError;
        return plan;
    }
    plan.mustChange = resumed.mustChange;
    plan.rows = std::move(resumed.rows);
    plan.todo = std::move(resumed.todo);
    plan.journal = std::move(resumed.journal);
    plan.setBefore = resumed.set;
    if (plan.todo.empty())
        plan.ended = writeOutput(out, err, [&] {
            out << texts::applyRunFinished(plan.setBefore, plan.rows.size()) << '\n';
        });
    return plan;
}

// Sends the plan's rows; every refusal and the run's end on standard error, the count of
// changed accounts on standard output. Success only when every row of the run is set.
int send(PasswordDirectory& directory, ApplyPlan& plan, bool terminal, std::ostream& out,
         std::ostream& err) {
    ApplyReporter reporter(err, plan.rows, plan.todo.size(), terminal);
    ApplySettings settings;
    settings.mustChange = plan.mustChange;
    const ApplyResult result =
        setPasswords(directory, *plan.journal, plan.rows, plan.todo, settings, reporter);
    reporter.clearLine();
    if (result.stoppedBy)
        reportFailure(err, texts::applyStoppedInDoubt(result.stoppedBy->message(), result.inDoubt,
                                                      result.notSent));
    else if (result.cancelled)
        reportFailure(err, texts::applyCancelled(result.notSent));
    const std::size_t changed = plan.setBefore + result.set;
    const int written = writeOutput(
        out, err, [&] { out << texts::applySummary(changed, plan.rows.size()) << '\n'; });
    return written == BatchSuccess && changed == plan.rows.size() ? BatchSuccess : BatchFailed;
}

} // namespace

int BatchCommand::runApply(const Options& options, const Grid* table, std::ostream& out,
                           std::ostream& err) {
    const Options::Apply& apply = *options.apply;
    ApplyPlan plan = apply.resume ? resumePlan(m_files, options, out, err)
                                  : freshPlan(*table, options.mustChange);
    if (plan.ended)
        return *plan.ended;
    // Bound before the list is written: a wrong password or an untrusted server leaves no list
    // and no journal behind.
    const std::unique_ptr<PasswordDirectory> directory = m_openPasswordDirectory(apply.login);
    if (apply.dryRun)
        return dryRun(*directory, plan.rows, plan.todo, plan.mustChange, out, err);
    if (!apply.resume)
        plan.journal = startJournal(m_files, m_random, plan.rows,
                                    {apply.listFile,
                                     options.replaceList,
                                     plan.mustChange,
                                     {options.accountFile, exceptionsPathOf(options)}});
    return send(*directory, plan, m_progressTerminal, out, err);
}

} // namespace tarvelin
