// Files and folders the operator may not write. Root ignores permission bits, so the cases of
// an ordinary user run in a forked child that has become "nobody" for good.

#include "fault/FaultSupport.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

namespace tarvelin {
namespace {

using testing::accountText;
using testing::entries;
using testing::outcomeOf;
using testing::readFile;
using testing::runInChild;
using testing::statOf;
using testing::TempFolder;
using testing::unprivilegedGroup;
using testing::unprivilegedUser;
using testing::writeFile;

constexpr uid_t root = 0;

enum class Operation { Rewrite, Export };

enum class Expect {
    RefusedUnchanged,  // "Datei %s kann nicht erstellt werden", the file byte-identical
    RewrittenInPlace,  // new content, same inode, same owner
    RewrittenByRename, // new content in a new inode with the old owner
    AccessDenied,      // the export's I/O error 5; an existing file byte-identical
    NoBackup,          // in place only, and no backup can be made: refused, byte-identical
};

struct PermissionCase {
    const char* label;
    uid_t folderOwner;
    mode_t folderMode;
    bool fileExists;
    uid_t fileOwner;
    gid_t fileGroup;
    mode_t fileMode;
    Operation operation;
    Expect expect;
};

class UnprivilegedUser : public ::testing::TestWithParam<PermissionCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to become another user";
    }
    TempFolder m_dir;
};

TEST_P(UnprivilegedUser, GetsWhatThePermissionsAllowAndNothingIsLost) {
    const PermissionCase& c = GetParam();
    const std::string folder = m_dir / "daten";
    const std::string path = folder + "/konten.txt";
    const std::string old = accountText(20'000, 'o');
    const std::string fresh = accountText(20'000, 'n');
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    if (c.fileExists) {
        writeFile(path, old, c.fileMode);
        ASSERT_EQ(::chown(path.c_str(), c.fileOwner, c.fileGroup), 0);
    }
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    struct stat before {};
    if (c.fileExists)
        before = statOf(path);

    const auto child = runInChild([&] {
        if (!testing::becomeUnprivileged())
            return std::string("cannot drop privileges");
        PosixFileSystem fs;
        if (c.operation == Operation::Export)
            return outcomeOf([&] {
                auto staged = fs.stageOutputs({path});
                staged->file(0).write(fresh);
                staged->commit();
            });
        const LoadedFile id = fs.readWhole(path);
        return outcomeOf([&] { fs.replaceContent(path, fresh, id); });
    });

    const std::vector<std::string> onlyTheFile =
        c.fileExists ? std::vector<std::string>{"konten.txt"} : std::vector<std::string>{};
    EXPECT_EQ(entries(folder), onlyTheFile);
    switch (c.expect) {
    case Expect::RefusedUnchanged:
        EXPECT_EQ(child.report, "FileCreate: " + texts::fileCannotBeCreated(path));
        EXPECT_TRUE(readFile(path) == old);
        break;
    case Expect::NoBackup:
        EXPECT_EQ(child.report, "BackupImpossible: " + texts::backupImpossible(path));
        EXPECT_TRUE(readFile(path) == old);
        break;
    case Expect::AccessDenied:
        EXPECT_EQ(child.report, "Io: Dateizugriff verweigert");
        if (c.fileExists) {
            EXPECT_TRUE(readFile(path) == old);
        }
        break;
    case Expect::RewrittenInPlace:
    case Expect::RewrittenByRename:
        EXPECT_EQ(child.report, "ok");
        EXPECT_TRUE(readFile(path) == fresh);
        break;
    }
    if (!c.fileExists)
        return;
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.expect == Expect::RewrittenByRename) {
        EXPECT_NE(after.st_ino, before.st_ino);
    } else {
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnprivilegedUser,
    ::testing::Values(
        // Own file in an own folder: the ordinary case.
        PermissionCase{"OwnFileOwnFolder", unprivilegedUser, 0755, true, unprivilegedUser,
                       unprivilegedGroup, 0644, Operation::Rewrite, Expect::RewrittenByRename},
        // Another user's file: a rename in a writable folder would get round the permission.
        PermissionCase{"ForeignFileInOwnFolder", unprivilegedUser, 0755, true, root, root, 0644,
                       Operation::Rewrite, Expect::RefusedUnchanged},
        PermissionCase{"ForeignFileForeignFolder", root, 0755, true, root, root, 0644,
                       Operation::Rewrite, Expect::RefusedUnchanged},
        PermissionCase{"OwnReadOnlyFile", unprivilegedUser, 0755, true, unprivilegedUser,
                       unprivilegedGroup, 0444, Operation::Rewrite, Expect::RefusedUnchanged},
        // The folder takes no temporary file and no backup: in place without a backup would
        // risk the file, so the rewrite is refused.
        PermissionCase{"OwnFileInForeignFolder", root, 0755, true, unprivilegedUser,
                       unprivilegedGroup, 0644, Operation::Rewrite, Expect::NoBackup},
        // Writable through its group, owned by root: a new inode could not be given root as
        // owner, so the file is rewritten in place and stays root's.
        PermissionCase{"GroupWritableForeignFile", unprivilegedUser, 0755, true, root,
                       unprivilegedGroup, 0664, Operation::Rewrite, Expect::RewrittenInPlace},
        PermissionCase{"ExportIntoForeignFolder", root, 0755, false, 0, 0, 0, Operation::Export,
                       Expect::AccessDenied},
        // Not replaced, not narrowed: the file may not be written, so no new one takes its place.
        PermissionCase{"ExportOverForeignFile", unprivilegedUser, 0755, true, root, root, 0644,
                       Operation::Export, Expect::AccessDenied}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// An immutable file cannot be written even by root; the rewrite says so and changes nothing.
TEST(ImmutableFile, IsRefusedAlsoForRoot) {
    TempFolder dir;
    const std::string path = dir / "konten.txt";
    const std::string old = accountText(5000, 'o');
    writeFile(path, old);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0)
        GTEST_SKIP() << "no file flags here";
    const int plain = flags;
    flags |= FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
        GTEST_SKIP() << "cannot make a file immutable: " << std::strerror(errno);

    PosixFileSystem fs;
    const std::string outcome =
        outcomeOf([&] { fs.replaceContent(path, accountText(5000, 'n'), fs.readWhole(path)); });
    const std::string exportOutcome = outcomeOf([&] { fs.stageOutputs({path}); });
    ::ioctl(fd, FS_IOC_SETFLAGS, &plain);
    ::close(fd);

    EXPECT_EQ(outcome, "FileCreate: " + texts::fileCannotBeCreated(path));
    EXPECT_EQ(exportOutcome, "Io: Dateizugriff verweigert"); // EPERM
    EXPECT_TRUE(readFile(path) == old);
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"konten.txt"});
}

} // namespace
} // namespace tarvelin
