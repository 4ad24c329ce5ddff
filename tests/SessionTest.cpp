// The session's commands as both faces call them: each takes values and returns an outcome, and
// where a face must ask (a file to replace) the outcome says so and nothing is written.

#include "session/Session.h"

#include "accounts/Collation.h"
#include "apply/Journal.h"
#include "apply/UnicodePwd.h"
#include "passwords/PasswordGenerator.h"
#include "platform/Failure.h"
#include "platform/SystemRandom.h"
#include "support/FakeDirectory.h"
#include "support/MemoryFileSystem.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvelin {
namespace {

using testing::FakePasswordDirectory;
using testing::Forwarding;
using testing::MemoryFileSystem;
using Ticks = std::vector<std::pair<bool, std::string>>;

const std::string accounts = "/daten/konten.txt";
const std::string exceptionsFile = "/programm/ausnahmen.txt";
const std::string listFile = "/daten/pw.txt";
const std::string journalFile = "/daten/pw.txt.journal";

// What a run told its observer, and whether the journal was durable when it started sending.
class RecordingObserver final : public RunObserver {
public:
    explicit RecordingObserver(MemoryFileSystem& files)
        : m_files(files) {}
    void starting(const std::vector<ApplyRow>& rows, std::size_t sending) override {
        started = {rows.size(), sending};
        journalCompleteAtStart = journal::parse(m_files.bytes(journalFile)).complete;
    }
    void answered(std::size_t row, bool accepted, std::string_view) override {
        answers.emplace_back(row, accepted);
    }
    void ended() override { ++ends; }

    std::optional<std::pair<std::size_t, std::size_t>> started;
    bool journalCompleteAtStart = false;
    std::vector<std::pair<std::size_t, bool>> answers;
    int ends = 0;

private:
    MemoryFileSystem& m_files;
};

class SessionTest : public ::testing::Test {
protected:
    SessionTest() {
        files.put(exceptionsFile, "Administrator\r\n");
        files.put(accounts, "bert\tCN=Bert,OU=S,DC=t\r\n"
                            "administrator\tCN=Administrator,CN=Users,DC=t\r\n"
                            "anna\tCN=Anna,OU=S,DC=t\r\n");
    }
    void import() {
        ASSERT_EQ(session.beginImport(accounts), ImportOutcome::Ready);
        session.importAccountFile();
    }
    std::vector<bool> ticks() const {
        std::vector<bool> out;
        for (std::size_t i = 0; i < session.checkList().count(); ++i)
            out.push_back(session.checkList().isTicked(i));
        return out;
    }
    std::vector<std::string> rowCells(std::size_t column) const {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < session.rows().size(); ++r)
            out.emplace_back(session.rows().cell(r, column));
        return out;
    }
    PasswordDirectoryOpener opener() {
        return [this]() -> std::unique_ptr<PasswordDirectory> {
            ++opened;
            if (!connects)
                return nullptr;
            return std::make_unique<Forwarding>(directory);
        };
    }
    RunOutcome run(RunRequest request) {
        request.listPath = listFile;
        return session.runInDirectory(request, opener(), observer);
    }

    MemoryFileSystem files;
    SystemByteSource randomBytes;
    BufferedRandom random{randomBytes};
    Collation collation = Collation::bytewise();
    Session session{{files, collation, random, exceptionsFile}};
    FakePasswordDirectory directory{files, journalFile};
    RecordingObserver observer{files};
    bool connects = true;
    int opened = 0;
};

TEST_F(SessionTest, AnImportTicksAllButTheExceptionsAndAllowsTheGeneration) {
    EXPECT_FALSE(session.canGenerate());
    import();
    EXPECT_EQ(session.accountFile(), accounts);
    ASSERT_EQ(session.checkList().count(), 3U);
    EXPECT_EQ(session.checkList().item(0), "administrator");
    EXPECT_EQ(ticks(), (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(session.canGenerate());
    EXPECT_FALSE(session.canExport());
}

// The outcome the face words: no file (nothing read, nothing allowed), or the backup of an
// interrupted rewrite put back before the import.
TEST_F(SessionTest, AnImportSaysWhatItFoundBeforeReading) {
    EXPECT_EQ(session.beginImport("/daten/fehlt.txt"), ImportOutcome::NotAFile);
    EXPECT_EQ(session.accountFile(), "/daten/fehlt.txt");
    EXPECT_FALSE(session.canGenerate());

    files.interruptedBackups[accounts] = "carl\tCN=Carl,DC=t\r\n";
    EXPECT_EQ(session.beginImport(accounts), ImportOutcome::RestoredBackup);
    EXPECT_EQ(files.bytes(accounts), "carl\tCN=Carl,DC=t\r\n");
    session.importAccountFile();
    EXPECT_EQ(session.checkList().count(), 1U);
}

struct TickCase {
    const char* name;
    Ticks changes;
    std::vector<bool> ticks; // administrator, anna, bert
    std::optional<std::string> unknown;
};

class SessionTicks : public SessionTest, public ::testing::WithParamInterface<TickCase> {};

// Names match under ASCII case folding; the first unknown name is returned and the changes
// after it are not made.
TEST_P(SessionTicks, ChangeByNameOrNameTheUnknown) {
    import();
    EXPECT_EQ(session.changeTicks(GetParam().changes), GetParam().unknown);
    EXPECT_EQ(ticks(), GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionTicks,
    ::testing::Values(TickCase{"FoldedName", {{true, "ADMINISTRATOR"}}, {true, true, true}, {}},
                      TickCase{"InOrder",
                               {{false, "anna"}, {true, "anna"}, {false, "Bert"}},
                               {false, true, false},
                               {}},
                      TickCase{"UnknownStopsTheRest",
                               {{false, "anna"}, {true, "carl"}, {false, "bert"}},
                               {false, false, true},
                               std::string("carl")}),
    [](const auto& param) { return std::string(param.param.name); });

// Row i is ticked account i, without a header row; a generation that fails changes no row.
TEST_F(SessionTest, TheRowsAreTheTickedAccountsAndChangeOnlyOnSuccess) {
    import();
    session.generate(PasswordSettings{});
    EXPECT_EQ(rowCells(0), (std::vector<std::string>{"anna", "bert"}));
    EXPECT_EQ(rowCells(2), (std::vector<std::string>{"CN=Anna,OU=S,DC=t", "CN=Bert,OU=S,DC=t"}));
    EXPECT_EQ(rowCells(1)[0].size(), 8U); // the standard length 7 and the special character
    EXPECT_TRUE(session.canExport());

    const std::vector<std::string> passwords = rowCells(1);
    files.put(accounts, files.bytes(accounts) + "carl\tCN=Carl,DC=t\r\n");
    EXPECT_THROW(session.generate(PasswordSettings{}), Failure);
    EXPECT_EQ(rowCells(1), passwords);
}

// "The list exists" is an outcome to confirm: nothing is written until the face comes back
// with Replace; Refuse throws. The account file is never an output.
TEST_F(SessionTest, AnExistingListIsAskedAboutThenReplaced) {
    import();
    session.generate(PasswordSettings{});
    files.put(listFile, "alt\r\n");
    ExportSettings settings;
    settings.scriptPath = "/daten/pw.vbs";
    settings.existingList = ExistingOutput::Ask;
    EXPECT_EQ(session.exportFiles(settings), ExportOutcome::ListExists);
    EXPECT_EQ(files.bytes(listFile), "alt\r\n");
    EXPECT_FALSE(files.exists(settings.scriptPath));

    settings.existingList = ExistingOutput::Refuse;
    EXPECT_THROW(session.exportFiles(settings), Failure);
    settings.existingList = ExistingOutput::Replace;
    EXPECT_EQ(session.exportFiles(settings), ExportOutcome::Written);
    EXPECT_EQ(files.bytes(listFile).substr(0, 5), "anna\t");

    settings.scriptPath = accounts;
    try {
        session.exportFiles(settings);
        ADD_FAILURE() << "the account file was taken for a script";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), FailureCode::OutputIsInput);
    }
}

TEST_F(SessionTest, SlipsAtAnExistingFileAreAskedAboutAndNeverReplaceTheInputs) {
    import();
    session.generate(PasswordSettings{});
    SlipSettings slips;
    slips.path = "/daten/pw.pdf";
    slips.scriptPath = "/daten/pw.vbs";
    files.put(slips.path, "alt");
    EXPECT_EQ(session.writeSlips(slips), SlipOutcome::Exists);
    EXPECT_EQ(files.bytes(slips.path), "alt");
    slips.existing = ExistingOutput::Replace;
    EXPECT_EQ(session.writeSlips(slips), SlipOutcome::Written);
    EXPECT_EQ(files.bytes(slips.path).substr(0, 5), "%PDF-");

    for (const std::string& kept : {accounts, exceptionsFile, listFile}) {
        slips.path = kept;
        try {
            session.writeSlips(slips);
            ADD_FAILURE() << kept;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::HandoutProtected) << kept;
        }
        EXPECT_THROW(session.refuseSlipPath(kept, accounts, slips.scriptPath), Failure) << kept;
    }
}

// A fresh run: the list and the journal durable before the first reset, every row set with its
// password, the observer told of the start and the end.
TEST_F(SessionTest, AFreshRunSendsTheRowsUnderTheJournal) {
    import();
    session.generate(PasswordSettings{});
    RunRequest request;
    request.mustChange = true;
    const RunOutcome outcome = run(request);
    ASSERT_EQ(outcome.kind, RunOutcome::Kind::Sent);
    EXPECT_EQ(outcome.rows, 2U);
    EXPECT_EQ(outcome.changed(), 2U);
    EXPECT_EQ(outcome.journalPath, journalFile);
    EXPECT_EQ(observer.started, (std::pair<std::size_t, std::size_t>{2, 2}));
    EXPECT_TRUE(observer.journalCompleteAtStart);
    EXPECT_EQ(observer.answers.size(), 2U);
    EXPECT_EQ(observer.ends, 1);
    EXPECT_TRUE(directory.sentOnlyAfterDurableRecord);
    EXPECT_EQ(directory.passwords.at("CN=Anna,OU=S,DC=t"),
              unicodePwdValue(std::string(session.rows().cell(0, 1))));
    EXPECT_TRUE(directory.mustChangeSeen.at("CN=Bert,OU=S,DC=t"));
}

struct StopCase {
    const char* name;
    bool listThere;
    bool connects;
    bool dryRun;
    RunOutcome::Kind kind;
    int opened;
};

class SessionRunStops : public SessionTest, public ::testing::WithParamInterface<StopCase> {};

// Ends that write neither list nor journal: a list to confirm (before connecting), a cancelled
// connection, a dry run (which names the DN without an object).
TEST_P(SessionRunStops, WriteNothing) {
    const StopCase& c = GetParam();
    import();
    session.generate(PasswordSettings{});
    if (c.listThere)
        files.put(listFile, "alt\r\n");
    connects = c.connects;
    directory.missing.insert("CN=Bert,OU=S,DC=t");
    RunRequest request;
    request.dryRun = c.dryRun;
    request.existingList = ExistingOutput::Ask;
    const RunOutcome outcome = run(request);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(directory.sends, 0U);
    EXPECT_FALSE(files.exists(journalFile));
    EXPECT_EQ(files.exists(listFile), c.listThere);
    EXPECT_FALSE(observer.started.has_value());
    if (c.kind == RunOutcome::Kind::Checked) {
        ASSERT_EQ(outcome.checks.size(), 2U);
        EXPECT_TRUE(outcome.checks[0].found);
        EXPECT_EQ(outcome.checks[1].logon, "bert");
        EXPECT_FALSE(outcome.checks[1].found);
        EXPECT_EQ(outcome.checks[1].problem, "No such object");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SessionRunStops,
    ::testing::Values(StopCase{"ListToConfirm", true, true, false, RunOutcome::Kind::ListExists, 0},
                      StopCase{"NotConnected", false, false, false, RunOutcome::Kind::NotConnected,
                               1},
                      StopCase{"DryRun", false, true, true, RunOutcome::Kind::Checked, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// A resume takes the rows, passwords and setting of its list and journal: what the directory
// confirmed is not sent again; a finished run and a contrary setting connect to nothing.
TEST_F(SessionTest, AResumeFinishesTheRunWithTheListsPasswords) {
    import();
    session.generate(PasswordSettings{});
    directory.dieAfterAnswers = 1;
    RunRequest fresh;
    ASSERT_EQ(run(fresh).kind, RunOutcome::Kind::Sent);
    ASSERT_EQ(directory.passwords.size(), 1U);
    directory.dead = false;
    directory.dieAfterAnswers.reset();

    Session later({files, collation, random, exceptionsFile});
    RunRequest resume;
    resume.listPath = listFile;
    resume.resume = true;
    resume.mustChange = true;
    EXPECT_EQ(later.runInDirectory(resume, opener(), observer).kind,
              RunOutcome::Kind::SettingContrary);
    EXPECT_EQ(opened, 1);

    resume.mustChange = false;
    const RunOutcome finished = later.runInDirectory(resume, opener(), observer);
    ASSERT_EQ(finished.kind, RunOutcome::Kind::Sent);
    EXPECT_EQ(finished.setBefore, 1U);
    EXPECT_EQ(finished.changed(), 2U);
    EXPECT_EQ(directory.passwords.at("CN=Bert,OU=S,DC=t"),
              unicodePwdValue(std::string(session.rows().cell(1, 1))));

    const RunOutcome nothing = later.runInDirectory(resume, opener(), observer);
    EXPECT_EQ(nothing.kind, RunOutcome::Kind::NothingLeft);
    EXPECT_EQ(nothing.setBefore, 2U);
    EXPECT_EQ(opened, 2);
}

// The refused accounts beside the list, as the help desk reads them: logon, DN and reason in
// the list's encoding (an account file in WINDOWS-1252 gets its reasons in it too), never a
// password; a later run without refusal leaves the header alone.
TEST_F(SessionTest, RefusedAccountsAreWrittenBesideTheListInItsEncoding) {
    files.put(accounts, "bert\tCN=B\xE4r,OU=S,DC=t\r\nanna\tCN=Anna,OU=S,DC=t\r\n");
    import();
    session.generate(PasswordSettings{});
    directory.refusals["CN=B\xE4r,OU=S,DC=t"] = "Änderung verweigert\tjetzt\nnicht";
    RunRequest request;
    const RunOutcome outcome = run(request);
    ASSERT_EQ(outcome.kind, RunOutcome::Kind::Sent);
    const std::string failedFile = failedAccountsPathFor(listFile);
    EXPECT_EQ(outcome.failedAccountsPath, failedFile);
    ASSERT_EQ(outcome.refused.size(), 1U);
    EXPECT_EQ(outcome.refused[0].logon, "bert");
    EXPECT_EQ(outcome.confirmed, (std::vector<std::size_t>{0}));
    EXPECT_EQ(files.bytes(failedFile),
              "Anmeldename\tDN\tGrund\r\nbert\tCN=B\xE4r,OU=S,DC=t\t\xC4nderung verweigert jetzt "
              "nicht\r\n");
    for (const std::string& password : rowCells(1))
        EXPECT_EQ(files.bytes(failedFile).find(password), std::string::npos);

    directory.refusals.clear();
    request.resume = true;
    const RunOutcome resumed = run(request);
    ASSERT_EQ(resumed.kind, RunOutcome::Kind::Sent);
    EXPECT_TRUE(resumed.refused.empty());
    EXPECT_EQ(resumed.confirmed, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(files.bytes(failedFile), "Anmeldename\tDN\tGrund\r\n");
}

TEST(FailedAccountsPath, IsBesideTheListWithoutItsTxt) {
    EXPECT_EQ(failedAccountsPathFor("/a/liste.txt"), "/a/liste.fehlgeschlagen.txt");
    EXPECT_EQ(failedAccountsPathFor("/a/liste"), "/a/liste.fehlgeschlagen.txt");
    EXPECT_EQ(runSlipPathFor("/a/liste.txt"), "/a/liste.pdf");
}

} // namespace
} // namespace tarvelin
