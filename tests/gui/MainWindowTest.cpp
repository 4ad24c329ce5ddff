// The main window as the operator meets it, on Qt's offscreen platform with faked dialogs,
// boxes and launcher: layout, initial state, tab order, the commands through their buttons, the
// failure box, the search, and the road from account file to script on the real file system.

#include "Main/Startup.h"
#include "Main/Tfmain.h"
#include "Main/WindowTexts.h"
#include "accounts/AccountTexts.h"
#include "accounts/Collation.h"
#include "apply/Journal.h"
#include "apply/PasswordApply.h"
#include "export/ExportTexts.h"
#include "export/PowerShellWriter.h"
#include "gui/GuiFakes.h"
#include "handout/HandoutTexts.h"
#include "messages/SharedTexts.h"
#include "platform/PosixFileSystem.h"
#include "reference/TableRows.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"
#include "support/PdfTools.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <csignal>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace tarvelin;
using namespace tarvelin::testing;

namespace {
// How the faked dialog fails in failureBoxText.
enum class Thrown { failure, stdException, outOfMemory };
} // namespace
// Registers Thrown as a Qt meta-type, which QTest::addColumn<Thrown> and QFETCH need in order to
// carry it as a data column. The macro has to stand at global scope, outside any namespace, which
// is why the anonymous namespace holding the enum is closed just before it and a new one is opened
// after it.
Q_DECLARE_METATYPE(Thrown)

namespace {

// Converts UTF-8 text to a QString so it can be compared with widget captions such as "Passwörter
// erstellen". The length is passed explicitly because a string_view need not end in a NUL, and
// fromUtf8 with a size reads exactly that many bytes.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Paths in the in-memory file system (the rig's files), where most tests put their input with
// files.put. exceptionsPath is also the exceptions file each Rig hands the window unless a test
// passes another one. A test that does not put a file there makes the import fail, which
// failingImportShowsNewPathAndKeepsCommands relies on.
const std::string accountPath = "/mem/konten.txt";
const std::string exceptionsPath = "/mem/ausnahmen.txt";

// The worked example of a whole import.
const std::string workedExample = "mmueller;CN=Max Mueller,OU=Staff,DC=corp\r\n"
                                  "Administrator\tCN=Administrator,CN=Users,DC=corp\r\n"
                                  "\r\n"
                                  "bschulz;CN=Bea Schulz,OU=Staff,DC=corp\r\n"
                                  "CN=Gast,CN=Users,DC=corp\r\n";

// One window with fakes for everything outside it.
struct Rig : WindowFakes {
    // realFiles, when given, replaces the fake file system for the window, so
    // endToEndImportTickGenerateExport and handoutBoxWritesTheSlipsBesideTheList work on a
    // temporary folder. The fake files member still exists, but the window no longer sees it.
    // Members initialise in declaration order: messages and door come before window, so the
    // references handed into WindowServices name objects that already exist. The two testers come
    // after window, so they can reach its models.
    explicit Rig(FileSystem* realFiles = nullptr, std::string exceptions = exceptionsPath)
        : window(std::make_unique<Tfmain>(
              WindowServices{open, save, messages, failures, realFiles ? *realFiles : files, random,
                             launcher, collation, std::move(exceptions), &directoryDialog, nullptr,
                             [this](const DirectoryLogin& login, Secret&) {
                                 // door is read each time the window connects, not when the window
                                 // is built, so ApplyRig can install its door after the Rig
                                 // already exists. The Secret argument is not used here.
                                 return door(login);
                             }}))
        ,
        // Both models are checked against Qt's rules for every change any test makes.
        listTester(checkList()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest)
        , gridTester(gitter()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest) {}

    // Looks a control up by object name anywhere below the window. A missing name ends the whole
    // test run through qFatal instead of returning null, so every caller may use the result
    // without a check. A renamed control therefore shows up as this message and not as a crash
    // somewhere later.
    template <class W> W* find(const char* name) const {
        W* widget = window->findChild<W*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    // Shorthands for find with the widget type fixed. Each call walks the window's children again
    // and ends the run, as find does, when the name is missing.
    QListView* checkList() const { return find<QListView>("CheckList"); }
    QTableView* gitter() const { return find<QTableView>("gitter"); }
    QToolButton* button(const char* name) const { return find<QToolButton>(name); }
    QLineEdit* edit(const char* name) const { return find<QLineEdit>(name); }

    // The layouts place their widgets, and keyboard focus and key clicks take effect, only on a
    // shown and active window, so the layout, focus, key and mouse tests call this first. If
    // activation times out, QVERIFY records the failure and returns from this helper only; the
    // calling test goes on and usually fails at its next check.
    void showActive() {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Records every message shown and every question asked. Its answer field is what each question
    // returns; tests set it to true or false before running a command that may ask.
    RecordingMessageBoxes messages;
    // "Im Verzeichnis setzen" connects through WindowFakes' dialog and this door (ApplyRig
    // sets it).
    std::function<std::unique_ptr<Directory>(const DirectoryLogin&)> door;
    // Held by pointer so that cleanup destroys the window and its models before the next test
    // builds a new Rig. The testers declared after it are destroyed first, while the models they
    // watch still exist.
    std::unique_ptr<Tfmain> window;
    // QAbstractItemModelTester checks every signal and answer of the watched model against Qt's
    // model rules while the test runs. In the QtTest reporting mode, a breach fails the current
    // test function rather than aborting the run.
    QAbstractItemModelTester listTester;
    QAbstractItemModelTester gridTester;
};

// Maps the widget's top-left corner into window coordinates and keeps the widget's size. This lets
// the layout expectations compare positions relative to the window, even for controls nested
// inside Panel1. For example, edLaenge gives QRect(685, 5, 36, 21) both before and after a resize.
QRect rectInWindow(const QWidget* widget, const QWidget* window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Reads the whole file in binary mode so that CR LF pairs reach the comparison unchanged.
// QFile::encodeName turns the QString path into the local byte form the standard stream opens.
std::string readFile(const QString& path) {
    std::ifstream in(QFile::encodeName(path).toStdString(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Writes the bytes exactly as given, in binary mode, replacing any file already at the path. The
// end-to-end and handout tests use it to prepare inputs and to put an old file where an export
// will write.
void writeFile(const QString& path, const std::string& bytes) {
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    out << bytes;
}

} // namespace

// QTest runs the private slots in their declared order as separate test functions. Each slot
// ending in _data feeds its namesake one row at a time, and init and cleanup wrap every function
// and every data row.
class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once, before the first test function and before any Rig exists.
    void initTestCase();
    // Runs before each test function, and again before each of its data rows.
    void init();
    // Runs after each test function and data row, even when a check inside it failed.
    void cleanup();

    void initialState();
    void layoutTable_data();
    void layoutTable();
    void resizingGivesTheRestToTheTable();
    void captionsFitTheirControls();
    void tabOrderAndStartFocus();
    void speedButtonsAreFlatAndTakeNoFocus();
    void spinArrowsAndKeysStepWithoutWrapping();
    void typedJunkKeepsTheLastValidPosition();
    void strengthLine_data();
    void strengthLine();
    void strengthLinePeeksAndFollowsTheArrows();
    void importThroughTheWindow();
    void cancelledFirstImportShowsTheSimpleMessage();
    void importPutsBackAnInterruptedRewriteFirstAndSaysSo();
    void failureBoxText_data();
    void failureBoxText();
    void failingImportShowsNewPathAndKeepsCommands();
    void ticksToggleByClickAndSpaceAndTextClickOnlySelects();
    void searchSelectsScrollsAndKeepsFocusAndTicks();
    void searchReselectDoesNotScroll();
    void gridHeaderBecomesOrdinaryRowAndCellsAreReadOnly();
    void commandPromptStartsOneTerminalPerClick();
    void closingAsksNothing();
    void displayCheck_data();
    void displayCheck();
    void programWithoutDisplaySaysSoAndFails();
    void programStartsOnTheOffscreenPlatform();

    // Need the core commands.
    void generationFailuresReachTheFailureBox();
    void generationRedrawsWhatTheDirectoryWouldRefuse();
    void generationRefusesTwoTickedRowsForOneAccount();
    void powerShellExportReadsWindows1252();
    void exportFormatAndMustChange_data();
    void exportFormatAndMustChange();
    void exportNeverOverAnInputFile_data();
    void exportNeverOverAnInputFile();
    void endToEndImportTickGenerateExport();
    void handoutBoxWritesTheSlipsBesideTheList();
    void applyInTheDirectoryMarksEveryRow();
    void applyInTheDirectoryStopsOnAbbrechen();
    void applyAsksOnceBeforeReplacingAList();
    void applyChecksSendsAndResumes();
    void generatingAfterARefusedImportNamesBothFiles();

private:
    // The fixture of the current test function; init replaces it and cleanup releases it.
    std::unique_ptr<Rig> m_rig;
};

// Makes the window's font the application default before any window exists. Size hints and font
// metrics in the layout and caption tests are then measured with the same font the window uses.
void MainWindowTest::initTestCase() {
    QApplication::setFont(Tfmain::windowFont());
}

// Builds a fresh Rig per test function and data row, so no fake file, queued dialog answer,
// recorded message or tick carries over from the previous one. failureBoxText and the end-to-end
// tests also build Rigs of their own beside this one.
void MainWindowTest::init() {
    m_rig = std::make_unique<Rig>();
}

// Destroys the window and its fakes before the next init, so a dialog answer left queued in one
// test cannot reach the next.
void MainWindowTest::cleanup() {
    m_rig.reset();
}

void MainWindowTest::initialState() {
    Rig& rig = *m_rig;
    QCOMPARE(rig.window->windowTitle(), q(texts::windowCaption));
    // The window's start size. Its height splits into the panel's 86, the lists' 497 and the
    // status bar's 19 pixels: 86 + 497 + 19 = 602, as layoutTable checks control by control.
    QCOMPARE(rig.window->size(), QSize(854, 602));

    // At start only the import button and the command prompt button are usable. Generation waits
    // for an import, and export waits for a generation, as the later tests show.
    QVERIFY(rig.button("go")->isEnabled());
    QVERIFY(rig.button("SpeedButton1")->isEnabled());
    QVERIFY(!rig.button("pwerstellen")->isEnabled());
    QVERIFY(!rig.button("skripterstellen")->isEnabled());
    QCOMPARE(rig.button("go")->text(), q("Import"));
    QCOMPARE(rig.button("pwerstellen")->text(), q("Passwörter erstellen"));
    QCOMPARE(rig.button("skripterstellen")->text(), q("Export"));
    // The prompt button shows only its picture: either it has no caption, or its style hides the
    // caption.
    QVERIFY(rig.button("SpeedButton1")->text().isEmpty() ||
            rig.button("SpeedButton1")->toolButtonStyle() == Qt::ToolButtonIconOnly);
    QCOMPARE(rig.button("go")->toolTip(), q("Datei Einlesen"));
    QCOMPARE(rig.button("pwerstellen")->toolTip(), q("Passwörter generieren"));
    QCOMPARE(rig.button("skripterstellen")->toolTip(), q("Passwort-Skript speichern"));
    QCOMPARE(rig.button("SpeedButton1")->toolTip(), q("Kommandozeile öffnen"));
    QCOMPARE(rig.find<QLabel>("Label1")->text(), q("Datei"));
    QCOMPARE(rig.find<QLabel>("Label2")->text(), q("Passwortlänge"));
    QCOMPARE(rig.find<QLabel>("Label3")->text(), q("Zahlen"));
    QCOMPARE(rig.find<QLabel>("Label4")->text(), q("Suche"));

    // The start length of 7 and the start digit count of 2 are the positions the strength line
    // below is worked out from. The "7/2" row of strengthLine_data expects the same line.
    QCOMPARE(rig.edit("edLaenge")->text(), q("7"));
    QCOMPARE(rig.edit("edzahl")->text(), q("2"));
    QVERIFY(rig.edit("datei")->text().isEmpty());
    // The file field is only a display. It is disabled, and only an import, good or failing, fills
    // it.
    QVERIFY(!rig.edit("datei")->isEnabled());
    QVERIFY(rig.edit("search")->text().isEmpty());
    QCOMPARE(rig.find<QCheckBox>("capital")->text(), q("Großbuchstaben"));
    QVERIFY(!rig.find<QCheckBox>("capital")->isChecked());
    // capital, mustChange, handout and classLists on the window are its own wrappers around the
    // check boxes. Each wrapper is compared with its Qt box so that both views agree.
    QVERIFY(!rig.window->capital.isTicked());
    QCOMPARE(rig.find<QCheckBox>("mustChange")->text(), q("Passwortänderung erzwingen"));
    QCOMPARE(rig.find<QCheckBox>("mustChange")->toolTip(), q("bei der nächsten Anmeldung"));
    QVERIFY(!rig.find<QCheckBox>("mustChange")->isChecked());
    QVERIFY(!rig.window->mustChange.isTicked());
    QCOMPARE(rig.find<QCheckBox>("handout")->text(), q("Zettel (PDF)"));
    QVERIFY(!rig.find<QCheckBox>("handout")->isChecked());
    QVERIFY(!rig.window->handout.isTicked());
    // The class lists are on from the start, as in the batch, and count only with a handout.
    QCOMPARE(rig.find<QCheckBox>("classLists")->text(), q("Klassenlisten"));
    QVERIFY(rig.find<QCheckBox>("classLists")->isChecked());
    // The box is ticked yet disabled. It becomes usable once "Zettel (PDF)" is ticked, as
    // handoutBoxWritesTheSlipsBesideTheList checks before unticking it.
    QVERIFY(!rig.find<QCheckBox>("classLists")->isEnabled());
    QVERIFY(rig.window->classLists.isTicked());
    QCOMPARE(rig.find<QLabel>("strength")->text(), q("≈ 24,9 Bit · Richtlinie erfüllt"));

    // The table: header "Logon", "Passwort", "dn" and one empty row; the tick list is empty.
    const QAbstractItemModel* grid = rig.gitter()->model();
    // The model shows one row while gitter.rowCount() reports 2. The window's grid counts its
    // header line as row 0, and the view shows that row as the horizontal header instead of as
    // data.
    QCOMPARE(grid->rowCount(), 1);
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(grid->headerData(0, Qt::Horizontal).toString(), q("Logon"));
    QCOMPARE(grid->headerData(1, Qt::Horizontal).toString(), q("Passwort"));
    QCOMPARE(grid->headerData(2, Qt::Horizontal).toString(), q("dn"));
    QVERIFY(rig.gitter()->horizontalHeader()->isVisibleTo(rig.window.get()));
    QVERIFY(grid->data(grid->index(0, 0)).toString().isEmpty());
    QCOMPARE(rig.window->gitter.rowCount(), 2);
    QCOMPARE(rig.checkList()->model()->rowCount(), 0);

    // The left status panel holds the fixed notice and keeps 115 pixels; the right panel starts
    // empty. The size grip lets the operator resize the window from its corner.
    QCOMPARE(rig.find<QLabel>("StatusBar1Panel0")->text(), q(texts::statusNotice));
    QVERIFY(rig.find<QLabel>("StatusBar1Panel1")->text().isEmpty());
    QCOMPARE(rig.find<QLabel>("StatusBar1Panel0")->width(), 115);
    QVERIFY(rig.find<QStatusBar>("StatusBar1")->isSizeGripEnabled());
}

// Each row names a control and its expected rectangle in window coordinates, as left, top, width
// and height. The rows fit together: CheckList is 251 wide and gitter starts at x 251 with width
// 603, and 251 + 603 = 854, the window's width. Both start below the 86-pixel panel and are 497
// high, so the status bar starts at 86 + 497 = 583.
void MainWindowTest::layoutTable_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("rect");
    // The row's tag also serves as the object name to look up, so a failing row names its control
    // in the test log.
    const auto row = [](const char* name, int l, int t, int w, int h) {
        QTest::newRow(name) << QString::fromLatin1(name) << QRect(l, t, w, h);
    };
    row("Panel1", 0, 0, 854, 86);
    row("Label1", 10, 10, 25, 13);
    row("datei", 45, 5, 246, 21);
    row("go", 295, 5, 61, 22);
    row("pwerstellen", 360, 5, 126, 22);
    row("skripterstellen", 490, 5, 71, 22);
    row("SpeedButton1", 570, 5, 23, 22);
    row("Label2", 605, 8, 69, 13);
    row("edLaenge", 685, 5, 36, 21);
    row("laenge", 721, 5, 16, 21);
    row("Label3", 750, 8, 33, 13);
    row("edzahl", 790, 5, 36, 21);
    row("zahlen", 826, 5, 16, 21);
    row("Label4", 10, 35, 31, 13);
    row("search", 45, 30, 121, 21);
    // Grown into the free room on its right, so its caption fits the panel's one font size.
    row("capital", 640, 35, 100, 17);
    row("strength", 172, 35, 222, 13);
    row("mustChange", 400, 35, 234, 17);
    row("handout", 745, 35, 100, 17);
    row("classLists", 745, 58, 100, 17);
    // The third row: what reaches the directory itself.
    row("verzeichnis", 295, 55, 108, 22);
    row("imVerzeichnis", 490, 55, 150, 22);
    row("CheckList", 0, 86, 251, 497);
    row("gitter", 251, 86, 603, 497);
    row("StatusBar1", 0, 583, 854, 19);
}

// Shows the window first, because the layouts place their widgets only once it is shown. isVisible
// also catches a control that exists but is hidden.
void MainWindowTest::layoutTable() {
    QFETCH(QString, control);
    QFETCH(QRect, rect);
    m_rig->showActive();
    const QWidget* widget = m_rig->window->findChild<QWidget*>(control);
    QVERIFY(widget);
    QVERIFY(widget->isVisible());
    QCOMPARE(rectInWindow(widget, m_rig->window.get()), rect);
}

// Growing the window by 146 by 98 pixels goes only to the table and the lists' height. gitter
// widens from 603 to 749 while CheckList keeps 251; both heights grow from 497 to 595; the status
// bar moves to 700 - 19 = 681. The panel widens to 1000, but its controls keep their fixed places.
void MainWindowTest::resizingGivesTheRestToTheTable() {
    Rig& rig = *m_rig;
    rig.showActive();
    rig.window->resize(1000, 700);
    // QTRY_COMPARE polls because the platform may deliver the new size after resize returns.
    QTRY_COMPARE(rig.window->size(), QSize(1000, 700));
    const QWidget* w = rig.window.get();
    QCOMPARE(rectInWindow(rig.find<QWidget>("Panel1"), w), QRect(0, 0, 1000, 86));
    QCOMPARE(rectInWindow(rig.checkList(), w), QRect(0, 86, 251, 595));
    QCOMPARE(rectInWindow(rig.gitter(), w), QRect(251, 86, 749, 595));
    QCOMPARE(rectInWindow(rig.find<QWidget>("StatusBar1"), w), QRect(0, 681, 1000, 19));
    QCOMPARE(rectInWindow(rig.edit("edLaenge"), w), QRect(685, 5, 36, 21)); // panel children stay
}

// A caption fits when its control is at least as wide and as high as its size hint. The control's
// name goes into the failure message.
void MainWindowTest::captionsFitTheirControls() {
    for (const char* name : {"Label1", "Label2", "Label3", "Label4", "capital", "mustChange",
                             "handout", "classLists"}) {
        const QWidget* control = m_rig->find<QWidget>(name);
        const QSize wanted = control->sizeHint();
        QVERIFY2(wanted.width() <= control->width() && wanted.height() <= control->height(), name);
    }
    // A speed button draws frame, picture, a gap of 4 pixels and the caption side by side.
    for (const char* name : {"go", "pwerstellen", "skripterstellen"}) {
        const QToolButton* b = m_rig->button(name);
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        // A worked case with a frame width of 1: the estimate is 2 + 16 + 4 plus the text width.
        // For go, 61 pixels wide, the text "Import" may therefore advance at most 61 - 22 = 39
        // pixels.
        const int drawn = 2 * frame + 16 + 4 + b->fontMetrics().horizontalAdvance(b->text());
        QVERIFY2(drawn <= b->width(), name);
        // pixelSize returns -1 for a font set in points, so this check also requires each button's
        // font to be set in pixels, at 8 or more.
        QVERIFY2(b->font().pixelSize() >= 8, name);
    }
    // One size across the panel: the captions that fit are not set apart from those that did
    // not, and the fields have it too.
    const int panelPixels = m_rig->button("go")->font().pixelSize();
    // The panel's shared size is at least 9 pixels, one more than the smallest any single button
    // may have.
    QVERIFY(panelPixels >= 9);
    QCOMPARE(m_rig->button("skripterstellen")->font().pixelSize(), panelPixels);
    QCOMPARE(m_rig->edit("edLaenge")->font().pixelSize(), panelPixels);
    QCOMPARE(m_rig->find<QCheckBox>("mustChange")->font().pixelSize(), panelPixels);
    QCOMPARE(m_rig->find<QLabel>("Label2")->font().pixelSize(), panelPixels);
}

// Focus starts in edLaenge. The speed buttons and the strength label take no focus, and datei and
// classLists are disabled at start. Tab therefore visits the eight listed controls and comes back
// to edLaenge, and Backtab from there goes to gitter, the last control before it.
void MainWindowTest::tabOrderAndStartFocus() {
    Rig& rig = *m_rig;
    rig.showActive();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(rig.edit("edLaenge")));
    const QStringList expected = {QStringLiteral("edzahl"),  QStringLiteral("search"),
                                  QStringLiteral("capital"), QStringLiteral("mustChange"),
                                  QStringLiteral("handout"), QStringLiteral("CheckList"),
                                  QStringLiteral("gitter"),  QStringLiteral("edLaenge")};
    for (const QString& next : expected) {
        // Each Tab is sent to whichever widget has focus at that moment, so the loop follows the
        // chain the window set up rather than a fixed widget.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("gitter"));
}

// Every speed button is flat (autoRaise), never takes focus, carries a 16 by 16 picture and does
// not stay pressed. Of the four, only go is checked to show its caption beside the picture.
void MainWindowTest::speedButtonsAreFlatAndTakeNoFocus() {
    for (const char* name : {"go", "pwerstellen", "skripterstellen", "SpeedButton1"}) {
        const QToolButton* b = m_rig->button(name);
        QVERIFY2(b->autoRaise(), name);
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        QVERIFY2(!b->icon().isNull(), name);
        QCOMPARE(b->iconSize(), QSize(16, 16));
        QVERIFY2(!b->isCheckable(), name);
    }
    QCOMPARE(m_rig->button("go")->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // A disabled button ignores clicks.
    QTest::mouseClick(m_rig->button("pwerstellen"), Qt::LeftButton);
    QVERIFY(m_rig->failures.shown.empty());
    QCOMPARE(m_rig->window->gitter.rowCount(), 2);
}

// laenge holds two tool buttons; the first has the up arrow, as the check below shows. value()
// returns null for a missing index, which the QVERIFY catches. Trace: 7, one up click makes 8, two
// Down keys make 6, and five down clicks stop at 5, the minimum. 100 with Up stays 100, the
// maximum, without wrapping. For zahlen, 2 with four down clicks stops at 0.
void MainWindowTest::spinArrowsAndKeysStepWithoutWrapping() {
    Rig& rig = *m_rig;
    rig.showActive();
    QLineEdit* edLaenge = rig.edit("edLaenge");
    auto* laengeUp = rig.find<QWidget>("laenge")->findChildren<QToolButton*>().value(0);
    auto* laengeDown = rig.find<QWidget>("laenge")->findChildren<QToolButton*>().value(1);
    QVERIFY(laengeUp && laengeDown);
    QCOMPARE(laengeUp->arrowType(), Qt::UpArrow);
    QCOMPARE(laengeUp->focusPolicy(), Qt::NoFocus);

    QTest::mouseClick(laengeUp, Qt::LeftButton);
    QCOMPARE(edLaenge->text(), QStringLiteral("8"));
    // The Up and Down keys step the value only while the field has focus, hence setFocus before
    // the key clicks.
    edLaenge->setFocus();
    QTest::keyClick(edLaenge, Qt::Key_Down);
    QTest::keyClick(edLaenge, Qt::Key_Down);
    QCOMPARE(edLaenge->text(), QStringLiteral("6"));
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(laengeDown, Qt::LeftButton);
    QCOMPARE(edLaenge->text(), QStringLiteral("5")); // stops at the minimum
    // setText puts 100 straight into the field without keystrokes. The Up key then steps from it,
    // and positionRead reports 100.
    edLaenge->setText(QStringLiteral("100"));
    QTest::keyClick(edLaenge, Qt::Key_Up);
    QCOMPARE(edLaenge->text(), QStringLiteral("100")); // no wrap-around at the maximum
    QCOMPARE(rig.window->laenge.positionRead(), 100);

    QLineEdit* edzahl = rig.edit("edzahl");
    auto* zahlenDown = rig.find<QWidget>("zahlen")->findChildren<QToolButton*>().value(1);
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(zahlenDown, Qt::LeftButton);
    QCOMPARE(edzahl->text(), QStringLiteral("0"));
    QCOMPARE(rig.window->zahlen.positionRead(), 0);
}

// 4 is below the minimum of 5, 250 is above the maximum of 100, and abc and 7x are not numbers.
// Each stays in the field as typed while positionRead keeps 7. A valid 12 becomes the position,
// and typing x after it, making 12x, keeps 12.
void MainWindowTest::typedJunkKeepsTheLastValidPosition() {
    Rig& rig = *m_rig;
    rig.showActive();
    QLineEdit* edLaenge = rig.edit("edLaenge");
    edLaenge->setFocus();
    for (const char* junk : {"4", "250", "abc", "7x"}) {
        // selectAll before typing makes the keystrokes replace the whole field instead of adding
        // to it.
        edLaenge->selectAll();
        QTest::keyClicks(edLaenge, QString::fromLatin1(junk));
        QCOMPARE(edLaenge->text(), QString::fromLatin1(junk)); // the field keeps what was typed
        QCOMPARE(rig.window->laenge.positionRead(), 7);
    }
    edLaenge->selectAll();
    QTest::keyClicks(edLaenge, QStringLiteral("12"));
    QCOMPARE(rig.window->laenge.positionRead(), 12);
    QTest::keyClicks(edLaenge, QStringLiteral("x"));
    QCOMPARE(rig.window->laenge.positionRead(), 12);
    // An arrow steps from the last valid position and replaces the junk.
    QTest::keyClick(edLaenge, Qt::Key_Up);
    QCOMPARE(edLaenge->text(), QStringLiteral("13"));
}

// Each row gives the typed length and digit count, whether capital is clicked, and the expected
// line and tooltip. The character count in the reasons is the length plus one special character:
// "8 Zeichen" for 7. For 5, "6 von 7 Zeichen" shows one character short of 7. With no digits, only
// lower case and the special character remain ("nur 2 Zeichenarten") until capital adds a third
// class.
void MainWindowTest::strengthLine_data() {
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<bool>("capital");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("reasons");
    const QString met = q("≈ 24,9 Bit · Richtlinie erfüllt");
    const QString metReasons = q("8 Zeichen\n3 Zeichenarten");
    QTest::newRow("7/2") << q("7") << q("2") << false << met << metReasons;
    QTest::newRow("5/0") << q("5") << q("0") << false << q("≈ 18,6 Bit · Richtlinie verfehlt")
                         << q("6 von 7 Zeichen\nnur 2 Zeichenarten");
    QTest::newRow("7/0") << q("7") << q("0") << false << q("≈ 25,3 Bit · Richtlinie verfehlt")
                         << q("8 Zeichen\nnur 2 Zeichenarten");
    QTest::newRow("7/0 capital") << q("7") << q("0") << true << q("≈ 25,3 Bit · Richtlinie erfüllt")
                                 << metReasons;
    // The length counts letters and digits, so 6 with 5 digits leaves a single letter. capital
    // turns that letter upper case, so the classes are upper case, digit and special: still three,
    // over 7 characters.
    QTest::newRow("6/5 capital: no lower case left")
        << q("6") << q("5") << true << q("≈ 21,0 Bit · Richtlinie erfüllt")
        << q("7 Zeichen\n3 Zeichenarten");
    // The widest text the line can take, which the label must still hold.
    QTest::newRow("100/0, the widest line")
        << q("100") << q("0") << false << q("≈ 338,5 Bit · Richtlinie verfehlt")
        << q("101 Zeichen\nnur 2 Zeichenarten");
    // Out of range or no number: the line shows the last valid positions, 7 and 2.
    QTest::newRow("250 and junk") << q("250") << q("x") << false << met << metReasons;
    QTest::newRow("4 and 101") << q("4") << q("101") << false << met << metReasons;
}

// What the operator types, and the capital box clicked, show at once in the strength line; its
// tooltip gives the reasons one per line; the line fits its label.
void MainWindowTest::strengthLine() {
    QFETCH(QString, length);
    QFETCH(QString, digits);
    QFETCH(bool, capital);
    QFETCH(QString, line);
    QFETCH(QString, reasons);
    Rig& rig = *m_rig;
    rig.showActive();
    const auto typeInto = [](QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    };
    // Digits go in before the length. Both fields receive keystrokes, so the window sees each
    // change as the operator would make it, and the selection makes them replace the start values.
    typeInto(rig.edit("edzahl"), digits);
    typeInto(rig.edit("edLaenge"), length);
    if (capital)
        QTest::mouseClick(rig.find<QCheckBox>("capital"), Qt::LeftButton);
    const QLabel* strength = rig.find<QLabel>("strength");
    QCOMPARE(strength->text(), line);
    QCOMPARE(strength->toolTip(), reasons);
    // The text must fit the label's width and height with a pixel-size font of 8 or more. The
    // "100/0" row has the longest text.
    QVERIFY(strength->fontMetrics().horizontalAdvance(strength->text()) <= strength->width());
    QVERIFY(strength->fontMetrics().height() <= strength->height());
    QVERIFY(strength->font().pixelSize() >= 8);
}

// The line peeks at the fields: typing "250" passes through 25, which must not become the
// length, so the next generation still makes passwords of the last valid length. The arrows
// and the Up and Down keys change it as typing does. The label is no stop of the Tab key.
void MainWindowTest::strengthLinePeeksAndFollowsTheArrows() {
    Rig& rig = *m_rig;
    // One imported account makes "Passwörter erstellen" usable, so the generation further down can
    // show which length it used.
    rig.files.put(accountPath, "anna;CN=a\r\n");
    rig.files.put(exceptionsPath, "");
    rig.open.willConfirm(accountPath);
    rig.showActive();
    rig.window->goClick();
    const QLabel* strength = rig.find<QLabel>("strength");
    QCOMPARE(strength->focusPolicy(), Qt::NoFocus);
    // The label sits between the search field's right edge and x 400, where mustChange starts in
    // the layout table.
    QVERIFY(rectInWindow(strength, rig.window.get()).left() >
            rectInWindow(rig.edit("search"), rig.window.get()).right());
    QVERIFY(rectInWindow(strength, rig.window.get()).right() < 400);

    QLineEdit* edLaenge = rig.edit("edLaenge");
    edLaenge->setFocus();
    edLaenge->selectAll();
    // 25 on its own lies within 5 to 100, so while it is typed the line shows 25's strength.
    QTest::keyClicks(edLaenge, QStringLiteral("25"));
    QCOMPARE(strength->text(), q("≈ 85,3 Bit · Richtlinie erfüllt"));
    // The trailing 0 makes 250, which is out of range. The line falls back to length 7, and the
    // generation below draws 7 characters plus the special one.
    QTest::keyClicks(edLaenge, QStringLiteral("0"));
    QCOMPARE(edLaenge->text(), QStringLiteral("250"));
    QCOMPARE(strength->text(), q("≈ 24,9 Bit · Richtlinie erfüllt"));
    QTest::mouseClick(rig.button("pwerstellen"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    // Grid row 1 is the first data row, because row 0 holds the header. Its password has 8 bytes.
    QCOMPARE(rig.window->gitter.cell(1, 1).size(), std::size_t(8)); // length 7 and the special

    // An arrow steps from the last valid position (7, not 25) and the line follows.
    auto* laengeDown = rig.find<QWidget>("laenge")->findChildren<QToolButton*>().value(1);
    QVERIFY(laengeDown);
    // One down click from the valid 7 gives 6, shown as 7 characters in three classes.
    QTest::mouseClick(laengeDown, Qt::LeftButton);
    QCOMPARE(edLaenge->text(), QStringLiteral("6"));
    QCOMPARE(strength->text(), q("≈ 22,6 Bit · Richtlinie erfüllt"));
    QCOMPARE(strength->toolTip(), q("7 Zeichen\n3 Zeichenarten"));
    QLineEdit* edzahl = rig.edit("edzahl");
    edzahl->setFocus();
    // Up in edzahl steps 2 to 3, and the line changes with it at once.
    QTest::keyClick(edzahl, Qt::Key_Up);
    QCOMPARE(edzahl->text(), QStringLiteral("3"));
    QCOMPARE(strength->text(), q("≈ 21,4 Bit · Richtlinie erfüllt"));

    // Without digits only the capital makes the third class: each toggle shows at once.
    auto* laengeUp = rig.find<QWidget>("laenge")->findChildren<QToolButton*>().value(0);
    QVERIFY(laengeUp);
    // Back to length 7, then digits set to 0: only lower case and the special character remain.
    // The policy is missed until capital is ticked, and missed again once it is unticked.
    QTest::mouseClick(laengeUp, Qt::LeftButton);
    edzahl->selectAll();
    QTest::keyClicks(edzahl, QStringLiteral("0"));
    QCOMPARE(strength->text(), q("≈ 25,3 Bit · Richtlinie verfehlt"));
    QTest::mouseClick(rig.find<QCheckBox>("capital"), Qt::LeftButton);
    QCOMPARE(strength->text(), q("≈ 25,3 Bit · Richtlinie erfüllt"));
    QTest::mouseClick(rig.find<QCheckBox>("capital"), Qt::LeftButton);
    QCOMPARE(strength->text(), q("≈ 25,3 Bit · Richtlinie verfehlt"));
}

// The exceptions file lists administrator and gast in lower case. After the import, the list has
// one row per line of the rewritten file. The empty line and the DN without a logon show no name,
// and only bschulz and mmueller are ticked. The fake open dialog confirms accountPath for the
// click.
void MainWindowTest::importThroughTheWindow() {
    Rig& rig = *m_rig;
    rig.files.put(accountPath, workedExample);
    rig.files.put(exceptionsPath, "administrator\r\ngast\r\n");
    rig.open.willConfirm(accountPath);
    rig.showActive();

    QTest::mouseClick(rig.button("go"), Qt::LeftButton);

    QVERIFY(rig.failures.shown.empty());
    QVERIFY(rig.messages.shown.empty());
    QCOMPARE(rig.edit("datei")->text(), q(accountPath));
    const QAbstractItemModel* list = rig.checkList()->model();
    const QStringList names = {QString(), QStringLiteral("Administrator"),
                               QStringLiteral("bschulz"), QString(), QStringLiteral("mmueller")};
    const QList<int> ticked = {0, 0, 1, 0, 1};
    QCOMPARE(list->rowCount(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(list->data(list->index(i, 0)).toString(), names[i]);
        QCOMPARE(list->data(list->index(i, 0), Qt::CheckStateRole).toInt(),
                 ticked[i] ? int(Qt::Checked) : int(Qt::Unchecked));
        // Every row, including the unticked and nameless ones, can be ticked by the operator.
        QVERIFY(list->flags(list->index(i, 0)) & Qt::ItemIsUserCheckable);
    }
    // After an import nothing is selected, and selected() reports -1 for that state.
    QVERIFY(!rig.checkList()->selectionModel()->hasSelection());
    QCOMPARE(rig.window->CheckList.selected(), -1);
    QVERIFY(rig.button("pwerstellen")->isEnabled());
    // Export stays disabled until a generation fills the table.
    QVERIFY(!rig.button("skripterstellen")->isEnabled());
    // The import rewrites the account file in place: the empty line first, then Administrator,
    // bschulz, CN=Gast and mmueller. In this order bschulz comes before CN=Gast, so case does not
    // rank first. Each line keeps its TAB or semicolon and now ends in CR LF.
    QCOMPARE(rig.files.bytes(accountPath),
             std::string("\r\n"
                         "Administrator\tCN=Administrator,CN=Users,DC=corp\r\n"
                         "bschulz;CN=Bea Schulz,OU=Staff,DC=corp\r\n"
                         "CN=Gast,CN=Users,DC=corp\r\n"
                         "mmueller;CN=Max Mueller,OU=Staff,DC=corp\r\n"));
    QCOMPARE(rig.window->gitter.rowCount(), 2); // the import leaves the table alone

    // A Windows export's umlaut is shown decoded; the holder keeps the byte.
    rig.files.put(accountPath, "m\xFCller;CN=x\r\n");
    rig.open.willConfirm(accountPath);
    QTest::mouseClick(rig.button("go"), Qt::LeftButton);
    QCOMPARE(list->data(list->index(0, 0)).toString(), q("müller"));
    QCOMPARE(std::string(rig.window->CheckList.item(0)), std::string("m\xFCller"));
}

// A backup left by an interrupted rewrite is put back before the import reads the file; the box
// tells the operator, and the import goes on with the old text.
void MainWindowTest::importPutsBackAnInterruptedRewriteFirstAndSaysSo() {
    // The file on disk ends in the middle of a line, while the backup holds the five lines of
    // workedExample. Five list rows after the import show that the backup was put back before the
    // file was read. Its entry is gone from interruptedBackups, and the message goes to the plain
    // box, not the failure box.
    Rig& rig = *m_rig;
    rig.files.put(accountPath, "bschulz;CN=Bea Schulz,OU=Staff,DC=corp\r\nhalb geschrieben");
    rig.files.interruptedBackups[accountPath] = workedExample;
    rig.files.put(exceptionsPath, "administrator\r\n");
    rig.open.willConfirm(accountPath);

    QTest::mouseClick(rig.button("go"), Qt::LeftButton);

    QVERIFY(rig.failures.shown.empty());
    QCOMPARE(rig.messages.shown,
             std::vector<std::string>{texts::restoredAfterInterruptedWrite(accountPath)});
    QVERIFY(rig.files.interruptedBackups.empty());
    QCOMPARE(rig.checkList()->model()->rowCount(), 5);
    QVERIFY(rig.button("pwerstellen")->isEnabled());
}

// Cancelling the file dialog before any import is not a failure. The plain message box asks for a
// valid file, generation stays disabled and the file field stays empty.
void MainWindowTest::cancelledFirstImportShowsTheSimpleMessage() {
    Rig& rig = *m_rig;
    rig.open.willCancel();
    QTest::mouseClick(rig.button("go"), Qt::LeftButton);
    QCOMPARE(rig.messages.shown, std::vector<std::string>{"Gültige Datei auswählen!"});
    QVERIFY(rig.failures.shown.empty());
    QVERIFY(!rig.button("pwerstellen")->isEnabled());
    QVERIFY(rig.edit("datei")->text().isEmpty());
}

// The full-stop rule as the rows show it. A message that does not end in a full stop or an
// exclamation mark gets a full stop, even one ending in an umlaut, and an empty message stays
// empty. A std::exception's text follows the same rule. std::bad_alloc, which carries no text,
// shows a fixed sentence.
void MainWindowTest::failureBoxText_data() {
    QTest::addColumn<Thrown>("kind");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << Thrown::failure << q("Datei nicht gefunden")
                            << q("Datei nicht gefunden.");
    QTest::newRow("full stop") << Thrown::failure << q("schon.") << q("schon.");
    QTest::newRow("exclamation") << Thrown::failure << q("Achtung!") << q("Achtung!");
    QTest::newRow("umlaut") << Thrown::failure << q("Größe") << q("Größe.");
    QTest::newRow("empty") << Thrown::failure << QString() << QString();
    QTest::newRow("std exception")
        << Thrown::stdException << q("E/A-Fehler 28") << q("E/A-Fehler 28.");
    QTest::newRow("out of memory")
        << Thrown::outOfMemory << QString() << q("Zeile kann nicht eingefügt werden.");
}

// Every failure raised in a handler reaches the one failure box, worded with the full-stop
// rule, and the program goes on: the next command runs normally.
void MainWindowTest::failureBoxText() {
    // The fixture's window takes its open dialog from the Rig, so this test builds a second window
    // on the same fakes, using the throwing dialog. The WindowServices fields not listed take
    // their defaults. The lambda captures kind and text by reference; both outlive every call.
    QFETCH(Thrown, kind);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    ScriptedFileDialog throwing;
    Rig rig;
    const std::string text = message.toStdString();
    throwing.script = [&]() -> std::optional<std::string> {
        if (kind == Thrown::failure)
            throw Failure(FailureCode::Io, text);
        if (kind == Thrown::stdException)
            throw std::runtime_error(text);
        // Any kind other than the two above, which here means only outOfMemory, throws bad_alloc.
        throw std::bad_alloc();
    };
    Tfmain window({throwing, rig.save, rig.messages, rig.failures, rig.files, rig.random,
                   rig.launcher, rig.collation, exceptionsPath});
    window.goClick();
    QCOMPARE(rig.failures.shown, std::vector<std::string>{shown.toStdString()});
    QVERIFY(rig.messages.shown.empty());

    // The second click shows that the program goes on. The dialog now returns a path, the import
    // succeeds, no second box appears and generation becomes usable.
    rig.files.put(accountPath, "a;b\r\n");
    rig.files.put(exceptionsPath, "");
    throwing.script = [] {
        return std::optional<std::string>(accountPath);
    };
    window.goClick();
    QCOMPARE(rig.failures.shown.size(), std::size_t(1));
    QVERIFY(window.pwerstellen.isEnabled());
}

// Without an exceptions file, the import fails after the dialog. The box names the exceptions
// path, the file field already shows the new path, generation stays disabled, the list stays empty
// and the account file keeps its bytes.
void MainWindowTest::failingImportShowsNewPathAndKeepsCommands() {
    Rig& rig = *m_rig;
    rig.files.put(accountPath, workedExample); // no exceptions file
    rig.open.willConfirm(accountPath);
    QTest::mouseClick(rig.button("go"), Qt::LeftButton);
    QCOMPARE(rig.failures.shown,
             std::vector<std::string>{"Datei /mem/ausnahmen.txt kann nicht geöffnet werden."});
    QCOMPARE(rig.edit("datei")->text(), q(accountPath));
    QVERIFY(!rig.button("pwerstellen")->isEnabled());
    QCOMPARE(rig.checkList()->model()->rowCount(), 0);
    QCOMPARE(rig.files.bytes(accountPath), workedExample); // not rewritten
}

// A refused import after a good one: "Passwörter erstellen" tells that the list shown is the
// other file's, not that a file never imported was changed; it makes no rows.
void MainWindowTest::generatingAfterARefusedImportNamesBothFiles() {
    // A good import comes first, then a file whose bytes hold NULs between the letters. The length
    // 12 is passed because the literal contains NULs, where a constructor taking only a pointer
    // would stop. That import is refused with one box. The file field shows the refused path,
    // while the list still holds accountPath's rows and generation stays usable.
    Rig& rig = *m_rig;
    rig.files.put(accountPath, workedExample);
    rig.files.put(exceptionsPath, "");
    rig.open.willConfirm(accountPath);
    QTest::mouseClick(rig.button("go"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    const std::string utf16 = "/mem/utf16.txt";
    rig.files.put(utf16, std::string("a\0n\0n\0a\0;\0x\0", 12));
    rig.open.willConfirm(utf16);
    QTest::mouseClick(rig.button("go"), Qt::LeftButton);
    QCOMPARE(rig.failures.shown.size(), std::size_t{1});
    QCOMPARE(rig.edit("datei")->text(), q(utf16));
    // Row 0's first cell is read before the click, so the check after it can show the table
    // untouched.
    const QString before = rig.gitter()->model()->index(0, 0).data().toString();
    QTest::mouseClick(rig.button("pwerstellen"), Qt::LeftButton);
    QCOMPARE(rig.failures.shown.size(), std::size_t{2});
    QCOMPARE(rig.failures.shown.back(),
             texts::failureBoxText(texts::accountsOfOtherFile(accountPath, utf16)));
    QCOMPARE(rig.gitter()->model()->index(0, 0).data().toString(), before); // no rows made
    QVERIFY(!rig.button("skripterstellen")->isEnabled());
}

// bert is in the exceptions file, so row 1 starts unticked while rows 0 and 2 start ticked.
void MainWindowTest::ticksToggleByClickAndSpaceAndTextClickOnlySelects() {
    Rig& rig = *m_rig;
    rig.files.put(accountPath, "anna;x\r\nbert;y\r\ncarl;z\r\n");
    rig.files.put(exceptionsPath, "bert\r\n");
    rig.open.willConfirm(accountPath);
    rig.showActive();
    rig.window->goClick();
    QListView* view = rig.checkList();
    QCOMPARE(view->model()->rowCount(), 3);
    QVERIFY(!rig.window->CheckList.isTicked(1));

    // A click on the text selects the item and leaves its tick.
    const QRect second = view->visualRect(view->model()->index(1, 0));
    // A point 40 pixels right of the row's centre lies on the text, away from the tick box at the
    // left edge, so the click only selects the row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center() + QPoint(40, 0));
    QCOMPARE(rig.window->CheckList.selected(), 1);
    QVERIFY(!rig.window->CheckList.isTicked(1));
    // Space toggles the tick of the selected item.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(rig.window->CheckList.isTicked(1));
    QTest::keyClick(view, Qt::Key_Space);
    QVERIFY(!rig.window->CheckList.isTicked(1));
    // A click into the tick box toggles it.
    const QRect first = view->visualRect(view->model()->index(0, 0));
    QVERIFY(rig.window->CheckList.isTicked(0));
    // Half a row height plus 2 pixels from the item's left edge is where the tick box is expected.
    // A click there toggles row 0 and leaves row 2 alone.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(first.left() + first.height() / 2 + 2, first.center().y()));
    QVERIFY(!rig.window->CheckList.isTicked(0));
    QVERIFY(rig.window->CheckList.isTicked(2));
}

// 3 named rows, 2000 users and zz-letzter make 2004 rows, so the last row lies below the visible
// part of the list. The ticks are recorded before searching and compared at the end: this search
// changes no tick.
void MainWindowTest::searchSelectsScrollsAndKeepsFocusAndTicks() {
    Rig& rig = *m_rig;
    std::string lines = "Administrator;a\r\nbschulz;b\r\nSchmidt;c\r\n";
    for (int i = 0; i < 2000; ++i)
        lines += "user" + std::to_string(10000 + i) + ";x\r\n";
    lines += "zz-letzter;z\r\n";
    rig.files.put(accountPath, lines);
    rig.files.put(exceptionsPath, "administrator\r\n");
    rig.open.willConfirm(accountPath);
    rig.showActive();
    rig.window->goClick();
    QListView* view = rig.checkList();
    const int count = view->model()->rowCount();
    QCOMPARE(count, 2004);
    std::vector<bool> ticks;
    for (int i = 0; i < count; ++i)
        ticks.push_back(rig.window->CheckList.isTicked(static_cast<std::size_t>(i)));

    QLineEdit* search = rig.edit("search");
    search->setFocus();
    // sch matches inside bschulz (row 1), which comes before Schmidt, so the first row holding the
    // text in either case is chosen. Adding m leaves only Schmidt, row 2.
    QTest::keyClicks(search, QStringLiteral("sch"));
    QCOMPARE(rig.window->CheckList.selected(), 1);
    QCOMPARE(view->selectionModel()->selectedIndexes().value(0).row(), 1);
    QTest::keyClicks(search, QStringLiteral("m"));
    QCOMPARE(rig.window->CheckList.selected(), 2);
    QTest::keyClicks(search, QStringLiteral("x")); // "schmx" is nowhere: selection stays
    QCOMPARE(rig.window->CheckList.selected(), 2);
    search->selectAll();
    QTest::keyClick(search, Qt::Key_Delete); // deleting the text leaves the selection
    QCOMPARE(rig.window->CheckList.selected(), 2);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));

    QCOMPARE(view->verticalScrollBar()->value(), 0);
    // Upper-case ZZ- finds zz-letzter, the last row, so case is ignored. The list scrolls until
    // that row is inside the viewport, while focus stays in the search field.
    QTest::keyClicks(search, QStringLiteral("ZZ-"));
    QCOMPARE(rig.window->CheckList.selected(), count - 1);
    QVERIFY(view->verticalScrollBar()->value() > 0);
    QVERIFY(
        view->viewport()->rect().contains(view->visualRect(view->model()->index(count - 1, 0))));
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(search));

    QCOMPARE(view->model()->rowCount(), count);
    for (int i = 0; i < count; ++i)
        QCOMPARE(rig.window->CheckList.isTicked(static_cast<std::size_t>(i)),
                 ticks[static_cast<std::size_t>(i)]);
}

// 500 accounts, konto1000 to konto1499, in order, so konto1400 is row 400.
void MainWindowTest::searchReselectDoesNotScroll() {
    Rig& rig = *m_rig;
    std::string lines;
    for (int i = 0; i < 500; ++i)
        lines += "konto" + std::to_string(1000 + i) + ";x\r\n";
    rig.files.put(accountPath, lines);
    rig.files.put(exceptionsPath, "");
    rig.open.willConfirm(accountPath);
    rig.showActive();
    rig.window->goClick();
    QListView* view = rig.checkList();
    QLineEdit* search = rig.edit("search");
    search->setFocus();
    QTest::keyClicks(search, QStringLiteral("konto1400"));
    QCOMPARE(rig.window->CheckList.selected(), 400);
    // The operator scrolls away; the next keystroke finds the same item: no scroll back.
    view->verticalScrollBar()->setValue(0);
    // setText changes the field in one step. onto1400 still matches only row 400, and because the
    // selection does not change, the view is not scrolled back to it.
    search->setText(QStringLiteral("onto1400"));
    QCOMPARE(rig.window->CheckList.selected(), 400);
    QCOMPARE(view->verticalScrollBar()->value(), 0);
}

void MainWindowTest::gridHeaderBecomesOrdinaryRowAndCellsAreReadOnly() {
    Rig& rig = *m_rig;
    rig.showActive();
    Grid& gitter = rig.window->gitter;
    // commitRows replaces the table's rows, and the model then shows two data rows under the
    // header.
    gitter.commitRows(reference::gridRows({{"anna", "pw1", "CN=a"}, {"bert", "pw2", "CN=b"}}));
    QTableView* view = rig.gitter();
    const QAbstractItemModel* model = view->model();
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("bert"));
    QCOMPARE(view->columnWidth(0), 105);
    QCOMPARE(view->columnWidth(1), 165);
    QCOMPARE(view->columnWidth(2), 339);
    QCOMPARE(view->rowHeight(0), 20);
    QCOMPARE(view->horizontalHeader()->height(), 20);

    // A range of cells can be selected; typing changes no cell.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(model->index(0, 0)).center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      view->visualRect(model->index(1, 2)).center());
    QCOMPARE(view->selectionModel()->selectedIndexes().size(), 6);
    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("xyz"));
    QTest::keyClick(view, Qt::Key_F2);
    // cell takes the column first and the grid row second, with row 0 as the header. cell(0, 1) is
    // therefore anna's logon, still unchanged after the typing and F2.
    QCOMPARE(gitter.cell(0, 1), std::string("anna"));
    QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));

    // Row count 1: the header row is an ordinary row from now on, and the current cell.
    gitter.setRowCount(1);
    QCOMPARE(model->rowCount(), 1);
    QVERIFY(!view->horizontalHeader()->isVisible());
    QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("Logon"));
    QCOMPARE(model->data(model->index(0, 2)).toString(), QStringLiteral("dn"));
    QCOMPARE(view->currentIndex(), model->index(0, 0));
    gitter.commitRows(reference::gridRows({{"carl", "pw3", "CN=c"}}));
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(!view->horizontalHeader()->isVisible());
    QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("carl"));
}

// Each click starts one terminal. The fake launcher reports x-terminal-emulator and xterm as
// available, and the first of them is started with no arguments. With none available, the click
// starts nothing and shows no box.
void MainWindowTest::commandPromptStartsOneTerminalPerClick() {
    Rig& rig = *m_rig;
    rig.launcher.available = {"x-terminal-emulator", "xterm"};
    QTest::mouseClick(rig.button("SpeedButton1"), Qt::LeftButton);
    QTest::mouseClick(rig.button("SpeedButton1"), Qt::LeftButton);
    using Argv = std::vector<std::string>;
    QCOMPARE(rig.launcher.launches,
             (std::vector<Argv>{{"x-terminal-emulator"}, {"x-terminal-emulator"}}));
    rig.launcher.available.clear();
    QTest::mouseClick(rig.button("SpeedButton1"), Qt::LeftButton); // none there: nothing shown
    QCOMPARE(rig.launcher.launches.size(), std::size_t(2));
    QVERIFY(rig.failures.shown.empty());
    QVERIFY(rig.messages.shown.empty());
}

// Closing ends the program at once, also with generated assignments not exported.
void MainWindowTest::closingAsksNothing() {
    Rig& rig = *m_rig;
    rig.showActive();
    // takeRows and enabling export together make the state of generated passwords that were never
    // exported. Closing still returns true, hides the window and asks nothing. The quit flags make
    // the closing of this last window end the program.
    rig.window->takeRows(reference::gridRows({{"anna", "pw", "CN=a"}}));
    rig.window->skripterstellen.enable();
    QVERIFY(QApplication::quitOnLastWindowClosed());
    QVERIFY(rig.window->testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(rig.window->close());
    QVERIFY(!rig.window->isVisible());
    QVERIFY(rig.messages.asked.empty());
    QVERIFY(rig.messages.shown.empty());
}

// A null QString means the variable is unset and reaches displayAvailable as nullptr. The rows
// show the rules: offscreen, minimal and vnc need no display, even with options after a colon. xcb
// needs DISPLAY and wayland needs WAYLAND_DISPLAY, whatever the other variable holds. A semicolon
// list is available when any of its entries is, and with nothing set there is no display.
void MainWindowTest::displayCheck_data() {
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland");
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("available");
    QTest::newRow("nothing") << QString() << QString() << QString() << false;
    QTest::newRow("X display") << q(":0") << QString() << QString() << true;
    QTest::newRow("wayland") << QString() << q("wayland-0") << QString() << true;
    QTest::newRow("offscreen") << QString() << QString() << q("offscreen") << true;
    QTest::newRow("minimal") << QString() << QString() << q("minimal") << true;
    QTest::newRow("vnc with options") << QString() << QString() << q("vnc:size=800x600") << true;
    QTest::newRow("xcb without display") << QString() << QString() << q("xcb") << false;
    QTest::newRow("xcb with display") << q(":1") << QString() << q("xcb") << true;
    QTest::newRow("wayland without") << q(":0") << QString() << q("wayland") << false;
    QTest::newRow("list falls back") << q(":0") << QString() << q("wayland;xcb") << true;
    QTest::newRow("list without any") << QString() << QString() << q("wayland;xcb") << false;
}

void MainWindowTest::displayCheck() {
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, platform);
    QFETCH(bool, available);
    // The byte arrays stay in scope until the call returns, so the pointers from constData remain
    // valid throughout it.
    const QByteArray d = display.toUtf8(), w = wayland.toUtf8(), p = platform.toUtf8();
    QCOMPARE(displayAvailable(display.isNull() ? nullptr : d.constData(),
                              wayland.isNull() ? nullptr : w.constData(),
                              platform.isNull() ? nullptr : p.constData()),
             available);
}

// TARVELIN_PROGRAM is the path of the built program. With all three variables removed, the program
// must end by itself within 30 seconds, normally and with a non-zero code. Its whole standard
// error must be the noDisplay text plus a newline, and its standard output must be empty.
void MainWindowTest::programWithoutDisplaySaysSoAndFails() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TARVELIN_PROGRAM), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY(program.exitCode() != 0);
    QCOMPARE(program.readAllStandardError(), QByteArray::fromStdString(texts::noDisplay() + "\n"));
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

// It also ignores SIGXFSZ, so a file-size limit ends a write with an error the failure box shows
// instead of killing the window. The signal is at its default here, so the program was not
// handed the ignoring.
void MainWindowTest::programStartsOnTheOffscreenPlatform() {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    // An ignored signal stays ignored across exec, so the default is set only for the start. The
    // test's own setting is put back as soon as start returns.
    const auto previous = std::signal(SIGXFSZ, SIG_DFL);
    program.start(QStringLiteral(TARVELIN_PROGRAM), {QStringLiteral("ignored-argument")});
    std::signal(SIGXFSZ, previous);
    QVERIFY(program.waitForStarted(30000));
    // SigIgn in /proc/<pid>/status is a hexadecimal mask in which bit n - 1 is set when signal n
    // is ignored. On x86 Linux, where SIGXFSZ is 25, that is bit 24, mask 0x1000000. The lambda
    // gives false when the file cannot be read or has no such line.
    const auto ignoresFileSizeSignal = [&] {
        QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("SigIgn:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGXFSZ - 1) & 1) != 0;
        return false;
    };
    // Polled for up to 10 seconds, because the program sets the ignoring after it has started.
    QTRY_VERIFY_WITH_TIMEOUT(ignoresFileSizeSignal(), 10000);
    // It runs its message loop until the window is closed; a crash at start ends it early.
    QVERIFY(!program.waitForFinished(3000));
    program.kill();
    QVERIFY(program.waitForFinished(30000));
}

void MainWindowTest::generationFailuresReachTheFailureBox() {
    Rig& rig = *m_rig;
    // The failure's wording looks at the real parent folder, which must exist for this row.
    const std::string accountPath = "/tmp/tarvelin-memory-konten.txt";
    // The local path shadows the global accountPath for this test. The file itself lives in the
    // fake file system like the others.
    rig.files.put(accountPath, "anna;CN=a\r\nbert;CN=b\r\n");
    rig.files.put(exceptionsPath, "");
    rig.open.willConfirm(accountPath);
    rig.window->goClick();
    QVERIFY(rig.window->pwerstellen.isEnabled());

    // The account file deleted since the import: "Datei nicht gefunden." and nothing changed.
    rig.files.remove(accountPath);
    QTest::mouseClick(rig.button("pwerstellen"), Qt::LeftButton);
    QCOMPARE(rig.failures.shown, std::vector<std::string>{"Datei nicht gefunden."});
    QVERIFY(!rig.button("skripterstellen")->isEnabled());
    QCOMPARE(rig.window->gitter.rowCount(), 2);

    // The random source failing: its message in the box, the table as before.
    rig.files.put(accountPath, "anna;CN=a\r\nbert;CN=b\r\n");
    // The file is put back and imported again so that generation can read it. With failAfter set,
    // the fake random source fails during this generation; the table keeps its two rows and export
    // stays off.
    rig.window->goClick();
    rig.random.failAfter = 3;
    rig.window->pwerstellenClick();
    QCOMPARE(rig.failures.shown.size(), std::size_t(2));
    QCOMPARE(rig.failures.shown[1], std::string("scripted random failure."));
    QCOMPARE(rig.window->gitter.rowCount(), 2);
    QVERIFY(!rig.button("skripterstellen")->isEnabled());
}

// A password that holds the logon name (3 bytes or more) or a token of the CN is drawn again;
// the table shows the next one, a whole password of its own draws. A logon name of 2 bytes is
// no reason to draw again.
void MainWindowTest::generationRedrawsWhatTheDirectoryWouldRefuse() {
    // Values go in blocks of eight, one block per password: 0s, 1s, 1s, 2s. Row bab first gets
    // ababa#00, which holds bab, so it draws again and takes ecece@11. Row xy then gets ecece@11,
    // which holds ece, matching its CN's first token Ece regardless of case, so it draws again and
    // takes ididi!22. Four passwords of eight draws each make the 32 bounds checked below.
    Rig& rig = *m_rig;
    rig.files.put(accountPath, "bab;CN=Kai,OU=Staff,DC=corp\r\n"
                               "xy;CN=Ece Lind,OU=Staff,DC=corp\r\n");
    rig.files.put(exceptionsPath, "");
    rig.open.willConfirm(accountPath);
    rig.window->goClick();
    // Eight draws a password (5 letters, the special, 2 digits): all 0 give "ababa#00", all 1
    // "ecece@11", all 2 "ididi!22".
    for (const std::uint32_t value : {0u, 1u, 1u, 2u})
        for (int draw = 0; draw < 8; ++draw)
            rig.random.push(value);
    QTest::mouseClick(rig.button("pwerstellen"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    const QAbstractItemModel* grid = rig.gitter()->model();
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->data(grid->index(0, 0)).toString(), QStringLiteral("bab"));
    QCOMPARE(grid->data(grid->index(0, 1)).toString(), QStringLiteral("ecece@11")); // not "ababa"
    QCOMPARE(grid->data(grid->index(1, 0)).toString(), QStringLiteral("xy"));
    QCOMPARE(grid->data(grid->index(1, 1)).toString(), QStringLiteral("ididi!22")); // not "ece"
    QCOMPARE(rig.random.bounds.size(), std::size_t(32));
    QVERIFY(rig.button("skripterstellen")->isEnabled());
}

// Two ticked rows for one account (the same logon, or the same DN as the script binds it) would
// give it two passwords: the failure box names it and the table stays as it was. Unticking one
// of them in the list lets the generation through.
void MainWindowTest::generationRefusesTwoTickedRowsForOneAccount() {
    // In list order the four lines are anna, bert, carl and carl. bert's DN differs from anna's
    // only in case, and the two carl lines start with one and with two UTF-8 byte order marks,
    // which the list does not show. The first check names the duplicate logon carl. With row 3
    // unticked, it names the DN in bert's spelling. With row 1 also unticked, anna and carl become
    // the table's two data rows.
    Rig& rig = *m_rig;
    rig.files.put(accountPath, "anna;CN=Anna,DC=corp\r\nbert;cn=anna,dc=CORP\r\n"
                               "\xEF\xBB\xBF"
                               "carl;CN=c\r\n\xEF\xBB\xBF\xEF\xBB\xBF"
                               "carl;CN=d\r\n");
    rig.files.put(exceptionsPath, "");
    rig.open.willConfirm(accountPath);
    rig.window->goClick();
    QAbstractItemModel* list = rig.checkList()->model();
    QCOMPARE(list->rowCount(), 4);
    QCOMPARE(list->data(list->index(2, 0)).toString(), QStringLiteral("carl")); // no mark shown

    QTest::mouseClick(rig.button("pwerstellen"), Qt::LeftButton);
    QCOMPARE(rig.failures.shown,
             std::vector<std::string>{texts::failureBoxText(texts::duplicateLogon("carl"))});
    QCOMPARE(rig.window->gitter.rowCount(), 2);
    QVERIFY(!rig.button("skripterstellen")->isEnabled());

    // setData on the check-state role changes the tick, as the operator's tick would, and returns
    // true when the model takes it.
    QVERIFY(list->setData(list->index(3, 0), Qt::Unchecked, Qt::CheckStateRole));
    rig.window->pwerstellenClick();
    QCOMPARE(rig.failures.shown.size(), std::size_t(2));
    QCOMPARE(rig.failures.shown[1], texts::failureBoxText(texts::duplicateDn("cn=anna,dc=CORP")));
    QVERIFY(!rig.button("skripterstellen")->isEnabled());

    QVERIFY(list->setData(list->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    rig.window->pwerstellenClick();
    QCOMPARE(rig.failures.shown.size(), std::size_t(2));
    QCOMPARE(rig.window->gitter.rowCount(), 3);
    // cell(0, 2) is the logon column of grid row 2, the second data row after the header.
    QCOMPARE(rig.window->gitter.cell(0, 2), std::string_view("carl"));
    QVERIFY(rig.button("skripterstellen")->isEnabled());
}

// The window reads cells that are not UTF-8 as Windows-1252: the PowerShell script is UTF-8
// with its mark, and a byte that code page lacks refuses it before a file is made.
void MainWindowTest::powerShellExportReadsWindows1252() {
    // In Windows-1252, 0xFC is ü and 0x92 the right single quotation mark. The script starts with
    // the UTF-8 byte order mark, which rfind at position 0 tests. The DN appears in UTF-8, with
    // the quotation mark written twice inside the single-quoted LDAP string.
    Rig& rig = *m_rig;
    rig.window->takeRows(reference::gridRows({{"m\xFC", "ababa#00", "CN=M\xFCller\x92s,DC=corp"}}));
    rig.window->skripterstellen.enable();
    rig.save.willConfirm("/mem/neu.ps1");
    rig.window->skripterstellenClick();
    QVERIFY(rig.failures.shown.empty());
    const std::string& bytes = rig.files.bytes("/mem/neu.ps1");
    QCOMPARE(bytes.rfind("\xEF\xBB\xBF", 0), std::size_t(0));
    QVERIFY(bytes.find("[ADSI]'LDAP://CN=M\xC3\xBCller\xE2\x80\x99\xE2\x80\x99s,DC=corp'") !=
            std::string::npos);

    // 0x81 has no character in Windows-1252, so the export is refused with a message naming grid
    // row 1 and its account. Neither the script nor its list file is created.
    rig.window->takeRows(reference::gridRows({{"x", "ababa#00", "CN=\x81"}}));
    rig.save.willConfirm("/mem/anders.ps1");
    rig.window->skripterstellenClick();
    QCOMPARE(rig.failures.shown.size(), std::size_t(1));
    QVERIFY(rig.failures.shown[0].rfind("Zeile 1 der Tabelle (Konto x) enthält das Byte 0x81", 0) ==
            0);
    QVERIFY(!rig.files.exists("/mem/anders.ps1"));
    QVERIFY(!rig.files.exists("/mem/anders.txt"));
}

// The last row's upper-case .PS1 also gets the PowerShell script, so the extension is compared
// without regard to case.
void MainWindowTest::exportFormatAndMustChange_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("mustChange");
    QTest::newRow("VBScript") << q("/mem/neu.vbs") << false;
    QTest::newRow("VBScript, must change") << q("/mem/neu.vbs") << true;
    QTest::newRow("PowerShell") << q("/mem/neu.ps1") << false;
    QTest::newRow("PowerShell, must change") << q("/mem/neu.PS1") << true;
}

// The box "Passwortänderung erzwingen" goes into the export: with it ticked each block sets
// pwdLastSet to 0 before the commit, without it the script is the plain one; a script path
// ending in ".ps1" gets the PowerShell script. The list is the same either way.
void MainWindowTest::exportFormatAndMustChange() {
    QFETCH(QString, script);
    QFETCH(bool, mustChange);
    Rig& rig = *m_rig;
    rig.showActive();
    rig.window->takeRows(reference::gridRows({{"anna", "ababa#00", "CN=Anna,DC=corp"}}));
    rig.window->skripterstellen.enable();
    if (mustChange)
        QTest::mouseClick(rig.find<QCheckBox>("mustChange"), Qt::LeftButton);
    QCOMPARE(rig.window->mustChange.isTicked(), mustChange);
    const std::string path = script.toStdString();
    rig.save.willConfirm(path);
    QTest::mouseClick(rig.button("skripterstellen"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());

    const std::string& bytes = rig.files.bytes(path);
    const std::string forced = "objUser.Put \"pwdLastSet\", 0\r\n";
    // The VBScript text is compared whole. The forced line goes between setpassword and SetInfo
    // only when the box is ticked.
    if (script.endsWith(QStringLiteral(".vbs"))) {
        QCOMPARE(bytes, "Const ADS_PROPERTY_UPDATE = 2\r\n"
                        "Set objUser = GetObject(\"LDAP://CN=Anna,DC=corp\")\r\n"
                        "objuser.setpassword(\"ababa#00\")\r\n" +
                            (mustChange ? forced : std::string()) +
                            "objUser.SetInfo\r\n"
                            "\r\n");
    } else {
        QVERIFY(bytes.find("[CmdletBinding(SupportsShouldProcess)]\r\n") != std::string::npos);
        QVERIFY(bytes.find("$konto.SetPassword('ababa#00')\r\n") != std::string::npos);
        QCOMPARE(bytes.find("$konto.Put('pwdLastSet', 0)\r\n") != std::string::npos, mustChange);
        QVERIFY(bytes.find("Const ADS_PROPERTY_UPDATE") == std::string::npos);
        // The whole file equals what powershell::script makes from the window's session rows, so
        // the button adds nothing around the writer's output.
        QCOMPARE(bytes, powershell::script(rig.window->session.rows(), mustChange));
    }
    // The list takes the script's name with .txt in place of its extension: /mem/neu.vbs and
    // /mem/neu.PS1 both give /mem/neu.txt.
    QCOMPARE(rig.files.bytes("/mem/neu.txt"), std::string("anna\tababa#00\r\n"));
}

void MainWindowTest::exportNeverOverAnInputFile_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("failure");
    QTest::newRow("list is the account file")
        << q("/mem/konten.vbs")
        << q(texts::failureBoxText(texts::outputIsAccountFile(accountPath)));
    QTest::newRow("script is the account file")
        << q(accountPath) << q(texts::failureBoxText(texts::outputIsAccountFile(accountPath)));
    QTest::newRow("list is the exceptions file")
        << q("/mem/ausnahmen.ps1")
        << q(texts::failureBoxText(texts::outputIsExceptionsFile(exceptionsPath)));
}

// After importing konten.txt, an export as konten.vbs would make the account file the list:
// it is refused with the failure box before the list question, which "Ja" would have answered.
void MainWindowTest::exportNeverOverAnInputFile() {
    QFETCH(QString, script);
    QFETCH(QString, failure);
    Rig& rig = *m_rig;
    const std::string accounts = "anna;CN=Anna,DC=corp\r\n";
    rig.files.put(accountPath, accounts);
    rig.files.put(exceptionsPath, "gast\r\n");
    rig.open.willConfirm(accountPath);
    rig.showActive();
    QTest::mouseClick(rig.button("go"), Qt::LeftButton);
    QTest::mouseClick(rig.button("pwerstellen"), Qt::LeftButton);
    QVERIFY(rig.button("skripterstellen")->isEnabled());
    QVERIFY(rig.failures.shown.empty());
    // The answer is yes, so a list question, had it been asked, would have replaced the old file.
    // An empty asked list proves the refusal came first. pendingOutputs at 0 shows that no output
    // file was left started.
    rig.messages.answer = true;
    rig.save.willConfirm(script.toStdString());

    QTest::mouseClick(rig.button("skripterstellen"), Qt::LeftButton);

    QCOMPARE(rig.failures.shown, std::vector<std::string>{failure.toStdString()});
    QVERIFY(rig.messages.asked.empty());
    QCOMPARE(rig.files.bytes(accountPath), accounts);
    QCOMPARE(rig.files.bytes(exceptionsPath), std::string("gast\r\n"));
    QVERIFY(!rig.files.exists("/mem/konten.vbs"));
    QVERIFY(!rig.files.exists("/mem/ausnahmen.ps1"));
    QCOMPARE(rig.files.pendingOutputs(), 0);
}

// Real files in a temporary folder, read and written through PosixFileSystem. The input has LF
// endings, and the import rewrites it sorted with CR LF.
void MainWindowTest::endToEndImportTickGenerateExport() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString accounts = folder.filePath(QStringLiteral("konten.txt"));
    const QString exceptions = folder.filePath(QStringLiteral("ausnahmen.txt"));
    writeFile(accounts, "zoe;CN=Zoe,OU=Staff,DC=corp\n"
                        "Administrator\tCN=Administrator,CN=Users,DC=corp\n"
                        "ben;CN=Ben \"B\",OU=Staff,DC=corp\n"
                        "carla;CN=Carla/Lager,OU=Staff,DC=corp\n");
    writeFile(exceptions, "administrator\r\n");

    PosixFileSystem files;
    Rig rig(&files, QFile::encodeName(exceptions).toStdString());
    rig.showActive();
    rig.open.willConfirm(QFile::encodeName(accounts).toStdString());
    QTest::mouseClick(rig.button("go"), Qt::LeftButton);
    QVERIFY2(rig.failures.shown.empty(),
             rig.failures.shown.empty() ? "" : rig.failures.shown.front().c_str());
    QCOMPARE(readFile(accounts), std::string("Administrator\tCN=Administrator,CN=Users,DC=corp\r\n"
                                             "ben;CN=Ben \"B\",OU=Staff,DC=corp\r\n"
                                             "carla;CN=Carla/Lager,OU=Staff,DC=corp\r\n"
                                             "zoe;CN=Zoe,OU=Staff,DC=corp\r\n"));

    // The operator unticks carla in the list.
    QAbstractItemModel* list = rig.checkList()->model();
    // After the sorted import carla is row 2: Administrator, ben, carla, zoe.
    QCOMPARE(list->data(list->index(2, 0)).toString(), QStringLiteral("carla"));
    QVERIFY(list->setData(list->index(2, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(!rig.window->CheckList.isTicked(2));

    // Every draw 0: the initial settings give "ababa#00"; capital ticked makes it "Ababa#00".
    QTest::mouseClick(rig.find<QCheckBox>("capital"), Qt::LeftButton);
    QVERIFY(rig.window->capital.isTicked());
    // Administrator is an exception and carla has been unticked, so the table gets ben and zoe
    // only.
    QTest::mouseClick(rig.button("pwerstellen"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    QVERIFY(rig.button("skripterstellen")->isEnabled());
    const QAbstractItemModel* grid = rig.gitter()->model();
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->data(grid->index(0, 0)).toString(), QStringLiteral("ben"));
    QCOMPARE(grid->data(grid->index(0, 1)).toString(), QStringLiteral("Ababa#00"));
    QCOMPARE(grid->data(grid->index(1, 0)).toString(), QStringLiteral("zoe"));

    const QString script = folder.filePath(QStringLiteral("passwoerter.vbs"));
    rig.save.willConfirm(QFile::encodeName(script).toStdString());
    QTest::mouseClick(rig.button("skripterstellen"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    // The export shows its warning once, in the plain box.
    QCOMPARE(rig.messages.shown, std::vector<std::string>{std::string(texts::exportWarning)});
    // The quotes around B in ben's DN are doubled inside the VBScript string.
    QCOMPARE(readFile(script),
             std::string("Const ADS_PROPERTY_UPDATE = 2\r\n"
                         "Set objUser = GetObject(\"LDAP://CN=Ben \"\"B\"\",OU=Staff,DC=corp\")\r\n"
                         "objuser.setpassword(\"Ababa#00\")\r\n"
                         "objUser.SetInfo\r\n"
                         "\r\n"
                         "Set objUser = GetObject(\"LDAP://CN=Zoe,OU=Staff,DC=corp\")\r\n"
                         "objuser.setpassword(\"Ababa#00\")\r\n"
                         "objUser.SetInfo\r\n"
                         "\r\n"));
    QCOMPARE(readFile(folder.filePath(QStringLiteral("passwoerter.txt"))),
             std::string("ben\tAbaba#00\r\nzoe\tAbaba#00\r\n"));
    // Group and others get no read permission on the script.
    QCOMPARE(QFile::permissions(script) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());

    // Junk typed into the length keeps the last valid length: 7 letters and digits, 8 bytes.
    rig.edit("edLaenge")->setText(QStringLiteral("abc"));
    rig.window->pwerstellenClick();
    QCOMPARE(grid->data(grid->index(0, 1)).toString().size(), 8);
}

// "Zettel (PDF)" ticked, the export writes "<list name>.pdf" beside the list, private, with each
// account's slip and the class list unless "Klassenlisten" is unticked; unticked it writes none;
// an existing one is replaced once the operator says yes (the core tests hold the "no").
void MainWindowTest::handoutBoxWritesTheSlipsBesideTheList() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string base = QFile::encodeName(folder.path()).toStdString() + "/klasse-7b";
    PosixFileSystem files;
    Rig rig(&files);
    rig.showActive();
    rig.window->takeRows(reference::gridRows({{"anna", "ababa#00", "CN=Anna\\, Berg,DC=corp"},
                                              {"bert", "ebebe#11", "CN=Bert,DC=corp"}}));
    rig.window->skripterstellen.enable();

    // The first export, without the handout box, writes the list beside the script but no PDF.
    rig.save.willConfirm(base + "-ohne.vbs");
    QTest::mouseClick(rig.button("skripterstellen"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    QVERIFY(QFile::exists(QFile::decodeName(QByteArray::fromStdString(base + "-ohne.txt"))));
    QVERIFY(!QFile::exists(QFile::decodeName(QByteArray::fromStdString(base + "-ohne.pdf"))));

    // Ticking handout also enables classLists, which has been ticked since the start. mustChange
    // is ticked for this export too.
    QTest::mouseClick(rig.find<QCheckBox>("handout"), Qt::LeftButton);
    QTest::mouseClick(rig.find<QCheckBox>("mustChange"), Qt::LeftButton);
    QVERIFY(rig.window->handout.isTicked());
    rig.save.willConfirm(base + ".ps1");
    QTest::mouseClick(rig.button("skripterstellen"), Qt::LeftButton);
    QVERIFY2(rig.failures.shown.empty(),
             rig.failures.shown.empty() ? "" : rig.failures.shown.front().c_str());
    const QString pdf = QFile::decodeName(QByteArray::fromStdString(base + ".pdf"));
    // Masking out the owner's read and write bits must leave nothing, so only the owner may read
    // and write the PDF.
    QCOMPARE(QFile::permissions(pdf) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                         QFileDevice::ReadOwner | QFileDevice::WriteOwner),
             QFileDevice::Permissions());
    // pdfRawText runs an external text extractor. started is false when the extractor could not
    // run, and popplerMissing is then the failure message. Each slip's name comes from the CN,
    // with the escaped comma of Anna\, Berg shown plainly.
    const testing::ToolRun text = testing::pdfRawText(base + ".pdf");
    QVERIFY2(text.started, testing::popplerMissing);
    const std::string slips = "corp · 2 Konten\n"
                              "Anna, Berg\nAnmeldename\nanna\nPasswort\nababa#00\n"
                              "Bitte ändern Sie das Passwort bei der ersten Anmeldung.\n"
                              "Bert\nAnmeldename\nbert\nPasswort\nebebe#11\n"
                              "Bitte ändern Sie das Passwort bei der ersten Anmeldung.\n";
    QCOMPARE(text.out.substr(0, slips.size()), slips);
    // The class list follows, with the must-change line.
    const std::string classList = "\fKlassenliste · corp · 2 Konten\n"
                                  "Passwortänderung bei der ersten Anmeldung\n"
                                  "Name Anmeldename\nAnna, Berg anna\nBert bert\nSeite 2 von 2";
    // The extractor separates pages with a form feed, so the class list begins on a new page.
    // "Seite 2 von 2" puts it on the second of two pages.
    QVERIFY2(text.out.find(classList) != std::string::npos, text.out.c_str());

    // "Klassenlisten" unticked (it is enabled with the handout box): the slips alone.
    QVERIFY(rig.find<QCheckBox>("classLists")->isEnabled());
    QTest::mouseClick(rig.find<QCheckBox>("classLists"), Qt::LeftButton);
    QVERIFY(!rig.window->classLists.isTicked());
    rig.save.willConfirm(base + "-ohne-liste.ps1");
    QTest::mouseClick(rig.button("skripterstellen"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    // Without the class list, the slips fill a single page.
    const testing::ToolRun slipsOnly = testing::pdfRawText(base + "-ohne-liste.pdf");
    QCOMPARE(slipsOnly.out.substr(0, slips.size()), slips);
    QVERIFY2(slipsOnly.out.find("Klassenliste") == std::string::npos, slipsOnly.out.c_str());
    QVERIFY2(slipsOnly.out.find("Seite 1 von 1") != std::string::npos, slipsOnly.out.c_str());

    // Again to the same name: the list's question comes first, then the handout's.
    writeFile(pdf, "alt");
    // base.txt is left over from the export to base.ps1 above, and "alt" now sits where the PDF
    // goes, so both outputs already exist. A yes to each question replaces both files.
    rig.messages.answer = true;
    rig.messages.asked.clear();
    rig.save.willConfirm(base + ".ps1");
    QTest::mouseClick(rig.button("skripterstellen"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    QCOMPARE(rig.messages.asked.size(), std::size_t(2));
    QCOMPARE(rig.messages.asked.back(), texts::handoutExistsQuestion(base + ".pdf"));
    QCOMPARE(readFile(pdf).substr(0, 5), std::string("%PDF-"));
}

namespace {

// What the directory saw; kept by the test, since the window drops the connection at the end.
struct DirectorySeen {
    // Counts the resets sent and the existence lookups. mustChange turns true once any reset asks
    // for it and stays true.
    int sends = 0;
    int lookups = 0;
    bool mustChange = false;
};

// A directory that answers every reset at once; DNs in `refused` get the directory's text.
class InstantDirectory final : public PasswordDirectory {
public:
    // Keeps a reference to the test's DirectorySeen, which outlives every connection made during
    // the test.
    explicit InstantDirectory(DirectorySeen& seen)
        : m_seen(seen) {}
    // Queues the DN under the next id (1, 2, 3 and so on) and returns that id. The password is not
    // kept.
    int sendReset(const std::string& dn, std::string_view, bool mustChange) override {
        pending.push_back({++next, dn});
        m_seen.mustChange = m_seen.mustChange || mustChange;
        ++m_seen.sends;
        return next;
    }
    // Answers first in, first out. Returns nullopt when nothing is pending; the bool argument is
    // not used, so an answer is ready at once.
    std::optional<ResetAnswer> nextAnswer(bool) override {
        if (pending.empty())
            return std::nullopt;
        // auto without a reference copies the pair, so erasing the front right after leaves id and
        // dn valid.
        const auto [id, dn] = pending.front();
        pending.erase(pending.begin());
        if (refused.count(dn))
            return ResetAnswer{id, false, "Insufficient access"};
        return ResetAnswer{id, true, {}};
    }
    // Each call counts a lookup. A DN listed in missing reports false and every other DN true; the
    // text argument is left as it came.
    bool exists(const std::string& dn, std::string&) override {
        ++m_seen.lookups;
        return missing.count(dn) == 0;
    }
    // Public so that ApplyRig can copy its refused and missing sets in after construction.
    std::vector<std::pair<int, std::string>> pending;
    std::set<std::string> refused;
    std::set<std::string> missing;
    int next = 0;

private:
    DirectorySeen& m_seen;
};

// advance logs how many rows are done. cancelled turns true once cancelAt advances have been
// logged, and never when cancelAt is empty. For example, with cancelAt 3 the apply sees a cancel
// after its third advance.
class RecordedProgress final : public ApplyProgress {
public:
    explicit RecordedProgress(std::vector<std::size_t>& log, std::optional<std::size_t> cancelAt)
        : m_log(log)
        , m_cancelAt(cancelAt) {}
    void advance(std::size_t done, std::size_t) override { m_log.push_back(done); }
    bool cancelled() override { return m_cancelAt && m_log.size() >= *m_cancelAt; }

private:
    std::vector<std::size_t>& m_log;
    std::optional<std::size_t> m_cancelAt;
};

// Wires the window's directory apply to fakes: the list save dialog, a progress factory and a door
// that builds an InstantDirectory per connection. Members initialise in declaration order, and
// listDialog, advances and cancelAt come before services, whose initialiser refers to them.
struct ApplyRig {
    explicit ApplyRig(Rig& rig)
        : m_rig(rig)
        , services{listDialog, [this](std::size_t) {
                       // The size argument is ignored. cancelAt is read when each progress object
                       // is made, so a test must set it before the click.
                       return std::make_unique<RecordedProgress>(advances, cancelAt);
                   }} {
        // Each connection builds a fresh directory with refused and missing copied from this rig
        // at that moment, so a test can change them between clicks. connections counts the calls,
        // and the directory is handed back as a FakeDoor's setting.
        rig.door = [this](const DirectoryLogin&) -> std::unique_ptr<Directory> {
            auto d = std::make_unique<InstantDirectory>(seen);
            d->refused = refused;
            d->missing = missing;
            ++connections;
            auto door = std::make_unique<FakeDoor>();
            door->setting = std::move(d);
            return door;
        };
        // The window keeps the address of services, so later changes that willChoose makes to
        // choose still reach it.
        rig.window->setDirectoryApply(&services);
    }
    // The connection dialog confirms once, for the next click.
    void willConnect() {
        // Each call queues one confirmed answer, with an LDAPS address, for one connection dialog.
        FakeConnectionDialog::Answer answer;
        answer.login.address.uri = "ldaps://dc.corp";
        m_rig.directoryDialog.answers.push_back(answer);
    }
    Rig& m_rig;
    // The operator's answer to the box after the list is chosen, and what each asking saw: the
    // list, whether a resume was offered, and how many connection dialogs had opened by then.
    void willChoose(ApplyChoice choice) {
        // connectionDialogs records how many connection dialogs had opened when the choice was
        // asked, so a test can show that the question comes before the connection.
        services.choose = [this, choice](const std::string& list, bool unfinished) {
            choices.push_back({list, unfinished, m_rig.directoryDialog.purposes.size()});
            return choice;
        };
    }
    struct Asked {
        std::string list;
        bool unfinished;
        std::size_t connectionDialogs;
    };
    std::vector<Asked> choices;
    FakeFileDialog listDialog;
    std::set<std::string> refused;
    std::set<std::string> missing;
    DirectorySeen seen;
    int connections = 0;
    std::vector<std::size_t> advances;
    std::optional<std::size_t> cancelAt;
    DirectoryApplyServices services;
};

} // namespace

// The warning, the list's save dialog, the connection, then each row coloured by its answer
// with the directory's text as tooltip; list and journal are written before the first reset.
void MainWindowTest::applyInTheDirectoryMarksEveryRow() {
    Rig& rig = *m_rig;
    ApplyRig apply(rig);
    rig.showActive();
    QVERIFY(!rig.button("imVerzeichnis")->isEnabled());
    // Carla's DN has a semicolon and more text after it. The journal keeps "CN=Carla,DC=corp ",
    // the part before the semicolon with its trailing space.
    rig.window->takeRows(reference::gridRows({{"anna", "ababa#00", "CN=Anna,DC=corp"},
                                              {"ben", "ebebe#11", "CN=Ben,DC=corp"},
                                              {"carla", "ococo#22", "CN=Carla,DC=corp ;x"}}));
    rig.window->skripterstellen.enable();
    // imVerzeichnis becomes usable together with export, once rows and the export command are
    // there.
    QVERIFY(rig.button("imVerzeichnis")->isEnabled());
    QTest::mouseClick(rig.find<QCheckBox>("mustChange"), Qt::LeftButton);
    // Only ben's reset will be refused.
    apply.refused = {"CN=Ben,DC=corp"};
    apply.listDialog.willConfirm("/mem/liste.txt");
    apply.willConnect();
    QTest::mouseClick(rig.button("imVerzeichnis"), Qt::LeftButton);
    QVERIFY2(rig.failures.shown.empty(),
             rig.failures.shown.empty() ? "" : rig.failures.shown.front().c_str());

    QCOMPARE(rig.messages.shown.front(), std::string(texts::exportWarning));
    // The summary names the refused account with its reason and the file that lists it.
    QCOMPARE(
        rig.messages.shown.back(),
        std::string("2 von 3 Konten geändert\n\nNicht gesetzt:\nben: Insufficient access\n\n") +
            texts::failedAccountsWritten("/mem/liste.fehlgeschlagen.txt"));
    // The file of refused accounts takes the list's name with .fehlgeschlagen.txt in place of
    // .txt. It holds one header line and one TAB-separated line per refused account.
    QCOMPARE(rig.files.bytes("/mem/liste.fehlgeschlagen.txt"),
             std::string("Anmeldename\tDN\tGrund\r\nben\tCN=Ben,DC=corp\tInsufficient access\r\n"));
    QCOMPARE(apply.connections, 1);
    // The one connection dialog, without the search's fields.
    QCOMPARE(rig.directoryDialog.purposes, std::vector<DirectoryPurpose>{DirectoryPurpose::Apply});
    // 3 sends and advances 1, 2 and 3 mean one reset and one progress step per row, and the ticked
    // mustChange reached the directory.
    QCOMPARE(apply.seen.sends, 3);
    QVERIFY(apply.seen.mustChange);
    QCOMPARE(apply.advances, (std::vector<std::size_t>{1, 2, 3}));
    QCOMPARE(rig.files.bytes("/mem/liste.txt"),
             std::string("anna\tababa#00\r\nben\tebebe#11\r\ncarla\tococo#22\r\n"));
    // The journal is the list path with .journal appended. It is complete, with anna Set and ben
    // Failed.
    const journal::Contents j = journal::parse(rig.files.bytes("/mem/liste.txt.journal"));
    QVERIFY(j.complete);
    QCOMPARE(j.rows.size(), std::size_t{3});
    QCOMPARE(j.rows[2].dn, std::string("CN=Carla,DC=corp "));
    QVERIFY(j.rows[0].state == journal::RowState::Set);
    QVERIFY(j.rows[1].state == journal::RowState::Failed);
    {
        // As tarvelin-batch --resume reads it: this list's run, with the window's setting; only
        // the refused account is left to send.
        const ResumedRun resumed = resumeRun(rig.files, "/mem/liste.txt");
        QVERIFY(resumed.mustChange);
        QCOMPARE(resumed.todo, (std::vector<std::size_t>{1}));
        QCOMPARE(resumed.rows[1].password, std::string("ebebe#11"));
    }

    const QAbstractItemModel* grid = rig.gitter()->model();
    // Set and refused rows get different valid background colours, shown on (0, 0) and (1, 2). The
    // tooltips give the directory's text, or "gesetzt".
    const QColor set = grid->data(grid->index(0, 0), Qt::BackgroundRole).value<QColor>();
    const QColor refused = grid->data(grid->index(1, 2), Qt::BackgroundRole).value<QColor>();
    QVERIFY(set.isValid() && refused.isValid() && set != refused);
    QCOMPARE(grid->data(grid->index(1, 0), Qt::ToolTipRole).toString(),
             QStringLiteral("Insufficient access"));
    QCOMPARE(grid->data(grid->index(0, 1), Qt::ToolTipRole).toString(), QStringLiteral("gesetzt"));
    // The reason in the table itself: the refused row shows it in place of its password.
    QCOMPARE(grid->data(grid->index(1, 1), Qt::DisplayRole).toString(),
             QStringLiteral("Insufficient access"));
    QCOMPARE(grid->data(grid->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("ababa#00"));

    // A second run on the same list is its resume (the first is unfinished): only the refused
    // account is sent again, and refused again.
    apply.listDialog.willConfirm("/mem/liste.txt");
    apply.willConnect();
    QTest::mouseClick(rig.button("imVerzeichnis"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    // Sends go from 3 to 4, so only ben was sent again.
    QCOMPARE(apply.seen.sends, 4);
    QVERIFY(rig.messages.shown.back().find("ben: Insufficient access") != std::string::npos);
    // New rows lose the old marks.
    rig.window->takeRows(reference::gridRows({{"dora", "ididi#33", "CN=Dora,DC=corp"}}));
    // After takeRows, the background role gives an invalid QVariant, meaning no colour.
    QVERIFY(!grid->data(grid->index(0, 0), Qt::BackgroundRole).isValid());
}

void MainWindowTest::applyInTheDirectoryStopsOnAbbrechen() {
    Rig& rig = *m_rig;
    ApplyRig apply(rig);
    std::vector<reference::Row> rows;
    for (int i = 0; i < 100; ++i)
        rows.push_back({"u" + std::to_string(i), "ababa#00", "CN=U" + std::to_string(i) + ",DC=c"});
    rig.window->takeRows(reference::gridRows(rows));
    rig.window->skripterstellen.enable();
    // With cancelAt 3, the apply sees the cancel after its third advance, long before the 100 rows
    // are done.
    apply.cancelAt = 3;
    apply.listDialog.willConfirm("/mem/liste.txt");
    apply.willConnect();
    QTest::mouseClick(rig.button("imVerzeichnis"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    QVERIFY(apply.seen.sends < 100);
    const journal::Contents j = journal::parse(rig.files.bytes("/mem/liste.txt.journal"));
    int set = 0;
    for (const journal::Row& row : j.rows) {
        QVERIFY(row.state != journal::RowState::InDoubt); // every answer in flight was awaited
        set += row.state == journal::RowState::Set ? 1 : 0;
    }
    // No DN is refused here, so every reset sent is confirmed, and the count of Set rows equals
    // the number of sends.
    QCOMPARE(set, apply.seen.sends);
    QVERIFY(rig.messages.shown.back().find("Abgebrochen") != std::string::npos);
}

// A list without a journal at the chosen path: one question, before any connection; "no"
// leaves it and connects to nothing, "yes" replaces it and sends.
void MainWindowTest::applyAsksOnceBeforeReplacingAList() {
    Rig& rig = *m_rig;
    ApplyRig apply(rig);
    rig.window->takeRows(reference::gridRows({{"anna", "ababa#00", "CN=Anna,DC=corp"}}));
    // An existing list sits at the chosen path, with no journal beside it.
    rig.files.put("/mem/liste.txt", "alt\r\n");

    // "no" stops the apply before any connection: none is counted, the old list keeps its bytes
    // and no journal is made. No connection answer is queued for this click because no dialog is
    // expected.
    rig.messages.answer = false;
    apply.listDialog.willConfirm("/mem/liste.txt");
    QTest::mouseClick(rig.button("imVerzeichnis"), Qt::LeftButton);
    QVERIFY(rig.failures.shown.empty());
    QCOMPARE(rig.messages.asked,
             std::vector<std::string>{texts::listExistsQuestion("/mem/liste.txt")});
    QCOMPARE(apply.connections, 0);
    QCOMPARE(rig.files.bytes("/mem/liste.txt"), std::string("alt\r\n"));
    QVERIFY(!rig.files.exists("/mem/liste.txt.journal"));

    // "yes" gives one question, one connection and one reset, and the list is replaced.
    rig.messages.answer = true;
    rig.messages.asked.clear();
    apply.listDialog.willConfirm("/mem/liste.txt");
    apply.willConnect();
    QTest::mouseClick(rig.button("imVerzeichnis"), Qt::LeftButton);
    QVERIFY2(rig.failures.shown.empty(),
             rig.failures.shown.empty() ? "" : rig.failures.shown.front().c_str());
    QCOMPARE(rig.messages.asked.size(), std::size_t{1});
    QCOMPARE(apply.connections, 1);
    QCOMPARE(apply.seen.sends, 1);
    QCOMPARE(rig.files.bytes("/mem/liste.txt"), std::string("anna\tababa#00\r\n"));
    QCOMPARE(rig.messages.shown.back(), std::string("1 von 1 Konten geändert"));
}

// "Nur prüfen" marks each row found or missing and writes nothing; "Setzen" with "Zettel (PDF)"
// sends, names the refused account in the summary and its file, and prints slips for the
// confirmed account only; the next click notices the unfinished run before the connection
// dialog and resumes it with the list's passwords, not the table's; once the directory has
// confirmed every row the file names none and the list is not sent again.
void MainWindowTest::applyChecksSendsAndResumes() {
    Rig& rig = *m_rig;
    ApplyRig apply(rig);
    rig.window->takeRows(reference::gridRows(
        {{"anna", "ababa#00", "CN=Anna,DC=corp"}, {"ben", "ebebe#11", "CN=Ben,DC=corp"}}));
    rig.window->skripterstellen.enable();
    const QAbstractItemModel* grid = rig.gitter()->model();

    // ben's DN is missing from the directory for the check run.
    apply.missing = {"CN=Ben,DC=corp"};
    apply.willChoose(ApplyChoice::Check);
    apply.listDialog.willConfirm("/mem/liste.txt");
    apply.willConnect();
    QTest::mouseClick(rig.button("imVerzeichnis"), Qt::LeftButton);
    QVERIFY2(rig.failures.shown.empty(),
             rig.failures.shown.empty() ? "" : rig.failures.shown.front().c_str());
    QCOMPARE(apply.choices.size(), std::size_t{1});
    QCOMPARE(apply.choices[0].list, std::string("/mem/liste.txt"));
    QVERIFY(!apply.choices[0].unfinished);
    // connectionDialogs is 0 for the first choice, so it was asked before any connection dialog
    // opened.
    QCOMPARE(apply.choices[0].connectionDialogs, std::size_t{0});
    // Two lookups, one per row, and no reset. A check writes no list, no journal and no file of
    // refused accounts.
    QCOMPARE(apply.seen.lookups, 2);
    QCOMPARE(apply.seen.sends, 0);
    QVERIFY(!rig.files.exists("/mem/liste.txt"));
    QVERIFY(!rig.files.exists("/mem/liste.txt.journal"));
    QVERIFY(!rig.files.exists("/mem/liste.fehlgeschlagen.txt"));
    QCOMPARE(rig.messages.shown.back(),
             texts::applyCheckSummary(1, 2) +
                 "\n\nNicht gefunden:\nben: " + std::string(texts::applyCheckMissing));
    // The missing row shows the missing text in its password cell. The found row keeps its
    // password and has the found text as its tooltip.
    QCOMPARE(grid->data(grid->index(1, 1), Qt::DisplayRole).toString(),
             q(texts::applyCheckMissing));
    QCOMPARE(grid->data(grid->index(0, 0), Qt::ToolTipRole).toString(), q(texts::applyCheckFound));
    QCOMPARE(grid->data(grid->index(0, 1), Qt::DisplayRole).toString(), QStringLiteral("ababa#00"));

    // Second run: handout ticked, nothing missing, ben refused, and Send chosen.
    QTest::mouseClick(rig.find<QCheckBox>("handout"), Qt::LeftButton);
    QVERIFY(rig.window->handout.isTicked());
    apply.missing.clear();
    apply.refused = {"CN=Ben,DC=corp"};
    apply.willChoose(ApplyChoice::Send);
    apply.listDialog.willConfirm("/mem/liste.txt");
    apply.willConnect();
    QTest::mouseClick(rig.button("imVerzeichnis"), Qt::LeftButton);
    QVERIFY2(rig.failures.shown.empty(),
             rig.failures.shown.empty() ? "" : rig.failures.shown.front().c_str());
    QCOMPARE(apply.seen.sends, 2);
    QCOMPARE(rig.files.bytes("/mem/liste.fehlgeschlagen.txt"),
             std::string("Anmeldename\tDN\tGrund\r\nben\tCN=Ben,DC=corp\tInsufficient access\r\n"));
    {
        // The PDF lies in the fake file system, so it is copied to a real temporary file for the
        // extractor. Only anna's slip is printed; ben, refused, gets none, and his password does
        // not appear.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
        writeFile(pdf, rig.files.bytes("/mem/liste.pdf"));
        const testing::ToolRun text = testing::pdfRawText(QFile::encodeName(pdf).toStdString());
        QVERIFY2(text.started, testing::popplerMissing);
        QVERIFY2(text.out.find("anna\nPasswort\nababa#00") != std::string::npos, text.out.c_str());
        QVERIFY2(text.out.find("ben") == std::string::npos, text.out.c_str());
        QVERIFY2(text.out.find("ebebe#11") == std::string::npos, text.out.c_str());
    }

    // Other rows in the table meanwhile: the resume sends the list's password, and shows it.
    rig.window->takeRows(reference::gridRows({{"zoe", "zozoz#99", "CN=Zoe,DC=corp"}}));
    apply.refused.clear();
    const std::size_t dialogsBefore = rig.directoryDialog.purposes.size();
    apply.listDialog.willConfirm("/mem/liste.txt");
    apply.willConnect();
    rig.messages.answer = false; // the slips of the first run stay
    QTest::mouseClick(rig.button("imVerzeichnis"), Qt::LeftButton);
    QVERIFY2(rig.failures.shown.empty(),
             rig.failures.shown.empty() ? "" : rig.failures.shown.front().c_str());
    // The choice is asked with unfinished set and before this click's connection dialog. Sends
    // rise to 3, so only ben was sent. The table shows the list's rows, anna and ben, rather than
    // zoe, with ben's password taken from the list. The file of refused accounts keeps only its
    // header.
    QCOMPARE(apply.choices.size(), std::size_t{3});
    QVERIFY(apply.choices.back().unfinished);
    QCOMPARE(apply.choices.back().connectionDialogs, dialogsBefore);
    QCOMPARE(apply.seen.sends, 3);
    QCOMPARE(rig.messages.shown.back(), std::string("2 von 2 Konten geändert"));
    QCOMPARE(grid->rowCount(), 2);
    QCOMPARE(grid->data(grid->index(1, 0), Qt::DisplayRole).toString(), QStringLiteral("ben"));
    QCOMPARE(grid->data(grid->index(1, 1), Qt::DisplayRole).toString(), QStringLiteral("ebebe#11"));
    QCOMPARE(grid->data(grid->index(1, 1), Qt::ToolTipRole).toString(), q(texts::applySetOutcome));
    QCOMPARE(rig.files.bytes("/mem/liste.fehlgeschlagen.txt"),
             std::string("Anmeldename\tDN\tGrund\r\n"));

    // Once every row is confirmed, the click asks no choice and reports the list as finished.
    // directoryDialog.purposes grows by one on this click, with no answer queued for it.
    apply.listDialog.willConfirm("/mem/liste.txt");
    QTest::mouseClick(rig.button("imVerzeichnis"), Qt::LeftButton);
    QCOMPARE(rig.messages.shown.back(), texts::applyListFinished("/mem/liste.txt"));
    QCOMPARE(apply.choices.size(), std::size_t{3});
    QCOMPARE(rig.directoryDialog.purposes.size(), dialogsBefore + 1);
}

// QTEST_MAIN builds the application object and runs every test slot of MainWindowTest, honouring
// QTest's command-line options such as the choice of test functions.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
