// "Aus Verzeichnis" through the real window, the real connection dialog and the one door of
// directory/, against the fixture's Samba domain controller: a first try with a CA that did
// not issue the server's certificate is refused and the dialog comes back with what was typed;
// with the right CA the accounts of one class are read, saved and imported.

#include "Main/QtDirectoryApply.h"
#include "Main/QtDirectoryDialog.h"
#include "Main/QtMessageBoxes.h"
#include "Main/Tfmain.h"
#include "Main/WindowTexts.h"
#include "directory/DirectoryLogin.h"
#include "gui/DialogDriving.h"
#include "gui/GuiFakes.h"
#include "platform/PosixFileSystem.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <set>

using namespace tarvelin;
using namespace tarvelin::testing;

namespace {

// The fixture's state directory comes in as a compile definition; fixture() reads its env file and
// firstLine() reads the password files it names.
const QString stateDir = QStringLiteral(TARVELIN_DIRECTORY_STATE);

// The fixture's env file: KEY='value' lines.
std::map<QString, QString> fixture() {
    // An unreadable env file yields an empty map, and each test then stops at its QVERIFY2 on
    // TARVELIN_DC_URI instead of calling at() on a missing key.
    std::map<QString, QString> values;
    QFile env(stateDir + QStringLiteral("/env"));
    if (!env.open(QIODevice::ReadOnly))
        return values;
    // Only lines whose key starts with TARVELIN_ and whose value is wholly single-quoted match;
    // for TARVELIN_X='a b' the key is TARVELIN_X and the value is a b, and blank or unquoted lines
    // are skipped.
    const QRegularExpression line(QStringLiteral("^(TARVELIN_\\w+)='(.*)'$"));
    for (const QByteArray& raw : env.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        // A key that appears twice keeps its last value.
        if (m.hasMatch())
            values[m.captured(1)] = m.captured(2);
    }
    return values;
}

// Trimming drops the line's newline; an unreadable file gives an empty string, which the callers'
// QVERIFY on a non-empty password catches.
QString firstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

// A home of the test's own (no ldap.conf, nothing remembered) with an empty exceptions file:
// every account ticked.
void makeHome(const QTemporaryDir& home) {
    // The variables are set before any window is built; LDAPCONF names a file in the temporary
    // home that is never written.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("LDAPCONF", QFile::encodeName(home.filePath(QStringLiteral("none.conf"))));
    // Opening write-only creates the exceptions file empty; a QVERIFY failure here returns only
    // from this helper, while the calling test goes on.
    QFile exceptions(home.filePath(QStringLiteral("ausnahmen.txt")));
    QVERIFY(exceptions.open(QIODevice::WriteOnly));
}

// The real window with the real connection dialog and door, on the real file system; the
// message boxes are the test's.
struct RealWindow {
    // Members are built in declaration order, so files, fakes, saveAccounts and dialog all exist
    // before window, whose services refer to them; window must stay the last member.
    RealWindow(const QTemporaryDir& home, MessageBoxes& messages)
        : window(WindowServices{
              fakes.open, fakes.save, messages, fakes.failures, files, fakes.random, fakes.launcher,
              fakes.collation, home.filePath(QStringLiteral("ausnahmen.txt")).toStdString(),
              &dialog, &saveAccounts, [](const DirectoryLogin& login, Secret& typed) {
                  // Each login attempt goes straight to the real openLogin, with nothing faked.
                  return openLogin(login, typed);
              }}) {
        // The dialog's parent can be set only once the window exists, so it happens in the body
        // rather than in the initializer list.
        dialog.setParentWidget(&window);
    }
    PosixFileSystem files;
    WindowFakes fakes;
    FakeFileDialog saveAccounts;
    QtDirectoryDialog dialog;
    Tfmain window;
};

// Runs `inside` on the next modal message box other than `before` (the progress dialog, also
// modal, is passed over); fails the test when none opens within `seconds`.
void whenBox(const std::function<void(QMessageBox*)>& inside, QWidget* before = nullptr,
             int seconds = 60) {
    // The timer has no parent and removes itself with deleteLater once it has either found a box
    // or given up.
    auto* poll = new QTimer;
    // QPointer turns to null if `before` is destroyed, so the comparison never meets a dangling
    // pointer.
    QPointer<QWidget> previous(before);
    int tries = 0;
    // Ticks come every 10 ms, so 60 seconds allow 6000 tries.
    const int most = seconds * 100;
    QObject::connect(poll, &QTimer::timeout, [=]() mutable {
        // A modal widget that is not a QMessageBox, such as the progress dialog, casts to null and
        // is waited past.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The box passed as `before`, still on screen while the next one opens, is not taken
        // again.
        const bool ready = box != nullptr && box->isVisible() && box != previous.data();
        if (!ready && ++tries < most)
            return;
        // Stopping before `inside` runs matters because `inside` may click a button that starts a
        // nested modal loop, where this timer would otherwise keep firing.
        poll->stop();
        poll->deleteLater();
        // On a timeout the failure is recorded and the lambda returns, so `inside` is never called
        // with a null box.
        QVERIFY(ready);
        inside(box);
    });
    poll->start(10);
}

// mkpath creates any missing directories, and the image format follows the name's extension.
void saveArtefact(QWidget* widget, const char* name) {
    QDir().mkpath(QStringLiteral(TARVELIN_ARTEFACT_DIR));
    QVERIFY(widget->grab().save(QStringLiteral(TARVELIN_ARTEFACT_DIR "/") + QLatin1String(name)));
}

// Returns null when no button has that object name, which lets the tests check which choices a box
// offers.
QAbstractButton* namedButton(QWidget* box, const char* name) {
    return box->findChild<QAbstractButton*>(QLatin1String(name));
}

// The grid row of `logon`, or -1.
int rowOf(const QAbstractItemModel* grid, const QString& logon) {
    // Only column 0 is compared, and the first matching row wins.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (grid->data(grid->index(row, 0)).toString() == logon)
            return row;
    return -1;
}

} // namespace

class WindowDirectoryTest : public QObject {
    Q_OBJECT
private slots:
    void readsOneClassAfterAWrongCaWasMended();
    void checksSetsAndOffersTheResume();
};

// A wrong CA is tried first, then the right one, and finally the imported accounts are checked
// against the fixture's seeded accounts.
void WindowDirectoryTest::readsOneClassAfterAWrongCaWasMended() {
    const std::map<QString, QString> dc = fixture();
    QVERIFY2(dc.count(QStringLiteral("TARVELIN_DC_URI")), "no directory fixture (directory_start)");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    makeHome(home);
    // Two OU levels below the seeded OU, so only one class's accounts lie under this base.
    const QString ou = QStringLiteral("OU=Klasse 5a,OU=Schule Nord,") +
                       dc.at(QStringLiteral("TARVELIN_DC_SEED_OU"));
    const QString password = firstLine(dc.at(QStringLiteral("TARVELIN_DC_ADMIN_PWFILE")));
    QVERIFY(!password.isEmpty());

    RecordingMessageBoxes messages;
    RealWindow real(home, messages);
    Tfmain& window = real.window;
    WindowFakes& fakes = real.fakes;
    FakeFileDialog& saveAccounts = real.saveAccounts;
    const std::string accountPath = home.filePath(QStringLiteral("klasse5a.txt")).toStdString();
    // The fake save dialog answers with this path and counts its runs.
    saveAccounts.willConfirm(accountPath);

    bool mended = false;
    // The handler is armed before the click because the click runs the modal dialog and returns
    // only after the whole flow has ended.
    whenOpen([&](QWidget* first) {
        field(first, "uri")->setText(dc.at(QStringLiteral("TARVELIN_DC_URI")));
        field(first, "base")->setText(ou);
        field(first, "bind")->setText(dc.at(QStringLiteral("TARVELIN_DC_ADMIN_UPN")));
        field(first, "password")->setText(password);
        field(first, "caFile")->setText(dc.at(QStringLiteral("TARVELIN_DC_WRONG_CA")));
        // The watch for the reopened dialog is armed before OK is pressed on the first one, and it
        // is given `first` as the dialog already answered.
        whenOpen(
            [&](QWidget* again) {
                QCOMPARE(field(again, "uri")->text(), dc.at(QStringLiteral("TARVELIN_DC_URI")));
                QCOMPARE(field(again, "base")->text(), ou);
                // The password is not carried back into the reopened dialog, so it is typed again.
                QVERIFY(field(again, "password")->text().isEmpty());
                field(again, "password")->setText(password);
                field(again, "caFile")->setText(dc.at(QStringLiteral("TARVELIN_DC_CA")));
                mended = true;
                again->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            },
            first, 60);
        first->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("verzeichnis")),
                      Qt::LeftButton);
    // `mended` is set only in the second handler, which proves the dialog reopened after the
    // refused try.
    QVERIFY(mended);
    // The untrusted certificate, named as the directory's failure; then the read.
    std::string shown;
    // The shown failures are joined only for the assertion messages.
    for (const std::string& text : fakes.failures.shown)
        shown += text + " | ";
    // Exactly one failure is allowed, the refusal caused by the wrong CA.
    QVERIFY2(fakes.failures.shown.size() == 1, shown.c_str());
    QVERIFY2(shown.find("nicht vertraut") != std::string::npos, shown.c_str());
    QCOMPARE(saveAccounts.runs, 1);

    // Every imported account is one of the seeded accounts of that class.
    std::set<std::string> seeded;
    QFile tsv(dc.at(QStringLiteral("TARVELIN_DC_USERS_TSV")));
    QVERIFY(tsv.open(QIODevice::ReadOnly));
    // Column 0 holds the logon and column 1 the DN; a row is kept when its DN ends in "," plus the
    // class OU, so it lies under that class.
    for (const QByteArray& row : tsv.readAll().split('\n')) {
        const QList<QByteArray> cells = row.split('\t');
        if (cells.size() >= 2 && QString::fromUtf8(cells[1]).endsWith(QLatin1Char(',') + ou))
            seeded.insert(cells[0].toStdString());
    }
    QVERIFY(!seeded.empty());
    const QAbstractItemModel* list =
        window.findChild<QListView*>(QStringLiteral("CheckList"))->model();
    QVERIFY(list->rowCount() > 0);
    // The list may hold fewer accounts than were seeded, never more.
    QVERIFY(static_cast<std::size_t>(list->rowCount()) <= seeded.size());
    for (int row = 0; row < list->rowCount(); ++row) {
        const std::string logon = list->data(list->index(row, 0)).toString().toStdString();
        QVERIFY2(seeded.count(logon), logon.c_str());
    }
    QVERIFY(QFile::exists(QString::fromStdString(accountPath)));
}

// Accounts of the test's own OU and one DN that names no object, through the real boxes:
// "Nur prüfen" marks that row missing and changes nothing; "Setzen" sets the others, refuses it
// with the German reason in the summary, the table and the file beside the list; the next
// click offers "Fortsetzen" for the unfinished run before any connection dialog opens.
void WindowDirectoryTest::checksSetsAndOffersTheResume() {
    const std::map<QString, QString> dc = fixture();
    QVERIFY2(dc.count(QStringLiteral("TARVELIN_DC_URI")), "no directory fixture (directory_start)");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    makeHome(home);
    // The CA is set for the command-line ldapmodify below, which takes no CA of its own.
    qputenv("LDAPTLS_CACERT", QFile::encodeName(dc.at(QStringLiteral("TARVELIN_DC_CA"))));
    const QString password = firstLine(dc.at(QStringLiteral("TARVELIN_DC_ADMIN_PWFILE")));
    QVERIFY(!password.isEmpty());

    // Three users of this test's own OU, made as the batch's apply tests make theirs.
    const QString ou = QStringLiteral("OU=Fenster %1,").arg(QCoreApplication::applicationPid()) +
                       dc.at(QStringLiteral("TARVELIN_DC_BASE"));
    // The tool is expected to write users.ldif into the home; with the list line appended below,
    // the grid must later hold four rows.
    QCOMPARE(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                               {QStringLiteral(TARVELIN_APPLY_TOOL), QStringLiteral("users"), ou,
                                QStringLiteral("3"), home.path()}),
             0);
    // -x binds simply, and -y reads the password as the whole file, hence the variant without a
    // trailing newline.
    QCOMPARE(
        QProcess::execute(QStringLiteral("ldapmodify"),
                          {QStringLiteral("-x"), QStringLiteral("-H"),
                           dc.at(QStringLiteral("TARVELIN_DC_URI")), QStringLiteral("-D"),
                           dc.at(QStringLiteral("TARVELIN_DC_ADMIN_UPN")), QStringLiteral("-y"),
                           dc.at(QStringLiteral("TARVELIN_DC_ADMIN_PWFILE_NONL")),
                           QStringLiteral("-f"), home.filePath(QStringLiteral("users.ldif"))}),
        0);
    const QString accounts = home.filePath(QStringLiteral("konten.txt"));
    {
        QFile konten(accounts);
        QVERIFY(konten.open(QIODevice::Append));
        // Append creates the file if it is missing; CN=Niemand is never created, so this DN names
        // no object.
        konten.write(("niemand\tCN=Niemand," + ou + "\r\n").toUtf8());
    }

    // Real message boxes are used here, unlike the first test, because whenBox looks for live
    // modal QMessageBoxes.
    QtMessageBoxes messages;
    RealWindow real(home, messages);
    Tfmain& window = real.window;
    WindowFakes& fakes = real.fakes;
    messages.setParentWidget(&window);
    FakeFileDialog listDialog;
    DirectoryApplyServices apply{listDialog, [&window](std::size_t total) {
                                     return showApplyProgress(&window, total);
                                 }};
    // The choice box receives the list path and whether an earlier run is unfinished.
    apply.choose = [&window](const std::string& list, bool unfinished) {
        return askApplyChoice(&window, list, unfinished);
    };
    window.setDirectoryApply(&apply);
    window.resize(1100, 700);
    window.show();

    fakes.open.willConfirm(accounts.toStdString());
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("go")), Qt::LeftButton);
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("pwerstellen")),
                      Qt::LeftButton);
    // After loading and creating passwords, no failure may have been shown, and the grid holds the
    // three users plus niemand.
    QVERIFY(fakes.failures.shown.empty());
    const QAbstractItemModel* grid =
        window.findChild<QTableView*>(QStringLiteral("gitter"))->model();
    QCOMPARE(grid->rowCount(), 4);
    const int missingRow = rowOf(grid, QStringLiteral("niemand"));
    QVERIFY(missingRow >= 0);

    const std::string list = home.filePath(QStringLiteral("liste.txt")).toStdString();
    bool connectionAsked = false;
    // One click of "Im Verzeichnis setzen": the export's warning, the choice (`choose` sees
    // it), the connection dialog, then the summary (`summary` sees it).
    const auto click = [&](const std::function<void(QMessageBox*)>& choose,
                           const std::function<void(QMessageBox*)>& summary) {
        // Each click confirms the same list path, so the second run leaves the failure file beside
        // it and the third finds that run unfinished.
        listDialog.willConfirm(list);
        // Watchers chain in order: the warning, then the choice passing over the warning, then the
        // connection dialog passing over the choice, then the summary passing over the connection
        // dialog.
        whenBox([&](QMessageBox* warning) {
            whenBox(
                [&](QMessageBox* choice) {
                    choose(choice);
                    // An empty `summary` means the choice cancels, so no connection dialog is
                    // awaited.
                    if (!summary)
                        return;
                    whenOpen(
                        [&](QWidget* connect) {
                            connectionAsked = true;
                            field(connect, "uri")
                                ->setText(dc.at(QStringLiteral("TARVELIN_DC_URI")));
                            field(connect, "bind")
                                ->setText(dc.at(QStringLiteral("TARVELIN_DC_ADMIN_UPN")));
                            field(connect, "password")->setText(password);
                            field(connect, "caFile")
                                ->setText(dc.at(QStringLiteral("TARVELIN_DC_CA")));
                            // The summary watcher is armed before OK with 120 seconds, since the
                            // directory work runs after OK.
                            whenBox(summary, connect, 120);
                            connect->findChild<QDialogButtonBox*>()
                                ->button(QDialogButtonBox::Ok)
                                ->click();
                        },
                        choice, 60);
                },
                warning);
            // Pressing OK only after the choice watcher is armed keeps the choice box from being
            // missed.
            warning->button(QMessageBox::Ok)->click();
        });
        // The click returns only when the whole modal chain has closed.
        QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("imVerzeichnis")),
                          Qt::LeftButton);
    };

    QString checked;
    click(
        [&](QMessageBox* choice) {
            QVERIFY(namedButton(choice, "setzen") != nullptr);
            QVERIFY(namedButton(choice, "fortsetzen") == nullptr);
            // The connection dialog must come only after the choice.
            QVERIFY(!connectionAsked);
            saveArtefact(choice, "apply-choice-check.png");
            namedButton(choice, "pruefen")->click();
        },
        [&](QMessageBox* box) {
            checked = box->text();
            saveArtefact(box, "apply-check-summary.png");
            box->button(QMessageBox::Ok)->click();
        });
    QVERIFY2(fakes.failures.shown.empty(),
             fakes.failures.shown.empty() ? "" : fakes.failures.shown.front().c_str());
    // The expected start comes from the same text function the window uses, with 3 of 4 accounts
    // found.
    QVERIFY2(checked.startsWith(QString::fromStdString(texts::applyCheckSummary(3, 4))),
             qPrintable(checked));
    QVERIFY2(checked.contains(QStringLiteral("niemand: ")), qPrintable(checked));
    const QString missingShown = grid->data(grid->index(missingRow, 1)).toString();
    // The missing row's status is the fixed text followed by the server's reason in parentheses.
    QVERIFY2(missingShown.startsWith(
                 QString::fromUtf8(texts::applyCheckMissing.data(),
                                   static_cast<qsizetype>(texts::applyCheckMissing.size())) +
                 QStringLiteral(" (No such object")),
             qPrintable(missingShown));
    // A check run writes no list file.
    QVERIFY(!QFile::exists(QString::fromStdString(list)));

    QString summary;
    click([&](QMessageBox* choice) { namedButton(choice, "setzen")->click(); },
          [&](QMessageBox* box) {
              summary = box->text();
              saveArtefact(box, "apply-summary.png");
              box->button(QMessageBox::Ok)->click();
          });
    QVERIFY2(fakes.failures.shown.empty(),
             fakes.failures.shown.empty() ? "" : fakes.failures.shown.front().c_str());
    QVERIFY2(summary.startsWith(QStringLiteral("3 von 4 Konten geändert")), qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("niemand: Das Konto gibt es im Verzeichnis nicht (")),
             qPrintable(summary));
    QVERIFY2(grid->data(grid->index(missingRow, 1))
                 .toString()
                 .startsWith(QStringLiteral("Das Konto gibt es im Verzeichnis nicht")),
             qPrintable(grid->data(grid->index(missingRow, 1)).toString()));
    // The failure file's name is derived from the list's: liste.txt becomes
    // liste.fehlgeschlagen.txt.
    QFile failed(home.filePath(QStringLiteral("liste.fehlgeschlagen.txt")));
    QVERIFY(failed.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = failed.readAll().split('\n');
    QCOMPARE(lines.size(), 3); // header, one account, the empty rest after the last CR LF
    // Lines end in CR LF, so splitting on LF leaves the CR on each line.
    QCOMPARE(lines[0], QByteArray("Anmeldename\tDN\tGrund\r"));
    QVERIFY2(
        lines[1].startsWith(
            ("niemand\tCN=Niemand," + ou + "\tDas Konto gibt es im Verzeichnis nicht (").toUtf8()),
        lines[1].constData());

    // The run is unfinished: the next click offers its resume, before any connection.
    connectionAsked = false;
    click(
        [&](QMessageBox* choice) {
            QVERIFY(namedButton(choice, "fortsetzen") != nullptr);
            QVERIFY(namedButton(choice, "setzen") == nullptr);
            QVERIFY(namedButton(choice, "pruefen") != nullptr);
            saveArtefact(choice, "apply-choice-resume.png");
            // Cancelling goes with an empty summary, so nothing further is awaited.
            namedButton(choice, "abbrechen")->click();
        },
        {});
    QVERIFY(!connectionAsked);
    QVERIFY(fakes.failures.shown.empty());
}

// QTEST_MAIN creates the QApplication and runs both private slots in declaration order; each slot
// uses its own temporary home.
QTEST_MAIN(WindowDirectoryTest)
#include "WindowDirectoryTest.moc"
