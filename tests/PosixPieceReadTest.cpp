// Reading a file in pieces on the real file system: the same bytes, lock and failures as the
// whole-file read, in bounded pieces, and an early stop when the reader has seen enough.

#include "fault/FaultSupport.h"
#include "platform/Failure.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"

#include <gtest/gtest.h>
#include <sys/file.h>

namespace tarvelin {
namespace {

using testing::accountText;
using testing::outcomeOf;
using testing::TempFolder;
using testing::writeFile;

class PieceRead : public ::testing::Test {
protected:
    TempFolder m_dir;
    PosixFileSystem m_fs;
};

TEST_F(PieceRead, HandsOverEveryByteInOrderInBoundedPieces) {
    std::string bytes = accountText(1'000'000, 'p'); // several pieces
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    writeFile(m_dir / "konten.txt", bytes);

    std::string got;
    std::size_t pieces = 0;
    std::size_t largest = 0;
    const FileIdentity identity = m_fs.readPieces(m_dir / "konten.txt", [&](std::string_view p) {
        got.append(p);
        ++pieces;
        largest = std::max(largest, p.size());
        return true;
    });
    EXPECT_TRUE(got == bytes) << "the bytes differ";
    EXPECT_GT(pieces, 1u);
    EXPECT_LT(largest, bytes.size());
    EXPECT_EQ(identity, m_fs.identify(m_dir / "konten.txt").value());
}

TEST_F(PieceRead, StopsWhenTheReaderHasSeenEnough) {
    writeFile(m_dir / "konten.txt", accountText(2'000'000, 's'));
    std::size_t pieces = 0;
    m_fs.readPieces(m_dir / "konten.txt", [&](std::string_view) { return ++pieces < 2; });
    EXPECT_EQ(pieces, 2u);
}

TEST_F(PieceRead, OfAnEmptyFileHandsOverNothing) {
    writeFile(m_dir / "leer.txt", "");
    std::size_t bytes = 0;
    m_fs.readPieces(m_dir / "leer.txt", [&](std::string_view p) {
        bytes += p.size();
        return true;
    });
    EXPECT_EQ(bytes, 0u);
}

// The failures are those of the whole-file read, so both reads of the account file tell the
// operator the same.
TEST_F(PieceRead, FailsAsTheWholeFileReadDoes) {
    writeFile(m_dir / "konten.txt", "a;b\r\n");
    ASSERT_EQ(::mkdir((m_dir / "folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((m_dir / "fifo").c_str(), 0644), 0);
    const auto both = [&](const std::string& path) {
        const std::string whole = outcomeOf([&] { m_fs.readWhole(path); });
        const std::string pieces =
            outcomeOf([&] { m_fs.readPieces(path, [](std::string_view) { return true; }); });
        EXPECT_EQ(pieces, whole) << path;
        return pieces;
    };
    EXPECT_EQ(both(m_dir / "missing.txt"), "Io: " + std::string(texts::fileNotFound));
    EXPECT_EQ(both(m_dir / "nofolder/x.txt"), "Io: " + std::string(texts::invalidFileName));
    EXPECT_EQ(both(m_dir / "folder"), "Io: " + std::string(texts::accessDenied));
    EXPECT_EQ(both(m_dir / "fifo"), "Io: " + std::string(texts::accessDenied));

    const int writer = ::open((m_dir / "konten.txt").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    EXPECT_EQ(both(m_dir / "konten.txt"), "FileInUse: " + texts::fileInUse(m_dir / "konten.txt"));
    ::close(writer);
    EXPECT_EQ(both(m_dir / "konten.txt"), "ok");
}

} // namespace
} // namespace tarvelin
