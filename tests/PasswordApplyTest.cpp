// Setting passwords in the directory, against a directory that answers as told: the journal's
// records and their order, resuming, a full disk and a lost connection. The same road runs
// against a real Samba domain controller in tests/directory.

#include "apply/PasswordApply.h"

#include "accounts/Collation.h"
#include "apply/ApplyTexts.h"
#include "apply/Journal.h"
#include "apply/Sha256.h"
#include "apply/UnicodePwd.h"
#include "batch/BatchCommand.h"
#include "batch/BatchTexts.h"
#include "directory/PasswordDirectory.h"
#include "fault/FaultSupport.h"
#include "messages/SharedTexts.h"
#include "platform/PosixFileSystem.h"
#include "platform/SystemRandom.h"
#include "support/BatchRunner.h"
#include "support/FakeDirectory.h"
#include "support/MemoryFileSystem.h"

#include <cstdio>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace tarvelin {
namespace {

using testing::MemoryFileSystem;

const std::string listPath = "/out/liste.txt";
// The list's path with ".journal" appended, the same naming the lock test expects in its refusal
// message.
const std::string journalPath = "/out/liste.txt.journal";

// Ties each fake to the in-memory files and to the journal path the runs in this file write, so
// every fixture's directory watches the same journal.
class FakeDirectory final : public testing::FakePasswordDirectory {
public:
    explicit FakeDirectory(MemoryFileSystem& files)
        : FakePasswordDirectory(files, journalPath) {}
};

// Records each answer as its row index plus "gesetzt" for an accepted reset, or the directory's
// own message for a refused one. stopRequested turns true once stopAfter answers are in. An empty
// stopAfter never asks for a stop.
class Recorder final : public ApplyObserver {
public:
    void answered(std::size_t row, bool accepted, std::string_view message) override {
        outcomes.emplace_back(row, accepted ? std::string("gesetzt") : std::string(message));
    }
    // With stopAfter 7, this is false for the first six answers and true from the seventh on.
    bool stopRequested() override { return stopAfter && outcomes.size() >= *stopAfter; }
    std::vector<std::pair<std::size_t, std::string>> outcomes;
    std::optional<std::size_t> stopAfter;
};

// Row i gets logon "user" + i, a DN whose OU holds an escaped comma, and password "Pw" + (1000 +
// i) + "ab!". Row 3, for example, gets Pw1003ab!, the string OnePasswordEdited searches for.
std::vector<ApplyRow> someRows(std::size_t n) {
    std::vector<ApplyRow> rows;
    for (std::size_t i = 0; i < n; ++i)
        rows.push_back({"user" + std::to_string(i),
                        "CN=User " + std::to_string(i) + ",OU=Staff\\, Nord,DC=corp",
                        "Pw" + std::to_string(1000 + i) + "ab!"});
    return rows;
}

// Indices 0..n-1: every row to do, as in a fresh run.
std::vector<std::size_t> allOf(const std::vector<ApplyRow>& rows) {
    std::vector<std::size_t> todo(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        todo[i] = i;
    return todo;
}

// Dereferences without a check, so it may only be given passwords that convert, which is true of
// every password someRows builds.
std::string value(std::string_view password) {
    return *unicodePwdValue(password);
}

// Parses the journal file's whole current contents.
journal::Contents journalNow(MemoryFileSystem& files) {
    return journal::parse(files.bytes(journalPath));
}

// ---------------------------------------------------------------------------------------------

struct Utf16Case {
    // Becomes the suffix of the test name.
    const char* name;
    std::string utf8;
    // nullopt means the input must be refused with no value at all.
    std::optional<std::string> expected; // without the quotes
};

class UnicodePwdValue : public ::testing::TestWithParam<Utf16Case> {};

// Expects the UTF-16LE text with a UTF-16LE quote mark on each side. The quote strings give an
// explicit length of 2, because their second byte is zero and a plain C string would end before
// it.
TEST_P(UnicodePwdValue, IsTheQuotedUtf16LittleEndianOrNothing) {
    const Utf16Case& c = GetParam();
    const std::optional<std::string> got = unicodePwdValue(c.utf8);
    if (!c.expected) {
        EXPECT_FALSE(got.has_value());
        return;
    }
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, std::string("\"\0", 2) + *c.expected + std::string("\"\0", 2));
}

// Valid input of one to four bytes per character must convert. Each malformed kind named in a case
// must yield nothing. Strings holding zero bytes pass their length for the same reason as above;
// Empty yields just the two quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodePwdValue,
    ::testing::Values(Utf16Case{"Ascii", "ab1!",
                                std::string("a\0b\0"
                                            "1\0!\0",
                                            8)},
                      Utf16Case{"Empty", "", std::string()},
                      Utf16Case{"Umlaut", "\xC3\xA4", std::string("\xE4\0", 2)},
                      Utf16Case{"Euro", "\xE2\x82\xAC", std::string("\xAC\x20", 2)},
                      Utf16Case{"Quote", "a\"b", std::string("a\0\"\0b\0", 6)},
                      Utf16Case{"BeyondPlaneZero", "\xF0\x9F\x98\x80",
                                std::string("\x3D\xD8\x00\xDE", 4)},
                      Utf16Case{"CutSequence", "a\xC3", std::nullopt},
                      Utf16Case{"Overlong", "\xC0\xAF", std::nullopt},
                      Utf16Case{"Surrogate", "\xED\xA0\x80", std::nullopt},
                      Utf16Case{"BeyondUnicode", "\xF4\x90\x80\x80", std::nullopt},
                      Utf16Case{"StrayContinuation", "\x80", std::nullopt},
                      Utf16Case{"Latin1Byte", "\xE4", std::nullopt}),
    [](const auto& param) { return std::string(param.param.name); });

// Trimming happens before the cut, so in "CN=A,DC=b ;x" the space before the semicolon survives. A
// backslash-escaped semicolon does not cut, but a doubled backslash escapes only itself, so the
// semicolon after it does. A leading semicolon leaves an empty DN, and non-ASCII text passes
// unchanged.
TEST(DirectoryDn, TrimsAndCutsAtTheFirstUnescapedSemicolon) {
    const std::pair<std::string, std::string> cases[] = {
        {"  CN=A,DC=b  ", "CN=A,DC=b"},
        {"CN=A,DC=b;extra", "CN=A,DC=b"},
        {"CN=A,DC=b ;x", "CN=A,DC=b "},
        {"CN=Verwaltung\\; Leitung,DC=b;x", "CN=Verwaltung\\; Leitung,DC=b"},
        {"CN=A\\\\;x", "CN=A\\\\"},
        {"CN=Süd/West,DC=b", "CN=Süd/West,DC=b"},
        {";x", ""},
    };
    for (const auto& [cell, dn] : cases)
        EXPECT_EQ(directoryDn(cell), dn) << cell;
}

// ---------------------------------------------------------------------------------------------

// The first two records of every journal: the header and a run's record.
std::string runStart(bool mustChange = false) {
    // A fixed id of runIdBytes copies of one byte; the fingerprint is left at its default.
    journal::Run run;
    run.id = std::string(journal::runIdBytes, '\x5a');
    run.mustChange = mustChange;
    return journal::header() + journal::runRecord(run);
}

// A line sealed with its CRC as the journal seals one, whatever its fields say.
std::string sealedLine(const std::string& body) {
    // Eight hex digits plus the terminating zero. This lets a test write lines the writer would
    // never produce, such as fields in the wrong order, that still pass the CRC check.
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", journal::crc32(body));
    return body + "\t" + crc + "\n";
}

TEST(Journal, RecordsRoundTripWithEveryByteThatCouldBreakALine) {
    // The DN carries a tab, CR and LF that the record encoding must escape. It also carries "%41",
    // which must come back literally rather than being decoded as an escape.
    const std::string logon = "a%b";
    const std::string dn = "CN=x\ty\r\nz%41,DC=b";
    // Nine records: header, run, two rows, rows-end, two sent, one failed and one set. Row 0 goes
    // sent then set; row 1 goes sent then failed with a message that also needs escaping.
    std::string bytes =
        runStart() + journal::rowRecord(0, logon, dn) + journal::rowRecord(1, "b", "CN=b") +
        journal::rowsEndRecord(2) + journal::sentRecord(0) + journal::sentRecord(1) +
        journal::failedRecord(1, "Constraint\tviolation\n%") + journal::setRecord(0);
    const journal::Contents c = journal::parse(bytes);
    ASSERT_TRUE(c.complete);
    ASSERT_EQ(c.rows.size(), 2U);
    EXPECT_EQ(c.rows[0].logon, logon);
    EXPECT_EQ(c.rows[0].dn, dn);
    EXPECT_EQ(c.rows[0].state, journal::RowState::Set);
    EXPECT_EQ(c.rows[1].state, journal::RowState::Failed);
    EXPECT_EQ(c.rows[1].message, "Constraint\tviolation\n%");
    // One record per line: only the line ends of the records.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 9);
}

// Every length at which a crash or a full disk could cut the file: the journal reads as the
// records complete before the cut, never more, never a failure.
TEST(Journal, ATornTailIsIgnoredAtEveryCut) {
    // Everything up to and including the rows-end record. A cut inside this part makes the journal
    // incomplete (checked at the end of the test).
    const std::string rows = runStart() + journal::rowRecord(0, "a", "CN=a") +
                             journal::rowRecord(1, "b", "CN=b") + journal::rowsEndRecord(2);
    // The state records in the order they are written. A sent record moves its row from NotSent to
    // InDoubt, and a set or failed record settles it.
    const std::string records[] = {journal::sentRecord(0), journal::sentRecord(1),
                                   journal::setRecord(1), journal::failedRecord(0, "nein")};
    std::string whole = rows;
    for (const std::string& r : records)
        whole += r;
    using S = journal::RowState;
    // States after 0..4 whole records.
    const std::pair<S, S> after[] = {{S::NotSent, S::NotSent},
                                     {S::InDoubt, S::NotSent},
                                     {S::InDoubt, S::InDoubt},
                                     {S::InDoubt, S::Set},
                                     {S::Failed, S::Set}};
    // complete counts the records that lie wholly before the cut. A cut one byte short of the
    // first sent record's end gives 0, so both rows are NotSent; a cut exactly at its end gives 1.
    for (std::size_t cut = rows.size(); cut <= whole.size(); ++cut) {
        std::size_t complete = 0;
        for (std::size_t used = rows.size(); complete < 4; ++complete) {
            used += records[complete].size();
            if (used > cut)
                break;
        }
        const journal::Contents c = journal::parse(std::string_view(whole).substr(0, cut));
        ASSERT_TRUE(c.complete) << cut;
        EXPECT_EQ(c.rows[0].state, after[complete].first) << "cut at " << cut;
        EXPECT_EQ(c.rows[1].state, after[complete].second) << "cut at " << cut;
    }
    // The rows themselves cut anywhere: an incomplete journal, which resume refuses.
    for (std::size_t cut = 0; cut < rows.size(); ++cut)
        EXPECT_FALSE(journal::parse(std::string_view(rows).substr(0, cut)).complete) << cut;
}

TEST(Journal, ADamagedRecordCountsAsNeverWritten) {
    std::string set = journal::setRecord(0);
    set[2] = '1'; // "S\t1..." with the CRC of "S\t0"
    // The altered set record no longer matches its CRC, and the forty zero bytes make another bad
    // line. Both are dropped without making the journal incomplete: row 0 stays InDoubt from its
    // intact sent record, and row 1 stays NotSent.
    const std::string bytes = runStart() + journal::rowRecord(0, "a", "CN=a") +
                              journal::rowRecord(1, "b", "CN=b") + journal::rowsEndRecord(2) +
                              journal::sentRecord(0) + set + std::string(40, '\0') + "\n";
    const journal::Contents c = journal::parse(bytes);
    ASSERT_TRUE(c.complete);
    EXPECT_EQ(c.rows[0].state, journal::RowState::InDoubt);
    EXPECT_EQ(c.rows[1].state, journal::RowState::NotSent);

    std::string row = journal::rowRecord(1, "b", "CN=b");
    // A damaged row record, unlike a damaged state record, leaves the whole journal incomplete,
    // because the rows are what resume compares against the list.
    row[6] = 'X';
    EXPECT_FALSE(journal::parse(runStart() + journal::rowRecord(0, "a", "CN=a") + row +
                                journal::rowsEndRecord(2))
                     .complete);
}

TEST(Journal, TheRunRecordRoundTripsWithEveryByteOfItsId) {
    for (const bool mustChange : {false, true}) {
        journal::Run run;
        for (std::size_t i = 0; i < journal::runIdBytes; ++i)
            run.id += static_cast<char>(i * 17 + (i % 2 == 0 ? 0 : 0x80)); // 0x00, '\t', 0xff, ...
        // A newline forced into the id as well, so the run record must carry it without ending its
        // line.
        run.id[3] = '\n';
        run.fingerprint = Sha256::of("liste");
        run.mustChange = mustChange;
        // Zero rows followed by rows-end is still a complete journal.
        const journal::Contents c =
            journal::parse(journal::header() + journal::runRecord(run) + journal::rowsEndRecord(0));
        ASSERT_TRUE(c.complete) << mustChange;
        EXPECT_EQ(c.version, journal::version);
        EXPECT_EQ(c.run.id, run.id);
        EXPECT_EQ(c.run.fingerprint, run.fingerprint);
        EXPECT_EQ(c.run.mustChange, mustChange);
    }
}

// Without an intact run record before the rows, and in the format of this program, a journal
// cannot say which run and list it belongs to: it is never complete.
TEST(Journal, AJournalWithoutItsRunOrOfAnotherFormatIsIncomplete) {
    // Lower-case fields of the lengths an intact run record carries, as the control check after
    // the loop confirms.
    const std::string id(32, 'a');
    const std::string fingerprint(64, '0');
    const std::string rest = journal::rowRecord(0, "a", "CN=a") + journal::rowsEndRecord(1);
    // version is what parse reports from the header: the current one, 1 for the older header, and
    // 0 where no header exists.
    const struct {
        const char* name;
        std::string bytes;
        int version;
    } cases[] = {
        {"NoRunRecord", journal::header() + rest, journal::version},
        {"RunAfterTheRows",
         journal::header() + journal::rowRecord(0, "a", "CN=a") +
             sealedLine("R\t" + id + "\t" + fingerprint + "\t0") + journal::rowsEndRecord(1),
         journal::version},
        {"ShortId",
         journal::header() + sealedLine("R\t" + id.substr(2) + "\t" + fingerprint + "\t0") + rest,
         journal::version},
        {"UpperCaseHex",
         journal::header() + sealedLine("R\t" + std::string(32, 'A') + "\t" + fingerprint + "\t0") +
             rest,
         journal::version},
        {"NoSuchSetting",
         journal::header() + sealedLine("R\t" + id + "\t" + fingerprint + "\t2") + rest,
         journal::version},
        {"DamagedRun",
         journal::header() + "R\t" + id + "\t" + fingerprint + "\t0\t00000000\n" + rest,
         journal::version},
        // The format before the run record: its rows and states are never read.
        {"FormatOne",
         sealedLine("tarvelin-journal 1") + rest + journal::sentRecord(0) + journal::setRecord(0),
         1},
        {"NoHeader", rest, 0},
    };
    // Each case changes one thing from the control journal: the run record is missing, comes after
    // a row, has an id two characters short, upper-case hex, a setting of 2, or a wrong CRC; or
    // the header is the older format or absent.
    for (const auto& c : cases) {
        const journal::Contents parsed = journal::parse(c.bytes);
        EXPECT_FALSE(parsed.complete) << c.name;
        EXPECT_EQ(parsed.version, c.version) << c.name;
    }
    // The same with an intact run record is complete: the cases fail for their one fault.
    EXPECT_TRUE(journal::parse(journal::header() +
                               sealedLine("R\t" + id + "\t" + fingerprint + "\t0") + rest)
                    .complete);
}

// ---------------------------------------------------------------------------------------------

class ApplyRun : public ::testing::Test {
public: // the cases of a table reach in too
    // Public so that the function pointers in the refusals table can reach the files and helpers
    // of a BatchResume.
    MemoryFileSystem files;
    FakeDirectory directory{files};
    Recorder recorder;
    ApplySettings settings;
    SystemByteSource randomBytes;
    // Feeds startJournal's run ids, which must differ from run to run.
    BufferedRandom random{randomBytes};

    // replaceList lets startJournal overwrite an existing list; it never allows an existing
    // journal to be replaced. The run's mustChange is taken from settings at the time of the call.
    std::unique_ptr<AppendFile> start(const std::vector<ApplyRow>& rows, bool replaceList = false) {
        return startJournal(files, random, rows, {listPath, replaceList, settings.mustChange, {}});
    }
    // The journal returned by start is a temporary that lives to the end of the full expression:
    // it stays open for the whole setPasswords call and closes right after. Because start refuses
    // an existing journal, each fixture may call this only once.
    ApplyResult runAll(const std::vector<ApplyRow>& rows) {
        return setPasswords(directory, *start(rows), rows, allOf(rows), settings, recorder);
    }
};

// With window 8, maxInFlight above 1 shows that requests overlap, and at most 8 shows the window
// is kept. The journal is also searched for every password: none may appear, and both files must
// be created with mode 0600.
TEST_F(ApplyRun, SetsEveryAccountAndJournalsEveryAnswerWithoutAPassword) {
    const auto rows = someRows(100);
    settings.window = 8;
    settings.mustChange = true;
    directory.newestFirst = true;
    const ApplyResult r = runAll(rows);
    EXPECT_EQ(r.set, 100U);
    EXPECT_EQ(r.failed + r.inDoubt + r.notSent, 0U);
    EXPECT_FALSE(r.stoppedBy.has_value());
    EXPECT_TRUE(directory.sentOnlyAfterDurableRecord);
    EXPECT_LE(directory.maxInFlight, 8U);
    EXPECT_GT(directory.maxInFlight, 1U);
    for (const ApplyRow& row : rows) {
        EXPECT_EQ(directory.passwords[row.dn], value(row.password));
        EXPECT_TRUE(directory.mustChangeSeen[row.dn]);
    }
    const journal::Contents c = journalNow(files);
    ASSERT_TRUE(c.complete);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(c.rows[i].logon, rows[i].logon);
        EXPECT_EQ(c.rows[i].dn, rows[i].dn);
        EXPECT_EQ(c.rows[i].state, journal::RowState::Set);
    }
    const std::string& bytes = files.bytes(journalPath);
    for (const ApplyRow& row : rows)
        EXPECT_EQ(bytes.find(row.password), std::string::npos);
    EXPECT_EQ(files.file(journalPath).mode, 0600U);
    // The list: the export's lines, private.
    EXPECT_EQ(files.bytes(listPath).substr(0, 17), "user0\tPw1000ab!\r\n");
    EXPECT_EQ(files.file(listPath).mode, 0600U);
}

// A missing DN is answered "No such object"; a refusal keeps the directory's text verbatim. Row 5,
// after both failures, is still set: a refused account does not stop the run.
TEST_F(ApplyRun, GoesOnAfterRefusedAccountsAndKeepsTheDirectorysText) {
    const auto rows = someRows(6);
    directory.missing.insert(rows[1].dn);
    directory.refusals[rows[4].dn] =
        "Constraint violation: 0000052D: check_password_restrictions: the password is too short";
    const ApplyResult r = runAll(rows);
    EXPECT_EQ(r.set, 4U);
    EXPECT_EQ(r.failed, 2U);
    const journal::Contents c = journalNow(files);
    EXPECT_EQ(c.rows[1].state, journal::RowState::Failed);
    EXPECT_EQ(c.rows[1].message, "No such object");
    EXPECT_EQ(c.rows[4].message, directory.refusals[rows[4].dn]);
    EXPECT_EQ(c.rows[5].state, journal::RowState::Set);
}

// A password that is not valid UTF-8 is failed locally with applyPasswordNotText and never reaches
// the directory.
TEST_F(ApplyRun, AListPasswordThatIsNoTextIsRefusedWithoutSending) {
    auto rows = someRows(3);
    rows[1].password = "ab\xFF";
    const ApplyResult r = runAll(rows);
    EXPECT_EQ(r.set, 2U);
    EXPECT_EQ(r.failed, 1U);
    EXPECT_EQ(directory.passwords.count(rows[1].dn), 0U);
    EXPECT_EQ(journalNow(files).rows[1].message, texts::applyPasswordNotText);
}

// The disk fills while the journal is written: not one more reset goes out after the first
// failed sync, and what the journal holds is exact for what was sent before.
TEST_F(ApplyRun, AFullDiskStopsSendingAtOnce) {
    const auto rows = someRows(200);
    settings.window = 4;
    {
        // Scoped so the journal is closed before it is read back below.
        const std::unique_ptr<AppendFile> journal = start(rows);
        // Room for about 700 more bytes after the header and rows, so only some state records fit.
        // notSent + sends == 200 shows that every row was either sent once or not at all.
        files.journalCapacity = files.bytes(journalPath).size() + 700;
        const ApplyResult r =
            setPasswords(directory, *journal, rows, allOf(rows), settings, recorder);
        ASSERT_TRUE(r.stoppedBy.has_value());
        EXPECT_EQ(r.stoppedBy->code(), FailureCode::ApplyJournalWrite);
        EXPECT_GT(r.notSent, 150U);
        EXPECT_EQ(r.notSent + directory.sends, rows.size());
        EXPECT_TRUE(directory.sentOnlyAfterDurableRecord);
    }
    // Every account the directory changed has a G record at least; none without was changed.
    const journal::Contents c = journalNow(files);
    ASSERT_TRUE(c.complete);
    // InDoubt rows may go either way and are not checked. A changed account must have left
    // NotSent, and a Set row must really be changed.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (directory.passwords.count(rows[i].dn)) {
            EXPECT_NE(c.rows[i].state, journal::RowState::NotSent) << i;
        }
        if (c.rows[i].state == journal::RowState::Set) {
            EXPECT_EQ(directory.passwords.count(rows[i].dn), 1U) << i;
        }
    }
}

// The connection drops with answers owed, some of whose resets the directory did carry out.
// The journal never claims one it did not confirm; --resume finishes with the list's passwords.
TEST_F(ApplyRun, ALostConnectionLeavesAnExactJournalAndResumeFinishes) {
    const auto rows = someRows(50);
    settings.window = 6;
    // The fake drops the connection after 20 answers and carries out 2 of the requests still
    // unanswered, so some InDoubt rows are in fact changed.
    directory.dieAfterAnswers = 20;
    directory.commitUnansweredOnDeath = 2;
    {
        // Exactly the 20 answered rows are set. The rest are in doubt or not sent, and together
        // they make up all 50.
        const ApplyResult r = runAll(rows);
        ASSERT_TRUE(r.stoppedBy.has_value());
        EXPECT_EQ(r.stoppedBy->code(), FailureCode::DirectoryUnreachable);
        EXPECT_EQ(r.set, 20U);
        EXPECT_GT(r.inDoubt, 0U);
        EXPECT_EQ(r.set + r.inDoubt + r.notSent, rows.size());
    }
    const journal::Contents c = journalNow(files);
    std::size_t confirmed = 0;
    // InDoubt rows may or may not have changed. Set rows must have changed, and NotSent rows must
    // not have.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const bool changed = directory.passwords.count(rows[i].dn) == 1;
        if (c.rows[i].state == journal::RowState::Set) {
            ++confirmed;
            EXPECT_TRUE(changed) << i;
        }
        if (c.rows[i].state == journal::RowState::NotSent) {
            EXPECT_FALSE(changed) << i;
        }
    }
    EXPECT_EQ(confirmed, 20U);

    // A new connection meets the passwords the first directory already holds.
    FakeDirectory fresh(files);
    fresh.passwords = directory.passwords;
    ResumedRun resumed = resumeRun(files, listPath);
    // 50 − 20 confirmed = 30: InDoubt rows are sent again along with the never-sent ones. Those
    // already changed get the same list password again, so the end state equals the list.
    EXPECT_EQ(resumed.todo.size(), 30U);
    const ApplyResult r =
        setPasswords(fresh, *resumed.journal, resumed.rows, resumed.todo, settings, recorder);
    EXPECT_EQ(r.set, 30U);
    EXPECT_EQ(fresh.sends, 30U);
    for (const ApplyRow& row : rows)
        EXPECT_EQ(fresh.passwords[row.dn], value(row.password)) << row.logon;
    for (const journal::Row& row : journalNow(files).rows)
        EXPECT_EQ(row.state, journal::RowState::Set);
    resumed.journal.reset(); // the resumed run ends and gives up the journal
    // finished() holds once every row of the journal is set.
    EXPECT_TRUE(resumeRun(files, listPath).finished());
}

TEST_F(ApplyRun, StoppingWaitsForTheAnswersInFlight) {
    const auto rows = someRows(40);
    // With window 5 and a stop after 7 answers, requests already sent are still awaited: nothing
    // stays in doubt, every sent reset is set, and the rest are not sent.
    settings.window = 5;
    recorder.stopAfter = 7;
    const ApplyResult r = runAll(rows);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.stoppedBy.has_value());
    EXPECT_EQ(r.inDoubt, 0U);
    EXPECT_EQ(r.set, directory.sends);
    EXPECT_EQ(r.set + r.notSent, rows.size());
    std::size_t journaled = 0;
    for (const journal::Row& row : journalNow(files).rows) {
        EXPECT_NE(row.state, journal::RowState::InDoubt);
        journaled += row.state == journal::RowState::Set;
    }
    EXPECT_EQ(journaled, r.set);
}

TEST_F(ApplyRun, StartRefusesAnExistingJournalAndAnExistingListWithoutTheOption) {
    const auto rows = someRows(2);
    files.put(listPath, "old\r\n");
    // An existing list without replaceList is refused and left untouched.
    EXPECT_THROW(start(rows), Failure);
    EXPECT_EQ(files.bytes(listPath), "old\r\n");
    // Even an empty journal file marks an unfinished run. replaceList does not override it, and
    // the list still stays as it was.
    files.put(journalPath, "");
    try {
        start(rows, true);
        FAIL() << "a journal of an unfinished run was overwritten";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::ApplyJournal);
    }
    EXPECT_EQ(files.bytes(listPath), "old\r\n");
    files.remove(journalPath);
    start(rows, true);
    EXPECT_EQ(journalNow(files).rows.size(), 2U);
}

// The list start wrote is the one resume must accept; each case below changes it in one way.
TEST_F(ApplyRun, ResumeRefusesAListThatDoesNotFitItsJournal) {
    const auto rows = someRows(3);
    start(rows);
    const std::string good = files.bytes(listPath);
    // rfind("user2") cuts off the last line. Replacing the first five characters turns "user0"
    // into "userX", same length but another account.
    const std::string cases[] = {
        good.substr(0, good.rfind("user2")), // a row missing
        good + "user3\tx\r\n",               // a row more
        "userX" + good.substr(5),            // another account
    };
    for (const std::string& list : cases) {
        files.put(listPath, list);
        try {
            resumeRun(files, listPath);
            ADD_FAILURE() << list;
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::ApplyJournal);
        }
    }
    files.put(listPath, good);
    // A journal cut to 30 bytes is incomplete, and a missing journal cannot be resumed; both
    // throw.
    files.put(journalPath, files.bytes(journalPath).substr(0, 30));
    EXPECT_THROW(resumeRun(files, listPath), Failure);
    files.remove(journalPath);
    EXPECT_THROW(resumeRun(files, listPath), Failure);
}

// The fingerprint is SHA-256 over the run id followed by the whole list's bytes. A new run of the
// same rows gets a new id, and with it a new fingerprint.
TEST_F(ApplyRun, TheJournalNamesTheRunAndTheFingerprintOfTheWholeList) {
    settings.mustChange = true;
    const auto rows = someRows(4);
    start(rows);
    const journal::Contents first = journalNow(files);
    ASSERT_TRUE(first.complete);
    EXPECT_EQ(first.run.id.size(), journal::runIdBytes);
    EXPECT_TRUE(first.run.mustChange);
    Sha256 expected;
    expected.update(first.run.id);
    expected.update(files.bytes(listPath));
    EXPECT_EQ(first.run.fingerprint, expected.finish());
    // Another run of the same rows is another run: its own id.
    files.remove(listPath);
    files.remove(journalPath);
    settings.mustChange = false;
    start(rows);
    EXPECT_NE(journalNow(files).run.id, first.run.id);
    EXPECT_FALSE(journalNow(files).run.mustChange);
}

// The journal's path is claimed before the list is written; a list that cannot be written
// leaves neither a list nor a journal that would block the next run.
TEST_F(ApplyRun, AStartThatFailsGivesTheClaimedJournalBack) {
    // Ten bytes of room are too few for the list. The claimed journal must be removed and closed
    // again, or the next start would be refused.
    files.outputCapacity = 10;
    EXPECT_THROW(start(someRows(3)), Failure);
    EXPECT_FALSE(files.exists(listPath));
    EXPECT_FALSE(files.exists(journalPath));
    EXPECT_TRUE(files.journalsOpen.empty());
    files.outputCapacity.reset();
    EXPECT_NO_THROW(start(someRows(3)));
}

// ---------------------------------------------------------------------------------------------
// --resume as tarvelin-batch runs it, on the journal of a run that the directory broke off.

using testing::Forwarding;

// BatchCommand gets an opener that counts each connection in opened and hands out a Forwarding
// built on later. opened == 0 is how tests prove that nothing was connected.
class BatchResume : public ApplyRun {
public:
    BatchResume()
        : command(files, random, collation, "/bin/ausnahmen.txt") {
        command.setPasswordDirectoryOpener([this](const DirectoryLogin&) {
            ++opened;
            return std::make_unique<Forwarding>(later);
        });
        settings.window = 4;
    }
    // The output streams are cleared first, so each call's output is checked alone.
    int resume(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args{"--apply", "ldaps://dc.t", "--resume", listPath};
        args.insert(args.end(), extra.begin(), extra.end());
        out.str("");
        err.str("");
        return command.main(args, out, err);
    }
    // A run whose connection to `on` drops after `answers` answers, some of it never sent.
    void brokenRun(const std::vector<ApplyRow>& rows, std::size_t answers,
                   bool replaceList = false) {
        brokenRunOn(directory, rows, answers, replaceList);
    }
    // Both asserts make sure the broken run left rows unsent, so a resume has work to do.
    void brokenRunOn(FakeDirectory& on, const std::vector<ApplyRow>& rows, std::size_t answers,
                     bool replaceList) {
        on.dieAfterAnswers = answers;
        const ApplyResult r =
            setPasswords(on, *start(rows, replaceList), rows, allOf(rows), settings, recorder);
        ASSERT_TRUE(r.stoppedBy.has_value());
        ASSERT_GT(r.notSent, 0U);
    }

    // What `path` held after the complete run of `rows`, kept while the same accounts get other
    // passwords in a run that breaks off.
    std::string earlierFileAfterAnotherRun(const std::string& path,
                                           const std::vector<ApplyRow>& rows) {
        std::string earlier = files.bytes(path);
        files.remove(journalPath);
        auto again = rows;
        for (ApplyRow& row : again)
            row.password += "x";
        FakeDirectory second(files);
        brokenRunOn(second, again, 3, true);
        return earlier;
    }

    // Declared before command, which the constructor builds from it; members are initialized in
    // declaration order.
    Collation collation = Collation::bytewise();
    BatchCommand command;
    FakeDirectory later{files}; // the directory the resume meets
    int opened = 0;
    std::ostringstream out;
    std::ostringstream err;
};

struct Refusal {
    const char* name;
    void (*swap)(BatchResume& t, const std::vector<ApplyRow>& rows);
    // The remaining field is the text the error output must contain.
    bool namesTheList; // the text names the list as well as the journal
    const char* text;
};

// Each case leaves a list and a journal behind that do not belong together.
const Refusal refusals[] = {
    {"OnePasswordEdited",
     [](BatchResume& t, const std::vector<ApplyRow>&) {
         std::string list = t.files.bytes(listPath);
         const std::size_t at = list.find("Pw1003ab!");
         // at + 5 is the "3" of Pw1003ab!, which becomes Pw1004ab!. Logon and length stay the
         // same.
         list[at + 5] = '4'; // same length, same logon: only the fingerprint tells
         t.files.put(listPath, list);
     },
     true, "gehört nicht zum Journal"},
    {"JournalOfAnEarlierCompleteRun",
     [](BatchResume& t, const std::vector<ApplyRow>& rows) {
         // The journal of the finished first run, paired with the list of a later run that broke
         // off.
         t.files.put(journalPath, t.earlierFileAfterAnotherRun(journalPath, rows));
     },
     true, "gehört nicht zum Journal"},
    {"ListOfAnEarlierCompleteRun",
     [](BatchResume& t, const std::vector<ApplyRow>& rows) {
         t.files.put(listPath, t.earlierFileAfterAnotherRun(listPath, rows));
     },
     true, "gehört nicht zum Journal"},
    {"JournalOfTheFormerFormat",
     [](BatchResume& t, const std::vector<ApplyRow>& rows) {
         // An older-format header with rows and no run record, as the format-one journal case in
         // the Journal tests builds it.
         std::string old = sealedLine("tarvelin-journal 1");
         for (std::size_t i = 0; i < rows.size(); ++i)
             old += journal::rowRecord(i, rows[i].logon, rows[i].dn);
         old += journal::rowsEndRecord(rows.size());
         t.files.put(journalPath, old);
     },
     false, "Format 1 einer anderen Version"},
};

class ResumeRefusal : public BatchResume, public ::testing::WithParamInterface<Refusal> {};

// Every case starts from a complete run of 12 rows. The refusal must happen before any connection,
// and both files must stay byte for byte as they were.
TEST_P(ResumeRefusal, SendsNothingAndNamesTheFiles) {
    const auto rows = someRows(12);
    ASSERT_EQ(runAll(rows).set, rows.size());
    GetParam().swap(*this, rows);
    const std::string list = files.bytes(listPath);
    const std::string journalBytes = files.bytes(journalPath);

    EXPECT_EQ(resume(), BatchCommand::Failed) << err.str();
    EXPECT_NE(err.str().find(GetParam().text), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(journalPath), std::string::npos) << err.str();
    if (GetParam().namesTheList) {
        EXPECT_NE(err.str().find(listPath), std::string::npos) << err.str();
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(later.sends, 0U);
    EXPECT_EQ(files.bytes(listPath), list);
    EXPECT_EQ(files.bytes(journalPath), journalBytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResumeRefusal, ::testing::ValuesIn(refusals),
                         [](const auto& param) { return std::string(param.param.name); });

// A run with every row confirmed: the resume connects to nothing, sends nothing and repeats
// what the run reported.
TEST_F(BatchResume, AFinishedRunSaysThatNothingIsLeftToDo) {
    const auto rows = someRows(6);
    ASSERT_EQ(runAll(rows).set, 6U);
    const std::string journalBytes = files.bytes(journalPath);

    EXPECT_EQ(resume(), BatchCommand::Success) << err.str();
    // The output repeats the run's own count, here 6 of 6.
    EXPECT_EQ(out.str(), texts::applyRunFinished(6, 6) + "\n");
    EXPECT_NE(out.str().find("6 von 6 Konten geändert"), std::string::npos);
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(later.sends, 0U);
    EXPECT_EQ(files.bytes(journalPath), journalBytes);
}

// A refused account is sent again with the list's password: its cause (a missing right, say)
// may have been mended since the run. A run with a refusal is therefore not finished.
TEST_F(BatchResume, ARefusedAccountIsSentAgainWithTheListsPassword) {
    // Row 1 is refused in a run that breaks off after 6 answers; the resume must send it exactly
    // once more.
    const auto rows = someRows(20);
    directory.refusals[rows[1].dn] = "Insufficient access";
    brokenRun(rows, 6);
    ASSERT_EQ(journalNow(files).rows[1].state, journal::RowState::Failed);

    EXPECT_EQ(resume(), BatchCommand::Success) << err.str();
    EXPECT_EQ(std::count(later.order.begin(), later.order.end(), rows[1].dn), 1);
    EXPECT_EQ(later.passwords.at(rows[1].dn), unicodePwdValue(rows[1].password));
    // 20 of 20 counts the accounts of both runs together.
    EXPECT_EQ(out.str(), "20 von 20 Konten geändert\n");
    // Each row was changed by exactly one of the two runs, never both.
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(later.passwords.count(rows[i].dn) + directory.passwords.count(rows[i].dn), 1U)
            << i;
}

struct SettingCase {
    const char* name;
    bool runMustChange;
    bool optionOnResume;
    // Expected exit status of BatchCommand::main: 0 for success, 2 for a usage error.
    int status;
};

class ResumeSetting : public BatchResume, public ::testing::WithParamInterface<SettingCase> {};

// pwdLastSet 0 exactly when the run set it, whatever the resume's command line leaves out; an
// option against the run's setting is a usage error before anything is connected.
TEST_P(ResumeSetting, IsTheRunsOwn) {
    const SettingCase& c = GetParam();
    const auto rows = someRows(20);
    settings.mustChange = c.runMustChange;
    // Breaking off after 5 answers leaves 15 rows, and each of them must reach later with the
    // run's own setting.
    brokenRun(rows, 5);
    const std::vector<std::string> extra =
        c.optionOnResume ? std::vector<std::string>{"--must-change"} : std::vector<std::string>{};

    EXPECT_EQ(resume(extra), c.status) << err.str();
    if (c.status == BatchCommand::UsageError) {
        EXPECT_NE(err.str().find("--must-change widerspricht dem Lauf"), std::string::npos)
            << err.str();
        EXPECT_EQ(opened, 0);
        EXPECT_EQ(later.sends, 0U);
        return;
    }
    EXPECT_EQ(later.sends, rows.size() - 5);
    EXPECT_EQ(later.mustChangeSeen.size(), rows.size() - 5);
    for (const auto& [dn, mustChange] : later.mustChangeSeen)
        EXPECT_EQ(mustChange, c.runMustChange) << dn;
}

// Only forcing --must-change on a run that kept the passwords contradicts the journal, giving
// status 2.
INSTANTIATE_TEST_SUITE_P(Cases, ResumeSetting,
                         ::testing::Values(SettingCase{"RunForcedResumeSilent", true, false, 0},
                                           SettingCase{"RunForcedResumeForces", true, true, 0},
                                           SettingCase{"RunKeptResumeSilent", false, false, 0},
                                           SettingCase{"RunKeptResumeForces", false, true, 2}),
                         [](const auto& param) { return std::string(param.param.name); });

// ---------------------------------------------------------------------------------------------
// --apply as tarvelin-batch runs it from an account file, and its --dry-run.

class BatchApply : public BatchResume {
public:
    // The exceptions file spells the account in lower case, while the account file capitalizes it.
    // The tests expect only two listed accounts, so the exception still matches.
    BatchApply() {
        files.put("/bin/ausnahmen.txt", "administrator\r\n");
        files.put("/k.txt", "bob\tCN=Bob,OU=S,DC=t\r\n"
                            "Administrator\tCN=Administrator,CN=Users,DC=t\r\n"
                            "anna\tCN=Anna,OU=S,DC=t\r\n");
    }
    // The account file and the list path go last, after any options.
    int apply(std::vector<std::string> extra) {
        std::vector<std::string> args{"--apply", "ldaps://dc.t"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.insert(args.end(), {"/k.txt", listPath});
        out.str("");
        err.str("");
        return command.main(args, out, err);
    }
    // The list's passwords by logon.
    std::map<std::string, std::string> listed() {
        std::map<std::string, std::string> byLogon;
        std::istringstream lines(files.bytes(listPath));
        for (std::string line; std::getline(lines, line);) {
            const std::size_t tab = line.find('\t');
            // getline drops the LF; line.size() − tab − 2 also leaves out the tab and the CR. For
            // "bob\tPW\r", that is 7 − 3 − 2 = 2 characters.
            byLogon[line.substr(0, tab)] = line.substr(tab + 1, line.size() - tab - 2); // CR LF
        }
        return byLogon;
    }
};

// The ticked accounts get the list's passwords, the excepted one nothing; the journal holds
// every row as set.
TEST_F(BatchApply, SetsTheTickedAccountsWithTheListsPasswords) {
    ASSERT_EQ(apply({"--must-change"}), BatchCommand::Success) << err.str();
    EXPECT_EQ(out.str(), "2 von 2 Konten geändert\n");
    EXPECT_EQ(err.str(), "");
    // One connection for the whole apply.
    EXPECT_EQ(opened, 1);
    const auto list = listed();
    ASSERT_EQ(list.size(), 2U) << files.bytes(listPath);
    EXPECT_EQ(later.passwords.size(), 2U);
    EXPECT_EQ(later.passwords.at("CN=Anna,OU=S,DC=t"), value(list.at("anna")));
    EXPECT_EQ(later.passwords.at("CN=Bob,OU=S,DC=t"), value(list.at("bob")));
    EXPECT_TRUE(later.mustChangeSeen.at("CN=Anna,OU=S,DC=t"));
    EXPECT_TRUE(later.sentOnlyAfterDurableRecord);
    const journal::Contents c = journalNow(files);
    ASSERT_EQ(c.rows.size(), 2U);
    for (const journal::Row& row : c.rows)
        EXPECT_EQ(row.state, journal::RowState::Set) << row.logon;
}

// A refused account is named on standard error and fails the run; the others are set.
TEST_F(BatchApply, ARefusedAccountFailsTheRunAndIsNamed) {
    later.refusals["CN=Bob,OU=S,DC=t"] = "Insufficient access";
    EXPECT_EQ(apply({}), BatchCommand::Failed);
    EXPECT_EQ(out.str(), "1 von 2 Konten geändert\n");
    EXPECT_NE(err.str().find("CN=Bob,OU=S,DC=t"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("Insufficient access"), std::string::npos) << err.str();
    EXPECT_EQ(later.passwords.count("CN=Anna,OU=S,DC=t"), 1U);
    // Without --must-change, the account is sent without forcing a change.
    EXPECT_FALSE(later.mustChangeSeen.at("CN=Anna,OU=S,DC=t"));
}

// The dry run asks for every DN, names the missing one, and writes neither list nor journal.
TEST_F(BatchApply, ADryRunChecksEveryDnAndWritesNothing) {
    later.missing.insert("CN=Bob,OU=S,DC=t");
    // The dry run connects once and sends nothing. Found DNs go to standard output and missing
    // ones to standard error; the summary counts 1 of 2, and no files are written.
    EXPECT_EQ(apply({"--dry-run"}), BatchCommand::Failed);
    EXPECT_NE(out.str().find("CN=Anna,OU=S,DC=t"), std::string::npos) << out.str();
    EXPECT_EQ(out.str().find("CN=Bob,OU=S,DC=t"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(texts::applyDryRunSummary(1, 2)), std::string::npos) << out.str();
    EXPECT_NE(err.str().find("CN=Bob,OU=S,DC=t"), std::string::npos) << err.str();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(later.sends, 0U);
    EXPECT_FALSE(files.exists(listPath));
    EXPECT_FALSE(files.exists(journalPath));

    later.missing.clear();
    EXPECT_EQ(apply({"--dry-run"}), BatchCommand::Success) << err.str();
    EXPECT_EQ(err.str(), "");
}

// ---------------------------------------------------------------------------------------------
// The lock of a run on the real file system: a second open of the journal, in this process or
// in another, is refused for as long as the first run holds it.

TEST(ApplyLock, ASecondRunOnTheListRefusesWhileTheFirstSends) {
    // Two PosixFileSystem instances stand for two runs in one process. held keeps the first run's
    // journal open.
    testing::TempFolder dir;
    PosixFileSystem first;
    PosixFileSystem second;
    SystemByteSource bytes;
    BufferedRandom random{bytes};
    const std::string list = dir / "liste.txt";
    const auto rows = someRows(3);
    std::unique_ptr<AppendFile> held = startJournal(first, random, rows, {list, false, false, {}});
    const std::string listBytes = testing::readFile(list);

    // Each attempt must fail with FileInUse and a message naming both the list and the journal.
    const auto refusedInUse = [&](auto&& attempt) {
        try {
            attempt();
            ADD_FAILURE() << "a second run was let in";
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::FileInUse) << f.message();
            EXPECT_EQ(f.message(), texts::applyRunInUse(list, list + ".journal"));
        }
    };
    auto otherRows = rows;
    otherRows[0].password = "Anders1!";
    // Even with replaceList and other passwords, the second start must not touch the list.
    refusedInUse([&] { startJournal(second, random, otherRows, {list, true, false, {}}); });
    refusedInUse([&] { resumeRun(second, list); });
    EXPECT_EQ(testing::readFile(list), listBytes);

    // Another process: tarvelin-batch refuses before it connects to anything.
    const testing::RunResult r =
        testing::runBatch({"--apply", "ldaps://127.0.0.1:1", "--resume", list}, dir.path());
    // Status 1 with the in-use text shows the command refused without connecting.
    EXPECT_TRUE(r.exited && r.status == 1) << r;
    EXPECT_NE(r.err.find("von einem anderen Lauf benutzt"), std::string::npos) << r;

    // Once the first run ends, its journal can be resumed.
    held.reset();
    const ResumedRun resumed = resumeRun(second, list);
    // Nothing was sent, so all 3 rows are still to do. The passwords are read back from the list
    // the first run wrote.
    EXPECT_EQ(resumed.todo.size(), rows.size());
    EXPECT_EQ(resumed.rows[2].password, rows[2].password);
}

// ---------------------------------------------------------------------------------------------

// Wrong combinations are usage errors (status 2) before anything is read or connected.
TEST(ApplyOptions, WrongCombinationsAreUsageErrors) {
    // In order: no list path; an extra file after --resume; --resume or --dry-run without --apply;
    // --password-file or --base given with --apply; and --dry-run given a value.
    const std::vector<std::string> cases[] = {
        {"--apply", "ldaps://127.0.0.1", "k.txt"},
        {"--apply", "ldaps://127.0.0.1", "--resume", "l.txt", "k.txt"},
        {"--resume", "l.txt"},
        {"--dry-run", "k.txt", "l.txt"},
        {"--apply", "ldaps://127.0.0.1", "--password-file", "pw", "k.txt", "l.txt"},
        {"--apply", "ldaps://127.0.0.1", "--base", "DC=x", "k.txt", "l.txt"},
        {"--apply", "ldaps://127.0.0.1", "--dry-run=1", "k.txt", "l.txt"},
    };
    const std::filesystem::path dir = ::testing::TempDir();
    for (const auto& args : cases) {
        const testing::RunResult r = testing::runBatch(args, dir);
        EXPECT_TRUE(r.exited && r.status == 2) << r;
        // The error ends with a pointer to --help instead of the full usage text.
        EXPECT_NE(r.err.find("\nHilfe: tarvelin-batch --help\n"), std::string::npos) << r;
        EXPECT_EQ(r.err.find("Aufruf:"), std::string::npos) << r;
    }
}

} // namespace
} // namespace tarvelin
