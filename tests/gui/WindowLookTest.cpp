// How the window looks: one font size across the panel, a minimum size at which no control is
// cut off, the dn column that widens, the directory buttons' own pictures, the tick list's
// context menu, the file dialogs in German, and the progress dialog of "Im Verzeichnis setzen"
// (rate and time left with a decimal comma; closed before the summary). Screenshots of the
// window and the progress dialog go to the build's test-artefacts folder.

#include "Main/FileDialog.h"
#include "Main/MessageBoxes.h"
#include "Main/QtDirectoryApply.h"
#include "Main/QtFileDialog.h"
#include "Main/Startup.h"
#include "Main/Tfmain.h"
#include "Main/UpDown.h"
#include "accounts/Collation.h"
#include "gui/GuiFakes.h"
#include "reference/TableRows.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <chrono>
#include <thread>

using namespace tarvelin;
using namespace tarvelin::testing;

namespace {

// Whether `control` shows its whole caption: a speed button draws frame, picture, a gap of 4
// pixels and the caption side by side; every other control wants its size hint.
bool showsItsText(const QWidget* control) {
    // The width needed is the frame on both sides, the icon width, the 4-pixel gap and the
    // caption's advance; for example, frame 2, icon 16 and caption 60 need 2*2+16+4+60 = 84 pixels
    // of button width or more.
    if (const auto* b = qobject_cast<const QToolButton*>(control)) {
        const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
        return 2 * frame + b->iconSize().width() + 4 +
                   b->fontMetrics().horizontalAdvance(b->text()) <=
               b->width();
    }
    // The test is strictly less than, so a field exactly one text line high counts as cut off.
    if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const UpDown*>(control))
        return control->fontMetrics().height() < control->height(); // no caption: a line fits
    // A label must fit its whole text, measured as a single line, in width, and the font's line
    // height in height.
    if (const auto* l = qobject_cast<const QLabel*>(control))
        return l->fontMetrics().horizontalAdvance(l->text()) <= l->width() &&
               l->fontMetrics().height() <= l->height();
    // Any other control passes only when it is at least as wide and as tall as its size hint.
    const QSize wanted = control->sizeHint();
    return wanted.width() <= control->width() && wanted.height() <= control->height();
}

// Records the summary and whether a progress dialog was still on screen when it came.
class SummaryBoxes final : public MessageBoxes {
public:
    // The text is recorded on every call, so `shown` and `progressOpenAtShow` stay the same length
    // and pair up by index.
    void show(std::string_view text) override {
        shown.emplace_back(text);
        bool open = false;
        // Either search finding a visible progress dialog marks it open. `window` must be set
        // before the first message, because the second loop dereferences it.
        for (const QWidget* w : QApplication::topLevelWidgets())
            open = open || (qobject_cast<const QProgressDialog*>(w) && w->isVisible());
        for (const QProgressDialog* p : window->findChildren<QProgressDialog*>())
            open = open || p->isVisible();
        progressOpenAtShow.push_back(open);
    }
    // Every question is answered yes, so a run never stops at a confirmation.
    bool askYesNo(std::string_view) override { return true; }
    std::vector<std::string> shown;
    std::vector<bool> progressOpenAtShow;
    QWidget* window = nullptr;
};

// Accepts every reset after a short while, as a directory does.
class SlowDirectory final : public PasswordDirectory {
public:
    // Ids count up from 1 and are queued in the order the resets are sent.
    int sendReset(const std::string&, std::string_view, bool) override {
        pending.push_back(++next);
        return next;
    }
    // A call without waiting never yields an answer. A waiting call answers the oldest pending
    // reset as accepted after 20 ms, which is what gives the progress test its rate of about 50 a
    // second.
    std::optional<ResetAnswer> nextAnswer(bool wait) override {
        if (pending.empty() || !wait)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const int id = pending.front();
        pending.erase(pending.begin());
        return ResetAnswer{id, true, {}};
    }
    // Every account is reported as existing, and the string argument is left untouched.
    bool exists(const std::string&, std::string&) override { return true; }
    std::vector<int> pending;
    int next = 0;
};

// The real progress dialog; what it showed after every answer is recorded.
class WatchedProgress final : public ApplyProgress {
public:
    // The real dialog is created at once through showApplyProgress. `labels` is held by reference,
    // so it must outlive this object.
    WatchedProgress(QWidget* window, std::size_t total, QStringList& labels)
        : m_real(showApplyProgress(window, total))
        , m_window(window)
        , m_labels(labels) {}
    // The real dialog is advanced first, so the label read back is the one just set. The dialog is
    // found by its object name, and the screenshot is taken after the third answer.
    void advance(std::size_t done, std::size_t failed) override {
        m_real->advance(done, failed);
        auto* dialog = m_window->findChild<QProgressDialog*>(QStringLiteral("applyProgress"));
        QVERIFY(dialog && dialog->isVisible());
        m_labels << dialog->labelText();
        if (done == 3) {
            QDir().mkpath(QStringLiteral(TARVELIN_ARTEFACT_DIR));
            QVERIFY(
                dialog->grab().save(QStringLiteral(TARVELIN_ARTEFACT_DIR "/apply-progress.png")));
        }
    }
    // Cancelling is whatever the real dialog reports.
    bool cancelled() override { return m_real->cancelled(); }

private:
    std::unique_ptr<ApplyProgress> m_real;
    QWidget* m_window;
    QStringList& m_labels;
};

// A window wired to the WindowFakes and to its own SummaryBoxes. Every directory login yields a
// FakeDoor whose setting directory is a SlowDirectory.
struct Rig : WindowFakes {
    Rig()
        : window(std::make_unique<Tfmain>(
              WindowServices{open, save, messages, failures, files, random, launcher, collation,
                             "/mem/ausnahmen.txt", &directoryDialog, nullptr,
                             [](const DirectoryLogin&, Secret&) -> std::unique_ptr<Directory> {
                                 auto door = std::make_unique<FakeDoor>();
                                 door->setting = std::make_unique<SlowDirectory>();
                                 return door;
                             }})) {
        // This can only be set once the window exists, and SummaryBoxes::show reads it.
        messages.window = window.get();
    }
    // Only direct children of Panel1 are returned, so widgets nested inside those controls are not
    // checked.
    QList<QWidget*> panelControls() const {
        return window->findChild<QWidget*>(QStringLiteral("Panel1"))
            ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    }
    // Declared before `window`, so it is built before the window that is given it and destroyed
    // after it.
    SummaryBoxes messages;
    std::unique_ptr<Tfmain> window;
};

// Pictures are compared as 16 by 16 images, so two icons count as equal only when they render the
// same at that size.
QImage pictureOf(const QToolButton* b) {
    return b->icon().pixmap(16, 16).toImage();
}

} // namespace

class WindowLookTest : public QObject {
    Q_OBJECT
private slots:
    // The translator is a member, so Qt's German texts stay installed for every test; the file
    // dialog test depends on this.
    void initTestCase() { QVERIFY(prepareApplication(*qApp, m_qtTexts)); }
    void onePixelSizeAcrossThePanel();
    void atTheMinimumSizeNothingIsCutOff();
    void theDnColumnWidensWithTheWindow();
    void theDirectoryButtonsHavePicturesOfTheirOwn();
    void theTickListsContextMenuTicksAllNoneOrTurnsThemOver();
    void theFileDialogsSpeakGerman();
    void progressShowsRateAndTimeLeftAndClosesBeforeTheSummary();

private:
    QTranslator m_qtTexts;
};

void WindowLookTest::onePixelSizeAcrossThePanel() {
    Rig rig;
    rig.window->show();
    const QList<QWidget*> controls = rig.panelControls();
    // Requiring more than 20 controls keeps a lookup that finds almost nothing from passing.
    QVERIFY(controls.size() > 20);
    // The first control's size is the reference. A font set in points reports -1 here, which the
    // check for 9 or more rejects.
    const int pixels = controls.front()->font().pixelSize();
    QVERIFY(pixels >= 9);
    for (const QWidget* control : controls) {
        QVERIFY2(control->font().pixelSize() == pixels, qPrintable(control->objectName()));
        QVERIFY2(showsItsText(control), qPrintable(control->objectName()));
    }
    // mkpath also succeeds when the folder already exists.
    QDir().mkpath(QStringLiteral(TARVELIN_ARTEFACT_DIR));
    QVERIFY(rig.window->grab().save(QStringLiteral(TARVELIN_ARTEFACT_DIR "/window.png")));
}

void WindowLookTest::atTheMinimumSizeNothingIsCutOff() {
    Rig rig;
    rig.window->show();
    const QSize smallest = rig.window->minimumSize();
    QVERIFY(smallest.width() > 640 && smallest.width() <= 854); // the layout table's width fits
    QVERIFY(smallest.height() > 86 + 19);
    rig.window->resize(320, 100); // asks for less than the minimum
    // QTRY_COMPARE polls, because the resize reaches the window through the event loop, and the
    // request is clamped up to the minimum.
    QTRY_COMPARE(rig.window->size(), smallest);
    const QRect inside = rig.window->rect();
    for (const QWidget* control : rig.panelControls()) {
        // The control's origin is mapped into window coordinates to test it against the window;
        // the next check tests it against its own parent.
        const QRect at(control->mapTo(rig.window.get(), QPoint(0, 0)), control->size());
        QVERIFY2(inside.contains(at), qPrintable(control->objectName()));
        QVERIFY2(control->parentWidget()->rect().contains(control->geometry()),
                 qPrintable(control->objectName()));
        QVERIFY2(showsItsText(control), qPrintable(control->objectName()));
    }
    // These three are required only to lie inside the window with some height left; their text is
    // not checked.
    for (const char* name : {"CheckList", "gitter", "StatusBar1"}) {
        const QWidget* w = rig.window->findChild<QWidget*>(QLatin1String(name));
        const QRect at(w->mapTo(rig.window.get(), QPoint(0, 0)), w->size());
        QVERIFY2(inside.contains(at) && at.height() > 0, name);
    }
    // The status bar's first panel is a label outside Panel1, so it is checked here on its own.
    const auto* notice = rig.window->findChild<QLabel*>(QStringLiteral("StatusBar1Panel0"));
    QVERIFY(showsItsText(notice));
}

void WindowLookTest::theDnColumnWidensWithTheWindow() {
    Rig rig;
    rig.window->show();
    QTableView* table = rig.window->findChild<QTableView*>(QStringLiteral("gitter"));
    QCOMPARE(table->columnWidth(2), 339); // the layout table's width
    rig.window->resize(1200, 700);
    QTRY_COMPARE(rig.window->size(), QSize(1200, 700));
    // The first two columns keep their fixed widths of 105 and 165 when the window grows.
    QCOMPARE(table->columnWidth(0), 105);
    QCOMPARE(table->columnWidth(1), 165);
    // The columns now fill the table's inside exactly: the dn column took the rest.
    QCOMPARE(105 + 165 + table->columnWidth(2), table->viewport()->width());
    // Going back to 854 by 602 must narrow the dn column to 339 again, so the widening is not
    // one-way.
    rig.window->resize(854, 602);
    QTRY_COMPARE(rig.window->size(), QSize(854, 602));
    QCOMPARE(table->columnWidth(2), 339);
}

void WindowLookTest::theDirectoryButtonsHavePicturesOfTheirOwn() {
    Rig rig;
    const auto button = [&](const char* name) {
        return rig.window->findChild<QToolButton*>(QLatin1String(name));
    };
    const QImage read = pictureOf(button("verzeichnis"));
    const QImage apply = pictureOf(button("imVerzeichnis"));
    QVERIFY(!read.isNull() && !apply.isNull());
    // Each directory button must differ from the other one and from each of the four other speed
    // buttons.
    QVERIFY(read != apply);
    for (const char* other : {"go", "pwerstellen", "skripterstellen", "SpeedButton1"}) {
        QVERIFY2(read != pictureOf(button(other)), other);
        QVERIFY2(apply != pictureOf(button(other)), other);
    }
}

void WindowLookTest::theTickListsContextMenuTicksAllNoneOrTurnsThemOver() {
    Rig rig;
    // The rows start ticked, unticked, ticked, that is "x-x", with ben selected.
    rig.window->CheckList.assign({"anna", "ben", "carla"}, {1, 0, 1});
    rig.window->CheckList.select(1);
    QListView* list = rig.window->findChild<QListView*>(QStringLiteral("CheckList"));
    QCOMPARE(list->contextMenuPolicy(), Qt::ActionsContextMenu);
    QStringList captions;
    for (const QAction* a : list->actions())
        captions << a->text();
    QCOMPARE(captions,
             (QStringList{QStringLiteral("Alle ankreuzen"), QStringLiteral("Keine ankreuzen"),
                          QStringLiteral("Auswahl umkehren")}));
    // Builds one character per row: x for checked, - for any other state.
    const auto ticks = [&] {
        QString shown;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            shown +=
                list->model()->data(list->model()->index(row, 0), Qt::CheckStateRole).toInt() ==
                        Qt::Checked
                    ? QLatin1Char('x')
                    : QLatin1Char('-');
        return shown;
    };
    // The third action turns over every tick, so "x-x" becomes "-x-", and the holder agrees with
    // the model.
    list->actions().at(2)->trigger();
    QCOMPARE(ticks(), QStringLiteral("-x-"));
    QVERIFY(!rig.window->CheckList.isTicked(0) && rig.window->CheckList.isTicked(1));
    // The first action ticks all and the second ticks none; neither changes the selection or the
    // row count.
    list->actions().at(0)->trigger();
    QCOMPARE(ticks(), QStringLiteral("xxx"));
    list->actions().at(1)->trigger();
    QCOMPARE(ticks(), QStringLiteral("---"));
    QCOMPARE(rig.window->CheckList.selected(), 1LL); // the found account stays selected
    QCOMPARE(list->model()->rowCount(), 3);
}

// The program's own open dialog, with Qt's German texts loaded as at the start.
void WindowLookTest::theFileDialogsSpeakGerman() {
    // run blocks in the modal dialog. The zero-delay timer fires once the dialog's event loop
    // runs, reads the captions and rejects the dialog, so run returns false.
    QtFileDialog open(QtFileDialog::Purpose::Open);
    QStringList buttons;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        for (const QAbstractButton* b : dialog->findChild<QDialogButtonBox*>()->buttons())
            buttons << b->text();
        dialog->reject();
    });
    QVERIFY(!open.run());
    QVERIFY2(buttons.contains(QStringLiteral("Abbrechen")), qPrintable(buttons.join(u'|')));
    // The expected caption keeps the mnemonic ampersand, as the button text holds it.
    QVERIFY2(buttons.contains(QStringLiteral("&Öffnen")), qPrintable(buttons.join(u'|')));
}

void WindowLookTest::progressShowsRateAndTimeLeftAndClosesBeforeTheSummary() {
    Rig rig;
    rig.window->show();
    FakeFileDialog listDialog;
    QStringList labels;
    // Each apply run gets a WatchedProgress wrapped around the real dialog and built with the row
    // total.
    DirectoryApplyServices apply{listDialog, [&](std::size_t total) {
                                     return std::make_unique<WatchedProgress>(rig.window.get(),
                                                                              total, labels);
                                 }};
    rig.window->setDirectoryApply(&apply);
    // Four rows mean four answers from SlowDirectory and so four recorded labels.
    rig.window->takeRows(reference::gridRows({{"anna", "ababa#00", "CN=Anna,DC=corp"},
                                                       {"ben", "ebebe#11", "CN=Ben,DC=corp"},
                                                       {"carla", "ococo#22", "CN=Carla,DC=corp"},
                                                       {"dora", "ididi#33", "CN=Dora,DC=corp"}}));
    rig.window->skripterstellen.enable();
    // The list dialog confirms /mem/liste.txt, and the directory dialog gets one default answer.
    listDialog.willConfirm("/mem/liste.txt");
    rig.directoryDialog.answers.emplace_back();
    QTest::mouseClick(rig.window->findChild<QToolButton*>(QStringLiteral("imVerzeichnis")),
                      Qt::LeftButton);
    // The checks below rely on the click finishing the whole apply before it returns.
    QVERIFY(rig.failures.shown.empty());

    QCOMPARE(labels.size(), 4);
    // About 50 answers a second here: a rate with its decimal comma, never the old "0.0/s".
    const QRegularExpression line(
        QStringLiteral("^\\d von 4, 0 fehlgeschlagen, [1-9]\\d*,\\d/s, noch \\d+:\\d\\d min$"));
    for (const QString& label : labels)
        QVERIFY2(line.match(label).hasMatch(), qPrintable(label));
    QCOMPARE(rig.messages.shown.back(), std::string("4 von 4 Konten geändert"));
    // The summary must arrive with no progress dialog visible, and none may be left as a child of
    // the window.
    QCOMPARE(rig.messages.progressOpenAtShow.back(), false);
    QVERIFY(rig.window->findChildren<QProgressDialog*>().isEmpty());
}

QTEST_MAIN(WindowLookTest)
#include "WindowLookTest.moc"
