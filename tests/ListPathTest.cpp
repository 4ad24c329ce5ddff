/*
 * Tests that listPathFor changes only the extension of a path's last component to ".txt", or
 * appends one if there is none, under backslash and slash separators alike. They also test how
 * besideListPath builds the paths of files that sit next to a list. The tables are run as
 * value-parameterised cases.
 */
#include "export/ListPath.h"

#include <gtest/gtest.h>
#include <string>

namespace tarvelin {
namespace {

// One case: the script path given and the list path expected.
struct PathCase {
    std::string script;
    std::string list;
};

// Lets gtest print a failing case as its script path.
std::ostream& operator<<(std::ostream& os, const PathCase& c) {
    return os << c.script;
}

class ListPathTable : public ::testing::TestWithParam<PathCase> {};

// A dot inside a folder name is left alone. A trailing dot or ".TXT" becomes ".txt".
TEST_P(ListPathTable, ChangesOnlyTheFileNamesExtension) {
    EXPECT_EQ(listPathFor(GetParam().script), GetParam().list);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsStyle, ListPathTable,
    ::testing::Values(PathCase{"C:\\Skripte\\neu.vbs", "C:\\Skripte\\neu.txt"},
                      PathCase{"C:\\Skripte\\neu.alt.vbs", "C:\\Skripte\\neu.alt.txt"},
                      PathCase{"C:\\Skripte\\neu", "C:\\Skripte\\neu.txt"},
                      PathCase{"C:\\Skripte.alt\\neu", "C:\\Skripte.alt\\neu.txt"},
                      PathCase{"C:\\Skripte\\neu.", "C:\\Skripte\\neu.txt"},
                      PathCase{"C:\\Skripte\\neu.txt", "C:\\Skripte\\neu.txt"},
                      PathCase{"C:\\Skripte\\neu.TXT", "C:\\Skripte\\neu.txt"},
                      PathCase{"C:/Skripte.alt\\neu", "C:/Skripte.alt\\neu.txt"}));

// Non-ASCII bytes pass through unchanged. In the bare name ".vbs" the dot is taken as the start of
// the extension.
INSTANTIATE_TEST_SUITE_P(
    Posix, ListPathTable,
    ::testing::Values(PathCase{"/home/admin/neu.vbs", "/home/admin/neu.txt"},
                      PathCase{"/home/admin/neu.alt.vbs", "/home/admin/neu.alt.txt"},
                      PathCase{"/home/admin.d/neu", "/home/admin.d/neu.txt"},
                      PathCase{"/home/admin/neu.", "/home/admin/neu.txt"},
                      PathCase{"/home/admin/.vbs", "/home/admin/.txt"},
                      PathCase{"/home/müller/paß.vbs", "/home/müller/paß.txt"},
                      PathCase{"neu.vbs", "neu.txt"}, PathCase{"neu", "neu.txt"}));

// What lies beside a list: its slips and its failed accounts take the list's name.
TEST(BesideListPath, ReplacesTheListsTxtOrAppends) {
    struct Case {
        const char* list;
        const char* ending;
        const char* beside;
    };
    // The lowercase ".txt" is replaced, so "neu.txt" gives "neu.pdf". "neu.TXT" and a bare ".txt"
    // keep their text and get the ending appended.
    for (const Case& c :
         {Case{"/home/admin/neu.txt", ".pdf", "/home/admin/neu.pdf"},
          Case{"C:\\Listen\\neu.txt", ".fehlgeschlagen.txt", "C:\\Listen\\neu.fehlgeschlagen.txt"},
          Case{"/home/admin/liste", ".pdf", "/home/admin/liste.pdf"},
          Case{"neu.TXT", ".pdf", "neu.TXT.pdf"}, Case{".txt", ".pdf", ".txt.pdf"}})
        EXPECT_EQ(besideListPath(c.list, c.ending), c.beside) << c.list;
}

} // namespace
} // namespace tarvelin
