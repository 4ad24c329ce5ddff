// A process killed in the middle of the rewrite. A child rewrites a file of several MB again and
// again, switching between two texts, and is killed with SIGKILL at varied moments. Afterwards
// the file must hold one of the two texts completely, or (in place) an intact backup of the old
// one must lie beside it.

#include "fault/FaultSupport.h"
#include "platform/PosixFileSystem.h"

#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <thread>

namespace tarvelin {
namespace {

using testing::accountText;
using testing::entries;
using testing::entriesWith;
using testing::readFile;
using testing::statOf;
using testing::TempFolder;
using testing::writeFile;

constexpr std::size_t textBytes = 4 * 1024 * 1024;
constexpr std::string_view tempMarker = ".tarvelin-";

class CrashDuringRewrite : public ::testing::Test {
protected:
    CrashDuringRewrite()
        : m_path(m_dir / "konten.txt")
        , m_first(accountText(textBytes, 'a'))
        , m_second(accountText(textBytes, 'b')) {
        writeFile(m_path, m_first);
    }

    // Starts a child that rewrites the file without end and kills it `delay` after its first
    // rewrite is complete: counted from there, a kill lands among the rewrites however slowly a
    // loaded machine starts the child.
    void rewriteAndKill(std::chrono::microseconds delay) const {
        int started[2];
        ASSERT_EQ(::pipe2(started, O_CLOEXEC), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(started[0]);
            try {
                PosixFileSystem fs;
                for (unsigned round = 0;; ++round) {
                    fs.replaceContent(m_path, round % 2 == 0 ? m_second : m_first,
                                      fs.readWhole(m_path));
                    if (round == 0 && ::write(started[1], "r", 1) != 1)
                        break;
                }
            } catch (...) {
            }
            ::_exit(1); // a failing rewrite is a finding too: the parent sees the exit
        }
        ::close(started[1]);
        char byte = 0;
        const bool rewrote = ::read(started[0], &byte, 1) == 1;
        ::close(started[0]);
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        const auto outcome = testing::waitForChild(pid, -1);
        EXPECT_TRUE(rewrote) << "the child never completed a rewrite";
        EXPECT_EQ(outcome.signal, SIGKILL) << "the rewriting child ended on its own";
    }

    bool holdsOneTextCompletely(const std::string& path) const {
        const std::string now = readFile(path);
        return now == m_first || now == m_second;
    }

    // Milliseconds spread over the whole of one rewrite and beyond; fixed seed, so a failure
    // can be repeated.
    std::vector<std::chrono::microseconds> delays(std::size_t count) const {
        std::mt19937 random(20240607);
        std::uniform_int_distribution<int> spread(0, 40'000);
        std::vector<std::chrono::microseconds> out;
        for (std::size_t i = 0; i < count; ++i)
            out.emplace_back(spread(random));
        return out;
    }

    TempFolder m_dir;
    std::string m_path;
    std::string m_first;
    std::string m_second;
};

TEST_F(CrashDuringRewrite, ByRenameLeavesOldOrNewAndAtMostOneRecognisableTemporaryFile) {
    std::size_t killsThatLeftATemporaryFile = 0;
    for (const auto delay : delays(30)) {
        rewriteAndKill(delay);
        ASSERT_TRUE(holdsOneTextCompletely(m_path))
            << "a mix after a kill at " << delay.count() << " µs";
        // The one left behind is that of the killed run: the next run removed the earlier one.
        const std::vector<std::string> temps = entriesWith(m_dir.path(), tempMarker);
        ASSERT_LE(temps.size(), 1u);
        for (const std::string& name : temps)
            EXPECT_TRUE(name.starts_with(".konten.txt.tarvelin-") &&
                        name.size() == std::string(".konten.txt.tarvelin-").size() + 6)
                << name;
        killsThatLeftATemporaryFile += temps.size();
    }
    // Most kills land in the middle of writing the temporary file; had none, nothing was tested.
    EXPECT_GT(killsThatLeftATemporaryFile, 0u);
    RecordProperty("killsThatLeftATemporaryFile", static_cast<int>(killsThatLeftATemporaryFile));

    PosixFileSystem fs;
    fs.replaceContent(m_path, m_first, fs.readWhole(m_path));
    EXPECT_EQ(entries(m_dir.path()), std::vector<std::string>{"konten.txt"});
    EXPECT_TRUE(readFile(m_path) == m_first);
}

// In place there is no second name to switch over to: a kill can leave a mix. The old text is
// then in the complete backup beside it, which the next import puts back (same inode) before
// it reads the file.
TEST_F(CrashDuringRewrite, InPlaceLeavesOldOrNewOrABackupThatTheNextImportPutsBack) {
    const std::string secondName = m_dir / "verweis.txt";
    ASSERT_EQ(::link(m_path.c_str(), secondName.c_str()), 0);
    const ino_t inode = statOf(m_path).st_ino;
    std::size_t mixes = 0;
    for (const auto delay : delays(12)) {
        rewriteAndKill(delay);
        const bool mixed = !holdsOneTextCompletely(m_path);
        mixes += mixed ? 1 : 0;
        PosixFileSystem fs;
        const bool restored = fs.restoreInterruptedRewrite(m_path);
        EXPECT_TRUE(restored || !mixed) << "a mix without a backup at " << delay.count() << " µs";
        ASSERT_TRUE(holdsOneTextCompletely(m_path))
            << "not one text after the restore, kill at " << delay.count() << " µs";
        EXPECT_EQ(statOf(m_path).st_ino, inode);
        // A temporary backup of a run killed while making it is removed by the next rewrite.
        fs.replaceContent(m_path, m_first, fs.readWhole(m_path));
        EXPECT_EQ(entries(m_dir.path()), (std::vector<std::string>{"konten.txt", "verweis.txt"}));
    }
    RecordProperty("killsThatLeftAMix", static_cast<int>(mixes));
}

} // namespace
} // namespace tarvelin
