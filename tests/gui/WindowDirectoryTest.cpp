// "Aus Verzeichnis" through the real window, the real connection dialog and the one door of
// directory/, against the fixture's Samba domain controller: a first try with a CA that did
// not issue the server's certificate is refused and the dialog comes back with what was typed;
// with the right CA the accounts of one class are read, saved and imported.

#include "Main/QtDirectoryDialog.h"
#include "Main/Tfmain.h"
#include "directory/DirectoryLogin.h"
#include "gui/DialogDriving.h"
#include "gui/GuiFakes.h"
#include "platform/PosixFileSystem.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <map>
#include <set>

using namespace tarvelin;
using namespace tarvelin::testing;

namespace {

const QString stateDir = QStringLiteral(TARVELIN_DIRECTORY_STATE);

// The fixture's env file: KEY='value' lines.
std::map<QString, QString> fixture() {
    std::map<QString, QString> values;
    QFile env(stateDir + QStringLiteral("/env"));
    if (!env.open(QIODevice::ReadOnly))
        return values;
    const QRegularExpression line(QStringLiteral("^(TARVELIN_\\w+)='(.*)'$"));
    for (const QByteArray& raw : env.readAll().split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (m.hasMatch())
            values[m.captured(1)] = m.captured(2);
    }
    return values;
}

QString firstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

} // namespace

class WindowDirectoryTest : public QObject {
    Q_OBJECT
private slots:
    void readsOneClassAfterAWrongCaWasMended();
};

void WindowDirectoryTest::readsOneClassAfterAWrongCaWasMended() {
    const std::map<QString, QString> dc = fixture();
    QVERIFY2(dc.count(QStringLiteral("TARVELIN_DC_URI")), "no directory fixture (directory_start)");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("LDAPCONF", QFile::encodeName(home.filePath(QStringLiteral("none.conf"))));
    const QString ou = QStringLiteral("OU=Klasse 5a,OU=Schule Nord,") +
                       dc.at(QStringLiteral("TARVELIN_DC_SEED_OU"));
    const QString password = firstLine(dc.at(QStringLiteral("TARVELIN_DC_ADMIN_PWFILE")));
    QVERIFY(!password.isEmpty());

    QFile exceptions(home.filePath(QStringLiteral("ausnahmen.txt")));
    QVERIFY(exceptions.open(QIODevice::WriteOnly)); // empty: every account ticked
    exceptions.close();
    PosixFileSystem files;
    WindowFakes fakes;
    FakeFileDialog saveAccounts;
    RecordingMessageBoxes messages;
    QtDirectoryDialog dialog;
    const std::string accountPath = home.filePath(QStringLiteral("klasse5a.txt")).toStdString();
    saveAccounts.willConfirm(accountPath);
    WindowServices services{fakes.open,
                            fakes.save,
                            messages,
                            fakes.failures,
                            files,
                            fakes.random,
                            fakes.launcher,
                            fakes.collation,
                            home.filePath(QStringLiteral("ausnahmen.txt")).toStdString()};
    services.directory = &dialog;
    services.saveAccounts = &saveAccounts;
    services.openDirectory = [](const DirectoryLogin& login, Secret& typed) {
        return openLogin(login, typed);
    };
    Tfmain window(std::move(services));
    dialog.setParentWidget(&window);

    bool mended = false;
    whenOpen([&](QWidget* first) {
        field(first, "uri")->setText(dc.at(QStringLiteral("TARVELIN_DC_URI")));
        field(first, "base")->setText(ou);
        field(first, "bind")->setText(dc.at(QStringLiteral("TARVELIN_DC_ADMIN_UPN")));
        field(first, "password")->setText(password);
        field(first, "caFile")->setText(dc.at(QStringLiteral("TARVELIN_DC_WRONG_CA")));
        whenOpen(
            [&](QWidget* again) {
                QCOMPARE(field(again, "uri")->text(), dc.at(QStringLiteral("TARVELIN_DC_URI")));
                QCOMPARE(field(again, "base")->text(), ou);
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
    QVERIFY(mended);
    // The untrusted certificate, named as the directory's failure; then the read.
    std::string shown;
    for (const std::string& text : fakes.failures.shown)
        shown += text + " | ";
    QVERIFY2(fakes.failures.shown.size() == 1, shown.c_str());
    QVERIFY2(shown.find("nicht vertraut") != std::string::npos, shown.c_str());
    QCOMPARE(saveAccounts.runs, 1);

    // Every imported account is one of the seeded accounts of that class.
    std::set<std::string> seeded;
    QFile tsv(dc.at(QStringLiteral("TARVELIN_DC_USERS_TSV")));
    QVERIFY(tsv.open(QIODevice::ReadOnly));
    for (const QByteArray& row : tsv.readAll().split('\n')) {
        const QList<QByteArray> cells = row.split('\t');
        if (cells.size() >= 2 && QString::fromUtf8(cells[1]).endsWith(QLatin1Char(',') + ou))
            seeded.insert(cells[0].toStdString());
    }
    QVERIFY(!seeded.empty());
    const QAbstractItemModel* list =
        window.findChild<QListView*>(QStringLiteral("CheckList"))->model();
    QVERIFY(list->rowCount() > 0);
    QVERIFY(static_cast<std::size_t>(list->rowCount()) <= seeded.size());
    for (int row = 0; row < list->rowCount(); ++row) {
        const std::string logon = list->data(list->index(row, 0)).toString().toStdString();
        QVERIFY2(seeded.count(logon), logon.c_str());
    }
    QVERIFY(QFile::exists(QString::fromStdString(accountPath)));
}

QTEST_MAIN(WindowDirectoryTest)
#include "WindowDirectoryTest.moc"
