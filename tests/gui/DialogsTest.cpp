// The real Qt dialogs and boxes, driven the way an operator uses them: a QTimer finds the modal
// window, waits until it is ready for typing, and answers with the keyboard.

#include "Main/QtFileDialog.h"
#include "Main/QtMessageBoxes.h"
#include "Main/Startup.h"
#include "Main/WindowTexts.h"
#include "messages/SharedTexts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <cstdlib>
#include <functional>

using namespace tarvelin;

namespace {

// Drives the program's real Qt file dialogs and message boxes the way an operator would. Each test
// arms whenModal before the blocking call. Once the dialog is open, the timer's ticks run inside
// that dialog's own event loop, wait for a readiness check such as the name field holding focus,
// and then answer with keys or clicks. initTestCase has to run first, because it loads Qt's German
// texts and several checks compare translated button labels. q converts the program's UTF-8 string
// views using their explicit length, so a view without a terminating zero converts correctly.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Runs `answer` on the modal window of type W once `ready` says it can take input; gives up
// after a few seconds (the modal loop is then closed so the test fails instead of hanging).
template <class W> void whenModal(std::function<bool(W*)> ready, std::function<void(W*)> answer) {
    // whenModal returns before the dialog opens, and the caller then blocks inside the dialog. The
    // timer and the try counter therefore live on the heap, and the slot frees them itself. Ticks
    // come every 10 ms for up to 500 tries, which is about five seconds.
    auto* timer = new QTimer;
    auto* tries = new int(0);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        auto* modal = qobject_cast<W*>(QApplication::activeModalWidget());
        // If a modal window of another type is open, the cast to W fails and the timer simply
        // keeps waiting.
        if (modal && ready(modal)) {
            // The timer is stopped before answer runs, so no later tick can call answer a second
            // time while it is still running.
            timer->stop();
            answer(modal);
            timer->deleteLater();
            delete tries;
            return;
        }
        // On giving up, whatever modal window is open gets closed. The blocking run() then returns
        // and the test's checks fail instead of hanging.
        if (++*tries > 500) {
            timer->stop();
            if (auto* widget = QApplication::activeModalWidget())
                widget->close();
            timer->deleteLater();
            delete tries;
        }
    });
    timer->start(10);
}

// Looks up the name field by its object name inside the widget-based QFileDialog and returns null
// if no such field exists.
QLineEdit* nameField(QFileDialog* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// The dialog counts as ready only once its name field holds the application focus. A missing field
// counts as not ready.
bool nameFieldFocused(QFileDialog* dialog) {
    QLineEdit* field = nameField(dialog);
    return field && QApplication::focusWidget() == field;
}

// selectAll makes the typed text replace a name already shown, such as a remembered konten.txt,
// instead of being appended to it. Return then accepts, like the operator's Enter.
void typeAndEnter(QFileDialog* dialog, const QString& text) {
    QLineEdit* field = nameField(dialog);
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// Returns the text of the button with AcceptRole, which depends on the purpose ("&Öffnen" or
// "S&peichern"). Returns an empty string when there is no button box or no accept button.
QString acceptButtonText(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    const QList<QAbstractButton*> all = buttons ? buttons->buttons() : QList<QAbstractButton*>();
    for (QAbstractButton* b : all)
        if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole)
            return b->text();
    return {};
}

} // namespace

class DialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void nameFilters();
    void openTakesATypedFullPathAndRemembersIt();
    void openAcceptsANewNameAndAddsTheExtension();
    void saveReplacesWithoutAskingAndRemembersTheFilter();
    void saveGivesATypedNameTheExtensionOfTheChosenFilter();
    void simpleMessageBox();
    void questionDefaultsToNo();
    void failureBox();

private:
    QTranslator m_qtTexts;
};

void DialogsTest::initTestCase() {
    // prepareApplication also sets the application name and version that the next two checks
    // compare.
    QVERIFY2(prepareApplication(*qApp, m_qtTexts), "qtbase_de.qm not found");
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Tarvelin"));
    QCOMPARE(QApplication::applicationVersion(), QStringLiteral("1.1.0.5"));
}

void DialogsTest::nameFilters() {
    QCOMPARE(
        QtFileDialog::nameFilters(texts::openFilter),
        QStringList({q("Text-Dateien (*.txt)"), q("CSV-Dateien (*.csv)"), q("Alle Dateien (*)")}));
    QCOMPARE(QtFileDialog::nameFilters(texts::saveFilter),
             QStringList({q("VB-Skripte (*.vbs)"), q("PowerShell-Skripte (*.ps1)"),
                          q("alle Dateien (*)")}));
}

// When the dialog opens its name field has the focus: a typed full path and Enter accept it.
void DialogsTest::openTakesATypedFullPathAndRemembersIt() {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("konten.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QtFileDialog open(QtFileDialog::Purpose::Open);
    QString acceptText;
    QString firstFilter;
    // The answer is armed before run(), because run blocks until the dialog closes and the answer
    // executes from inside it.
    whenModal<QFileDialog>(nameFieldFocused, [&](QFileDialog* dialog) {
        acceptText = acceptButtonText(dialog);
        firstFilter = dialog->selectedNameFilter();
        typeAndEnter(dialog, path);
    });
    const auto chosen = open.run();
    QVERIFY(chosen.has_value());
    QCOMPARE(QString::fromStdString(*chosen), path);
    QCOMPARE(firstFilter, q("Text-Dateien (*.txt)"));
    QCOMPARE(acceptText, q("&Öffnen")); // Qt's own texts in German

    // The next run opens with that file; cancelling it changes nothing, so the run after it
    // opens with the same file again.
    for (int run = 0; run < 2; ++run) {
        QString shownName;
        QString shownFolder;
        whenModal<QFileDialog>(nameFieldFocused, [&](QFileDialog* dialog) {
            shownName = nameField(dialog)->text();
            shownFolder = dialog->directory().absolutePath();
            QTest::keyClick(nameField(dialog), Qt::Key_Escape);
        });
        QVERIFY(!open.run().has_value());
        QCOMPARE(shownName, QStringLiteral("konten.txt"));
        QCOMPARE(shownFolder, QDir(folder.path()).absolutePath());
    }
}

void DialogsTest::openAcceptsANewNameAndAddsTheExtension() {
    QTemporaryDir folder;
    QtFileDialog open(QtFileDialog::Purpose::Open);
    whenModal<QFileDialog>(nameFieldFocused, [&](QFileDialog* dialog) {
        typeAndEnter(dialog, folder.filePath(QStringLiteral("neu")));
    });
    const auto chosen = open.run();
    QVERIFY(chosen.has_value());
    QCOMPARE(QString::fromStdString(*chosen), folder.filePath(QStringLiteral("neu.txt")));
    // Open accepts a name that does not exist yet. The dialog adds .txt from the selected filter
    // but creates no file.
    QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("neu.txt"))));
}

void DialogsTest::saveReplacesWithoutAskingAndRemembersTheFilter() {
    QTemporaryDir folder;
    const QString existing = folder.filePath(QStringLiteral("alt.vbs"));
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QtFileDialog save(QtFileDialog::Purpose::Save);
    QString acceptText;
    whenModal<QFileDialog>(nameFieldFocused, [&](QFileDialog* dialog) {
        acceptText = acceptButtonText(dialog);
        QCOMPARE(dialog->nameFilters(),
                 QStringList({q("VB-Skripte (*.vbs)"), q("PowerShell-Skripte (*.ps1)"),
                              q("alle Dateien (*)")}));
        // Choosing all files here sets up the check that the next save run opens with this filter
        // preselected.
        dialog->selectNameFilter(q("alle Dateien (*)"));
        typeAndEnter(dialog, existing); // no question about replacing it
    });
    auto chosen = save.run();
    QVERIFY(chosen.has_value());
    QCOMPARE(QString::fromStdString(*chosen), existing);
    QCOMPARE(acceptText, q("S&peichern"));

    QString filterShown;
    whenModal<QFileDialog>(nameFieldFocused, [&](QFileDialog* dialog) {
        filterShown = dialog->selectedNameFilter();
        typeAndEnter(dialog, folder.filePath(QStringLiteral("neu")));
    });
    chosen = save.run();
    QVERIFY(chosen.has_value());
    QCOMPARE(filterShown, q("alle Dateien (*)"));
    // Although "alle Dateien (*)" is shown, the typed name neu still gets .vbs, the extension of
    // the first type.
    QCOMPARE(QString::fromStdString(*chosen), folder.filePath(QStringLiteral("neu.vbs")));
}

// The operator picks the file type with the keyboard, as in any file dialog; a name typed
// without extension then gets that type's extension, on this run and on the next, which opens
// with the type chosen last.
void DialogsTest::saveGivesATypedNameTheExtensionOfTheChosenFilter() {
    QTemporaryDir folder;
    QtFileDialog save(QtFileDialog::Purpose::Save);
    struct Run {
        int typeSteps; // Down (+) or Up (-) presses on the file-type list before typing
        const char* typed;
        const char* shownFilter; // the type preselected when the dialog opened
        const char* chosen;
    };
    // Each run opens on the type chosen in the run before it. In run 1 the dialog opens on VB, one
    // Down selects PowerShell, and "neu" becomes neu.ps1. Run 2 therefore opens on PowerShell. In
    // run 4, two Downs from VB reach all files, and vier gets the default .vbs. Run 5 opens on all
    // files and keeps the typed .ps1.
    const Run runs[] = {
        {+1, "neu", "VB-Skripte (*.vbs)", "neu.ps1"},
        {0, "zwei", "PowerShell-Skripte (*.ps1)", "zwei.ps1"},
        {-1, "drei", "PowerShell-Skripte (*.ps1)", "drei.vbs"},
        {+2, "vier", "VB-Skripte (*.vbs)", "vier.vbs"}, // all files: the default extension
        {0, "fuenf.ps1", "alle Dateien (*)", "fuenf.ps1"},
    };
    for (const Run& run : runs) {
        QString shownFilter;
        whenModal<QFileDialog>(nameFieldFocused, [&](QFileDialog* dialog) {
            shownFilter = dialog->selectedNameFilter();
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            if (!types) { // no file-type list: cancel, which fails the run below
                dialog->reject();
                return;
            }
            // The sign of typeSteps chooses Down or Up, and its magnitude gives the number of key
            // presses.
            for (int step = 0; step < std::abs(run.typeSteps); ++step)
                QTest::keyClick(types, run.typeSteps > 0 ? Qt::Key_Down : Qt::Key_Up);
            typeAndEnter(dialog, folder.filePath(q(run.typed)));
        });
        const auto chosen = save.run();
        QVERIFY2(chosen.has_value(), run.typed);
        QCOMPARE(shownFilter, q(run.shownFilter));
        QCOMPARE(QString::fromStdString(*chosen), folder.filePath(q(run.chosen)));
    }
}

void DialogsTest::simpleMessageBox() {
    QtMessageBoxes boxes;
    QString title, text;
    // Starting at Critical means that the NoIcon check only passes if the box's icon was really
    // read.
    QMessageBox::Icon icon = QMessageBox::Critical;
    // Starting at zero means the comparison with 1 proves the button count was actually taken from
    // the box.
    int buttons = 0;
    whenModal<QMessageBox>([](QMessageBox* box) { return box->isVisible(); },
                           [&](QMessageBox* box) {
                               title = box->windowTitle();
                               text = box->text();
                               icon = box->icon();
                               buttons = static_cast<int>(box->buttons().size());
                               QTest::keyClick(box, Qt::Key_Escape); // Esc answers like OK
                           });
    boxes.show(texts::chooseValidFile);
    QCOMPARE(title, QStringLiteral("Tarvelin"));
    QCOMPARE(text, q("Gültige Datei auswählen!"));
    QCOMPARE(icon, QMessageBox::NoIcon);
    QCOMPARE(buttons, 1);
}

void DialogsTest::questionDefaultsToNo() {
    QtMessageBoxes boxes;
    QString defaultText;
    whenModal<QMessageBox>([](QMessageBox* box) { return box->isVisible(); },
                           [&](QMessageBox* box) {
                               // The default button is read before Return is pressed. Return
                               // presses that default, which is No, so askYesNo returns false.
                               defaultText = box->defaultButton()->text();
                               QTest::keyClick(box, Qt::Key_Return);
                           });
    QVERIFY(!boxes.askYesNo("Ersetzen?"));
    QCOMPARE(defaultText, q("&Nein"));

    whenModal<QMessageBox>([](QMessageBox* box) { return box->isVisible(); },
                           [&](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    QVERIFY(boxes.askYesNo("Ersetzen?"));
}

void DialogsTest::failureBox() {
    QtFailureBox box;
    QString title, text;
    // Starting at NoIcon means that the Critical check proves the icon was set by the failure box.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    whenModal<QMessageBox>([](QMessageBox* m) { return m->isVisible(); },
                           [&](QMessageBox* m) {
                               title = m->windowTitle();
                               text = m->text();
                               icon = m->icon();
                               QTest::keyClick(m, Qt::Key_Return);
                           });
    // A path is shown as it stands, never taken for markup.
    box.show(texts::failureBoxText("Datei <b>x</b> kann nicht geöffnet werden"));
    QCOMPARE(title, QStringLiteral("Tarvelin"));
    // failureBoxText adds the closing period, and the tags remain visible characters in the text.
    QCOMPARE(text, q("Datei <b>x</b> kann nicht geöffnet werden."));
    QCOMPARE(icon, QMessageBox::Critical);
}

QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
