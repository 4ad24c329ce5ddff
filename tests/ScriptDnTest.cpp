#include "text/ScriptDn.h"

#include <gtest/gtest.h>
#include <string>

namespace tarvelin {
namespace {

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

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptDnTable,
    ::testing::Values(DnCase{"plain", "CN=Muster Eins,OU=Vertrieb,DC=beispiel,DC=intern",
                             "CN=Muster Eins,OU=Vertrieb,DC=beispiel,DC=intern"},
                      DnCase{"leading blank trimmed, cut at semicolon",
                             " CN=Muster Zwei,OU=Lager,DC=beispiel,DC=intern;alt",
                             "CN=Muster Zwei,OU=Lager,DC=beispiel,DC=intern"},
                      // Trimmed before the cut, so the blank before ";" survives.
                      DnCase{"blank before semicolon kept", "CN=A,DC=b ;x", "CN=A,DC=b "},
                      DnCase{"only the first semicolon counts", "CN=A;B;C", "CN=A"},
                      DnCase{"semicolon first", ";CN=A", ""}, DnCase{"empty", "", ""},
                      DnCase{"control bytes and blanks at both ends",
                             std::string("\t\x01 CN=A,DC=b\x1f \r", 15), "CN=A,DC=b"},
                      DnCase{"byte 33 and above stay", "!CN=Müller~\x7f", "!CN=Müller~\x7f"},
                      DnCase{"double quote unchanged here", "CN=\"Q\"", "CN=\"Q\""},
                      DnCase{"bare slash escaped", "CN=Müller/Vertrieb,OU=Staff",
                             "CN=Müller\\/Vertrieb,OU=Staff"},
                      DnCase{"already escaped slash kept", "CN=a\\/b", "CN=a\\/b"},
                      DnCase{"slash after two backslashes is bare", "CN=a\\\\/b", "CN=a\\\\\\/b"},
                      DnCase{"slash after three backslashes is escaped", "CN=a\\\\\\/b",
                             "CN=a\\\\\\/b"},
                      DnCase{"adjacent slashes each escaped", "/a//b/", "\\/a\\/\\/b\\/"},
                      DnCase{"backslash not before a slash untouched", "CN=a\\,b\\", "CN=a\\,b\\"},
                      DnCase{"cut happens before escaping", "CN=a/b;c/d", "CN=a\\/b"}));

} // namespace
} // namespace tarvelin
