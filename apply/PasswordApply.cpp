#include "apply/PasswordApply.h"

#include "accounts/GridRows.h"
#include "apply/ApplyTexts.h"
#include "apply/Sha256.h"
#include "apply/UnicodePwd.h"
#include "directory/PasswordDirectory.h"
#include "export/ExportTexts.h"
#include "export/ScriptWriter.h"
#include "platform/FileSystem.h"
#include "platform/FileTexts.h"
#include "platform/RandomSource.h"
#include "text/ScriptDn.h"
#include "text/TextRules.h"

#include <unordered_map>

namespace tarvelin {
namespace {

// The list's bytes in pieces of about this size, as the export hands them over.
constexpr std::size_t listChunkBytes = std::size_t{1} << 20;

} // namespace

std::string directoryDn(std::string_view dnCell) {
    return std::string(scriptDnText(dnCell));
}

std::vector<ApplyRow> rowsOf(const GridRows& table) {
    std::vector<ApplyRow> rows;
    rows.reserve(table.size());
    for (std::size_t row = 0; row < table.size(); ++row)
        rows.push_back({std::string(table.cell(row, GridRows::logonColumn)),
                        directoryDn(table.cell(row, GridRows::dnColumn)),
                        std::string(table.cell(row, GridRows::passwordColumn))});
    return rows;
}

namespace {

// One run's sending: groups of rows go out while the window has room, each group's G records
// durable before any of it is sent, and every answer journaled as it arrives.
class Sending {
public:
    Sending(PasswordDirectory& directory, AppendFile& journal, const std::vector<ApplyRow>& rows,
            const std::vector<std::size_t>& todo, const ApplySettings& settings,
            ApplyObserver& observer)
        : m_directory(directory)
        , m_journal(journal)
        , m_rows(rows)
        , m_todo(todo)
        , m_settings(settings)
        , m_observer(observer) {}

    ApplyResult run() {
        for (;;) {
            std::vector<std::size_t> group = nextGroup();
            // Answers of the last round and the group's G records reach the disk together,
            // before any of the group is sent.
            if (!syncJournal()) {
                m_next -= group.size();
                group.clear();
            }
            send(group);
            if (m_inFlight.empty()) {
                if (m_sending && m_next < m_todo.size())
                    continue;
                break;
            }
            awaitAnswers();
        }
        syncJournal();
        m_result.notSent = m_todo.size() - m_next;
        return m_result;
    }

private:
    void stop(Failure why) {
        m_sending = false;
        if (!m_result.stoppedBy)
            m_result.stoppedBy = std::move(why);
    }

    void outcome(std::size_t row, bool accepted, std::string_view message) {
        if (accepted) {
            ++m_result.set;
            m_journal.append(journal::setRecord(row));
        } else {
            ++m_result.failed;
            m_journal.append(journal::failedRecord(row, message));
        }
        m_observer.answered(row, accepted, message);
    }

    void take(const ResetAnswer& answer) {
        const auto it = m_inFlight.find(answer.request);
        if (it == m_inFlight.end())
            return; // not one of ours (a notice of disconnection has number 0)
        const std::size_t row = it->second;
        m_inFlight.erase(it);
        outcome(row, answer.accepted, answer.message);
    }

    // Makes every record appended so far durable; a journal that fails takes no more.
    bool syncJournal() {
        if (!m_journalWritable)
            return false;
        try {
            m_journal.sync();
            return true;
        } catch (const Failure& failure) {
            m_journalWritable = false;
            stop(Failure(FailureCode::ApplyJournalWrite,
                         texts::applyJournalWriteFailed(failure.message())));
            return false;
        }
    }

    // The rows that fit into the window, their G records appended; none once stopped.
    std::vector<std::size_t> nextGroup() {
        std::vector<std::size_t> group;
        if (m_sending && m_observer.stopRequested()) {
            m_result.cancelled = true;
            m_sending = false;
        }
        while (m_sending && m_next < m_todo.size() &&
               m_inFlight.size() + group.size() < m_settings.window)
            group.push_back(m_todo[m_next++]);
        for (const std::size_t row : group)
            m_journal.append(journal::sentRecord(row));
        return group;
    }

    void send(const std::vector<std::size_t>& group) {
        for (std::size_t g = 0; g < group.size(); ++g) {
            const std::size_t row = group[g];
            std::optional<std::string> value = unicodePwdValue(m_rows[row].password);
            if (!value) {
                outcome(row, false, texts::applyPasswordNotText);
                continue;
            }
            try {
                const int request =
                    m_directory.sendReset(m_rows[row].dn, *value, m_settings.mustChange);
                m_inFlight.emplace(request, row);
            } catch (const Failure& failure) {
                // This row and the rest of the group have their G records: in doubt.
                m_result.inDoubt += group.size() - g;
                stop(failure);
                wipe(*value);
                break;
            }
            wipe(*value);
        }
    }

    // The first answer waited for, then every one that has arrived.
    void awaitAnswers() {
        try {
            if (const auto first = m_directory.nextAnswer(true))
                take(*first);
            while (const auto more = m_directory.nextAnswer(false))
                take(*more);
        } catch (const Failure& failure) {
            m_result.inDoubt += m_inFlight.size();
            m_inFlight.clear();
            stop(failure);
        }
    }

    PasswordDirectory& m_directory;
    AppendFile& m_journal;
    const std::vector<ApplyRow>& m_rows;
    const std::vector<std::size_t>& m_todo;
    const ApplySettings& m_settings;
    ApplyObserver& m_observer;
    ApplyResult m_result;
    std::unordered_map<int, std::size_t> m_inFlight; // request number -> row
    std::size_t m_next = 0;                          // into todo
    bool m_sending = true;
    bool m_journalWritable = true;
};

} // namespace

ApplyResult setPasswords(PasswordDirectory& directory, AppendFile& journal,
                         const std::vector<ApplyRow>& rows, const std::vector<std::size_t>& todo,
                         const ApplySettings& settings, ApplyObserver& observer) {
    return Sending(directory, journal, rows, todo, settings, observer).run();
}

namespace {

// The journal's path claimed for this run: created exclusively and locked, or refused with the
// reason a run can act on.
std::unique_ptr<AppendFile> claimJournal(FileSystem& files, const std::string& listPath,
                                         const std::string& journalPath) {
    try {
        return files.createJournal(journalPath);
    } catch (const Failure& failure) {
        if (failure.code() == FailureCode::FileInUse)
            throw Failure(FailureCode::FileInUse, texts::applyRunInUse(listPath, journalPath));
        if (files.identify(journalPath) || files.isLink(journalPath))
            throw Failure(FailureCode::ApplyJournal, texts::applyJournalExists(journalPath));
        throw;
    }
}

std::string drawRunId(RandomSource& random) {
    std::string id(journal::runIdBytes, '\0');
    for (char& c : id)
        c = static_cast<char>(random.below(256));
    return id;
}

// Writes the list and returns its fingerprint for the run `id`.
Sha256::Digest writeList(FileSystem& files, const std::string& listPath, std::string_view id,
                         const std::vector<ApplyRow>& rows) {
    // A new private file that takes the list's path once complete and durable, folder included.
    const std::unique_ptr<StagedOutputs> staged = files.stageOutputs({listPath});
    OutputFile* const list = &staged->file(0);
    Sha256 fingerprint = journal::fingerprintOf(id);
    std::string text;
    const auto hand = [&] {
        fingerprint.update(text);
        list->write(text);
        wipe(text);
    };
    try {
        for (const ApplyRow& row : rows) {
            text += scriptwriter::listLine(row.logon, row.password);
            if (text.size() >= listChunkBytes)
                hand();
        }
        if (!text.empty())
            hand();
    } catch (...) {
        wipe(text);
        throw;
    }
    list->close();
    staged->commit();
    return fingerprint.finish();
}

} // namespace

std::unique_ptr<AppendFile> startJournal(FileSystem& files, RandomSource& random,
                                         const std::vector<ApplyRow>& rows, const RunStart& start) {
    const std::string& listPath = start.listPath;
    const std::string journalPath = journal::pathFor(listPath);
    // The export's rules for the list: never over an input file, never through a link.
    for (std::size_t i = 0; i < start.inputs.size(); ++i) {
        if (wouldReplace(files, listPath, start.inputs[i]))
            throw Failure(FailureCode::OutputIsInput,
                          i == 0 ? texts::outputIsAccountFile(listPath)
                                 : texts::outputIsExceptionsFile(listPath));
    }
    if (files.isLink(listPath) || files.isLink(journalPath))
        throw Failure(FailureCode::OutputIsLink,
                      texts::outputIsLink(files.isLink(listPath) ? listPath : journalPath));
    if (files.identify(listPath) && !files.identify(journalPath) && !start.replaceList)
        throw Failure(FailureCode::ListExists, texts::listExistsRefused(listPath));

    // Claimed before the list is written or replaced: a second run on the same list stops here,
    // never after it has replaced the list the first one sends from.
    std::unique_ptr<AppendFile> file = claimJournal(files, listPath, journalPath);
    try {
        if (files.identify(listPath) && !start.replaceList)
            throw Failure(FailureCode::ListExists, texts::listExistsRefused(listPath));
        journal::Run run;
        run.id = drawRunId(random);
        run.mustChange = start.mustChange;
        run.fingerprint = writeList(files, listPath, run.id, rows);
        file->append(journal::header());
        file->append(journal::runRecord(run));
        for (std::size_t i = 0; i < rows.size(); ++i)
            file->append(journal::rowRecord(i, rows[i].logon, rows[i].dn));
        file->append(journal::rowsEndRecord(rows.size()));
        file->sync();
    } catch (...) {
        // Nothing was sent: the run did not begin, and its journal would only block the next.
        file->discard();
        throw;
    }
    return file;
}

ResumedRun resumeRun(FileSystem& files, const std::string& listPath) {
    const std::string journalPath = journal::pathFor(listPath);
    if (!files.identify(journalPath))
        throw Failure(FailureCode::ApplyJournal, texts::applyJournalMissing(journalPath));
    ResumedRun run;
    // Locked before it is read: what is read is what no other run appends to meanwhile.
    try {
        run.journal = files.openJournal(journalPath);
    } catch (const Failure& failure) {
        if (failure.code() == FailureCode::FileInUse)
            throw Failure(FailureCode::FileInUse, texts::applyRunInUse(listPath, journalPath));
        throw;
    }
    journal::Contents contents = journal::parse(run.journal->readBack());
    if (contents.version != 0 && contents.version != journal::version)
        throw Failure(FailureCode::ApplyJournal,
                      texts::applyJournalOtherVersion(journalPath, contents.version));
    if (!contents.complete)
        throw Failure(FailureCode::ApplyJournal, texts::applyJournalDamaged(journalPath));

    LoadedFile list = files.readWhole(listPath);
    const auto mismatch = [&](std::string message) {
        wipe(list.bytes);
        for (ApplyRow& row : run.rows)
            wipe(row.password);
        return Failure(FailureCode::ApplyJournal, std::move(message));
    };
    std::string_view rest = list.bytes;
    while (!rest.empty()) {
        const auto end = rest.find(textrules::lineEnd);
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view()
                                             : rest.substr(end + textrules::lineEnd.size());
        const std::size_t index = run.rows.size();
        const auto tab = line.find('\t');
        if (index >= contents.rows.size() || tab == std::string_view::npos ||
            line.substr(0, tab) != contents.rows[index].logon)
            throw mismatch(texts::applyListMismatch(listPath, journalPath, index + 1));
        run.rows.push_back({contents.rows[index].logon, contents.rows[index].dn,
                            std::string(line.substr(tab + 1))});
    }
    if (run.rows.size() != contents.rows.size())
        throw mismatch(texts::applyListMismatch(listPath, journalPath, run.rows.size() + 1));
    Sha256 fingerprint = journal::fingerprintOf(contents.run.id);
    fingerprint.update(list.bytes);
    if (fingerprint.finish() != contents.run.fingerprint)
        throw mismatch(texts::applyListNotOfRun(listPath, journalPath));
    wipe(list.bytes);

    for (std::size_t i = 0; i < contents.rows.size(); ++i) {
        switch (contents.rows[i].state) {
        case journal::RowState::Set:
            ++run.set;
            break;
        case journal::RowState::Failed: // the cause may be mended by now: sent again
        case journal::RowState::NotSent:
        case journal::RowState::InDoubt:
            run.todo.push_back(i);
            break;
        }
    }
    run.mustChange = contents.run.mustChange;
    run.states = std::move(contents.rows);
    return run;
}

} // namespace tarvelin
