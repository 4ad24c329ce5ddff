// The in-place rewrite's backup and the content check before any rewrite, on the real file
// system: no free descriptor for the backup, backups that are not ours lying in the folder, and
// edits the identity cannot see.

#include "fault/FaultSupport.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

namespace tarvelin {
namespace {

using testing::accountText;
using testing::entries;
using testing::outcomeOf;
using testing::readFile;
using testing::runInChild;
using testing::statOf;
using testing::TempFolder;
using testing::writeFile;

using testing::backupHeaderOf;

const std::string backupName = ".konten.txt.tarvelin-backup.bak";

// ---------------------------------------------------------------------------------------------
// No free descriptor: the temporary file cannot be made, so the route is in place, and its
// backup cannot be made either.

TEST(NoFreeDescriptor, RefusesTheInPlaceRewriteAndLeavesTheFileByteIdentical) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens files of its own while it checks a virtual call; with no
    // descriptor left it reports a type error that is not there. The normal build runs this.
    GTEST_SKIP() << "needs every descriptor for the program; run in the build without sanitizers";
#endif
    TempFolder dir;
    const std::string path = dir / "konten.txt";
    const std::string old = accountText(50'000, 'o');
    writeFile(path, old);
    const ino_t inode = statOf(path).st_ino;

    const auto child = runInChild([&] {
        PosixFileSystem fs;
        const LoadedFile loaded = fs.readWhole(path);
        // Room for exactly one more descriptor: the account file's own.
        const int lowestFree = ::dup(STDIN_FILENO);
        ::close(lowestFree);
        const rlimit limit{static_cast<rlim_t>(lowestFree) + 1,
                           static_cast<rlim_t>(lowestFree) + 1};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            return std::string("cannot limit the descriptors");
        return outcomeOf([&] { fs.replaceContent(path, accountText(50'000, 'n'), loaded); });
    });

    EXPECT_EQ(child.report, "BackupImpossible: " + texts::backupImpossible(path));
    EXPECT_TRUE(readFile(path) == old) << "the file no longer holds its old bytes";
    EXPECT_EQ(statOf(path).st_ino, inode);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"konten.txt"});
}

// ---------------------------------------------------------------------------------------------
// What lies at the backup's name in a folder other users may write is applied only when it is
// ours for this very file.

struct PlantedCase {
    const char* label;
    // Puts something at `backup` for the account file `path` that holds `old`.
    std::function<void(const std::string& path, const std::string& backup, const std::string& old)>
        plant;
};

class PlantedBackup : public ::testing::TestWithParam<PlantedCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            FAIL() << "needs root to give a planted file another owner";
    }
    TempFolder m_dir;
};

TEST_P(PlantedBackup, IsNeverAppliedNorRemovedAndTheImportIsRefused) {
    const std::string folder = m_dir / "geteilt";
    ASSERT_EQ(::mkdir(folder.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0); // shared, sticky, as /tmp
    const std::string path = folder + "/konten.txt";
    const std::string backup = folder + "/" + backupName;
    const std::string current = accountText(20'000, 'c');
    writeFile(path, current);
    GetParam().plant(path, backup, accountText(20'000, 'h'));
    struct stat planted {};
    ASSERT_EQ(::lstat(backup.c_str(), &planted), 0);

    PosixFileSystem fs;
    const std::string outcome = outcomeOf([&] { fs.restoreInterruptedRewrite(path); });

    EXPECT_EQ(outcome, "BackupForeign: " + texts::backupForeign(path, backup));
    EXPECT_TRUE(readFile(path) == current) << "a planted backup reached the account file";
    struct stat after {};
    ASSERT_EQ(::lstat(backup.c_str(), &after), 0) << "someone else's file was removed";
    EXPECT_EQ(after.st_ino, planted.st_ino);
}

void chownTo(const std::string& path, uid_t user) {
    if (::lchown(path.c_str(), user, user) != 0)
        throw std::runtime_error("lchown " + path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedBackup,
    ::testing::Values(
        // A well-formed backup of this very file, but another user's: neither ours nor the
        // file's owner's.
        PlantedCase{"OtherUsersFile",
                    [](const std::string& p, const std::string& b, const std::string& old) {
                        writeFile(b, backupHeaderOf(p, old.size()) + old, 0644);
                        chownTo(b, testing::unprivilegedUser);
                    }},
        PlantedCase{"SymlinkToAWellFormedBackup",
                    [](const std::string& p, const std::string& b, const std::string& old) {
                        const std::string elsewhere = p + ".woanders";
                        writeFile(elsewhere, backupHeaderOf(p, old.size()) + old, 0600);
                        if (::symlink(elsewhere.c_str(), b.c_str()) != 0)
                            throw std::runtime_error("symlink");
                    }},
        PlantedCase{"SecondLinkOfAnotherFile",
                    [](const std::string& p, const std::string& b, const std::string& old) {
                        const std::string elsewhere = p + ".woanders";
                        writeFile(elsewhere, backupHeaderOf(p, old.size()) + old, 0600);
                        if (::link(elsewhere.c_str(), b.c_str()) != 0)
                            throw std::runtime_error("link");
                    }},
        PlantedCase{"Fifo",
                    [](const std::string&, const std::string& b, const std::string&) {
                        if (::mkfifo(b.c_str(), 0600) != 0)
                            throw std::runtime_error("mkfifo");
                    }},
        PlantedCase{"Folder",
                    [](const std::string&, const std::string& b, const std::string&) {
                        if (::mkdir(b.c_str(), 0700) != 0)
                            throw std::runtime_error("mkdir");
                    }},
        // Ours in every way but made for another file (another inode): a stale backup.
        PlantedCase{"BackupOfAnotherFile",
                    [](const std::string& p, const std::string& b, const std::string& old) {
                        const std::string other = p + ".anders";
                        writeFile(other, old);
                        writeFile(b, backupHeaderOf(other, old.size()) + old, 0600);
                    }},
        PlantedCase{"NoHeader",
                    [](const std::string&, const std::string& b, const std::string& old) {
                        writeFile(b, old, 0600);
                    }},
        // The header promises more than follows.
        PlantedCase{"Incomplete",
                    [](const std::string& p, const std::string& b, const std::string& old) {
                        writeFile(b, backupHeaderOf(p, old.size() + 1) + old, 0600);
                    }}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// ---------------------------------------------------------------------------------------------
// Edits between the import's read and its rewrite that leave device, inode, size and
// modification time as they were: only the bytes tell.

struct EditCase {
    const char* label;
    bool secondsClock; // on a file system that keeps whole seconds (ext4 with small inodes)
    bool inPlace;      // a second hard link forces the in-place route
    // Changes the file behind the reader's back; the identity may or may not survive it (a
    // clock that moved on), so the case is tried until it does.
    std::function<bool(const std::string& folder, const std::string& path,
                       const std::string& edited)>
        edit;
};

class EditKeepingTheIdentity : public ::testing::TestWithParam<EditCase> {
protected:
    void SetUp() override {
        if (GetParam().secondsClock && ::geteuid() != 0)
            FAIL() << "needs root to mount a file system";
    }
    TempFolder m_dir;
};

// Overwrites the bytes in place (same inode, same size), at once after the read.
bool overwrite(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) ==
                                   static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return ok;
}

bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Child side: a private mount namespace with a small ext4 of 128-byte inodes, whose
// timestamps have whole seconds, mounted at `folder`. Empty when it worked, else why not.
std::string mountSecondsClock(const std::string& image, const std::string& folder) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "no private mount namespace";
    if (!shell("truncate -s 8M '" + image + "' && mkfs.ext4 -q -I 128 '" + image +
               "' 2>/dev/null && mount -o loop '" + image + "' '" + folder + "'"))
        return "cannot make and mount an ext4 with 128-byte inodes (mkfs.ext4, loop devices)";
    return {};
}

TEST_P(EditKeepingTheIdentity, IsRefusedAndTheOtherProgramsBytesStay) {
    const EditCase& c = GetParam();
    const std::string mounted = m_dir / "platte";
    if (c.secondsClock) {
        ASSERT_EQ(::mkdir(mounted.c_str(), 0755), 0);
    }
    const std::string edited = accountText(40'000, 'e');

    const auto child = runInChild([&] {
        std::string folder = m_dir.path();
        if (c.secondsClock) {
            if (const std::string why = mountSecondsClock(m_dir / "abbild", mounted); !why.empty())
                return why;
            folder = mounted + "/daten";
            ::mkdir(folder.c_str(), 0755);
        }
        const std::string path = folder + "/konten.txt";
        writeFile(path, "");
        if (c.inPlace)
            ::link(path.c_str(), (folder + "/verweis.txt").c_str());
        PosixFileSystem fs;
        for (int attempt = 0; attempt < 50; ++attempt) {
            writeFile(path, accountText(40'000, 'o'));
            const LoadedFile loaded = fs.readWhole(path);
            if (!c.edit(folder, path, edited) || !(fs.identify(path).value() == loaded.identity))
                continue;
            std::string report =
                outcomeOf([&] { fs.replaceContent(path, accountText(40'000, 'n'), loaded); });
            report += readFile(path) == edited ? " | edited bytes" : " | overwritten";
            for (const std::string& name : entries(folder))
                report += " " + name;
            return report;
        }
        return std::string("the edit never kept the file's identity");
    });

    EXPECT_EQ(child.report,
              "FileChanged: " +
                  texts::fileChangedBeforeRewrite(
                      (c.secondsClock ? mounted + "/daten" : m_dir.path()) + "/konten.txt") +
                  " | edited bytes konten.txt" + (c.inPlace ? " verweis.txt" : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditKeepingTheIdentity,
    ::testing::Values(
        // Written within the same second as the read, on a clock of whole seconds.
        EditCase{"SameSizeSameSecond", true, false,
                 [](const std::string&, const std::string& p, const std::string& e) {
                     return overwrite(p, e);
                 }},
        EditCase{"SameSizeSameSecondInPlace", true, true,
                 [](const std::string&, const std::string& p, const std::string& e) {
                     return overwrite(p, e);
                 }},
        // An editor that puts the modification time back.
        EditCase{"TimePutBackWithTouch", false, false,
                 [](const std::string& f, const std::string& p, const std::string& e) {
                     const std::string stamp = f + "/stempel";
                     return shell("touch -r '" + p + "' '" + stamp + "'") && overwrite(p, e) &&
                            shell("touch -r '" + stamp + "' '" + p + "'") &&
                            ::unlink(stamp.c_str()) == 0;
                 }},
        // A copy that keeps the source's time, over the file (cp writes into the same inode).
        EditCase{"CopyKeepingTheTime", false, true,
                 [](const std::string& f, const std::string& p, const std::string& e) {
                     const std::string source = f + "/quelle";
                     writeFile(source, e);
                     return shell("touch -r '" + p + "' '" + source + "'") &&
                            shell("cp -p '" + source + "' '" + p + "'") &&
                            ::unlink(source.c_str()) == 0;
                 }}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

} // namespace
} // namespace tarvelin
