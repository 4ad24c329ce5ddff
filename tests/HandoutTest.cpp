// The handout slips as a printer's user meets them: PDFs drawn by the real cairo and Pango on
// the real file system, read back with poppler's pdftotext, pdfinfo and pdffonts.

#include "handout/Handout.h"

#include "accounts/Grid.h"
#include "platform/Failure.h"
#include "platform/PosixFileSystem.h"
#include "platform/Texts.h"
#include "reference/TableRows.h"
#include "support/Fakes.h"
#include "support/Files.h"
#include "support/PdfTools.h"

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

Grid gridOf(const std::vector<Account>& accounts) {
    std::vector<Grid::Row> rows;
    for (const Account& a : accounts)
        rows.push_back({a.logon, a.password, a.dn});
    Grid grid;
    grid.commitRows(reference::gridRows(rows));
    return grid;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Every line the handout's text must consist of, in order: per slip name, label, logon, label,
// password and the operator line, per page the footer and the page's form feed.
std::string expectedText(const std::vector<Account>& accounts, const std::string& operatorLine) {
    const int pages = std::max<int>(1, (static_cast<int>(accounts.size()) + 9) / 10);
    std::string text;
    for (std::size_t page = 0; page < static_cast<std::size_t>(pages); ++page) {
        for (std::size_t i = page * 10; i < std::min(accounts.size(), page * 10 + 10); ++i) {
            const Account& a = accounts[i];
            // An empty name takes its place on the slip but gives no text.
            if (!a.shownName.empty())
                text += a.shownName + "\n";
            text += std::string(texts::slipLogonLabel) + "\n" + a.shownLogon + "\n" +
                    std::string(texts::slipPasswordLabel) + "\n" + a.password + "\n";
            if (!operatorLine.empty())
                text += operatorLine + "\n";
        }
        text += texts::handoutFooter(static_cast<int>(page) + 1, pages, date) + "\n\f";
    }
    return text;
}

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
    std::string write(const std::vector<Account>& accounts, const std::string& operatorLine = {},
                      const std::string& name = "zettel.pdf") {
        const std::string path = (dir / name).string();
        const Grid grid = gridOf(accounts);
        PosixFileSystem files;
        writeHandoutFile(files, path, grid, {operatorLine, date}, {}, ExistingOutput::Replace);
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
    int pages;
    bool mustChange;
};

class HandoutPages : public HandoutRun, public ::testing::WithParamInterface<CountCase> {};

// Each slip's name, logon and password appear once, in list order, ten slips to an A4 page,
// and the text holds nothing else: no password anywhere but on its own slip.
TEST_P(HandoutPages, EverySlipOnceInListOrderTenToAPage) {
    std::vector<Account> accounts;
    for (int i = 0; i < GetParam().accounts; ++i)
        accounts.push_back(madeUp(i));
    const std::string line = defaultOperatorLine(GetParam().mustChange);
    const std::string pdf = write(accounts, line);

    const ToolRun info = runTool({"pdfinfo", pdf});
    ASSERT_TRUE(info.started) << popplerMissing;
    EXPECT_NE(info.out.find("Pages:           " + std::to_string(GetParam().pages) + "\n"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos)
        << info.out;

    const std::string shown = text(pdf);
    EXPECT_EQ(shown, expectedText(accounts, line));
    for (const Account& a : accounts) {
        const auto lines = linesOf(shown);
        ASSERT_EQ(std::count(lines.begin(), lines.end(), a.password), 1) << a.password;
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, HandoutPages,
                         ::testing::Values(CountCase{1, 1, true}, CountCase{10, 1, false},
                                           CountCase{11, 2, true}, CountCase{1000, 100, false}));

TEST_F(HandoutRun, OperatorLineIsTheDefaultOnlyWithMustChange) {
    EXPECT_EQ(defaultOperatorLine(true), "Bitte ändern Sie das Passwort bei der ersten Anmeldung.");
    EXPECT_EQ(defaultOperatorLine(false), "");
    const std::vector<Account> one{madeUp(1)};
    const std::string own = "Fragen: Sekretariat, Raum 104 & Tür <B>";
    EXPECT_EQ(text(write(one, own)), expectedText(one, own));
}

struct NameCase {
    const char* title;
    Account account;
};

class HandoutNames : public HandoutRun, public ::testing::WithParamInterface<NameCase> {};

// The name is the first RDN's value unescaped; bytes that are not UTF-8 show as Windows-1252,
// as the window shows them.
TEST_P(HandoutNames, ShowTheFirstRdnValueAsTheWindowShowsIt) {
    const std::vector<Account> one{GetParam().account};
    EXPECT_EQ(text(write(one)), expectedText(one, {}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandoutNames,
    ::testing::Values(
        NameCase{"EscapedComma",
                 {"hmueller", "ab#12", "CN=Müller\\, Hans,OU=Staff,DC=corp", "Müller, Hans",
                  "hmueller"}},
        NameCase{"HexEscapedUtf8",
                 {"jboehm", "ab#13", "CN=J\\C3\\B6rg B\\C3\\B6hm,OU=x", "Jörg Böhm", "jboehm"}},
        NameCase{"Windows1252Bytes",
                 {"j\xf6rg", "ab#14",
                  "CN=J\xf6rg Stra\xdf"
                  "e \x80,OU=x",
                  "Jörg Straße €", "jörg"}},
        NameCase{"LettersALigatureWouldJoin",
                 {"ffiffl", "ab#15", "CN=Schiffsflagge,OU=x", "Schiffsflagge", "ffiffl"}},
        NameCase{"NoDn", {"gast", "ab#16", "", "", "gast"}}),
    [](const auto& test) { return std::string(test.param.title); });

// Every font is embedded (a subset of the glyphs used), the password's a monospaced one.
TEST_F(HandoutRun, FontsAreEmbedded) {
    const ToolRun fonts = runTool({"pdffonts", write({madeUp(1)}, defaultOperatorLine(true))});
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

std::string withoutBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// A 100-character password and a 255-byte name shrink or wrap inside their slip: every word
// read back lies within the slip's cut lines, and the slip's words together give all of it.
TEST_F(HandoutRun, LongPasswordsAndNamesStayWholeInsideTheirSlip) {
    const std::string longName = nameOf255Bytes();
    const std::string longPassword = passwordOf100Characters();
    const std::string longLogon = logonOf255Bytes();
    const std::vector<Account> accounts{
        {longLogon, longPassword, "CN=" + longName + ",OU=x", longName, longLogon},
        madeUp(1),
        {"kurz", longPassword, "CN=Kurz,OU=x", "Kurz", "kurz"},
        {"lang", "ab#12", "CN=" + longName + ",OU=x", longName, "lang"}};
    const std::string line = defaultOperatorLine(true);
    const std::string pdf = write(accounts, line);

    const ToolRun bbox = runTool({"pdftotext", "-bbox", "-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(bbox.started) << popplerMissing;
    const std::vector<Word> words = wordsOf(bbox.out);
    ASSERT_FALSE(words.empty());
    std::vector<std::vector<const Word*>> slipWords(accounts.size());
    for (const Word& w : words) {
        const double footerTop = handout::pageHeight - handout::margin - handout::footerHeight;
        if (w.yMin >= footerTop)
            continue;
        bool placed = false;
        for (std::size_t i = 0; i < accounts.size(); ++i) {
            const handout::SlipBox box = handout::slipBox(static_cast<int>(i));
            const double cx = (w.xMin + w.xMax) / 2;
            const double cy = (w.yMin + w.yMax) / 2;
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
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        // Line by line from the top, each line from the left.
        std::sort(slipWords[i].begin(), slipWords[i].end(), [](const Word* a, const Word* b) {
            return std::pair(a->yMin, a->xMin) < std::pair(b->yMin, b->xMin);
        });
        std::string slipText;
        for (const Word* w : slipWords[i])
            slipText += w->text;
        const Account& a = accounts[i];
        EXPECT_EQ(slipText,
                  withoutBlanks(a.shownName + std::string(texts::slipLogonLabel) + a.shownLogon +
                                std::string(texts::slipPasswordLabel) + a.password + line))
            << "slip " << i;
    }
}

// A page rendered as a picture, kept in the build tree for a reviewer to look at.
TEST_F(HandoutRun, RenderedPageIsKeptAsAnArtefact) {
    std::vector<Account> accounts;
    for (int i = 0; i < 10; ++i)
        accounts.push_back(madeUp(i));
    accounts[2] = {"hmueller", "kadu#27", "CN=Müller\\, Hans,OU=x", "", ""};
    accounts[3] = {logonOf255Bytes(), passwordOf100Characters(), "CN=" + nameOf255Bytes() + ",OU=x",
                   "", ""};
    const std::string pdf = write(accounts, defaultOperatorLine(true));
    const fs::path artefacts = TARVELIN_ARTEFACT_DIR;
    fs::create_directories(artefacts);
    const fs::path stem = artefacts / "handout-page";
    fs::remove(stem.string() + "-1.png");
    const ToolRun render =
        runTool({"pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", pdf, stem.string()});
    ASSERT_TRUE(render.started) << popplerMissing;
    ASSERT_EQ(render.status, 0);
    const std::string png = slurp(stem.string() + "-1.png");
    ASSERT_GT(png.size(), 24u);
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
    const Grid grid = gridOf({madeUp(1), madeUp(2)});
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
    for (const auto& [script, pdf] : cases)
        EXPECT_EQ(handoutPathFor(script), pdf) << script;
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
    const Grid grid = gridOf({madeUp(1)});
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
    const Grid grid = gridOf({madeUp(1)});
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
