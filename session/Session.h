#pragma once

#include "accounts/CheckListHolder.h"
#include "accounts/Generation.h"
#include "accounts/GridRows.h"
#include "accounts/LineList.h"
#include "accounts/SortedLineList.h"
#include "apply/PasswordApply.h"
#include "directory/DirectoryAccounts.h"
#include "directory/DirectoryConnection.h"
#include "directory/PasswordDirectory.h"
#include "export/PasswordExport.h"
#include "text/CodePage.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvelin {

class Collation;
class FileSystem;
class RandomSource;
struct PasswordSettings;

// What a session reaches outside itself; every object must outlive the session.
struct SessionServices {
    FileSystem& files;
    const Collation& collation;
    RandomSource& random;
    std::string exceptionsPath;
};

// The directory as the face's login reaches it: the face binds its login (the batch's options,
// the window's dialog) into the opener, so the session sees the interfaces only. An opener may
// give nothing (the operator cancelled its dialog); a failure to connect throws.
using ConnectionOpener = std::function<std::unique_ptr<DirectoryConnection>()>;
using PasswordDirectoryOpener = std::function<std::unique_ptr<PasswordDirectory>()>;

// How an import begins.
enum class ImportOutcome {
    // The path names no existing regular file: nothing was read, nothing changed.
    NotAFile,
    Ready,
    // The backup of an interrupted rewrite was written back into the file first; the operator
    // should learn that the file is as it was before that rewrite.
    RestoredBackup,
};

struct ExportSettings {
    std::string scriptPath;
    ExistingOutput existingList = ExistingOutput::Refuse;
    bool mustChange = false;
    std::string codePage{CodePage::windows1252};
};

// The handout slips of the rows, written after script and list.
struct SlipSettings {
    std::string path;
    // The script the export wrote: the slips never replace it nor its list.
    std::string scriptPath;
    std::string operatorLine;
    std::string date;
    bool mustChange = false;
    bool classLists = true;
    ExistingOutput existing = ExistingOutput::Ask;
    // Only these rows get a slip (a run's confirmed accounts); none given: every row.
    std::optional<std::vector<std::size_t>> onlyRows;
};

enum class SlipOutcome {
    Written,
    // A file stands at the path and the settings said Ask: nothing was written.
    Exists,
};

// A run in the directory: a fresh run sends the rows with a new list and journal; a resume
// sends what the list's journal shows unconfirmed, with the list's passwords and the run's
// setting; a dry run of either asks only whether each DN names an object.
struct RunRequest {
    std::string listPath;
    bool resume = false;
    bool dryRun = false;
    // A resume takes the run's setting; asking for the change on a run made without it is
    // refused (RunOutcome::SettingContrary).
    bool mustChange = false;
    // A fresh run's list: Ask gives RunOutcome::ListExists before connecting when a list stands
    // there without a journal; Replace and Refuse are the journal's rules (startJournal).
    ExistingOutput existingList = ExistingOutput::Refuse;
    // The code page of the failed accounts' reasons when the rows are not UTF-8 (their logon
    // and DN bytes are written as the list has them).
    std::string codePage{CodePage::windows1252};
};

// What lies beside a list the operator chose for a run, known before anything is asked.
enum class ListRun {
    None,       // no journal: a fresh run
    Finished,   // a journal whose every row the directory confirmed
    Unfinished, // a journal with rows left to set, or one that cannot be read whole
};

// The slips of a run's confirmed accounts beside its list: "liste.txt" -> "liste.pdf".
std::string runSlipPathFor(std::string_view listPath);
// The file of a run's refused accounts beside its list: "liste.txt" -> "liste.fehlgeschlagen.txt".
std::string failedAccountsPathFor(std::string_view listPath);

// One account the directory refused in a run, with the reason the run reported.
struct RefusedAccount {
    std::size_t row = 0;
    std::string logon;
    std::string dn;
    std::string reason;
};

// Watches a run's sending. `starting` comes after the journal is durable and before the first
// reset is sent, `ended` once the last answer is in; a dry run calls neither.
class RunObserver : public ApplyObserver {
public:
    // The rows of the run, and how many of them it sends.
    virtual void starting(const std::vector<ApplyRow>& /*rows*/, std::size_t /*sending*/) {}
    virtual void ended() {}
};

// One DN a dry run asked for.
struct DnCheck {
    std::string logon;
    std::string dn;
    bool found = false;
    std::string problem; // the directory's text when it refused the search
    std::size_t row = 0; // of the run's rows
};

struct RunOutcome {
    enum class Kind {
        ListExists,      // Ask and a list stands at the path: nothing done
        NotConnected,    // the opener gave no directory: nothing sent
        SettingContrary, // a resume asked for a setting the run did not have: nothing connected
        NothingLeft,     // a resume of a run the directory has confirmed whole: nothing connected
        Sent,
        Checked, // a dry run
    };
    Kind kind = Kind::Sent;
    std::string journalPath;
    std::size_t rows = 0;        // of the list
    std::size_t setBefore = 0;   // confirmed before this run (a resume)
    bool mustChange = false;     // the run's setting (a resume's is its journal's)
    ApplyResult result;          // Sent
    std::vector<DnCheck> checks; // Checked: one per row the run would send, in its order
    // Sent: the rows the directory has confirmed (before this run too, for a resume) in row
    // order, and the accounts it refused in this run in the order of their answers.
    std::vector<std::size_t> confirmed;
    std::vector<RefusedAccount> refused;
    // Sent: the file of the refused accounts, when one was written (see runInDirectory).
    std::string failedAccountsPath;
    std::string failedAccountsProblem; // why that file could not be written

    std::size_t changed() const { return setBefore + result.set; }
};

// One operator's work from the import to the directory, as the window and tarvelin-batch share
// it: the imported lines, the exceptions, the ticks and the generated rows (row i is account i).
// The directory is reached through the opener a command is given. Each command takes values and
// returns an outcome; failures are thrown as Failure, and what a failing command changed before
// its failing step stays changed. No command asks the operator: where a face must ask (a file to
// replace), the outcome says so and the face calls again with its answer.
class Session {
public:
    explicit Session(SessionServices services);

    // The first step of an import: `path` becomes the session's account file, and a backup an
    // interrupted rewrite left beside it is put back. Unless the path is NotAFile, the face tells
    // what it must and then calls importAccountFile.
    ImportOutcome beginImport(const std::string& path);
    // Imports the account file: its lines sorted and written back, the exceptions read afresh,
    // the ticks set.
    void importAccountFile();

    // Reads the accounts the query selects; the connection ends before this returns. Nothing
    // when the opener gave no connection.
    std::optional<DirectoryRead> readFromDirectory(const ConnectionOpener& open,
                                                   const AccountQuery& query);
    // The same through a connection the face holds (the window's, opened by its dialog).
    DirectoryRead readFromDirectory(DirectoryConnection& connection, const AccountQuery& query);
    // Saves a read as the account file at `path` (for the import that follows).
    void saveAccountFile(const std::string& path, const DirectoryRead& read);

    // Ticks (true) or unticks each account whose name equals the change's under ASCII case
    // folding, in order. A name that matches no account is returned and the later changes are
    // not made: a typo must not leave the account meant with the tick it had.
    std::optional<std::string>
    changeTicks(const std::vector<std::pair<bool, std::string>>& changes);

    // "Passwörter erstellen": one password per ticked account, each drawn anew while the
    // directory's policy would refuse it for its account. The rows change only on success.
    // Refused (AccountsOfOtherFile) when the account file's import failed after the lines
    // shown were imported from another file. Many accounts are drawn on several threads when
    // the random source hands out independent streams; the makers of a face below are called
    // on the calling thread only, in row order.
    void generate(const PasswordSettings& settings);
    // The same with the face's own maker (the window reads its fields per password), and with
    // a check of its own (empty: every password accepted).
    void generate(const PasswordMaker& makePassword);
    void generate(const PasswordMaker& makePassword, const PasswordCheck& accept);

    // Script and list for the rows; never over the account file or the exceptions file.
    ExportOutcome exportFiles(const ExportSettings& settings);
    // The slips for the rows. refuseSlipPath checks the path before anything is written (the
    // batch does so before its import rewrites the account file).
    SlipOutcome writeSlips(const SlipSettings& settings);
    void refuseSlipPath(const std::string& slipPath, const std::string& accountFile,
                        const std::string& scriptPath) const;

    // What lies beside `listPath` (the face offers a resume for Unfinished).
    ListRun runBeside(const std::string& listPath);
    // Sets the rows' passwords in the directory, or resumes or checks a run (see RunRequest).
    // A resume's rows (its list's passwords) become the session's rows. After a run that sent,
    // the accounts the directory refused are written to failedAccountsPathFor(list), logon,
    // DN and reason tab-separated under a header line, never a password, all or nothing; when
    // none was refused an existing such file is replaced by the header alone, so it never
    // names an account that is set by now. A dry run asks with Ask about no list: it writes
    // none.
    RunOutcome runInDirectory(const RunRequest& request, const PasswordDirectoryOpener& open,
                              RunObserver& observer);

    // What the faces show.
    const std::string& accountFile() const { return m_accountFile; }
    const SortedLineList& lines() const { return m_lines; }
    const LineList& exceptions() const { return m_exceptions; }
    const CheckListHolder& checkList() const { return m_checkList; }
    // The ticks as the operator changes them one by one (the window's list).
    CheckListHolder& checkList() { return m_checkList; }
    const GridRows& rows() const { return m_rows; }
    // "Passwörter erstellen" may be given once an import succeeded, "Skript erstellen" and
    // "Im Verzeichnis setzen" once a generation did. Neither is ever taken back.
    bool canGenerate() const { return m_canGenerate; }
    bool canExport() const { return m_canExport; }

    // Rows made elsewhere take the place of generated ones (a test's table, rows read back).
    void adoptRows(GridRows rows);

private:
    // The generation behind every face's command; `streams` may be empty (serial draws).
    void generateRows(const PasswordMaker& makePassword, const StreamMakers& streams,
                      const PasswordCheck& accept);
    void writeFailedAccounts(const RunRequest& request, const std::vector<ApplyRow>& rows,
                             RunOutcome& outcome);
    std::vector<std::string> protectedPaths(const std::string& accountFile,
                                            const std::string& scriptPath) const;

    SessionServices m_services;
    std::string m_accountFile;
    // The file the lines came from: the last import that succeeded.
    std::string m_importedFile;
    SortedLineList m_lines;
    LineList m_exceptions;
    CheckListHolder m_checkList;
    GridRows m_rows;
    bool m_canGenerate = false;
    bool m_canExport = false;
};

} // namespace tarvelin
