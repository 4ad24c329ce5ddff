#pragma once

#include "apply/Journal.h"
#include "platform/Failure.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvelin {

class AppendFile;
class FileSystem;
class GridRows;
class PasswordDirectory;
class RandomSource;

// One row of the password list with the account it belongs to.
struct ApplyRow {
    std::string logon;
    std::string dn; // as the directory takes it (directoryDn of the table's cell)
    std::string password;
};

// The DN the directory is asked to change for a table's DN cell: the one the scripts bind
// (scriptDnText), without ADSI's escape of "/".
std::string directoryDn(std::string_view dnCell);

// The rows as the list holds them, in their order.
std::vector<ApplyRow> rowsOf(const GridRows& table);

// Watches the run; called on the sending thread.
class ApplyObserver {
public:
    virtual ~ApplyObserver() = default;
    // One answer of the directory, journaled already unless the journal has failed.
    virtual void answered(std::size_t row, bool accepted, std::string_view message) = 0;
    // Asked before each group is sent: true stops sending; the answers in flight are still
    // awaited and journaled.
    virtual bool stopRequested() { return false; }
};

struct ApplySettings {
    bool mustChange = false;
    // Requests in flight at once: enough to keep the directory busy while answers travel.
    std::size_t window = 32;
};

struct ApplyResult {
    std::size_t set = 0;
    std::size_t failed = 0;
    // Sent but unanswered when the connection was lost, or answered but not journaled when
    // the journal could not be written: their passwords may or may not have changed.
    std::size_t inDoubt = 0;
    std::size_t notSent = 0;
    bool cancelled = false;
    // Why sending stopped before the end: the journal could not be written or the connection
    // failed.
    std::optional<Failure> stoppedBy;
};

// Sets the passwords of rows[todo...] in that order and journals each step: a G record, made
// durable, before a row's reset is sent; an S or F record, made durable, as its answer arrives.
// A journal that cannot be written stops sending at once. A refused account does not stop the
// run. The failure of the connection stops it; what was sent and not answered stays in doubt.
ApplyResult setPasswords(PasswordDirectory& directory, AppendFile& journal,
                         const std::vector<ApplyRow>& rows, const std::vector<std::size_t>& todo,
                         const ApplySettings& settings, ApplyObserver& observer);

// How a run starts: the list's path, whether a file there may be replaced, the run's setting
// that a resume takes over, and the files the list must never replace (the account file
// first, then the exceptions file).
struct RunStart {
    std::string listPath;
    bool replaceList = false;
    bool mustChange = false;
    std::vector<std::string> inputs;
};

// The start of a run. First claims the journal's path (created exclusively and locked, so that
// no second run writes the list meanwhile), then writes the list (logon TAB password CR LF,
// 0600, forced to the disk) by the export's rules (a file at the list path is refused unless
// `replaceList`; a journal there is always refused, it belongs to a run not finished or still
// sending), then the journal: the run's random id, the fingerprint of the list's bytes, the
// setting and every row, durable before anything is sent. A failure before that removes the
// claimed journal. The returned journal holds the lock for as long as it lives; the run sends
// under it. A symbolic link at the list's or the journal's path is refused.
std::unique_ptr<AppendFile> startJournal(FileSystem& files, RandomSource& random,
                                         const std::vector<ApplyRow>& rows, const RunStart& start);

// What a resumed run needs: the rows with the list's passwords, the journal open for appending
// (and locked), the run's setting and the rows the run has no answer for.
struct ResumedRun {
    std::vector<ApplyRow> rows;
    std::vector<journal::Row> states;
    // Every row not confirmed: never sent, sent without an answer, or refused (its cause, a
    // right or a rule of the directory, may have been mended since).
    std::vector<std::size_t> todo;
    bool mustChange = false;
    std::size_t set = 0; // confirmed by the directory
    std::unique_ptr<AppendFile> journal;

    // Every row confirmed: nothing is left to send.
    bool finished() const { return todo.empty(); }
};

// Locks and reads the journal, then reads the list. Throws when the journal is missing, in use
// by another run (FileInUse), of another format, damaged, or not this list's: its rows do not
// match the list's row by row (count and logon names) or the fingerprint of the list's bytes
// differs (a password edited, a journal of another run put in its place).
ResumedRun resumeRun(FileSystem& files, const std::string& listPath);

} // namespace tarvelin
