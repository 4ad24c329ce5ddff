// The session's runs in the directory: a fresh run, a resume and the dry run of either.

#include "apply/Journal.h"
#include "export/ListPath.h"
#include "messages/SharedTexts.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "session/Session.h"
#include "text/Encoding.h"

#include <algorithm>

namespace tarvelin {
namespace {

// What a run sends: the rows, the ones still to send, and the run's setting.
struct RunPlan {
    std::vector<ApplyRow> rows;
    std::vector<std::size_t> todo;
    std::unique_ptr<AppendFile> journal; // a resume's, open and locked
    bool mustChange = false;
    std::size_t setBefore = 0;
    std::vector<std::size_t> confirmedBefore; // a resume's rows the journal shows set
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
        DnCheck check{plan.rows[row].logon, plan.rows[row].dn, false, {}, row};
        check.found = directory.exists(check.dn, check.problem);
        checks.push_back(std::move(check));
    }
    return checks;
}

// The face's observer, and each answer kept for the outcome.
class RecordingObserver final : public RunObserver {
public:
    RecordingObserver(RunObserver& face, const std::vector<ApplyRow>& rows, RunOutcome& outcome)
        : m_face(face)
        , m_rows(rows)
        , m_outcome(outcome) {}
    void starting(const std::vector<ApplyRow>& rows, std::size_t sending) override {
        m_face.starting(rows, sending);
    }
    void answered(std::size_t row, bool accepted, std::string_view message) override {
        if (accepted)
            m_outcome.confirmed.push_back(row);
        else
            m_outcome.refused.push_back(
                {row, m_rows[row].logon, m_rows[row].dn, std::string(message)});
        m_face.answered(row, accepted, message);
    }
    bool stopRequested() override { return m_face.stopRequested(); }
    void ended() override { m_face.ended(); }

private:
    RunObserver& m_face;
    const std::vector<ApplyRow>& m_rows;
    RunOutcome& m_outcome;
};

// A cell of the failed accounts' file stays on its line and in its column.
void appendCell(std::string& out, std::string_view cell) {
    for (const char c : cell)
        out += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
}

// The rows' logon and DN bytes as they are; the reasons, which are UTF-8, in the code page
// when any row is not UTF-8 (an account file in a Windows code page).
std::string failedAccountsFile(const std::vector<RefusedAccount>& refused,
                               const std::vector<ApplyRow>& rows, const std::string& codePage) {
    const bool utf8 = std::all_of(rows.begin(), rows.end(), [](const ApplyRow& row) {
        return encoding::isValidUtf8(row.logon) && encoding::isValidUtf8(row.dn);
    });
    const auto inListEncoding = [&](std::string_view text) {
        if (utf8 || codePage != CodePage::windows1252)
            return std::string(text);
        return encoding::utf8ToCp1252(text).value_or(std::string(text));
    };
    std::string out = inListEncoding(texts::failedAccountsHeader);
    out += "\r\n";
    for (const RefusedAccount& account : refused) {
        appendCell(out, account.logon);
        out += '\t';
        appendCell(out, account.dn);
        out += '\t';
        appendCell(out, inListEncoding(account.reason));
        out += "\r\n";
    }
    return out;
}

// The plan of a resume: the journal's rows and setting, what is left, what was confirmed.
RunPlan resumedPlan(ResumedRun resumed) {
    RunPlan plan;
    plan.mustChange = resumed.mustChange;
    plan.rows = std::move(resumed.rows);
    plan.todo = std::move(resumed.todo);
    plan.journal = std::move(resumed.journal);
    plan.setBefore = resumed.set;
    for (std::size_t row = 0; row < resumed.states.size(); ++row)
        if (resumed.states[row].state == journal::RowState::Set)
            plan.confirmedBefore.push_back(row);
    return plan;
}

// Sends the plan's rows and records each answer in `outcome`, whose confirmed rows end sorted.
void send(PasswordDirectory& directory, RunPlan& plan, RunObserver& observer, RunOutcome& outcome) {
    ApplySettings settings;
    settings.mustChange = plan.mustChange;
    outcome.confirmed = plan.confirmedBefore;
    RecordingObserver recording(observer, plan.rows, outcome);
    recording.starting(plan.rows, plan.todo.size());
    outcome.result =
        setPasswords(directory, *plan.journal, plan.rows, plan.todo, settings, recording);
    recording.ended();
    std::sort(outcome.confirmed.begin(), outcome.confirmed.end());
    outcome.kind = RunOutcome::Kind::Sent;
}

GridRows gridRowsOf(const std::vector<ApplyRow>& rows) {
    GridRows table;
    for (const ApplyRow& row : rows)
        table.append(row.logon, row.password, row.dn);
    return table;
}

} // namespace

std::string runSlipPathFor(std::string_view listPath) {
    return besideListPath(listPath, ".pdf");
}

std::string failedAccountsPathFor(std::string_view listPath) {
    return besideListPath(listPath, ".fehlgeschlagen.txt");
}

ListRun Session::runBeside(const std::string& listPath) {
    const std::string journalPath = journal::pathFor(listPath);
    if (!m_services.files.identify(journalPath))
        return ListRun::None;
    const journal::Contents contents =
        journal::parse(m_services.files.readWhole(journalPath).bytes);
    if (!contents.complete)
        return ListRun::Unfinished; // the resume names what is wrong with it
    const bool finished =
        std::all_of(contents.rows.begin(), contents.rows.end(),
                    [](const journal::Row& row) { return row.state == journal::RowState::Set; });
    return finished ? ListRun::Finished : ListRun::Unfinished;
}

void Session::writeFailedAccounts(const RunRequest& request, const std::vector<ApplyRow>& rows,
                                  RunOutcome& outcome) {
    FileSystem& files = m_services.files;
    const std::string path = failedAccountsPathFor(request.listPath);
    if (outcome.refused.empty() && !files.identify(path))
        return;
    // Never in place of the files the run read.
    for (const std::string& input : {m_accountFile, m_services.exceptionsPath, request.listPath})
        if (wouldReplace(files, path, input))
            throw Failure(FailureCode::SameFile, texts::failedAccountsFileIsInput(path));
    const std::unique_ptr<StagedOutputs> staged = files.stageOutputs({path});
    staged->file(0).write(failedAccountsFile(outcome.refused, rows, request.codePage));
    staged->commit();
    outcome.failedAccountsPath = path;
}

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
        plan = resumedPlan(std::move(resumed));
        // The table shows what is sent: the list's rows and passwords.
        m_rows = gridRowsOf(plan.rows);
    } else {
        // A list without a journal is a finished run's or another file: the operator decides.
        // One with a journal is refused by the journal's claim.
        if (!request.dryRun && request.existingList == ExistingOutput::Ask &&
            files.identify(request.listPath) && !files.identify(outcome.journalPath)) {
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
    send(*directory, plan, observer, outcome);
    // The passwords are set whatever happens to this file: its failure is told with the outcome.
    try {
        writeFailedAccounts(request, plan.rows, outcome);
    } catch (const Failure& failure) {
        outcome.failedAccountsProblem = failure.message();
    }
    return outcome;
}

} // namespace tarvelin
