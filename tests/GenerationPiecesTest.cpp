// The generation reads the account file back in pieces and checks it line by line as they
// arrive: where the pieces are cut must change neither the check nor the rows.

#include "Main/CommandSwitch.h"
#include "Main/TextField.h"
#include "accounts/AccountImport.h"
#include "accounts/CheckListHolder.h"
#include "accounts/Collation.h"
#include "accounts/Generation.h"
#include "accounts/LineList.h"
#include "accounts/SortedLineList.h"
#include "support/Fakes.h"
#include "support/ForwardingFileSystem.h"
#include "support/MemoryFileSystem.h"
#include "support/SessionRig.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

using testing::accountPath;
using testing::exceptionsPath;
using testing::FakeFileDialog;
using testing::MemoryFileSystem;
using testing::RecordingMessageBoxes;

// The in-memory files, read back in pieces of a fixed size.
class PiecewiseFileSystem final : public testing::ForwardingFileSystem {
public:
    explicit PiecewiseFileSystem(std::size_t pieceSize)
        : ForwardingFileSystem(inner) // only bound here, used once constructed
        , m_pieceSize(pieceSize) {}
    MemoryFileSystem inner;
    std::size_t piecesHandedOver = 0;

    FileIdentity readPieces(const std::string& path,
                            const std::function<bool(std::string_view)>& take) override {
        const LoadedFile file = inner.readWhole(path);
        const std::string_view bytes = file.bytes;
        for (std::size_t at = 0; at < bytes.size(); at += m_pieceSize) {
            ++piecesHandedOver;
            if (!take(bytes.substr(at, m_pieceSize)))
                break;
        }
        return file.identity;
    }

private:
    std::size_t m_pieceSize;
};

class GenerationInPieces : public ::testing::TestWithParam<std::size_t>,
                           protected testing::SessionRig {
protected:
    GenerationInPieces()
        : SessionRig(fs)
        , fs(GetParam()) {}

    void importFile(const std::string& bytes) {
        fs.inner.put(accountPath, bytes);
        fs.inner.put(exceptionsPath, "admin\r\n");
        dialog.willConfirm(accountPath);
        import();
        ASSERT_TRUE(pwerstellen.isEnabled());
    }
    void generate() {
        SessionRig::generate([this] { return "pw" + std::to_string(++passwords); });
    }
    std::vector<std::string> column(std::size_t c) const {
        std::vector<std::string> cells;
        for (std::size_t r = 0; r < session.rows().size(); ++r)
            cells.emplace_back(session.rows().cell(r, c));
        return cells;
    }

    PiecewiseFileSystem fs;
    int passwords = 0;
};

TEST_P(GenerationInPieces, AcceptsTheImportedFileAndRefusesAChangedOne) {
    importFile("\xEF\xBB\xBF"
               "carl;CN=C\r\nadmin;CN=A\nbob\tCN=B\r\n  dora ;CN=D\r\n");
    generate();
    EXPECT_EQ(column(0), (std::vector<std::string>{"  dora ", "bob", "carl"}));
    EXPECT_EQ(column(2), (std::vector<std::string>{"CN=D", "CN=B", "CN=C"}));

    // Saved again with other line breaks and no final one: the same lines.
    fs.inner.put(accountPath, "\xEF\xBB\xBF"
                              "  dora ;CN=D\nadmin;CN=A\r\nbob\tCN=B\r\r\ncarl;CN=C");
    generate();
    EXPECT_EQ(session.rows().size(), 3u);

    // One byte changed in the middle, and one line more at the end: refused, table unchanged.
    const std::vector<std::string> before = column(1);
    for (const std::string changed :
         {"  dora ;CN=D\r\nadmin;CN=A\r\nbob\tCN=X\r\ncarl;CN=C\r\n",
          "  dora ;CN=D\r\nadmin;CN=A\r\nbob\tCN=B\r\ncarl;CN=C\r\n\r"}) {
        fs.inner.put(accountPath, changed);
        try {
            generate();
            ADD_FAILURE() << "accepted: " << changed;
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::AccountsChanged);
        }
        EXPECT_EQ(column(1), before);
    }
}

// The file agrees with the import's rewrite up to some byte, then differs: what follows is
// judged by its lines, those before the difference included, wherever the pieces are cut.
TEST_P(GenerationInPieces, ADifferenceAfterAnAgreeingStartIsJudgedByTheLines) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string body = "  dora ;CN=D\r\nadmin;CN=A\r\nbob\tCN=B\r\ncarl;CN=C\r\n";
    struct Case {
        std::string file;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {mark + body, true},
        {body, true},                                                    // the mark left out
        {mark + body.substr(0, body.size() - 2) + "\n", true},           // the last break LF only
        {mark + body.substr(0, body.size() - 2), true},                  // no final break
        {mark + body.substr(0, body.size() - 11), false},                // the last line missing
        {mark + body.substr(0, body.size() - 4), false},                 // cut within the last line
        {mark + body + "\r\n", false},                                   // one empty line more
        {mark + body.substr(0, body.size() - 3) + "Z\r\n", false},       // the last byte changed
        {mark + "  dora ;CN=D\nadmin;CN=A\r\n" + body.substr(26), true}, // a middle break LF
        {mark + "  dora ;CN=D\r\nadmin;CN=A\r\r\n" + body.substr(26), true}, // a CR more
        {mark.substr(0, 2) + body, false}, // half a mark is text of the first line
    };
    importFile(mark + "carl;CN=C\r\nadmin;CN=A\nbob\tCN=B\r\n  dora ;CN=D\r\n");
    ASSERT_EQ(fs.inner.readWhole(accountPath).bytes, mark + body);
    for (const Case& c : cases) {
        fs.inner.put(accountPath, c.file);
        if (c.accepted) {
            EXPECT_NO_THROW(generate()) << c.file;
            EXPECT_EQ(session.rows().size(), 3u) << c.file;
            continue;
        }
        try {
            generate();
            ADD_FAILURE() << "accepted: " << c.file;
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::AccountsChanged) << c.file;
        }
    }
}

TEST_P(GenerationInPieces, StopsReadingAtTheFirstDifference) {
    std::string bytes;
    for (int i = 0; i < 200; ++i)
        bytes += "user" + std::to_string(1000 + i) + ";CN=U\r\n";
    importFile(bytes);
    fs.inner.put(accountPath, "zzz;CN=Z\r\n" + bytes.substr(10));
    fs.piecesHandedOver = 0;
    EXPECT_THROW(generate(), Failure);
    EXPECT_LE(fs.piecesHandedOver, 11 / GetParam() + 1);
}

INSTANTIATE_TEST_SUITE_P(PieceSizes, GenerationInPieces, ::testing::Values(1, 2, 5, 64, 4096));

} // namespace
} // namespace tarvelin
