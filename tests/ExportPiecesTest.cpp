// Large tables are rendered in pieces on several threads and written in row order: the files
// must hold exactly the one-row renderings one after the other, whatever the pieces' borders.

#include "export/PowerShellWriter.h"
#include "export/ScriptWriter.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "reference/ScriptBlock.h"
#include "reference/TableRows.h"
#include "support/Utf16.h"
#include "text/ScriptDn.h"

#include <cerrno>
#include <cstddef>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tarvelin {
namespace {

// Enough rows for many pieces of each language on every worker, and a last piece cut short.
constexpr int tableRows = 40'003;

// What the writer hands a file, and whether and when it was closed.
class RecordingFile final : public OutputFile {
public:
    explicit RecordingFile(std::vector<const RecordingFile*>& closings, std::size_t capacity = 0)
        : m_closings(closings)
        , m_capacity(capacity) {}

    void write(std::string_view piece) override {
        if (m_capacity > 0 && bytes.size() + piece.size() > m_capacity)
            throw Failure(FailureCode::Io, "voll", IoKind::Other, ENOSPC);
        bytes.append(piece);
    }
    void close() override { m_closings.push_back(this); }

    std::string bytes;

private:
    std::vector<const RecordingFile*>& m_closings;
    std::size_t m_capacity;
};

enum class Cells {
    Ascii,
    // Umlauts, typographic quotes and a character beyond the BMP in many rows.
    Utf8,
    // ASCII but for the very last row: only the last share sees text beyond ASCII.
    Utf8InTheLastRowOnly,
    // UTF-8 umlauts throughout and one Windows-1252 "ü" in a late row.
    Windows1252InOneLateRow,
};

// The row's text beyond ASCII, if it gets any.
std::string wideText(Cells cells, int r) {
    if (cells == Cells::Utf8 && r % 3 == 0)
        return r % 2 == 0 ? " M\xC3\xBCller \xE2\x80\x99" : " \xF0\x9F\x98\x80";
    if (cells == Cells::Utf8InTheLastRowOnly && r == tableRows)
        return " \xC3\x9F";
    if (cells == Cells::Windows1252InOneLateRow)
        return r == tableRows * 3 / 4 ? " J\xFCrgen" : " B\xC3\xBCro";
    return "";
}

// Every cell names its row, so a row lost, doubled or moved changes the bytes; the lengths vary
// so that the pieces differ in size, and quotes, slashes, blanks and trailing fields take the
// paths of their own.
std::vector<reference::Row> makeTable(Cells cells) {
    std::vector<reference::Row> rows;
    rows.reserve(tableRows);
    for (int r = 1; r <= tableRows; ++r) {
        const std::string n = std::to_string(r);
        std::string dn = "CN=Konto " + n + wideText(cells, r) + std::string(r % 37, 'x');
        if (r % 5 == 0)
            dn += "/\"Q\"";
        dn += ",OU=Staff,DC=corp";
        if (r % 7 == 0)
            dn = " " + dn + ";alt";
        const std::string password = "pw" + n + (r % 11 == 0 ? "'\"" : "");
        rows.push_back({"user" + n + (r % 13 == 0 ? " " : ""), password, dn});
    }
    return rows;
}

struct PiecesCase {
    const char* name;
    Cells cells;
    ScriptLanguage language = ScriptLanguage::VBScript;
    bool mustChange = false;
    // VBScript: whether the script is UTF-16LE behind its mark.
    bool utf16 = false;
};

std::ostream& operator<<(std::ostream& os, const PiecesCase& c) {
    return os << c.name;
}

// The script of the rows as the one-row renderings make it: for the VBScript its first line
// and each row's block; for PowerShell each row's own script without its head and tail.
std::string expectedScript(const std::vector<reference::Row>& rows, const PiecesCase& c) {
    std::string text;
    if (c.language == ScriptLanguage::VBScript) {
        text = std::string(scriptwriter::firstLine) + std::string(scriptwriter::lineEnd);
        for (const reference::Row& row : rows)
            text += reference::scriptBlock(scriptDn(row[2]), row[1], c.mustChange);
        if (!c.utf16)
            return text;
        const std::optional<std::string> file = testing::utf16LeFile(text);
        EXPECT_TRUE(file) << "the table is not UTF-8";
        return file.value_or("");
    }
    const std::string empty = powershell::script(GridRows{}, c.mustChange);
    std::string head;
    std::string blocks;
    for (const reference::Row& row : rows) {
        const std::string one = powershell::script(reference::gridRows({row}), c.mustChange);
        if (head.empty()) {
            // The head is where the empty script and a one-row script part.
            std::size_t at = 0;
            while (at < empty.size() && empty[at] == one[at])
                ++at;
            head = empty.substr(0, at);
        }
        const std::size_t blockSize = one.size() - empty.size();
        EXPECT_EQ(one.substr(0, head.size()), head);
        EXPECT_EQ(one.substr(head.size() + blockSize), empty.substr(head.size()));
        blocks += one.substr(head.size(), blockSize);
    }
    return head + blocks + empty.substr(head.size());
}

class ExportInPieces : public ::testing::TestWithParam<PiecesCase> {};

TEST_P(ExportInPieces, FilesHoldEveryRowOnceInOrder) {
    const PiecesCase& c = GetParam();
    const std::vector<reference::Row> rows = makeTable(c.cells);
    std::string list;
    for (const reference::Row& row : rows)
        list += scriptwriter::listLine(row[0], row[1]);
    const std::string script = expectedScript(rows, c);
    std::vector<const RecordingFile*> closings;
    RecordingFile scriptFile(closings);
    RecordingFile listFile(closings);

    writeExportFiles(reference::gridRows(rows), scriptFile, listFile,
                     ScriptOptions{c.language, c.mustChange});

    // Compared by size and first difference, so a failure names the place and not 30 MB.
    const auto firstDifference = [](const std::string& a, const std::string& b) {
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        return at;
    };
    ASSERT_EQ(scriptFile.bytes.size(), script.size());
    EXPECT_EQ(firstDifference(scriptFile.bytes, script), script.size());
    ASSERT_EQ(listFile.bytes.size(), list.size());
    EXPECT_EQ(firstDifference(listFile.bytes, list), list.size());
    EXPECT_EQ(closings, (std::vector<const RecordingFile*>{&listFile, &scriptFile}));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ExportInPieces,
    ::testing::Values(PiecesCase{"VbsAscii", Cells::Ascii},
                      PiecesCase{"VbsAsciiMustChange", Cells::Ascii, ScriptLanguage::VBScript,
                                 true},
                      PiecesCase{"VbsUtf8", Cells::Utf8, ScriptLanguage::VBScript, false, true},
                      PiecesCase{"VbsUtf8InTheLastRowOnly", Cells::Utf8InTheLastRowOnly,
                                 ScriptLanguage::VBScript, true, true},
                      PiecesCase{"VbsWindows1252InOneLateRow", Cells::Windows1252InOneLateRow},
                      PiecesCase{"PowerShellUtf8", Cells::Utf8, ScriptLanguage::PowerShell},
                      PiecesCase{"PowerShellWindows1252MustChange", Cells::Windows1252InOneLateRow,
                                 ScriptLanguage::PowerShell, true}),
    [](const ::testing::TestParamInfo<PiecesCase>& param) {
        return std::string(param.param.name);
    });

// Two cells the code page cannot convert, far apart: the check and the writer name the first,
// however the rows were shared out, and the writer ends instead of waiting for pieces.
TEST(ExportInPiecesFailure, TheFirstUnconvertibleRowIsNamed) {
    std::vector<reference::Row> rows = makeTable(Cells::Ascii);
    rows[24'000][2] += "\x81";
    rows[36'000][1] += "\x81";
    const GridRows table = reference::gridRows(rows);
    std::string fullList;
    for (const reference::Row& row : rows)
        fullList += scriptwriter::listLine(row[0], row[1]);
    const std::string named = "Zeile 24001 der Tabelle (Konto user24001)";
    for (int round = 0; round < 3; ++round) {
        try {
            powershell::checkConvertible(table, "WINDOWS-1252");
            ADD_FAILURE() << "the check was expected to refuse";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.code(), FailureCode::Unconvertible);
            EXPECT_EQ(failure.message().rfind(named, 0), 0u) << failure.message();
        }
        std::vector<const RecordingFile*> closings;
        RecordingFile script(closings);
        RecordingFile list(closings);
        try {
            writeExportFiles(table, script, list, ScriptOptions{ScriptLanguage::PowerShell});
            ADD_FAILURE() << "the writer was expected to refuse";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message().rfind(named, 0), 0u) << failure.message();
        }
        EXPECT_TRUE(closings.empty());
        // What was written are rows before the failing one, in order.
        EXPECT_EQ(list.bytes, fullList.substr(0, list.bytes.size()));
        EXPECT_LE(list.bytes.size(), fullList.find("user24001\t"));
    }
}

// A file that fails partway ends the run with its failure; what reached it is the start of
// the right bytes.
TEST(ExportInPiecesFailure, AFailingWriteEndsTheRunWithItsFailure) {
    const std::vector<reference::Row> rows = makeTable(Cells::Ascii);
    const GridRows table = reference::gridRows(rows);
    const PiecesCase plain{"", Cells::Ascii};
    const std::string script = expectedScript(rows, plain);
    for (const std::size_t capacity : {std::size_t{10}, script.size() / 2, script.size() - 1}) {
        std::vector<const RecordingFile*> closings;
        RecordingFile scriptFile(closings, capacity);
        RecordingFile listFile(closings);
        try {
            writeExportFiles(table, scriptFile, listFile);
            ADD_FAILURE() << "the write was expected to fail at " << capacity;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.osError(), ENOSPC);
        }
        EXPECT_TRUE(closings.empty());
        EXPECT_LE(scriptFile.bytes.size(), capacity);
        EXPECT_EQ(scriptFile.bytes, script.substr(0, scriptFile.bytes.size()));
    }
}

} // namespace
} // namespace tarvelin
