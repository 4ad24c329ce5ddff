// --apply and --resume: the passwords set in the directory, with the journal of the run.

#include "batch/ApplyReporter.h"
#include "batch/BatchCommand.h"
#include "batch/BatchTexts.h"
#include "batch/DryRun.h"
#include "messages/SharedTexts.h"
#include "platform/FileSystem.h"
#include "session/Session.h"

#include <optional>
#include <ostream>

namespace tarvelin {
namespace {

// Every refusal on standard error as it comes, and on a terminal the progress line.
class BatchRunObserver final : public RunObserver {
public:
    BatchRunObserver(std::ostream& err, bool terminal)
        : m_err(err)
        , m_terminal(terminal) {}
    void starting(const std::vector<ApplyRow>& rows, std::size_t sending) override {
        m_reporter.emplace(m_err, rows, sending, m_terminal);
    }
    void answered(std::size_t row, bool accepted, std::string_view message) override {
        m_reporter->answered(row, accepted, message);
    }
    void ended() override { m_reporter->clearLine(); }

private:
    std::ostream& m_err;
    bool m_terminal;
    std::optional<ApplyReporter> m_reporter;
};

// The end of a run that sent: why it stopped early on standard error, the count of changed
// accounts on standard output. Success only when every row of the run is set.
int reportSent(const RunOutcome& outcome, std::ostream& out, std::ostream& err) {
    const ApplyResult& result = outcome.result;
    if (result.stoppedBy)
        reportFailure(err, texts::applyStoppedInDoubt(result.stoppedBy->message(), result.inDoubt,
                                                      result.notSent, texts::batchResumeHint));
    else if (result.cancelled)
        reportFailure(err, texts::applyCancelled(result.notSent, texts::batchResumeHint));
    // Where the help desk finds the accounts to follow up, or why that file is missing.
    if (!outcome.failedAccountsProblem.empty())
        reportFailure(err, outcome.failedAccountsProblem);
    else if (!outcome.refused.empty())
        err << texts::failedAccountsWritten(outcome.failedAccountsPath, outcome.refused.size())
            << '\n';
    const std::size_t changed = outcome.changed();
    const int written =
        writeOutput(out, err, [&] { out << texts::applySummary(changed, outcome.rows) << '\n'; });
    return written == BatchSuccess && changed == outcome.rows ? BatchSuccess : BatchFailed;
}

} // namespace

int BatchCommand::runApply(const Options& options, Session& session, std::ostream& out,
                           std::ostream& err) {
    const Options::Apply& apply = *options.apply;
    RunRequest request;
    request.listPath = apply.listFile;
    request.resume = apply.resume;
    request.dryRun = apply.dryRun;
    request.mustChange = options.mustChange;
    request.existingList = options.replaceList ? ExistingOutput::Replace : ExistingOutput::Refuse;
    request.codePage = options.codePage;
    BatchRunObserver observer(err, m_progressTerminal);
    const RunOutcome outcome = session.runInDirectory(
        request, [&] { return m_openPasswordDirectory(apply.login); }, observer);
    switch (outcome.kind) {
    case RunOutcome::Kind::SettingContrary:
        err << "tarvelin-batch: " << texts::applyResumeMustChangeContrary(outcome.journalPath)
            << '\n';
        return BatchUsageError;
    case RunOutcome::Kind::NothingLeft:
        return writeOutput(out, err, [&] {
            out << texts::applyRunFinished(outcome.setBefore, outcome.rows) << '\n';
        });
    case RunOutcome::Kind::Checked:
        return reportDryRun(outcome.checks, outcome.mustChange, out, err);
    case RunOutcome::Kind::Sent:
        // The slips promise only what the directory confirmed.
        if (options.handoutFile)
            writeSlips(options, session, {apply.listFile, outcome.mustChange, outcome.confirmed});
        return reportSent(outcome, out, err);
    case RunOutcome::Kind::ListExists:
    case RunOutcome::Kind::NotConnected:
        break;
    }
    return BatchFailed; // neither comes from the batch's requests and opener
}

} // namespace tarvelin
