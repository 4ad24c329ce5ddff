// The session's runs in the directory: a fresh run, a resume and the dry run of either.

#include "apply/Journal.h"
#include "platform/FileSystem.h"
#include "session/Session.h"

namespace tarvelin {
namespace {

// What a run sends: the rows, the ones still to send, and the run's setting.
struct RunPlan {
    std::vector<ApplyRow> rows;
    std::vector<std::size_t> todo;
    std::unique_ptr<AppendFile> journal; // a resume's, open and locked
    bool mustChange = false;
    std::size_t setBefore = 0;
};

RunPlan freshPlan(const GridRows& table, bool mustChange) {
    RunPlan plan;
    plan.rows = rowsOf(table);
    plan.todo.resize(plan.rows.size());
    for (std::size_t i = 0; i < plan.rows.size(); ++i)
        plan.todo[i] = i;
    plan.mustChange = mustChange;
    return plan;
}

std::vector<DnCheck> checkDns(PasswordDirectory& directory, const RunPlan& plan) {
    std::vector<DnCheck> checks;
    checks.reserve(plan.todo.size());
    for (const std::size_t row : plan.todo) {
        DnCheck check{plan.rows[row].logon, plan.rows[row].dn, false, {}};
        check.found = directory.exists(check.dn, check.problem);
        checks.push_back(std::move(check));
    }
    return checks;
}

} // namespace

RunOutcome Session::runInDirectory(const RunRequest& request, const PasswordDirectoryOpener& open,
                                   RunObserver& observer) {
    FileSystem& files = m_services.files;
    RunOutcome outcome;
    outcome.journalPath = journal::pathFor(request.listPath);
    const bool replaceList = request.existingList == ExistingOutput::Replace;
    RunPlan plan;
    if (request.resume) {
        ResumedRun resumed = resumeRun(files, request.listPath);
        // The setting of the run is the one its journal holds.
        if (request.mustChange && !resumed.mustChange) {
            outcome.kind = RunOutcome::Kind::SettingContrary;
            return outcome;
        }
        plan.mustChange = resumed.mustChange;
        plan.rows = std::move(resumed.rows);
        plan.todo = std::move(resumed.todo);
        plan.journal = std::move(resumed.journal);
        plan.setBefore = resumed.set;
    } else {
        // A list without a journal is a finished run's or another file: the operator decides.
        // One with a journal is refused by the journal's claim.
        if (request.existingList == ExistingOutput::Ask && files.identify(request.listPath) &&
            !files.identify(outcome.journalPath)) {
            outcome.kind = RunOutcome::Kind::ListExists;
            return outcome;
        }
        plan = freshPlan(m_rows, request.mustChange);
    }
    outcome.rows = plan.rows.size();
    outcome.setBefore = plan.setBefore;
    outcome.mustChange = plan.mustChange;
    if (request.resume && plan.todo.empty()) {
        outcome.kind = RunOutcome::Kind::NothingLeft;
        return outcome;
    }
    // Bound before the list is written: a wrong password or an untrusted server leaves no list
    // and no journal behind.
    const std::unique_ptr<PasswordDirectory> directory = open();
    if (!directory) {
        outcome.kind = RunOutcome::Kind::NotConnected;
        return outcome;
    }
    if (request.dryRun) {
        outcome.kind = RunOutcome::Kind::Checked;
        outcome.checks = checkDns(*directory, plan);
        return outcome;
    }
    if (!request.resume)
        // Held until the end of the run: a second run on this list refuses meanwhile.
        plan.journal = startJournal(files, m_services.random, plan.rows,
                                    {request.listPath,
                                     replaceList,
                                     plan.mustChange,
                                     {m_accountFile, m_services.exceptionsPath}});
    ApplySettings settings;
    settings.mustChange = plan.mustChange;
    observer.starting(plan.rows, plan.todo.size());
    outcome.result =
        setPasswords(*directory, *plan.journal, plan.rows, plan.todo, settings, observer);
    observer.ended();
    outcome.kind = RunOutcome::Kind::Sent;
    return outcome;
}

} // namespace tarvelin
