#pragma once

// The rows behind the reviewed PowerShell files in tests/data, shared by the writer's tests and
// the export's: a password holding "'", "$", a backtick and '"', a DN with "/" and umlauts and
// typographic quotes in UTF-8, and the same kinds of text in Windows-1252 bytes, which the script
// holds converted (both files have the byte-order mark).

#include "reference/TableRows.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tarvelin::testing {

inline const std::vector<reference::Row> powerShellUtf8Rows = {
    {"muster1", "a'b$c`d\"e#1", "CN=M\xC3\xBCller/Vertrieb,OU=Staff,DC=beispiel"},
    {"muster2",
     "ab\xE2\x80\x99;c\xE2\x80\x98"
     "d",
     " CN=O\xE2\x80\x99"
     "Brien,OU=Lager;alt"}};

inline const std::vector<reference::Row> powerShellCp1252Rows = {
    {"m\xFC", "ok#12", "CN=M\xFCller\x92s,OU=x"}, {"x", "p\x91q\x82r#00", "CN=a'b,OU=y"}};

// A file of tests/data, byte for byte (empty when it is missing, so the comparison fails).
inline std::string testDataFile(const std::string& name) {
    std::ifstream in(std::string(TARVELIN_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace tarvelin::testing
