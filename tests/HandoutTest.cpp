// The handout slips as a printer's user meets them: PDFs drawn by the real cairo and Pango on
// the real file system, read back with poppler's pdftotext, pdfinfo and pdffonts.

#include "handout/Handout.h"

#include "handout/HandoutTexts.h"
#include "platform/Failure.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"
#include "reference/TableRows.h"
#include "support/Fakes.h"
#include "support/Files.h"
#include "support/PdfTools.h"
#include "text/Rdn.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tarvelin;
using tarvelin::testing::pdfRawText;
using tarvelin::testing::popplerMissing;
using tarvelin::testing::runTool;
using tarvelin::testing::ToolRun;

namespace {

const std::string date = "16.12.2026";

using tarvelin::testing::slurp;
using tarvelin::testing::spit;

// One account as the table holds it and what its slip must show.
struct Account {
    std::string logon;
    std::string password;
    std::string dn;
    std::string shownName;
    std::string shownLogon;
};

// Account `i` of a made-up class: distinct names, logons and passwords that are no part of one
// another (each is looked for as a whole line).
Account madeUp(int i) {
    const std::string n = std::to_string(10000 + i).substr(1);
    return {"konto" + n, "Pw" + n + "#kal", "CN=Nachname" + n + "\\, Vorname,OU=Klasse,DC=schule",
            "Nachname" + n + ", Vorname", "konto" + n};
}

GridRows gridOf(const std::vector<Account>& accounts) {
    std::vector<reference::Row> rows;
    for (const Account& a : accounts)
        rows.push_back({a.logon, a.password, a.dn});
    return reference::gridRows(rows);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// What the handout is asked for beside the accounts.
struct Look {
    std::string operatorLine;
    bool classLists = true;
    bool mustChange = false;
};

// One group as its pages must show it: the heading and the accounts in the slips' order.
struct ShownGroup {
    std::string heading;
    std::vector<Account> accounts;
};

// The text of each page, without its form feed.
std::vector<std::string> pagesOf(const std::string& text) {
    std::vector<std::string> pages;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\f', start)) != std::string::npos; start = end + 1)
        pages.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "text after the last page";
    return pages;
}

std::string footer(int page, int pages) {
    return texts::handoutFooter(page, pages, date) + "\n";
}

// A slip page's text: the heading, per slip name, label, logon, label, password and the
// operator line, the footer.
std::string slipPageText(const ShownGroup& group, std::size_t first, const Look& look, int page,
                         int pages) {
    std::string text = texts::handoutGroupHeading(group.heading, group.accounts.size()) + "\n";
    for (std::size_t i = first; i < std::min(group.accounts.size(), first + 10); ++i) {
        const Account& a = group.accounts[i];
        // An empty name takes its place on the slip but gives no text.
        if (!a.shownName.empty())
            text += a.shownName + "\n";
        text += std::string(texts::slipLogonLabel) + "\n" + a.shownLogon + "\n" +
                std::string(texts::slipPasswordLabel) + "\n" + a.password + "\n";
        if (!look.operatorLine.empty())
            text += look.operatorLine + "\n";
    }
    return text + footer(page, pages);
}

// A row of a class list as pdftotext reads it: name and logon side by side on one line.
std::string listRowText(const Account& a) {
    return (a.shownName.empty() ? "" : a.shownName + " ") + a.shownLogon + "\n";
}

// Checks the handout's text page by page: every group starts a page; its slip pages as
// slipPageText says, numbered within the group; then, when asked for, its class list: each
// page with the list's heading (and the must-change line), the column labels, at least one row,
// the rows of all its pages together the group's accounts in order, no password.
void expectHandoutText(const std::string& text, const std::vector<ShownGroup>& groups,
                       const Look& look) {
    const std::vector<std::string> pages = pagesOf(text);
    std::size_t at = 0;
    for (const ShownGroup& group : groups) {
        SCOPED_TRACE("group " + group.heading);
        ASSERT_LT(at, pages.size());
        const int slipPages = static_cast<int>((group.accounts.size() + 9) / 10);
        std::smatch m;
        const std::regex firstFooter("Seite 1 von ([0-9]+) · " + date + "\n$");
        ASSERT_TRUE(std::regex_search(pages[at], m, firstFooter)) << pages[at];
        const int total = std::stoi(m[1]);
        if (look.classLists)
            EXPECT_GT(total, slipPages);
        else
            EXPECT_EQ(total, slipPages);
        ASSERT_LE(at + total, pages.size());
        for (int page = 0; page < slipPages; ++page)
            EXPECT_EQ(pages[at + page], slipPageText(group, page * 10u, look, page + 1, total));
        std::string top = texts::classListHeading(group.heading, group.accounts.size()) + "\n";
        if (look.mustChange)
            top += std::string(texts::classListMustChangeLine) + "\n";
        // The column labels side by side, as the rows.
        top += std::string(texts::classListNameLabel) + " " + std::string(texts::slipLogonLabel) +
               "\n";
        std::string rows;
        for (int page = slipPages; page < total; ++page) {
            const std::string& shown = pages[at + page];
            const std::string end = footer(page + 1, total);
            ASSERT_GT(shown.size(), top.size() + end.size()) << shown;
            EXPECT_EQ(shown.substr(0, top.size()), top);
            EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
            rows += shown.substr(top.size(), shown.size() - top.size() - end.size());
        }
        std::string expectedRows;
        if (look.classLists)
            for (const Account& a : group.accounts)
                expectedRows += listRowText(a);
        EXPECT_EQ(rows, expectedRows);
        at += static_cast<std::size_t>(total);
    }
    EXPECT_EQ(at, pages.size());
}

// The made-up class's heading.
const std::string madeUpClass = "Klasse";

std::string nameOf255Bytes() {
    std::string name;
    while (name.size() < 255)
        name += name.empty() ? "Aleksandra" : " Wilhelmina-Kunigunde";
    name.resize(255);
    return name;
}

std::string passwordOf100Characters() {
    std::string password;
    for (int i = 0; password.size() < 100; ++i)
        password += std::string("kadu") + static_cast<char>('0' + i % 10) + "!";
    password.resize(100);
    return password;
}

std::string logonOf255Bytes() {
    std::string logon(255, 'x');
    for (std::size_t i = 0; i < logon.size(); i += 7)
        logon[i] = static_cast<char>('a' + i % 26);
    return logon;
}

class HandoutRun : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tarvelin-handout-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The handout of `accounts` written through the real file system; its path.
    std::string write(const std::vector<Account>& accounts, const Look& look = {},
                      const std::string& name = "zettel.pdf") {
        const std::string path = (dir / name).string();
        const GridRows grid = gridOf(accounts);
        PosixFileSystem files;
        HandoutOptions options{look.operatorLine, date};
        options.classLists = look.classLists;
        options.mustChange = look.mustChange;
        writeHandoutFile(files, path, grid, options, {}, ExistingOutput::Replace);
        return path;
    }

    // The PDF's text; a missing pdftotext fails the test.
    std::string text(const std::string& pdf) {
        const ToolRun run = pdfRawText(pdf);
        EXPECT_TRUE(run.started) << popplerMissing;
        EXPECT_EQ(run.status, 0);
        return run.out;
    }

    fs::path dir;
};

struct CountCase {
    int accounts;
    bool mustChange;
    bool classLists;
};

class HandoutPages : public HandoutRun, public ::testing::WithParamInterface<CountCase> {};

// One container gives one group: its heading on every slip page, ten slips to an A4 page in list
// order, then (unless left out) its class list; the text holds nothing else: no password
// anywhere but on its own slip.
TEST_P(HandoutPages, EverySlipOnceInListOrderTenToAPage) {
    std::vector<Account> accounts;
    for (int i = 0; i < GetParam().accounts; ++i)
        accounts.push_back(madeUp(i));
    const Look look{defaultOperatorLine(GetParam().mustChange), GetParam().classLists,
                    GetParam().mustChange};
    const std::string pdf = write(accounts, look);

    const std::string shown = text(pdf);
    expectHandoutText(shown, {{madeUpClass, accounts}}, look);
    const ToolRun info = runTool({"pdfinfo", pdf});
    ASSERT_TRUE(info.started) << popplerMissing;
    const std::size_t pages = look.classLists ? pagesOf(shown).size() : (accounts.size() + 9) / 10;
    EXPECT_NE(info.out.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos)
        << info.out;
    const auto lines = linesOf(shown);
    for (const Account& a : accounts)
        ASSERT_EQ(std::count(lines.begin(), lines.end(), a.password), 1) << a.password;
}

INSTANTIATE_TEST_SUITE_P(Counts, HandoutPages,
                         ::testing::Values(CountCase{1, true, true}, CountCase{10, false, false},
                                           CountCase{11, true, false}, CountCase{11, false, true},
                                           CountCase{1000, false, false},
                                           CountCase{1000, true, true}));

TEST_F(HandoutRun, OperatorLineIsTheDefaultOnlyWithMustChange) {
    EXPECT_EQ(defaultOperatorLine(true), "Bitte ändern Sie das Passwort bei der ersten Anmeldung.");
    EXPECT_EQ(defaultOperatorLine(false), "");
    const std::vector<Account> one{madeUp(1)};
    const Look own{"Fragen: Sekretariat, Raum 104 & Tür <B>"};
    expectHandoutText(text(write(one, own)), {{madeUpClass, one}}, own);
}

// An empty table still gives one page, so that the file is a document a viewer opens.
TEST_F(HandoutRun, EmptyTableGivesOneEmptyPage) {
    EXPECT_EQ(text(write({})), footer(1, 1) + "\f");
}

// The slips come in groups by container (A-Z compared without regard to case, blanks after
// the first RDN's comma left out), each group on pages of its own: the groups in the order of
// their headings, equal headings by the container's DN, the accounts without a container last;
// in a group the slips by name, equal names by logon. The table's order is mixed on purpose.
TEST_F(HandoutRun, GroupsByContainerInTheTickListsOrder) {
    const Account zoe{"zz", "pw#01", "CN=Zoe,OU=Klasse 7b,OU=Schule B,DC=x", "Zoe", "zz"};
    const Account anna{"an", "pw#02", "CN=anna,OU=Klasse 7b,OU=Schule A,DC=x", "anna", "an"};
    const Account gast{"gs", "pw#03", "CN=Gast", "Gast", "gs"};
    const Account bernd{"bb", "pw#04", "CN=Bernd,ou=KLASSE 7B,ou=schule b,dc=X", "Bernd", "bb"};
    const Account aerger{"ar", "pw#05", "CN=Ärger,OU=Klasse 7b,OU=Schule B,DC=x", "Ärger", "ar"};
    const Account kai{"k1", "pw#06", "CN=Kai,OU=Klasse 10a,DC=x", "Kai", "k1"};
    const Account bernd2{"b2", "pw#07", "CN=Bernd,  OU=Klasse 7b,OU=Schule B,DC=x", "Bernd", "b2"};
    const Account oez{"oe", "pw#08", "CN=Öz,OU=Ärzte,DC=x", "Öz", "oe"};
    const Account noDn{"nn", "pw#09", "", "", "nn"};
    const std::vector<Account> table{zoe, anna, gast, bernd, aerger, kai, bernd2, oez, noDn};
    const std::vector<ShownGroup> groups{{"Klasse 10a", {kai}},
                                         {"Klasse 7b", {anna}},
                                         {"Klasse 7b", {bernd2, bernd, zoe, aerger}},
                                         {"Ärzte", {oez}},
                                         {"Ohne Container", {noDn, gast}}};
    for (const Look& look : {Look{"", true, true}, Look{"Raum 104", false, false},
                             Look{defaultOperatorLine(true), true, false}}) {
        SCOPED_TRACE(look.operatorLine + (look.classLists ? " lists" : ""));
        const std::string shown = text(write(table, look));
        expectHandoutText(shown, groups, look);
        // No class list and no heading repeats a password.
        const auto lines = linesOf(shown);
        for (const Account& a : table)
            EXPECT_EQ(std::count(lines.begin(), lines.end(), a.password), 1) << a.password;
    }
}

// More slips than a page holds: every page of the group is headed with its name and count, the
// class list follows the last slip page and takes as many pages as its rows need.
TEST_F(HandoutRun, LargeGroupsSpreadOverPagesOfTheirOwn) {
    std::vector<Account> table;
    std::vector<ShownGroup> groups{{"Klasse 5a", {}}, {"Klasse 5b", {}}};
    for (int i = 0; i < 130; ++i) {
        Account a = madeUp(i);
        const bool second = i % 3 == 0;
        a.dn = "CN=" + a.shownName.substr(0, 12) + "\\, Vorname,OU=Klasse 5" +
               (second ? "b" : "a") + ",DC=schule";
        table.push_back(a);
        groups[second ? 1 : 0].accounts.push_back(a);
    }
    const Look look{"", true, true};
    const std::string shown = text(write(table, look));
    expectHandoutText(shown, groups, look);
    // 86 slips on 9 pages and 44 on 5; each list needs a page more than one holds.
    const std::vector<std::string> pages = pagesOf(shown);
    EXPECT_NE(pages[9].find(texts::classListHeading("Klasse 5a", 86)), std::string::npos);
    EXPECT_NE(pages[10].find(texts::classListHeading("Klasse 5a", 86)), std::string::npos);
}

// A table of inputs and the texts `f` must give for them.
template <std::size_t N, class F>
void expectEachGives(const std::pair<const char*, const char*> (&cases)[N], F f) {
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(f(input), expected) << input;
}

// The container is the DN after its first RDN's unescaped comma.
TEST(HandoutContainer, IsTheDnAfterTheFirstRdn) {
    const std::pair<const char*, const char*> cases[] = {{"CN=a,OU=b,DC=c", "OU=b,DC=c"},
                                                         {"CN=a\\,b,OU=c", "OU=c"},
                                                         {"CN=a\\2Cb,OU=c", "OU=c"},
                                                         {"CN=a\\\\,OU=c", "OU=c"},
                                                         {"CN=a,   OU=b", "OU=b"},
                                                         {"CN=a", ""},
                                                         {"", ""},
                                                         {"CN=a\\", ""},
                                                         {"CN=a,", ""},
                                                         {"OU=Klasse 7b\\, Nord,DC=x", "DC=x"}};
    expectEachGives(cases, [](const char* dn) { return std::string(parentDn(dn)); });
    EXPECT_EQ(handoutName(parentDn("CN=x,OU=Klasse 7b\\, Nord\\2C Haus 2,DC=x")),
              "Klasse 7b, Nord, Haus 2");
}

struct NameCase {
    const char* title;
    Account account;
    std::string heading;
};

class HandoutNames : public HandoutRun, public ::testing::WithParamInterface<NameCase> {};

// The name is the first RDN's value unescaped, and so is the heading for the container's DN;
// bytes that are not UTF-8 show as Windows-1252, as the window shows them.
TEST_P(HandoutNames, ShowTheFirstRdnValueAsTheWindowShowsIt) {
    const std::vector<Account> one{GetParam().account};
    expectHandoutText(text(write(one)), {{GetParam().heading, one}}, {});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandoutNames,
    ::testing::Values(
        NameCase{
            "EscapedComma",
            {"hmueller", "ab#12", "CN=Müller\\, Hans,OU=Staff,DC=corp", "Müller, Hans", "hmueller"},
            "Staff"},
        NameCase{"HexEscapedUtf8",
                 {"jboehm", "ab#13", "CN=J\\C3\\B6rg B\\C3\\B6hm,OU=x", "Jörg Böhm", "jboehm"},
                 "x"},
        NameCase{"Windows1252Bytes",
                 {"j\xf6rg", "ab#14",
                  "CN=J\xf6rg Stra\xdf"
                  "e \x80,OU=Gr\xfcn, DC=x",
                  "Jörg Straße €", "jörg"},
                 "Grün"},
        NameCase{"EscapedContainer",
                 {"lena", "ab#17", "CN=Lena,  OU=Klasse 7b\\, Nord\\2C Haus 2,OU=S,DC=x", "Lena",
                  "lena"},
                 "Klasse 7b, Nord, Haus 2"},
        NameCase{"LettersALigatureWouldJoin",
                 {"ffiffl", "ab#15", "CN=Schiffsflagge,OU=x", "Schiffsflagge", "ffiffl"},
                 "x"},
        NameCase{"OneRdn", {"gast", "ab#18", "CN=Gast", "Gast", "gast"}, "Ohne Container"},
        NameCase{"NoDn", {"gast", "ab#16", "", "", "gast"}, "Ohne Container"}),
    [](const auto& test) { return std::string(test.param.title); });

// Every font is embedded (a subset of the glyphs used), the password's a monospaced one.
TEST_F(HandoutRun, FontsAreEmbedded) {
    const ToolRun fonts = runTool({"pdffonts", write({madeUp(1)}, {defaultOperatorLine(true)})});
    ASSERT_TRUE(fonts.started) << popplerMissing;
    const std::vector<std::string> lines = linesOf(fonts.out);
    ASSERT_GE(lines.size(), 5u) << fonts.out;
    std::vector<std::string> names;
    const std::regex row(R"(^[A-Z]{6}\+(\S+)\s+TrueType\s+\S+\s+(yes|no)\s+(yes|no)\s+.*$)");
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, row)) << lines[i];
        EXPECT_EQ(m[2], "yes") << lines[i];
        names.push_back(m[1]);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DejaVuSans", "DejaVuSans-Bold", "DejaVuSansMono"}));
}

// One word of pdftotext -bbox: its box in points and its text.
struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
};

std::string unescapeXml(std::string s) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += 1)
            s.replace(at, std::string(from).size(), to);
    return s;
}

std::vector<Word> wordsOf(const std::string& bboxHtml) {
    std::vector<Word> words;
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(bboxHtml.begin(), bboxHtml.end(), word);
         it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        words.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]),
                         unescapeXml(m[5])});
    }
    return words;
}

// The words of each page of pdftotext -bbox.
std::vector<std::vector<Word>> pagesOfWords(const std::string& bboxHtml) {
    std::vector<std::vector<Word>> pages;
    const std::string open = "<page ";
    for (std::size_t at = bboxHtml.find(open); at != std::string::npos;) {
        const std::size_t next = bboxHtml.find(open, at + 1);
        pages.push_back(wordsOf(bboxHtml.substr(at, next - at)));
        at = next;
    }
    return pages;
}

std::string withoutBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// The words' texts line by line from the top, each line from the left, without blanks.
std::string readInOrder(std::vector<const Word*> words) {
    std::sort(words.begin(), words.end(), [](const Word* a, const Word* b) {
        return std::pair(a->yMin, a->xMin) < std::pair(b->yMin, b->xMin);
    });
    std::string text;
    for (const Word* w : words)
        text += w->text;
    return withoutBlanks(text);
}

// A 100-character password and a 255-byte name shrink or wrap inside their slip: every word
// read back lies within the slip's cut lines, and the slip's words together give all of it;
// the same for the class list's columns.
TEST_F(HandoutRun, LongPasswordsAndNamesStayWholeInsideTheirSlip) {
    const std::string longName = nameOf255Bytes();
    const std::string longPassword = passwordOf100Characters();
    const std::string longLogon = logonOf255Bytes();
    Account usual = madeUp(1);
    usual.dn = "CN=Nachname0001\\, Vorname,OU=x";
    const std::vector<Account> accounts{
        {longLogon, longPassword, "CN=" + longName + ",OU=x", longName, longLogon},
        usual,
        {"kurz", longPassword, "CN=Kurz,OU=x", "Kurz", "kurz"},
        {"lang", "ab#12", "CN=" + longName + ",OU=x", longName, "lang"}};
    const std::string line = defaultOperatorLine(true);
    const std::string pdf = write(accounts, {line, true, true});

    const ToolRun bbox = runTool({"pdftotext", "-bbox", "-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(bbox.started) << popplerMissing;
    const std::vector<std::vector<Word>> pages = pagesOfWords(bbox.out);
    // The slips' page and the class list's.
    ASSERT_EQ(pages.size(), 2u);
    const double footerTop = handout::pageHeight - handout::margin - handout::footerHeight;
    const double bandBottom = handout::margin + handout::headerHeight;
    std::vector<std::vector<const Word*>> slipWords(accounts.size());
    std::vector<const Word*> headingWords;
    for (const Word& w : pages[0]) {
        if (w.yMin >= footerTop)
            continue;
        const double cx = (w.xMin + w.xMax) / 2;
        const double cy = (w.yMin + w.yMax) / 2;
        if (cy < bandBottom) {
            EXPECT_GE(w.yMin, handout::margin) << w.text;
            EXPECT_LE(w.yMax, bandBottom) << w.text;
            headingWords.push_back(&w);
            continue;
        }
        bool placed = false;
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            const handout::SlipBox box = handout::slipBox(static_cast<int>(i));
            if (cx < box.left || cx > box.left + handout::slipWidth || cy < box.top ||
                cy > box.top + handout::slipHeight)
                continue;
            placed = true;
            EXPECT_GE(w.xMin, box.left) << w.text;
            EXPECT_LE(w.xMax, box.left + handout::slipWidth) << w.text;
            EXPECT_GE(w.yMin, box.top) << w.text;
            EXPECT_LE(w.yMax, box.top + handout::slipHeight) << w.text;
            slipWords[i].push_back(&w);
        }
        EXPECT_TRUE(placed) << "outside every slip: " << w.text;
    }
    EXPECT_EQ(readInOrder(headingWords),
              withoutBlanks(texts::handoutGroupHeading("x", accounts.size())));
    // The slips in the order of their names; equal names by logon.
    const std::vector<std::size_t> order{0, 3, 2, 1};
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const Account& a = accounts[order[i]];
        EXPECT_EQ(readInOrder(slipWords[i]),
                  withoutBlanks(a.shownName + std::string(texts::slipLogonLabel) + a.shownLogon +
                                std::string(texts::slipPasswordLabel) + a.password + line))
            << "slip " << i;
    }

    // The class list: each word within its column and above the footer; each column read from
    // the top gives the heading, the must-change line and the names, or the logons.
    std::vector<const Word*> nameColumn;
    std::vector<const Word*> logonColumn;
    for (const Word& w : pages[1]) {
        if (w.yMin >= footerTop)
            continue;
        EXPECT_GE(w.yMin, handout::margin) << w.text;
        const bool isName = (w.xMin + w.xMax) / 2 < handout::listLogonLeft;
        const double left = isName ? handout::margin : handout::listLogonLeft;
        const double width = isName ? handout::listNameWidth : handout::listLogonWidth;
        EXPECT_GE(w.xMin, left - 0.5) << w.text;
        EXPECT_LE(w.xMax, left + width + 0.5) << w.text;
        (isName ? nameColumn : logonColumn).push_back(&w);
    }
    std::string names = texts::classListHeading("x", accounts.size()) +
                        std::string(texts::classListMustChangeLine) +
                        std::string(texts::classListNameLabel);
    std::string logons(texts::slipLogonLabel);
    for (const std::size_t i : order) {
        names += accounts[i].shownName;
        logons += accounts[i].shownLogon;
    }
    EXPECT_EQ(readInOrder(nameColumn), withoutBlanks(names));
    EXPECT_EQ(readInOrder(logonColumn), withoutBlanks(logons));
}

// A page of each kind rendered as a picture, kept in the build tree for a reviewer to look at
// (docs/ holds the README's copies): the slips with their heading, and the class list.
TEST_F(HandoutRun, RenderedPagesAreKeptAsArtefacts) {
    std::vector<Account> accounts;
    for (int i = 0; i < 10; ++i)
        accounts.push_back(madeUp(i));
    accounts[2] = {"hmueller", "kadu#27", "CN=Müller\\, Hans,OU=Klasse,DC=schule", "", ""};
    accounts[3] = {logonOf255Bytes(), passwordOf100Characters(),
                   "CN=" + nameOf255Bytes() + ",OU=Klasse,DC=schule", "", ""};
    const std::string pdf = write(accounts, {defaultOperatorLine(true), true, true});
    const fs::path artefacts = TARVELIN_ARTEFACT_DIR;
    fs::create_directories(artefacts);
    for (const auto& [page, name] :
         {std::pair("1", "handout-page"), std::pair("2", "class-list")}) {
        const fs::path stem = artefacts / name;
        fs::remove(stem.string() + "-" + page + ".png");
        const ToolRun render =
            runTool({"pdftoppm", "-png", "-r", "60", "-f", page, "-l", page, pdf, stem.string()});
        ASSERT_TRUE(render.started) << popplerMissing;
        ASSERT_EQ(render.status, 0);
        const std::string png = slurp(stem.string() + "-" + page + ".png");
        ASSERT_GT(png.size(), 24u) << name;
        EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        // IHDR: A4 at 60 pixels per inch is 496 x 702 pixels (poppler rounds up).
        const auto big = [&](std::size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) |
                   (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) |
                   static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_NEAR(big(16), 496, 1);
        EXPECT_NEAR(big(20), 702, 1);
    }
}

// A file that takes `limit` bytes and then fails as a full disk does.
class FailingOutput final : public OutputFile {
public:
    explicit FailingOutput(std::size_t limit)
        : m_limit(limit) {}
    void write(std::string_view bytes) override {
        if (written + bytes.size() > m_limit)
            throw Failure(FailureCode::StreamWrite, std::string(texts::streamWriteError));
        written += bytes.size();
    }
    void close() override { closed = true; }
    std::size_t written = 0;
    bool closed = false;

private:
    std::size_t m_limit;
};

// The file's own failure arrives, not one of the drawing library, and the file is not closed
// as if complete; at every point of the writing.
TEST(HandoutFailure, WriteFailureOfTheFileArrivesAsItsOwn) {
    const GridRows grid = gridOf({madeUp(1), madeUp(2)});
    for (const std::size_t limit : {std::size_t(0), std::size_t(100), std::size_t(5000)}) {
        FailingOutput out(limit);
        try {
            writeHandout(grid, out, {"", date});
            ADD_FAILURE() << "no failure at limit " << limit;
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::StreamWrite) << limit;
        }
        EXPECT_FALSE(out.closed) << limit;
    }
}

TEST(HandoutPath, IsTheListPathWithPdf) {
    const std::pair<const char*, const char*> cases[] = {{"/tmp/pw.vbs", "/tmp/pw.pdf"},
                                                         {"pw.PS1", "pw.pdf"},
                                                         {"ohne", "ohne.pdf"},
                                                         {"a.b/ohne", "a.b/ohne.pdf"},
                                                         {"C:\\x.y\\pw.vbs", "C:\\x.y\\pw.pdf"},
                                                         {"pw.txt.vbs", "pw.txt.pdf"}};
    expectEachGives(cases, [](const char* script) { return handoutPathFor(script); });
}

TEST(HandoutDate, IsDayMonthYear) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 0;
    t.tm_mday = 5;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    EXPECT_EQ(handoutDate(std::mktime(&t)), "05.01.2026");
}

// The handout never replaces the account file, the script or the list: not by name and not
// under a second name (a hard link); the refused file keeps its bytes.
TEST_F(HandoutRun, RefusesTheProtectedFilesByNameAndByIdentity) {
    const std::string konten = (dir / "konten.txt").string();
    const std::string script = (dir / "pw.vbs").string();
    const std::string list = (dir / "pw.txt").string();
    for (const std::string& p : {konten, script, list})
        spit(p, "behalten " + p);
    fs::create_hard_link(konten, dir / "zweiter-name.pdf");
    const GridRows grid = gridOf({madeUp(1)});
    PosixFileSystem files;
    for (const std::string& target : {konten, script, list, (dir / "zweiter-name.pdf").string()}) {
        try {
            writeHandoutFile(files, target, grid, {"", date}, {konten, script, list},
                             ExistingOutput::Replace);
            ADD_FAILURE() << "written: " << target;
        } catch (const Failure& f) {
            EXPECT_EQ(f.code(), FailureCode::HandoutProtected);
            EXPECT_EQ(f.message(), texts::handoutIsProtected(target));
        }
    }
    for (const std::string& p : {konten, script, list})
        EXPECT_EQ(slurp(p), "behalten " + p);
}

// An existing file is replaced (private, also when it was readable by others) or, when the
// operator is asked and says no, kept.
TEST_F(HandoutRun, ExistingFileIsReplacedPrivateOrKeptWhenDeclined) {
    const fs::path pdf = dir / "pw.pdf";
    const GridRows grid = gridOf({madeUp(1)});
    PosixFileSystem files;
    for (const bool yes : {false, true}) {
        spit(pdf, "alt");
        ::chmod(pdf.c_str(), 0644);
        // The window's steps: nothing written while the operator is asked, then his answer.
        tarvelin::testing::RecordingMessageBoxes boxes;
        boxes.answer = yes;
        const bool written =
            writeHandoutFile(files, pdf.string(), grid, {"", date}, {}, ExistingOutput::Ask) ||
            (boxes.askYesNo(texts::handoutExistsQuestion(pdf.string())) &&
             writeHandoutFile(files, pdf.string(), grid, {"", date}, {}, ExistingOutput::Replace));
        EXPECT_EQ(written, yes);
        EXPECT_EQ(boxes.asked,
                  std::vector<std::string>{texts::handoutExistsQuestion(pdf.string())});
        struct stat st {};
        ASSERT_EQ(::stat(pdf.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, yes ? 0600u : 0644u);
        EXPECT_EQ(slurp(pdf).substr(0, 5), yes ? "%PDF-" : "alt");
    }
}

} // namespace
