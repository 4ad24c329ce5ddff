// Full disks and files that may not grow, provoked for real in forked children: a file size
// limit (SIGXFSZ ignored, so a write beyond it stops short and then fails with EFBIG), and a
// tiny tmpfs mounted in a private mount namespace (ENOSPC).

#include "fault/FaultSupport.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>

namespace tarvelin {
namespace {

using testing::accountText;
using testing::entries;
using testing::fillUp;
using testing::mountTinyFileSystem;
using testing::outcomeOf;
using testing::readFile;
using testing::runInChild;
using testing::statOf;
using testing::TempFolder;
using testing::writeFile;

enum class Route { Rename, InPlace };

const std::string streamWriteFailure =
    "StreamWrite: " + std::string(tarvelin::texts::streamWriteError);

// ---------------------------------------------------------------------------------------------
// File size limit during the rewrite

struct LimitCase {
    const char* label;
    Route route;
    std::size_t oldSize;
    std::size_t newSize;
    rlim_t limit;
    bool backupFails; // in place, the old text itself does not fit into a backup
};

class RewriteBeyondFileSizeLimit : public ::testing::TestWithParam<LimitCase> {
protected:
    TempFolder m_dir;
};

TEST_P(RewriteBeyondFileSizeLimit, FailsAsStreamWriteAndLeavesTheFileByteIdentical) {
    const LimitCase& c = GetParam();
    const std::string path = m_dir / "konten.txt";
    const std::string old = accountText(c.oldSize, 'o');
    writeFile(path, old, 0640);
    std::vector<std::string> names{"konten.txt"};
    if (c.route == Route::InPlace) {
        ASSERT_EQ(::link(path.c_str(), (m_dir / "verweis.txt").c_str()), 0);
        names.emplace_back("verweis.txt");
    }
    const struct stat before = statOf(path);

    const auto child = runInChild([&] {
        if (!testing::limitFileSize(c.limit))
            return std::string("cannot limit the file size");
        PosixFileSystem fs;
        const LoadedFile id = fs.readWhole(path);
        return outcomeOf([&] { fs.replaceContent(path, accountText(c.newSize, 'n'), id); });
    });

    EXPECT_EQ(child.report, c.backupFails ? "BackupImpossible: " + texts::backupImpossible(path)
                                          : streamWriteFailure);
    EXPECT_TRUE(readFile(path) == old) << "the file no longer holds its old bytes";
    EXPECT_EQ(statOf(path).st_ino, before.st_ino);
    EXPECT_EQ(statOf(path).st_mode, before.st_mode);
    EXPECT_EQ(entries(m_dir.path()), names); // no temporary file, no backup
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteBeyondFileSizeLimit,
    ::testing::Values(
        // The new text outgrows the limit halfway through the temporary file.
        LimitCase{"RenameNewTextTooLong", Route::Rename, 50'000, 150'000, 100'000, false},
        // The old file is already larger than the limit allows: the first write stops short.
        LimitCase{"RenameBothBeyondLimit", Route::Rename, 300'000, 300'000, 100'000, false},
        // In place, the backup fits; the room for the longer text is reserved next, and that
        // fails.
        LimitCase{"InPlaceNewTextTooLong", Route::InPlace, 50'000, 150'000, 100'000, false},
        // In place, the old text is beyond the limit: its backup cannot be made, so the file
        // is not touched at all.
        LimitCase{"InPlaceSameSizeBeyondLimit", Route::InPlace, 300'000, 300'000, 100'000, true},
        LimitCase{"InPlaceShorterBeyondLimit", Route::InPlace, 300'000, 200'000, 100'000, true}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// ---------------------------------------------------------------------------------------------
// File size limit during the export

struct ExportLimitCase {
    const char* label;
    std::size_t total;
    std::size_t piece; // the export writes line by line; one piece is one call of write()
    rlim_t limit;
    const char* failingStep;
};

class ExportBeyondFileSizeLimit : public ::testing::TestWithParam<ExportLimitCase> {
protected:
    TempFolder m_dir;
};

TEST_P(ExportBeyondFileSizeLimit, IsAnIoErrorAndLeavesBothOldFilesAndNoNewOne) {
    const ExportLimitCase& c = GetParam();
    const std::string script = m_dir / "skript.vbs";
    const std::string list = m_dir / "skript.txt";
    const std::string oldScript = accountText(5'000, 's');
    const std::string oldList = accountText(3'000, 'l');
    writeFile(script, oldScript, 0600);
    writeFile(list, oldList, 0600);
    const std::string text = accountText(c.total, 'p');

    const auto child = runInChild([&] {
        if (!testing::limitFileSize(c.limit))
            return std::string("cannot limit the file size");
        PosixFileSystem fs;
        auto staged = fs.stageOutputs({script, list});
        std::string step = "write";
        const std::string outcome = outcomeOf([&] {
            staged->file(1).write("liste\r\n");
            for (std::size_t at = 0; at < text.size(); at += c.piece)
                staged->file(0).write(std::string_view(text).substr(at, c.piece));
            step = "commit";
            staged->commit();
        });
        staged.reset(); // an export that failed drops its new files
        const int probe = ::open(script.c_str(), O_RDONLY | O_CLOEXEC);
        const bool released = ::flock(probe, LOCK_EX | LOCK_NB) == 0;
        ::close(probe);
        return step + ": " + outcome + (released ? "" : " (still locked)");
    });

    EXPECT_EQ(child.report, std::string(c.failingStep) + ": Io: E/A-Fehler 27"); // EFBIG
    EXPECT_TRUE(readFile(script) == oldScript) << "the old script changed";
    EXPECT_TRUE(readFile(list) == oldList) << "the old list changed";
    EXPECT_EQ(entries(m_dir.path()), (std::vector<std::string>{"skript.txt", "skript.vbs"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportBeyondFileSizeLimit,
    ::testing::Values(ExportLimitCase{"ManyLines", 300'000, 80, 100'000, "write"},
                      ExportLimitCase{"OneLargeWrite", 300'000, 300'000, 100'000, "write"},
                      ExportLimitCase{"RestAtClose", 90'000, 80, 70'000, "commit"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// ---------------------------------------------------------------------------------------------
// A full file system

std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ",") + n;
    return out;
}

TEST(FullFileSystem, RewriteAndExportFailCleanlyAndInPlaceNeedsRoomForItsBackupFirst) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a tmpfs";
    TempFolder dir;
    const std::string folder = dir / "klein";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);

    const auto child = runInChild([&] {
        if (const std::string why = mountTinyFileSystem(folder, "512k"); !why.empty())
            return "skip: " + why;
        PosixFileSystem fs;
        std::ostringstream report;
        const std::string path = folder + "/konten.txt";
        const std::string old = accountText(64 * 1024, 'o');
        writeFile(path, old);
        writeFile(folder + "/skript.vbs", "alt\r\n");
        writeFile(folder + "/skript.txt", "alt\r\n");
        fillUp(folder + "/fuellung");
        const auto replace = [&](std::size_t size) {
            return outcomeOf(
                [&] { fs.replaceContent(path, accountText(size, 'n'), fs.readWhole(path)); });
        };
        const auto state = [&] {
            return std::string(readFile(path) == old ? "old" : "changed") + " | " +
                   joined(entries(folder));
        };

        report << "rename: " << replace(old.size()) << " | " << state() << "\n";
        ::link(path.c_str(), (folder + "/verweis.txt").c_str());
        report << "in place, longer: " << replace(old.size() + 8192) << " | " << state() << "\n";
        report << "in place, same size: " << replace(old.size()) << " | "
               << (readFile(path) == accountText(old.size(), 'n') ? "new" : "not new") << " | "
               << joined(entries(folder)) << "\n";
        // The export over an old script and list: neither changes, no new file stays.
        auto staged = fs.stageOutputs({folder + "/skript.vbs", folder + "/skript.txt"});
        report << "export: " << outcomeOf([&] {
            staged->file(1).write(accountText(1'000, 'l'));
            staged->file(0).write(accountText(100'000, 'p'));
            staged->commit();
        });
        staged.reset();
        report << " | " << (readFile(folder + "/skript.vbs") == "alt\r\n" ? "old" : "changed")
               << "," << (readFile(folder + "/skript.txt") == "alt\r\n" ? "old" : "changed")
               << " | " << joined(entries(folder)) << "\n";
        return report.str();
    });
    if (child.report.starts_with("skip: "))
        GTEST_SKIP() << child.report;

    // In place, a full disk refuses the backup before the first byte of the file changes.
    const std::string noBackup =
        "BackupImpossible: " + texts::backupImpossible(folder + "/konten.txt");
    EXPECT_EQ(child.report,
              "rename: " + streamWriteFailure +
                  " | old | fuellung,konten.txt,skript.txt,skript.vbs\n"
                  "in place, longer: " +
                  noBackup +
                  " | old | fuellung,konten.txt,skript.txt,skript.vbs,verweis.txt\n"
                  "in place, same size: " +
                  noBackup +
                  " | not new | fuellung,konten.txt,skript.txt,skript.vbs,verweis.txt\n"
                  "export: Io: E/A-Fehler 28 | old,old | " // ENOSPC
                  "fuellung,konten.txt,skript.txt,skript.vbs,verweis.txt\n");
}

} // namespace
} // namespace tarvelin
