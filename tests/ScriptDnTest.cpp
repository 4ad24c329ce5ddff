/*
 * Checks how a DN cell becomes the script DN: bytes below 33 are trimmed from both ends, the text
 * is cut at the first semicolon not escaped by an odd run of backslashes, and then every bare
 * slash gets a backslash. A second suite feeds one cell through the VBScript export, the
 * PowerShell script, directoryDn, scriptDn and the slip's first RDN value, and requires every one
 * of them to name the same account.
 */
#include "text/ScriptDn.h"

#include "accounts/GridRows.h"
#include "apply/PasswordApply.h"
#include "export/PowerShellWriter.h"
#include "export/ScriptWriter.h"
#include "passwords/DirectoryPolicy.h"
#include "reference/TableRows.h"
#include "support/MemoryFileSystem.h"
#include "support/ParamName.h"

#include <gtest/gtest.h>
#include <string>

namespace tarvelin {
namespace {

// One table row: the raw cell and the DN scriptDn must derive from it; name only labels the case.
struct DnCase {
    const char* name;
    std::string cell;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const DnCase& c) {
    return os << c.name;
}

class ScriptDnTable : public ::testing::TestWithParam<DnCase> {};

TEST_P(ScriptDnTable, DerivesTheScriptDn) {
    EXPECT_EQ(scriptDn(GetParam().cell), GetParam().expected);
}

// Backslashes count in runs: two before ";" or "/" escape each other, so "CN=a\\\\;b" is cut to
// "CN=a\\\\", while three leave the last one escaping. The cut comes before escaping, so a slash
// after the semicolon never appears.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptDnTable,
    ::testing::Values(
        DnCase{"plain", "CN=Muster Eins,OU=Vertrieb,DC=beispiel,DC=intern",
               "CN=Muster Eins,OU=Vertrieb,DC=beispiel,DC=intern"},
        DnCase{"leading blank trimmed, cut at semicolon",
               " CN=Muster Zwei,OU=Lager,DC=beispiel,DC=intern;alt",
               "CN=Muster Zwei,OU=Lager,DC=beispiel,DC=intern"},
        // Trimmed before the cut, so the blank before ";" survives.
        DnCase{"blank before semicolon kept", "CN=A,DC=b ;x", "CN=A,DC=b "},
        DnCase{"only the first semicolon counts", "CN=A;B;C", "CN=A"},
        DnCase{"semicolon first", ";CN=A", ""}, DnCase{"empty", "", ""},
        DnCase{"escaped semicolon is part of the name", "CN=Semi\\;Kolon,OU=x;y",
               "CN=Semi\\;Kolon,OU=x"},
        DnCase{"escaped backslash before a semicolon cuts", "CN=a\\\\;b", "CN=a\\\\"},
        DnCase{"three backslashes escape the semicolon", "CN=a\\\\\\;b", "CN=a\\\\\\;b"},
        DnCase{"control bytes and blanks at both ends", std::string("\t\x01 CN=A,DC=b\x1f \r", 15),
               "CN=A,DC=b"},
        DnCase{"byte 33 and above stay", "!CN=Müller~\x7f", "!CN=Müller~\x7f"},
        DnCase{"double quote unchanged here", "CN=\"Q\"", "CN=\"Q\""},
        DnCase{"bare slash escaped", "CN=Müller/Vertrieb,OU=Staff",
               "CN=Müller\\/Vertrieb,OU=Staff"},
        DnCase{"already escaped slash kept", "CN=a\\/b", "CN=a\\/b"},
        DnCase{"slash after two backslashes is bare", "CN=a\\\\/b", "CN=a\\\\\\/b"},
        DnCase{"slash after three backslashes is escaped", "CN=a\\\\\\/b", "CN=a\\\\\\/b"},
        DnCase{"adjacent slashes each escaped", "/a//b/", "\\/a\\/\\/b\\/"},
        DnCase{"backslash not before a slash untouched", "CN=a\\,b\\", "CN=a\\,b\\"},
        DnCase{"cut happens before escaping", "CN=a/b;c/d", "CN=a\\/b"}));

// Every output that names the account takes the same DN from a cell: the VBScript's bind, the
// PowerShell script's literal, the directory's modify, the duplicate refusal's key and the name
// on the slip. A rule of its own in any one of them would set or print another account than
// the list promises.
struct AgreementCase {
    const char* name;
    std::string cell;
    std::string dn;       // the account's DN
    std::string slipName; // its first RDN's value, unescaped
};

std::ostream& operator<<(std::ostream& os, const AgreementCase& c) {
    return os << c.name;
}

class OneDnForEveryOutput : public ::testing::TestWithParam<AgreementCase> {};

// Every output is searched for the DN in the exact form it writes, so a deviating rule in any one
// of them fails here.
TEST_P(OneDnForEveryOutput, ScriptsDirectoryDuplicatesAndSlipAgree) {
    const AgreementCase& c = GetParam();
    const GridRows table = reference::gridRows({{"konto", "geheim", c.cell}});

    testing::MemoryFileSystem files;
    {
        // The staged files are committed inside the block, and the staging object is gone before
        // the bytes are read back.
        auto staged = files.stageOutputs({"/s.vbs", "/s.txt"});
        writeExportFiles(table, staged->file(0), staged->file(1));
        staged->commit();
    }
    // The VBScript binds with the DN verbatim inside double quotes, and the line ends in CR LF.
    EXPECT_NE(files.bytes("/s.vbs").find("GetObject(\"LDAP://" + c.dn + "\")\r\n"),
              std::string::npos)
        << files.bytes("/s.vbs");

    // The expected texts are built with powershell::quote, so this checks which DN goes in, not
    // the quoting rules themselves.
    const std::string ps = powershell::script(table, false, std::string(CodePage::windows1252));
    EXPECT_NE(ps.find("[ADSI]::Exists(" + powershell::quote("LDAP://" + c.dn) + ")"),
              std::string::npos)
        << ps;
    EXPECT_NE(ps.find("ShouldProcess(" + powershell::quote(c.dn) + ","), std::string::npos);

    // Both derivations start from the raw cell, not from each other's result.
    EXPECT_EQ(directoryDn(c.cell), c.dn);
    EXPECT_EQ(scriptDn(c.cell), c.dn);
    // The slip name is unescaped: "CN=Semi\\\\;Kolon" is cut to "CN=Semi\\\\", whose value is a
    // single backslash after "Semi".
    EXPECT_EQ(DirectoryPolicy::firstRdnValue(c.cell), c.slipName);
}

// A leading semicolon leaves an empty DN and an empty slip name, and every output still has to
// agree on that.
INSTANTIATE_TEST_SUITE_P(
    Cells, OneDnForEveryOutput,
    ::testing::Values(AgreementCase{"Plain", "CN=Anna Berg,OU=7b,DC=s", "CN=Anna Berg,OU=7b,DC=s",
                                    "Anna Berg"},
                      AgreementCase{"EscapedSemicolon", "CN=Semi\\;Kolon,OU=7b,DC=s",
                                    "CN=Semi\\;Kolon,OU=7b,DC=s", "Semi;Kolon"},
                      AgreementCase{"EscapedBackslashThenBareSemicolon", "CN=Semi\\\\;Kolon,OU=7b",
                                    "CN=Semi\\\\", "Semi\\"},
                      AgreementCase{"TrailingField", "CN=Anna,OU=7b;x", "CN=Anna,OU=7b", "Anna"},
                      AgreementCase{"LeadingSemicolon", ";CN=Anna,OU=7b", "", ""}),
    testing::paramName<AgreementCase>);

} // namespace
} // namespace tarvelin
