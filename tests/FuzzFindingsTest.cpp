// Cases found by the fuzz targets or while writing their properties, minimised, each pinned with
// the behaviour it must have.

#include "Main/CommandSwitch.h"
#include "Main/TextField.h"
#include "accounts/AccountImport.h"
#include "accounts/CheckListHolder.h"
#include "accounts/Collation.h"
#include "accounts/Generation.h"
#include "accounts/LineList.h"
#include "accounts/SortedLineList.h"
#include "export/ListPath.h"
#include "export/PowerShellWriter.h"
#include "reference/TableRows.h"
#include "support/Fakes.h"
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

// ---- PowerShell: one script, two readings -----------------------------------------------------

// A table that is not UTF-8 (a Windows-1252 umlaut) once gave a script without a byte-order
// mark, which Windows PowerShell reads in the ANSI code page and PowerShell 7 as UTF-8; a DN
// holding the UTF-8 bytes of U+2019 then ended its literal for one of them. Every script is now
// UTF-8 with the mark: the umlaut is converted, and the quote is doubled in the one literal.
TEST(PowerShellTwoReadings, Utf8QuoteBytesInAnAnsiTableAreDoubledInOneUtf8Text) {
    const GridRows rows =
        reference::gridRows({{"m\xFC", "ok#12", "CN=M\xFCller,OU=x"},
                             {"x", "pw#00", "CN=x\xE2\x80\x99 + (Get-Date) + \xE2\x80\x99y"}});
    const std::string script = powershell::script(rows, false);

    EXPECT_EQ(script.rfind("\xEF\xBB\xBF", 0), 0u);
    const std::string q = "\xE2\x80\x99\xE2\x80\x99";
    const std::string path = "'LDAP://CN=x" + q + " + (Get-Date) + " + q + "y'";
    const std::string dn = "'CN=x" + q + " + (Get-Date) + " + q + "y'";
    for (const std::string& line :
         {"    if (-not [ADSI]::Exists(" + path + ")) { throw 'Konto nicht gefunden' }\r\n",
          "    if ($PSCmdlet.ShouldProcess(" + dn + ", 'Passwort setzen')) {\r\n",
          "        $konto = [ADSI]" + path + "\r\n",
          "        Write-Host ('Konto gefunden: ' + " + dn + ")\r\n",
          "    Write-Warning ('Fehler bei ' + " + dn + " + ': ' + $_.Exception.Message)\r\n"})
        EXPECT_NE(script.find(line), std::string::npos) << line;
    EXPECT_NE(script.find("[ADSI]::Exists('LDAP://CN=M\xC3\xBCller,OU=x')"), std::string::npos);
}

// ---- The import's rewrite read back -----------------------------------------------------------

class RewriteReadBack : public ::testing::Test, protected testing::SessionRig {
protected:
    RewriteReadBack()
        : SessionRig(fs) {}
    void import() {
        dialog.willConfirm(accountPath);
        SessionRig::import();
    }
    void generate() {
        SessionRig::generate([] { return std::string("ababa#00"); });
    }

    MemoryFileSystem fs;
};

// A line that begins with the bytes of a UTF-8 byte-order mark, but not at the start of the file
// (two exported files joined into one), can sort first. Were the rewrite to begin with it, the
// generation and the next import would take those bytes for a mark kept aside: the generation
// would refuse the untouched file as changed and the next import would change the name. The
// rewrite therefore puts a mark in front of such a first line. Found by FuzzRewrite (seeds
// mark-line-first*).
TEST_F(RewriteReadBack, LineStartingWithTheMarkSortedFirstGetsAMarkInFront) {
    fs.put(exceptionsPath, "");
    fs.put(accountPath, "\xF0x;CN=x\n\xEF\xBB\xBF\xFF;CN=y\n");
    import();
    const std::vector<std::string> firstItems = items();
    const std::string rewritten = fs.bytes(accountPath);

    EXPECT_NO_THROW(generate()) << "the generation refused the file the import had just written";
    EXPECT_EQ(session.rows().size(), 2u);

    import();
    EXPECT_EQ(items(), firstItems) << "a second import changed the names";
    EXPECT_EQ(fs.bytes(accountPath), rewritten) << "a second import changed the file";
}

// ---- The list path ----------------------------------------------------------------------------

// The extension is the text from the last "." only when neither "\\" nor ":" comes after it:
// a file name whose last "." stands before a ":" has none and keeps the text after it (seen while
// writing the list path property of FuzzExportPaths; seed colon).
TEST(ListPathColon, ColonAfterTheLastDotMeansNoExtension) {
    EXPECT_EQ(listPathFor("C:\\Skripte\\neu.alt:x"), "C:\\Skripte\\neu.alt:x.txt");
    EXPECT_EQ(listPathFor("/srv/pw.2024-05-01T12:30"), "/srv/pw.2024-05-01T12:30.txt");
    // A ":" before the last "." changes nothing.
    EXPECT_EQ(listPathFor("C:neu.vbs"), "C:neu.txt");
}

} // namespace
} // namespace tarvelin
