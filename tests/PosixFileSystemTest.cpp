// The real file system layer on real temporary folders.

#include "platform/PosixFileSystem.h"

#include "fault/FaultSupport.h"
#include "platform/ExecutablePath.h"
#include "platform/Failure.h"
#include "platform/FileTexts.h"

#include <gtest/gtest.h>
#include <new>
#include <optional>
#include <sys/file.h>
#include <sys/xattr.h>

namespace tarvelin {
namespace {

using testing::accountText;
using testing::entries;
using testing::outcomeOf;
using testing::readFile;
using testing::statOf;
using testing::TempFolder;
using testing::writeFile;

class PosixFileSystemTest : public ::testing::Test {
protected:
    FileIdentity identityOf(const std::string& path) { return m_fs.identify(path).value(); }

    TempFolder m_dir;
    PosixFileSystem m_fs;
};

// ---------------------------------------------------------------------------------------------
// Existence test and identity

TEST_F(PosixFileSystemTest, OnlyRegularFilesExistAsFiles) {
    writeFile(m_dir / "konten.txt", "a;b\r\n");
    ASSERT_EQ(::symlink("konten.txt", (m_dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("missing.txt", (m_dir / "dangling").c_str()), 0);
    ASSERT_EQ(::mkdir((m_dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0644), 0);

    EXPECT_TRUE(m_fs.isExistingFile(m_dir / "konten.txt"));
    EXPECT_TRUE(m_fs.isExistingFile(m_dir / "link"));
    EXPECT_FALSE(m_fs.isExistingFile(m_dir / "dangling"));
    EXPECT_FALSE(m_fs.isExistingFile(m_dir / "folder"));
    EXPECT_FALSE(m_fs.isExistingFile(m_dir / "fifo"));
    EXPECT_FALSE(m_fs.isExistingFile(m_dir / "missing.txt"));
    EXPECT_FALSE(m_fs.isExistingFile(""));
}

TEST_F(PosixFileSystemTest, IdentifyFollowsLinksAndReportsAbsence) {
    writeFile(m_dir / "konten.txt", "abc");
    ASSERT_EQ(::symlink("konten.txt", (m_dir / "link").c_str()), 0);
    const struct stat st = statOf(m_dir / "konten.txt");

    const FileIdentity id = identityOf(m_dir / "link");
    EXPECT_EQ(id.inode, st.st_ino);
    EXPECT_EQ(id.device, st.st_dev);
    EXPECT_EQ(id.size, 3);
    EXPECT_EQ(id.modifiedNs, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
    EXPECT_FALSE(m_fs.identify(m_dir / "missing.txt").has_value());
    EXPECT_FALSE(m_fs.identify(m_dir / "konten.txt/below").has_value()); // ENOTDIR
}

// ---------------------------------------------------------------------------------------------
// readWhole

TEST_F(PosixFileSystemTest, ReadWholeGivesEveryByteAndTheIdentityBeforeReading) {
    // Larger than one read chunk; every byte value, CR and LF and NUL included.
    std::string bytes = accountText(300'000, 'r');
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    writeFile(m_dir / "konten.txt", bytes);

    const LoadedFile loaded = m_fs.readWhole(m_dir / "konten.txt");
    EXPECT_EQ(loaded.bytes, bytes);
    EXPECT_EQ(loaded.identity, identityOf(m_dir / "konten.txt"));
    EXPECT_EQ(loaded.identity.size, static_cast<std::int64_t>(bytes.size()));
}

TEST_F(PosixFileSystemTest, ReadWholeOfAnEmptyFileIsEmpty) {
    writeFile(m_dir / "leer.txt", "");
    EXPECT_EQ(m_fs.readWhole(m_dir / "leer.txt").bytes, "");
}

struct ReadFailureCase {
    const char* label;
    const char* name; // below the test folder
    IoKind kind;
    int osError;
    std::string_view message;
};

class ReadWholeFailure : public PosixFileSystemTest,
                         public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(ReadWholeFailure, MapsTheSystemErrorOntoTheFailureTable) {
    const ReadFailureCase& c = GetParam();
    writeFile(m_dir / "file.txt", "x");
    ASSERT_EQ(::mkdir((m_dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0644), 0);

    try {
        m_fs.readWhole(m_dir / c.name);
        FAIL() << "readWhole succeeded";
    } catch (const Failure& f) {
        EXPECT_EQ(f.code(), FailureCode::Io);
        EXPECT_EQ(f.ioKind(), c.kind);
        EXPECT_EQ(f.osError(), c.osError);
        EXPECT_EQ(f.message(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadWholeFailure,
    ::testing::Values(
        ReadFailureCase{"MissingFile", "missing.txt", IoKind::FileNotFound, ENOENT,
                        texts::fileNotFound},
        ReadFailureCase{"MissingFolder", "nofolder/file.txt", IoKind::PathNotFound, ENOENT,
                        texts::invalidFileName},
        ReadFailureCase{"FileUsedAsFolder", "file.txt/x", IoKind::PathNotFound, ENOTDIR,
                        texts::invalidFileName},
        ReadFailureCase{"Folder", "folder", IoKind::AccessDenied, EISDIR, texts::accessDenied},
        // A FIFO would block a plain open until a writer comes; it is refused at once.
        ReadFailureCase{"Fifo", "fifo", IoKind::AccessDenied, EACCES, texts::accessDenied}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

TEST_F(PosixFileSystemTest, ReadWholeFailsWhileAnotherWriterHoldsTheExclusiveLock) {
    writeFile(m_dir / "konten.txt", "a;b\r\n");
    const int writer = ::open((m_dir / "konten.txt").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    EXPECT_EQ(outcomeOf([&] { m_fs.readWhole(m_dir / "konten.txt"); }),
              "FileInUse: " + texts::fileInUse(m_dir / "konten.txt"));
    ::close(writer);
    EXPECT_EQ(m_fs.readWhole(m_dir / "konten.txt").bytes, "a;b\r\n");
}

TEST_F(PosixFileSystemTest, ReadWholeOfAnUnreadableFileIsAccessDeniedForAnOrdinaryUser) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    writeFile(m_dir / "geheim.txt", "a;b\r\n", 0600);

    const auto child = testing::runInChild([&] {
        if (!testing::becomeUnprivileged())
            return std::string("cannot drop privileges");
        return outcomeOf([&] { PosixFileSystem().readWhole(m_dir / "geheim.txt"); });
    });
    EXPECT_EQ(child.report, "Io: Dateizugriff verweigert");
}

// ---------------------------------------------------------------------------------------------
// replaceContent

// The two ways a rewrite can go: a new inode renamed over the old one, or the old inode
// rewritten in place (forced here by a second hard link).
enum class Route { Rename, InPlace };

struct ReplaceCase {
    const char* label;
    Route route;
    std::size_t oldSize;
    std::size_t newSize;
};

class ReplaceContent : public PosixFileSystemTest,
                       public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceContent, LeavesExactlyTheNewBytesAndNoSideFile) {
    const ReplaceCase& c = GetParam();
    const std::string path = m_dir / "konten.txt";
    writeFile(path, accountText(c.oldSize, 'o'), 0640);
    if (c.route == Route::InPlace) {
        ASSERT_EQ(::link(path.c_str(), (m_dir / "zweiter-name.txt").c_str()), 0);
    }
    const struct stat before = statOf(path);
    const std::string fresh = accountText(c.newSize, 'n');

    m_fs.replaceContent(path, fresh, m_fs.readWhole(path));

    EXPECT_EQ(readFile(path), fresh);
    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (c.route == Route::InPlace) {
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(readFile(m_dir / "zweiter-name.txt"), fresh);
        EXPECT_EQ(entries(m_dir.path()),
                  (std::vector<std::string>{"konten.txt", "zweiter-name.txt"}));
    } else {
        EXPECT_NE(after.st_ino, before.st_ino);
        EXPECT_EQ(entries(m_dir.path()), std::vector<std::string>{"konten.txt"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceContent,
    ::testing::Values(ReplaceCase{"RenameSameSize", Route::Rename, 5000, 5000},
                      ReplaceCase{"RenameLonger", Route::Rename, 100, 200'000},
                      ReplaceCase{"RenameToEmpty", Route::Rename, 5000, 0},
                      ReplaceCase{"InPlaceSameSize", Route::InPlace, 5000, 5000},
                      ReplaceCase{"InPlaceLonger", Route::InPlace, 100, 200'000},
                      ReplaceCase{"InPlaceShorter", Route::InPlace, 200'000, 100},
                      ReplaceCase{"InPlaceToEmpty", Route::InPlace, 5000, 0},
                      ReplaceCase{"InPlaceFromEmpty", Route::InPlace, 0, 5000}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// New content handed over in pieces as it is made: the file gets them end to end; a maker that
// fails halfway (memory) leaves the old bytes and no side file, on either route, the in-place
// one after writing back what it had overwritten.
class ReplaceInPieces : public PosixFileSystemTest, public ::testing::WithParamInterface<Route> {
protected:
    void SetUp() override {
        writeFile(path, old, 0640);
        if (GetParam() == Route::InPlace) {
            ASSERT_EQ(::link(path.c_str(), (m_dir / "zweiter-name.txt").c_str()), 0);
        }
    }
    // The content as pieces of 1,000 bytes, failing before piece `failAt` when given.
    NewContent piecesOf(const std::string& bytes, std::optional<std::size_t> failAt) {
        return {bytes.size(), [&bytes, failAt](const auto& write) {
                    for (std::size_t at = 0, piece = 0; at < bytes.size(); at += 1000, ++piece) {
                        if (failAt && piece == *failAt)
                            throw std::bad_alloc();
                        if (!write(std::string_view(bytes).substr(at, 1000)))
                            return;
                    }
                }};
    }
    std::vector<std::string> expectedEntries() const {
        if (GetParam() == Route::InPlace)
            return {"konten.txt", "zweiter-name.txt"};
        return {"konten.txt"};
    }

    const std::string path = m_dir / "konten.txt";
    const std::string old = accountText(30'000, 'o');
    const std::string fresh = accountText(45'000, 'n');
};

TEST_P(ReplaceInPieces, WritesEveryPieceInOrder) {
    m_fs.replaceContent(path, piecesOf(fresh, std::nullopt), m_fs.readWhole(path));
    EXPECT_TRUE(readFile(path) == fresh);
    EXPECT_EQ(entries(m_dir.path()), expectedEntries());
}

TEST_P(ReplaceInPieces, AMakerThatFailsHalfwayLeavesTheOldBytes) {
    EXPECT_THROW(m_fs.replaceContent(path, piecesOf(fresh, 20), m_fs.readWhole(path)),
                 std::bad_alloc);
    EXPECT_TRUE(readFile(path) == old) << "the file no longer holds its old bytes";
    EXPECT_EQ(entries(m_dir.path()), expectedEntries());
}

INSTANTIATE_TEST_SUITE_P(Routes, ReplaceInPieces, ::testing::Values(Route::Rename, Route::InPlace),
                         [](const auto& testCase) {
                             return testCase.param == Route::Rename ? "Rename" : "InPlace";
                         });

// The text read into a string that has room keeps the string's block: a rewrite read back over
// the loaded bytes takes no new memory.
TEST_F(PosixFileSystemTest, ReadWholeIntoReusesTheBlockAndEmptiesItOnFailure) {
    const std::string path = m_dir / "konten.txt";
    writeFile(path, accountText(20'000, 'a'));
    std::string bytes = m_fs.readWhole(path, LoadRoom::Doubled).bytes;
    ASSERT_GE(bytes.capacity(), 40'000 + roomBeyondDouble);
    const char* const block = bytes.data();
    writeFile(path, accountText(40'000, 'b'));

    m_fs.readWholeInto(path, bytes);
    EXPECT_TRUE(bytes == accountText(40'000, 'b'));
    EXPECT_EQ(bytes.data(), block);

    EXPECT_THROW(m_fs.readWholeInto(m_dir / "fehlt.txt", bytes), Failure);
    EXPECT_TRUE(bytes.empty());
}

TEST_F(PosixFileSystemTest, ReplaceKeepsOwnerGroupAndExtendedAttributes) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file another owner";
    const std::string path = m_dir / "konten.txt";
    writeFile(path, "alt\r\n", 0604);
    ASSERT_EQ(::chown(path.c_str(), testing::unprivilegedUser, testing::unprivilegedGroup), 0);
    const std::string note = "Abteilung 3";
    if (::setxattr(path.c_str(), "user.tarvelin.note", note.data(), note.size(), 0) != 0)
        GTEST_SKIP() << "no user attributes on this file system";

    m_fs.replaceContent(path, "neu\r\n", m_fs.readWhole(path));

    const struct stat after = statOf(path);
    EXPECT_EQ(after.st_uid, testing::unprivilegedUser);
    EXPECT_EQ(after.st_gid, testing::unprivilegedGroup);
    EXPECT_EQ(after.st_mode & 07777, 0604u);
    std::string value(64, '\0');
    const ssize_t n = ::getxattr(path.c_str(), "user.tarvelin.note", value.data(), value.size());
    ASSERT_GE(n, 0);
    EXPECT_EQ(value.substr(0, static_cast<std::size_t>(n)), note);
    EXPECT_EQ(readFile(path), "neu\r\n");
}

TEST_F(PosixFileSystemTest, ReplaceThroughASymlinkReplacesTheTargetAndKeepsTheLink) {
    ASSERT_EQ(::mkdir((m_dir / "daten").c_str(), 0755), 0);
    writeFile(m_dir / "daten/konten.txt", "alt\r\n");
    ASSERT_EQ(::symlink("daten/konten.txt", (m_dir / "link.txt").c_str()), 0);

    m_fs.replaceContent(m_dir / "link.txt", "neu\r\n", m_fs.readWhole(m_dir / "link.txt"));

    EXPECT_TRUE(S_ISLNK(statOf(m_dir / "link.txt").st_mode));
    std::string target(256, '\0');
    target.resize(static_cast<std::size_t>(
        ::readlink((m_dir / "link.txt").c_str(), target.data(), target.size())));
    EXPECT_EQ(target, "daten/konten.txt");
    EXPECT_EQ(readFile(m_dir / "daten/konten.txt"), "neu\r\n");
    EXPECT_EQ(entries(m_dir / "daten"), std::vector<std::string>{"konten.txt"});
}

TEST_F(PosixFileSystemTest, ReplaceWorksForTheLongestPossibleName) {
    const std::string name = std::string(251, 'k') + ".txt"; // 255 bytes, the limit
    writeFile(m_dir / name, "alt\r\n");
    const ino_t before = statOf(m_dir / name).st_ino;

    m_fs.replaceContent(m_dir / name, "neu\r\n", m_fs.readWhole(m_dir / name));

    EXPECT_EQ(readFile(m_dir / name), "neu\r\n");
    EXPECT_NE(statOf(m_dir / name).st_ino, before); // still the rename route
    EXPECT_EQ(entries(m_dir.path()), std::vector<std::string>{name});
}

// Refusals leave the file byte-identical and create nothing beside it.
struct RefusalCase {
    const char* label;
    // Returns a descriptor to close after the attempt, or -1.
    std::function<int(const std::string& path, LoadedFile& loaded)> arrange;
    const char* code;
};

class ReplaceRefusal : public PosixFileSystemTest,
                       public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ReplaceRefusal, LeavesTheFileAsItWas) {
    const std::string path = m_dir / "konten.txt";
    const std::string old = accountText(10'000, 'o');
    writeFile(path, old);
    LoadedFile loaded = m_fs.readWhole(path);
    const int heldOpen = GetParam().arrange(path, loaded);
    const std::string bytesBefore = readFile(path);
    const mode_t modeBefore = statOf(path).st_mode;

    const std::string outcome =
        outcomeOf([&] { m_fs.replaceContent(path, accountText(12'000, 'n'), loaded); });

    const std::string name = m_dir.path() + "/konten.txt";
    const std::string code = GetParam().code;
    const std::string wanted =
        code == "FileCreate"  ? "FileCreate: " + texts::fileCannotBeCreated(name)
        : code == "FileInUse" ? "FileInUse: " + texts::fileInUse(name)
                              : "FileChanged: " + texts::fileChangedBeforeRewrite(name);
    EXPECT_EQ(outcome, wanted);
    EXPECT_EQ(readFile(path), bytesBefore);
    EXPECT_EQ(statOf(path).st_mode, modeBefore);
    EXPECT_EQ(entries(m_dir.path()), std::vector<std::string>{"konten.txt"});
    if (heldOpen >= 0)
        ::close(heldOpen);
}

// An exclusive lock of "another program", held until the descriptor is closed.
int lockedByAnotherWriter(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ::flock(fd, LOCK_EX);
    return fd;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceRefusal,
    ::testing::Values(
        // No write bit at all: refused also for root, which the kernel would let write.
        RefusalCase{"ReadOnlyMode",
                    [](const std::string& p, LoadedFile&) { return ::chmod(p.c_str(), 0444) - 1; },
                    "FileCreate"},
        RefusalCase{"LockedByAnotherWriter",
                    [](const std::string& p, LoadedFile&) { return lockedByAnotherWriter(p); },
                    "FileInUse"},
        RefusalCase{"SizeChangedSinceLoad",
                    [](const std::string& p, LoadedFile&) {
                        writeFile(p, accountText(10'001, 'x'));
                        return -1;
                    },
                    "FileChanged"},
        // Same size, same inode: only the modification time tells.
        RefusalCase{"OnlyTimeChangedSinceLoad",
                    [](const std::string&, LoadedFile& loaded) {
                        loaded.identity.modifiedNs -= 1;
                        return -1;
                    },
                    "FileChanged"},
        // The name now leads to another file of the same size.
        RefusalCase{"ReplacedByAnotherFile",
                    [](const std::string& p, LoadedFile&) {
                        const std::string other = p + ".neu";
                        writeFile(other, readFile(p));
                        return ::rename(other.c_str(), p.c_str()) - 1;
                    },
                    "FileChanged"}),
    [](const auto& testCase) { return std::string(testCase.param.label); });

// Bytes changed in place at the same size, the modification time put back: only the comparison
// of the file with the loaded bytes under the lock tells, which runs on the calling thread for a
// small file and beside the new content's fsync for a large one.
class ReplaceAfterAnUnseenChange : public PosixFileSystemTest,
                                   public ::testing::WithParamInterface<std::size_t> {};

TEST_P(ReplaceAfterAnUnseenChange, IsRefusedAsChanged) {
    const std::string path = m_dir / "konten.txt";
    writeFile(path, accountText(GetParam(), 'o'));
    const LoadedFile loaded = m_fs.readWhole(path);
    const struct stat before = statOf(path);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const off_t middle = static_cast<off_t>(GetParam() / 2);
    ASSERT_EQ(::pwrite(fd, "#", 1, middle), 1);
    ::close(fd);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const std::string changed = readFile(path);
    ASSERT_NE(changed, loaded.bytes);

    EXPECT_EQ(outcomeOf([&] { m_fs.replaceContent(path, accountText(GetParam(), 'n'), loaded); }),
              "FileChanged: " + texts::fileChangedBeforeRewrite(m_dir.path() + "/konten.txt"));
    EXPECT_EQ(readFile(path), changed);
    EXPECT_EQ(entries(m_dir.path()), std::vector<std::string>{"konten.txt"});
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplaceAfterAnUnseenChange,
                         ::testing::Values(std::size_t{10'000}, std::size_t{3'000'000}));

TEST_F(PosixFileSystemTest, ReplaceOfAFolderOrAMissingFileIsRefused) {
    ASSERT_EQ(::mkdir((m_dir / "folder").c_str(), 0755), 0);
    const LoadedFile any{};
    EXPECT_EQ(outcomeOf([&] { m_fs.replaceContent(m_dir / "folder", "x", any); }),
              "FileCreate: " + texts::fileCannotBeCreated(m_dir / "folder"));
    EXPECT_EQ(outcomeOf([&] { m_fs.replaceContent(m_dir / "missing.txt", "x", any); }),
              "FileCreate: " + texts::fileCannotBeCreated(m_dir / "missing.txt"));
    EXPECT_EQ(entries(m_dir.path()), std::vector<std::string>{"folder"});
}

// A run killed between creating its temporary file and renaming it leaves that file behind;
// the next rewrite of the same file removes it. Nothing else is touched: not a backup of an
// in-place rewrite, not the temporary files of other names, not one a live writer holds.
TEST_F(PosixFileSystemTest, ReplaceRemovesTheLeftoversOfKilledRunsOfThatFileOnly) {
    const std::string path = m_dir / "konten.txt";
    writeFile(path, "alt\r\n");
    writeFile(m_dir / ".konten.txt.tarvelin-Ab12Cd", "verwaist");
    writeFile(m_dir / ".konten.txt.tarvelin-Zz99zz", "verwaist");
    writeFile(m_dir / ".konten.txt.tarvelin-backup-Ab12Cd", "alte Fassung");
    writeFile(m_dir / ".andere.txt.tarvelin-Ab12Cd", "fremd");
    writeFile(m_dir / ".konten.txt.tarvelin-live01", "in Arbeit");
    const int liveWriter = lockedByAnotherWriter(m_dir / ".konten.txt.tarvelin-live01");

    m_fs.replaceContent(path, "neu\r\n", m_fs.readWhole(path));

    EXPECT_EQ(entries(m_dir.path()),
              (std::vector<std::string>{".andere.txt.tarvelin-Ab12Cd",
                                        ".konten.txt.tarvelin-backup-Ab12Cd",
                                        ".konten.txt.tarvelin-live01", "konten.txt"}));
    EXPECT_EQ(readFile(path), "neu\r\n");
    ::close(liveWriter);
}

// ---------------------------------------------------------------------------------------------
// stageOutputs

TEST_F(PosixFileSystemTest, StagedFileIsNewWithMode0600AndTheOldOneStaysUntilTheCommit) {
    const std::string path = m_dir / "liste.txt";
    const std::string old = accountText(5000, 'a');
    writeFile(path, old, 0644);
    const ino_t oldInode = statOf(path).st_ino;
    const mode_t oldMask = ::umask(0);

    auto staged = m_fs.stageOutputs({path, m_dir / "neu.txt"});
    staged->file(0).write("x\r\n");
    staged->file(0).close();
    EXPECT_EQ(readFile(path), old); // closed, yet not committed: nothing changed
    EXPECT_EQ(statOf(path).st_mode & 07777, 0644u);
    staged->commit();
    ::umask(oldMask);

    EXPECT_EQ(readFile(path), "x\r\n");
    EXPECT_NE(statOf(path).st_ino, oldInode);
    EXPECT_EQ(statOf(path).st_mode & 07777, 0600u);
    EXPECT_EQ(readFile(m_dir / "neu.txt"), "");
    EXPECT_EQ(statOf(m_dir / "neu.txt").st_mode & 07777, 0600u);
    EXPECT_EQ(entries(m_dir.path()), (std::vector<std::string>{"liste.txt", "neu.txt"}));
}

TEST_F(PosixFileSystemTest, StagedFileGetsEveryPieceInOrder) {
    const std::string path = m_dir / "liste.txt";
    std::string expected;
    auto staged = m_fs.stageOutputs({path});
    OutputFile& out = staged->file(0);
    // Single bytes, pieces that straddle the buffer's end, and pieces larger than the buffer.
    for (std::size_t size : {1u, 1u, 70'000u, 3u, 65'533u, 65'536u, 200'000u, 7u}) {
        const std::string piece = accountText(size, static_cast<char>('a' + expected.size() % 26));
        out.write(piece);
        expected += piece;
    }
    out.close();
    out.close(); // a second close changes nothing
    staged->commit();
    EXPECT_EQ(readFile(path), expected);
}

// Two exports to one path never mix: an existing file is held by the first, a new name is
// taken by the first commit.
TEST_F(PosixFileSystemTest, SecondExportToOnePathIsRefusedAsInUseAndTheFirstOneWins) {
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "existing file" : "new name");
        const std::string path = m_dir / (existing ? "alt.vbs" : "neu.vbs");
        if (existing)
            writeFile(path, "alt\r\n");
        auto first = m_fs.stageOutputs({path});
        first->file(0).write(accountText(100'000, 's'));
        std::unique_ptr<StagedOutputs> second;
        const std::string staging = outcomeOf([&] { second = m_fs.stageOutputs({path}); });
        std::string committing = "not staged";
        first->commit();
        if (second) {
            second->file(0).write("zweites\r\n");
            committing = outcomeOf([&] { second->commit(); });
        }
        const std::string inUse = "FileInUse: " + texts::fileInUse(path);
        EXPECT_EQ(existing ? staging : committing, inUse);
        EXPECT_EQ(readFile(path), accountText(100'000, 's'));
        second.reset();
        EXPECT_EQ(testing::entriesWith(m_dir.path(), ".tarvelin-"), std::vector<std::string>{});
    }
}

TEST_F(PosixFileSystemTest, StagedFilesDroppedWithoutCommitLeaveEveryPathAsItWas) {
    const std::string path = m_dir / "skript.vbs";
    writeFile(path, "alt\r\n", 0640);
    {
        auto abandoned = m_fs.stageOutputs({path, m_dir / "skript.txt"});
        abandoned->file(0).write(accountText(100'000, 'h'));
        abandoned->file(1).write("halb");
        abandoned->file(0).close();
    }
    EXPECT_EQ(readFile(path), "alt\r\n");
    EXPECT_EQ(entries(m_dir.path()), std::vector<std::string>{"skript.vbs"});
    auto again = m_fs.stageOutputs({path}); // nothing is left locked
    again->file(0).write("ganz\r\n");
    again->commit();
    EXPECT_EQ(readFile(path), "ganz\r\n");
}

TEST_F(PosixFileSystemTest, StagingRefusesWhatIsNoFileToReplaceBeforeCreatingAnything) {
    ASSERT_EQ(::mkdir((m_dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0644), 0);
    writeFile(m_dir / "schreibgeschuetzt.txt", "alt", 0444);
    writeFile(m_dir / "ziel.txt", "ziel");
    ASSERT_EQ(::symlink("ziel.txt", (m_dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink("fehlt.txt", (m_dir / "dangling").c_str()), 0);
    const std::vector<std::string> before = entries(m_dir.path());
    const struct {
        std::string path;
        std::string outcome;
    } cases[] = {
        {m_dir / "folder", "Io: Dateizugriff verweigert"},
        {m_dir / "nofolder/liste.txt", "Io: Ungültiger Dateiname"},
        // A FIFO is neither opened nor replaced nor narrowed to 0600.
        {m_dir / "fifo", "Io: Dateizugriff verweigert"},
        // Root may write it, yet its owner meant it to stay.
        {m_dir / "schreibgeschuetzt.txt", "Io: Dateizugriff verweigert"},
        {m_dir / "link", "OutputIsLink: " + texts::outputIsLink(m_dir / "link")},
        {m_dir / "dangling", "OutputIsLink: " + texts::outputIsLink(m_dir / "dangling")},
    };
    for (const auto& c : cases) {
        // The refused path comes second: the first one's new file is not created either.
        EXPECT_EQ(outcomeOf([&] {
                      m_fs.stageOutputs({m_dir / "gut.vbs", c.path});
                  }),
                  c.outcome)
            << c.path;
    }
    EXPECT_EQ(entries(m_dir.path()), before);
    EXPECT_EQ(statOf(m_dir / "fifo").st_mode & 07777, 0644u);
    EXPECT_EQ(readFile(m_dir / "ziel.txt"), "ziel");
}

// The bytes still in the buffer are written at close; a full file system there is the close's
// I/O error, not a success, and the new file goes with the staged set.
TEST_F(PosixFileSystemTest, CloseReportsTheFailureOfTheLastWrite) {
    const std::string path = m_dir / "liste.txt";
    const auto child = testing::runInChild([&] {
        if (!testing::limitFileSize(1000))
            return std::string("cannot limit");
        PosixFileSystem fs;
        auto staged = fs.stageOutputs({path});
        staged->file(0).write(accountText(3000, 'p')); // fits into the buffer
        return outcomeOf([&] { staged->file(0).close(); });
    });
    EXPECT_EQ(child.report, "Io: E/A-Fehler 27"); // EFBIG
    EXPECT_EQ(entries(m_dir.path()), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Executable path

TEST(ExecutablePathTest, FolderOfCutsAfterTheLastSlash) {
    EXPECT_EQ(folderOf("/usr/lib/tarvelin/tarvelin"), "/usr/lib/tarvelin/");
    EXPECT_EQ(folderOf("/tarvelin"), "/");
    EXPECT_EQ(folderOf("/opt/tarvelin.1/bin/"), "/opt/tarvelin.1/bin/");
    EXPECT_EQ(folderOf("tarvelin"), "");
    EXPECT_EQ(folderOf(""), "");
}

TEST(ExecutablePathTest, ExceptionsFileLiesBesideTheRunningProgramWhateverTheWorkingFolder) {
    const std::string program = executablePath();
    ASSERT_FALSE(program.empty());
    EXPECT_EQ(program.front(), '/');
    struct stat self {};
    ASSERT_EQ(::stat("/proc/self/exe", &self), 0);
    EXPECT_EQ(statOf(program).st_ino, self.st_ino);

    TempFolder elsewhere;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(elsewhere.path());
    const std::string exceptions = defaultExceptionsPath();
    std::filesystem::current_path(before);
    EXPECT_EQ(exceptions, folderOf(program) + "ausnahmen.txt");
}

} // namespace
} // namespace tarvelin
