// The one connection dialog of "Aus Verzeichnis" and "Im Verzeichnis setzen", the real Qt
// dialog driven while it is open: its start from libldap's configuration, what it keeps
// between uses and runs (never the password), its apply variant without the search, the CA
// file picker, and, through the real window, its return with what was typed after a failure.
// Screenshots of both variants go to the build's test-artefacts folder.

#include "Main/QtDirectoryDialog.h"
#include "Main/Startup.h"
#include "Main/Tfmain.h"
#include "accounts/Collation.h"
#include "gui/DialogDriving.h"
#include "gui/GuiFakes.h"
#include "platform/Failure.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <functional>

using namespace tarvelin;
using namespace tarvelin::testing;

namespace {

void press(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    dialog->findChild<QDialogButtonBox*>()->button(which)->click();
}

void saveArtefact(QWidget* dialog, const char* name) {
    QDir().mkpath(QStringLiteral(TARVELIN_ARTEFACT_DIR));
    QVERIFY(dialog->grab().save(QStringLiteral(TARVELIN_ARTEFACT_DIR "/") + QLatin1String(name)));
}

const QString widestDn = QStringLiteral("CN=Klasse 7b,OU=Gruppen,OU=Schüler,DC=schule,DC=example");

} // namespace

class ConnectionDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void withNothingRememberedItStartsFromLdapConf();
    void itKeepsWhatWasTypedBetweenUsesAndRunsButNeverThePassword();
    void theCaPickerFillsTheFieldAndSpeaksGerman();
    void afterAFailureTheWindowOpensItAgainWithWhatWasTyped();

private:
    QTemporaryDir m_home;
    QTranslator m_qtTexts;
    QString m_ca;
};

void ConnectionDialogTest::initTestCase() {
    QVERIFY(m_home.isValid());
    // A home and a configuration folder of the test's own, and an ldap.conf of its own; no
    // variable of the machine's narrows libldap's configuration.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
    for (const char* name : {"LDAPURI", "LDAPBASE", "LDAPTLS_CACERT", "LDAPRC", "LDAPNOINIT"})
        qunsetenv(name);
    m_ca = m_home.filePath(QStringLiteral("schule-ca.pem"));
    QFile ca(m_ca);
    QVERIFY(ca.open(QIODevice::WriteOnly));
    ca.write("-----BEGIN CERTIFICATE-----\n");
    ca.close();
    const QString conf = m_home.filePath(QStringLiteral("ldap.conf"));
    QFile file(conf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("URI ldaps://dc1.schule.test ldaps://dc2.schule.test\n"
               "BASE OU=Schüler,DC=schule,DC=test\n"
               "TLS_CACERT " +
               QFile::encodeName(m_ca) + "\n");
    file.close();
    qputenv("LDAPCONF", QFile::encodeName(conf));
    QVERIFY(prepareApplication(*qApp, m_qtTexts)); // as the program starts: German Qt texts
}

void ConnectionDialogTest::withNothingRememberedItStartsFromLdapConf() {
    QtDirectoryDialog dialog;
    bool seen = false;
    whenOpen([&](QWidget* open) {
        // The first of the two servers, as libldap writes it (with the port of ldaps).
        QCOMPARE(field(open, "uri")->text(), QStringLiteral("ldaps://dc1.schule.test:636"));
        QCOMPARE(field(open, "base")->text(), QStringLiteral("OU=Schüler,DC=schule,DC=test"));
        QCOMPARE(field(open, "caFile")->text(), m_ca);
        QVERIFY(field(open, "bind")->text().isEmpty());
        QVERIFY(field(open, "password")->text().isEmpty());
        seen = true;
        press(open, QDialogButtonBox::Cancel);
    });
    QVERIFY(!dialog.run(DirectoryPurpose::Read));
    QVERIFY(seen);
}

void ConnectionDialogTest::itKeepsWhatWasTypedBetweenUsesAndRunsButNeverThePassword() {
    const QString secret = QStringLiteral("Geheimnis-42");
    {
        QtDirectoryDialog dialog;
        whenOpen([&](QWidget* open) {
            field(open, "uri")->setText(QStringLiteral("ldaps://dc.schule.test:636"));
            field(open, "base")->setText(widestDn);
            open->findChild<QComboBox*>(QStringLiteral("scope"))->setCurrentIndex(1);
            field(open, "filter")->setText(QStringLiteral("(department=Kunst)"));
            field(open, "bind")->setText(QStringLiteral("admin@SCHULE.TEST"));
            field(open, "password")->setText(secret);
            field(open, "caFile")->setText(QStringLiteral("/etc/ssl/schule/ca.pem"));
            // Wide enough for a DN of several levels and a path, in every field.
            for (const char* name : {"uri", "base", "filter", "group", "bind", "caFile"}) {
                const QLineEdit* f = field(open, name);
                QVERIFY2(f->fontMetrics().horizontalAdvance(widestDn) < f->width(), name);
            }
            saveArtefact(open, "connection-dialog-read.png");
            press(open, QDialogButtonBox::Ok);
        });
        std::optional<DirectoryChoice> choice = dialog.run(DirectoryPurpose::Read);
        QVERIFY(choice);
        QCOMPARE(std::string(choice->password.view()), secret.toStdString());
        QCOMPARE(choice->query.base, widestDn.toStdString());

        // The next use, for setting: the same dialog without the search, with what was typed.
        whenOpen([&](QWidget* open) {
            QCOMPARE(open->windowTitle(), QStringLiteral("Verbindung zum Verzeichnis"));
            for (const char* name : {"base", "filter", "group"})
                QVERIFY2(!field(open, name), name);
            QVERIFY(!open->findChild<QComboBox*>(QStringLiteral("scope")));
            QVERIFY(open->findChild<QPushButton*>(QStringLiteral("chooseCa")));
            QCOMPARE(field(open, "uri")->text(), QStringLiteral("ldaps://dc.schule.test:636"));
            QCOMPARE(field(open, "bind")->text(), QStringLiteral("admin@SCHULE.TEST"));
            QCOMPARE(field(open, "caFile")->text(), QStringLiteral("/etc/ssl/schule/ca.pem"));
            QVERIFY(field(open, "password")->text().isEmpty());
            QVERIFY(field(open, "caFile")->fontMetrics().horizontalAdvance(widestDn) <
                    field(open, "caFile")->width());
            saveArtefact(open, "connection-dialog-apply.png");
            press(open, QDialogButtonBox::Ok);
        });
        const std::optional<DirectoryChoice> setting = dialog.run(DirectoryPurpose::Apply);
        QVERIFY(setting);
        QCOMPARE(setting->login.address.uri, std::string("ldaps://dc.schule.test:636"));
        QCOMPARE(setting->login.address.caFile,
                 std::optional<std::string>("/etc/ssl/schule/ca.pem"));
        QCOMPARE(setting->login.bindName, std::optional<std::string>("admin@SCHULE.TEST"));
        QVERIFY(setting->password.empty());
    }

    // The next run of the program: the address, base, bind name and CA file come from the
    // user's configuration file, not from ldap.conf; the search's own fields start empty.
    QtDirectoryDialog nextRun;
    whenOpen([&](QWidget* open) {
        QCOMPARE(field(open, "uri")->text(), QStringLiteral("ldaps://dc.schule.test:636"));
        QCOMPARE(field(open, "base")->text(), widestDn);
        QCOMPARE(field(open, "bind")->text(), QStringLiteral("admin@SCHULE.TEST"));
        QCOMPARE(field(open, "caFile")->text(), QStringLiteral("/etc/ssl/schule/ca.pem"));
        QVERIFY(field(open, "password")->text().isEmpty());
        press(open, QDialogButtonBox::Cancel);
    });
    QVERIFY(!nextRun.run(DirectoryPurpose::Read));

    QFile kept(m_home.filePath(QStringLiteral(".config/tarvelin/tarvelin.conf")));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray text = kept.readAll();
    QVERIFY(text.contains("ldaps://dc.schule.test:636"));
    QVERIFY(text.contains("admin@SCHULE.TEST"));
    QVERIFY(!text.contains(secret.toUtf8()));
    QVERIFY(!text.contains("Kunst")); // the filter is the search's, kept within a run only
}

void ConnectionDialogTest::theCaPickerFillsTheFieldAndSpeaksGerman() {
    QtDirectoryDialog dialog;
    QString cancelText;
    whenOpen([&](QWidget* open) {
        whenOpen(
            [&](QWidget* opened) {
                auto* picker = qobject_cast<QFileDialog*>(opened);
                QVERIFY(picker);
                cancelText = picker->findChild<QDialogButtonBox*>()
                                 ->button(QDialogButtonBox::Cancel)
                                 ->text();
                picker->selectFile(m_ca);
                QMetaObject::invokeMethod(picker, "accept");
            },
            open);
        open->findChild<QPushButton*>(QStringLiteral("chooseCa"))->click();
        QCOMPARE(field(open, "caFile")->text(), m_ca);
        press(open, QDialogButtonBox::Cancel);
    });
    QVERIFY(!dialog.run(DirectoryPurpose::Apply));
    QCOMPARE(cancelText, QStringLiteral("Abbrechen"));
}

// Through the real window: the first bind fails, the failure box says why, and the dialog comes
// back with everything typed but the password; cancelling it ends the command.
void ConnectionDialogTest::afterAFailureTheWindowOpensItAgainWithWhatWasTyped() {
    WindowFakes fakes;
    FakeFileDialog saveAccounts;
    RecordingMessageBoxes messages;
    QtDirectoryDialog dialog;
    int binds = 0;
    WindowServices services{fakes.open,     fakes.save,      messages,
                            fakes.failures, fakes.files,     fakes.random,
                            fakes.launcher, fakes.collation, "/mem/ausnahmen.txt"};
    services.directory = &dialog;
    services.saveAccounts = &saveAccounts;
    services.openDirectory = [&](const DirectoryLogin&, Secret&) -> std::unique_ptr<Directory> {
        ++binds;
        throw Failure(FailureCode::DirectoryCredentials, "Anmeldung abgelehnt");
    };
    Tfmain window(std::move(services));
    dialog.setParentWidget(&window);

    bool secondOpen = false;
    whenOpen([&](QWidget* first) {
        field(first, "uri")->setText(QStringLiteral("ldaps://dc9.schule.test"));
        field(first, "base")->setText(QStringLiteral("DC=schule,DC=test"));
        field(first, "filter")->setText(QStringLiteral("(department=Kunst)"));
        field(first, "bind")->setText(QStringLiteral("admin@SCHULE.TEST"));
        field(first, "password")->setText(QStringLiteral("falsch"));
        whenOpen(
            [&](QWidget* again) {
                QCOMPARE(field(again, "uri")->text(), QStringLiteral("ldaps://dc9.schule.test"));
                QCOMPARE(field(again, "base")->text(), QStringLiteral("DC=schule,DC=test"));
                QCOMPARE(field(again, "filter")->text(), QStringLiteral("(department=Kunst)"));
                QCOMPARE(field(again, "bind")->text(), QStringLiteral("admin@SCHULE.TEST"));
                QVERIFY(field(again, "password")->text().isEmpty());
                secondOpen = true;
                press(again, QDialogButtonBox::Cancel);
            },
            first);
        press(first, QDialogButtonBox::Ok);
    });
    QTest::mouseClick(window.findChild<QToolButton*>(QStringLiteral("verzeichnis")),
                      Qt::LeftButton);
    QVERIFY(secondOpen);
    QCOMPARE(binds, 1);
    QCOMPARE(fakes.failures.shown.size(), std::size_t{1});
    QVERIFY(fakes.failures.shown.front().find("Anmeldung abgelehnt") != std::string::npos);
    QCOMPARE(saveAccounts.runs, 0);
}

QTEST_MAIN(ConnectionDialogTest)
#include "ConnectionDialogTest.moc"
