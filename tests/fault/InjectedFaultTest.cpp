// System calls that fail where no full disk can make them fail: fsync, close, rename and
// ftruncate, made to return an error by strace's fault injection. The test program starts
// itself under strace; the started copy runs one operation before the test framework starts,
// prints its outcome and leaves.

#include "fault/FaultSupport.h"
#include "messages/SharedTexts.h"
#include "platform/ExecutablePath.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace tarvelin {
namespace {

using testing::accountText;
using testing::entries;
using testing::outcomeOf;
using testing::readFile;
using testing::statOf;
using testing::TempFolder;
using testing::writeFile;

constexpr const char* operationVariable = "TARVELIN_INJECTED_OPERATION";
constexpr const char* pathVariable = "TARVELIN_INJECTED_PATH";
constexpr std::size_t oldBytes = 10'000;
constexpr std::size_t newBytes = 20'000;
constexpr std::size_t shorterBytes = 4'000;
const std::string listSuffix = ".liste";

std::string oldText() {
    return accountText(oldBytes, 'o');
}
std::string newText() {
    return accountText(newBytes, 'n');
}
std::string shorterText() {
    return accountText(shorterBytes, 's');
}

// The started copy's side. _exit skips the leak check at exit, which cannot run under ptrace.
std::string runOperation(std::string_view operation, const std::string& path) {
    PosixFileSystem fs;
    if (operation == "rewrite" || operation == "shorten")
        return outcomeOf([&] {
            fs.replaceContent(path, operation == "rewrite" ? newText() : shorterText(),
                              fs.readWhole(path));
        });
    // The export replaces both files of a pair: the old one at `path` and a list beside it.
    std::unique_ptr<StagedOutputs> staged;
    std::string step = "stage";
    const std::string outcome = outcomeOf([&] {
        staged = fs.stageOutputs({path, path + listSuffix});
        step = "write";
        staged->file(0).write(newText());
        staged->file(1).write(newText());
        step = "commit";
        staged->commit();
    });
    return step + ": " + outcome;
}

[[maybe_unused]] const bool startedUnderStrace = [] {
    const char* operation = std::getenv(operationVariable);
    const char* path = std::getenv(pathVariable);
    if (operation == nullptr || path == nullptr)
        return false;
    const std::string report = runOperation(operation, path);
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, report.data(), report.size());
    ::_exit(0);
}();

bool straceWorks() {
    const auto probe = testing::runInChild([] {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execlp("strace", "strace", "-qq", "-o", "/dev/null", "true", nullptr);
            ::_exit(127);
        }
        return std::to_string(testing::waitForChild(pid, -1).exitCode);
    });
    return probe.report == "0";
}

// Runs this program under strace with `inject` for `syscall`, restricted to calls on `path`
// when `onPathOnly`. The report is what the started copy printed.
testing::ChildOutcome runTraced(const std::string& operation, const std::string& path,
                                const std::string& syscall, const std::string& inject,
                                bool onPathOnly) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2");
    const std::string self = executablePath();
    const std::string trace = "trace=" + syscall;
    const std::string injection = "inject=" + syscall + ":" + inject;
    std::vector<const char*> argv{
        "strace", "-f", "-qq", "-o", "/dev/null", "-e", trace.c_str(), "-e", injection.c_str()};
    if (onPathOnly) {
        argv.push_back("-P");
        argv.push_back(path.c_str());
    }
    argv.push_back("--");
    argv.push_back(self.c_str());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::setenv(operationVariable, operation.c_str(), 1);
        ::setenv(pathVariable, path.c_str(), 1);
        ::execvp("strace", const_cast<char* const*>(argv.data())); // NOLINT: execvp's signature
        ::_exit(127);
    }
    ::close(fds[1]);
    return testing::waitForChild(pid, fds[0]);
}

// Gives what the started copy printed, or nothing if it did not end well.
std::optional<std::string> runInjected(const std::string& operation, const std::string& path,
                                       const std::string& syscall, const std::string& inject,
                                       bool onPathOnly) {
    const auto outcome = runTraced(operation, path, syscall, inject, onPathOnly);
    if (!outcome.exitedNormally || outcome.exitCode != 0)
        return std::nullopt;
    return outcome.report;
}

bool straceUsable() {
    static const bool usable = straceWorks();
    return usable;
}

enum class Route { Rename, InPlace };
enum class After {
    OldContent,       // byte-identical to before, nothing beside it
    NewContent,       // all new bytes, nothing beside it
    OldContentBackup, // old bytes, and the backup of the old bytes stays for the next import
};

struct InjectionCase {
    const char* label;
    const char* operation; // "rewrite" or "export"
    Route route;
    const char* syscall;
    const char* inject;
    bool onPathOnly;
    const char* report;
    After after;
};

class InjectedFault : public ::testing::TestWithParam<InjectionCase> {
protected:
    void SetUp() override {
        if (!straceUsable())
            GTEST_SKIP() << "strace is not installed or may not trace here";
    }
    TempFolder m_dir;
};

TEST_P(InjectedFault, IsReportedAndLosesNothing) {
    const InjectionCase& c = GetParam();
    const std::string path = m_dir / "konten.txt";
    writeFile(path, oldText());
    std::vector<std::string> names{"konten.txt"};
    const bool exporting = std::string_view(c.operation) == "export";
    if (exporting) {
        writeFile(path + listSuffix, oldText());
        names.push_back("konten.txt" + listSuffix);
    }
    if (c.route == Route::InPlace) {
        ASSERT_EQ(::link(path.c_str(), (m_dir / "verweis.txt").c_str()), 0);
        names.emplace_back("verweis.txt");
    }

    const auto report = runInjected(c.operation, path, c.syscall, c.inject, c.onPathOnly);
    ASSERT_TRUE(report.has_value()) << "the traced run did not end normally";

    EXPECT_EQ(*report, std::string(c.report));
    std::vector<std::string> beside = entries(m_dir.path());
    switch (c.after) {
    case After::OldContent:
        EXPECT_TRUE(readFile(path) == oldText()) << "the old bytes are gone";
        if (exporting) {
            EXPECT_TRUE(readFile(path + listSuffix) == oldText()) << "the old list is gone";
        }
        EXPECT_EQ(beside, names);
        break;
    case After::NewContent:
        EXPECT_TRUE(readFile(path) == newText()) << "not all new bytes are there";
        EXPECT_EQ(beside, names);
        break;
    case After::OldContentBackup: {
        EXPECT_TRUE(readFile(path) == oldText()) << "the old bytes are gone";
        const std::string backup = m_dir / ".konten.txt.tarvelin-backup.bak";
        std::vector<std::string> withBackup = names;
        withBackup.insert(withBackup.begin(), ".konten.txt.tarvelin-backup.bak");
        EXPECT_EQ(beside, withBackup);
        EXPECT_TRUE(readFile(backup) == testing::backupHeaderOf(path, oldBytes) + oldText())
            << "the backup is not the old text";
        EXPECT_EQ(statOf(backup).st_mode & 07777, 0600u);
        // The next import puts it back and removes it.
        EXPECT_EQ(
            outcomeOf([&] { EXPECT_TRUE(PosixFileSystem().restoreInterruptedRewrite(path)); }),
            "ok");
        EXPECT_TRUE(readFile(path) == oldText());
        EXPECT_EQ(entries(m_dir.path()), names);
        break;
    }
    }
}

const std::string streamWrite = "StreamWrite: " + std::string(texts::streamWriteError);

INSTANTIATE_TEST_SUITE_P(
    Cases, InjectedFault,
    ::testing::Values(
        // The temporary file cannot be forced to the disk: it goes, the file stays.
        InjectionCase{"RenameTemporaryFsync", "rewrite", Route::Rename, "fsync", "error=EIO:when=1",
                      false, streamWrite.c_str(), After::OldContent},
        InjectionCase{"RenameRefused", "rewrite", Route::Rename, "rename,renameat,renameat2",
                      "error=EIO", false, streamWrite.c_str(), After::OldContent},
        // The rename happened but cannot be made durable: all new bytes are in place, and the
        // operator still hears that the disk failed.
        InjectionCase{"RenameFolderFsync", "rewrite", Route::Rename, "fsync", "error=EIO:when=2",
                      false, streamWrite.c_str(), After::NewContent},
        // In place: the overwrite is undone from the kept old bytes, the backup goes.
        InjectionCase{"InPlaceFsync", "rewrite", Route::InPlace, "fsync", "error=EIO:when=1", true,
                      streamWrite.c_str(), After::OldContent},
        // A shorter text, cut to its size, then the disk fails: every old byte comes back, not
        // only those overwritten (the rest had been cut away).
        InjectionCase{"InPlaceShortenFsync", "shorten", Route::InPlace, "fsync", "error=EIO:when=1",
                      true, streamWrite.c_str(), After::OldContent},
        InjectionCase{"InPlaceTruncate", "rewrite", Route::InPlace, "ftruncate", "error=EIO:when=1",
                      true, streamWrite.c_str(), After::OldContent},
        // Even the undo cannot be forced to the disk: the backup file stays for the operator.
        InjectionCase{"InPlaceFsyncAndUndoFsync", "rewrite", Route::InPlace, "fsync", "error=EIO",
                      true, streamWrite.c_str(), After::OldContentBackup},
        // The export: whatever step fails, both old files stay byte-identical and no new file
        // is left. The second file cannot be forced to the disk:
        InjectionCase{"ExportFsync", "export", Route::Rename, "fsync", "error=EIO:when=2", false,
                      "commit: Io: E/A-Fehler 5", After::OldContent},
        // The first file's fsync fails before the second is even closed.
        InjectionCase{"ExportFirstFsync", "export", Route::Rename, "fsync", "error=EIO:when=1",
                      false, "commit: Io: E/A-Fehler 5", After::OldContent},
        // The script is in place, the list's exchange fails: the script's is undone.
        InjectionCase{"ExportSecondExchange", "export", Route::Rename, "renameat2",
                      "error=EIO:when=2", false, "commit: Io: E/A-Fehler 5", After::OldContent},
        // Both are in place but the folder cannot be synced: both exchanges are undone.
        InjectionCase{"ExportFolderFsync", "export", Route::Rename, "fsync", "error=EIO:when=3",
                      false, "commit: Io: E/A-Fehler 5", After::OldContent}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// The worst moment for a crash in place: the shorter new text is written over the old one, and
// the process dies before the file is cut to its new size. The file then holds the new text
// followed by the tail of the old one; the complete backup of the old text lies beside it. The
// next run of tarvelin-batch puts the old text back, says so in one line and imports it.
TEST(CrashInPlace, BeforeTheFileIsCutIsUndoneByTheNextBatchRun) {
    if (!straceUsable())
        FAIL() << "strace is not installed or may not trace here";
    TempFolder dir;
    const std::string path = dir / "konten.txt";
    writeFile(path, oldText());
    ASSERT_EQ(::link(path.c_str(), (dir / "verweis.txt").c_str()), 0);
    const ino_t inode = statOf(path).st_ino;

    const auto outcome = runTraced("shorten", path, "ftruncate", "signal=SIGKILL", true);

    EXPECT_FALSE(outcome.exitedNormally && outcome.exitCode == 0) << "the run was not killed";
    EXPECT_EQ(outcome.report, "");
    ASSERT_TRUE(readFile(path) == shorterText() + oldText().substr(shorterBytes))
        << "not the state a kill at that moment leaves";
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{".konten.txt.tarvelin-backup.bak",
                                                             "konten.txt", "verweis.txt"}));

    const testing::BatchRun run = testing::listWithBatch(dir.path(), path);

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, texts::restoredAfterInterruptedWrite(path) + "\n");
    // Every old account once: the file holds exactly the old lines, sorted, and so does the list.
    const std::vector<std::string> oldLines = testing::sortedLines(oldText());
    EXPECT_TRUE(testing::sortedLines(readFile(path)) == oldLines) << "accounts lost or doubled";
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'),
              static_cast<std::ptrdiff_t>(oldLines.size()));
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"konten.txt", "verweis.txt"}));
}

} // namespace
} // namespace tarvelin
