// "Im Verzeichnis setzen": the window's side of a run in the directory (the choice of check, run
// or resume, the progress, the rows marked with their answers, the summary).

#include "Main/FileDialog.h"
#include "Main/GridModel.h"
#include "Main/MessageBoxes.h"
#include "Main/Tfmain.h"
#include "Main/WindowTexts.h"
#include "export/ExportTexts.h"
#include "messages/SharedTexts.h"

#include <optional>
#include <string>
#include <vector>

namespace tarvelin {

namespace {

// Each answer marks its row and moves the progress on; "Abbrechen" stops the sending. The
// progress dialog opens once the run is about to send, after `showRows` has shown the rows the
// run sends (a resume's are its list's).
class WindowRunObserver final : public RunObserver {
public:
    WindowRunObserver(DirectoryApplyServices& apply, GridModel& model,
                      std::function<void()> showRows)
        : m_apply(apply)
        , m_model(model)
        , m_showRows(std::move(showRows)) {}
    void starting(const std::vector<ApplyRow>& rows, std::size_t) override {
        m_showRows();
        m_progress = m_apply.progress(rows.size());
    }
    void answered(std::size_t row, bool accepted, std::string_view message) override {
        ++m_done;
        m_failed += accepted ? 0 : 1;
        // Row i of the list is grid row i + 1 (row 0 is the header).
        m_model.markOutcome(static_cast<int>(row) + 1, accepted,
                            std::string(accepted ? texts::applySetOutcome : message));
        m_progress->advance(m_done, m_failed);
    }
    bool stopRequested() override { return m_progress->cancelled(); }
    // Closed before the summary, which would open on top of it.
    void ended() override { m_progress.reset(); }

private:
    DirectoryApplyServices& m_apply;
    GridModel& m_model;
    std::function<void()> m_showRows;
    std::unique_ptr<ApplyProgress> m_progress;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
};

// The summary of a run that sent: why it stopped early, the count, the refused accounts with
// their reason and the file that names them all.
std::string sentSummary(const RunOutcome& outcome) {
    const ApplyResult& result = outcome.result;
    std::string summary = texts::applySummary(outcome.changed(), outcome.rows);
    if (result.stoppedBy)
        summary = texts::failureBoxText(texts::applyStoppedInDoubt(result.stoppedBy->message(),
                                                                   result.inDoubt, result.notSent,
                                                                   texts::windowResumeHint)) +
                  "\n" + summary;
    else if (result.cancelled)
        summary =
            texts::failureBoxText(texts::applyCancelled(result.notSent, texts::windowResumeHint)) +
            "\n" + summary;
    if (!outcome.refused.empty()) {
        std::vector<texts::NamedAccount> named;
        for (const RefusedAccount& account : outcome.refused)
            named.push_back({account.logon, account.reason});
        summary += "\n\n" + texts::applyAccountsNamed(texts::applyRefusedHeading, named);
    }
    if (!outcome.failedAccountsProblem.empty())
        summary += "\n\n" + texts::failureBoxText(outcome.failedAccountsProblem);
    else if (!outcome.refused.empty())
        summary += "\n\n" + texts::failedAccountsWritten(outcome.failedAccountsPath);
    return summary;
}

} // namespace

std::string Tfmain::showChecks(const RunOutcome& outcome) {
    std::size_t found = 0;
    std::vector<texts::NamedAccount> missing;
    std::vector<std::string> reasons;
    reasons.reserve(outcome.checks.size()); // the named accounts view them
    for (const DnCheck& check : outcome.checks) {
        // The German words, then the directory's own in parentheses, as for a refusal.
        std::string reason(check.found ? texts::applyCheckFound : texts::applyCheckMissing);
        if (!check.found && !check.problem.empty())
            reason += " (" + check.problem + ")";
        m_gridModel->markOutcome(static_cast<int>(check.row) + 1, check.found, reason);
        reasons.push_back(std::move(reason));
        if (check.found)
            ++found;
        else
            missing.push_back({check.logon, reasons.back()});
    }
    std::string summary = texts::applyCheckSummary(found, outcome.checks.size());
    if (!missing.empty())
        summary += "\n\n" + texts::applyAccountsNamed(texts::applyMissingHeading, missing);
    return summary;
}

void Tfmain::applyClick() {
    runHandler([this] {
        if (m_apply == nullptr || m_services.directory == nullptr || !m_services.openDirectory)
            return;
        m_services.messages.show(texts::exportWarning);
        const std::optional<std::string> path = m_apply->listDialog.run();
        if (!path)
            return;
        // Noticed before anything is asked of the directory: a finished list is not sent
        // again, an unfinished one is offered for its resume.
        const ListRun beside = session.runBeside(*path);
        if (beside == ListRun::Finished) {
            m_services.messages.show(texts::applyListFinished(*path));
            return;
        }
        const bool resume = beside == ListRun::Unfinished;
        const ApplyChoice choice =
            m_apply->choose ? m_apply->choose(*path, resume) : ApplyChoice::Send;
        if (choice == ApplyChoice::Cancel)
            return;
        RunRequest request;
        request.listPath = *path;
        request.resume = resume;
        request.dryRun = choice == ApplyChoice::Check;
        // A resume takes its run's setting, whatever the box shows.
        request.mustChange = !resume && mustChange.isTicked();
        WindowRunObserver observer(*m_apply, *m_gridModel, [this, resume] {
            if (resume)
                gitter.commitRows(session.rows());
        });
        const PasswordDirectoryOpener open = [this]() -> std::unique_ptr<PasswordDirectory> {
            return openChosenDirectory(DirectoryPurpose::Apply);
        };
        RunOutcome outcome;
        if (!replacingListOnYes(*path, [&](ExistingOutput existing) {
                request.existingList = existing;
                outcome = session.runInDirectory(request, open, observer);
                return outcome.kind != RunOutcome::Kind::ListExists;
            }))
            return;
        switch (outcome.kind) {
        case RunOutcome::Kind::Checked:
            if (resume)
                gitter.commitRows(session.rows());
            m_services.messages.show(showChecks(outcome));
            return;
        case RunOutcome::Kind::NothingLeft:
            m_services.messages.show(texts::applyRunFinished(outcome.setBefore, outcome.rows));
            return;
        case RunOutcome::Kind::Sent:
            break;
        case RunOutcome::Kind::ListExists:
        case RunOutcome::Kind::NotConnected:    // the connection dialog was cancelled
        case RunOutcome::Kind::SettingContrary: // not asked for: a resume takes the run's
            return;
        }
        // The slips promise only what the directory confirmed.
        if (handout.isTicked())
            writeSlips(runSlipPathFor(*path), *path, outcome.mustChange, outcome.confirmed);
        m_services.messages.show(sentSummary(outcome));
    });
}

} // namespace tarvelin
