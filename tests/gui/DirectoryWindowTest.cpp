// "Aus Verzeichnis" in the window: the control in the panel's free space, the road from the
// directory dialog through the save dialog to the import, on a fake directory; and the real
// German dialog, driven while it is open.

#include "Main/QtDirectoryDialog.h"
#include "Main/Startup.h"
#include "Main/Tfmain.h"
#include "Main/WindowTexts.h"
#include "accounts/Collation.h"
#include "directory/DirectoryTexts.h"
#include "gui/GuiFakes.h"
#include "support/FakeDirectory.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <memory>

using namespace tarvelin;
using namespace tarvelin::testing;

namespace {

// Converts UTF-8 text to a QString with an explicit length, so the view needs no terminating NUL
// and German captions with umlauts compare equal to what the widgets show.
QString q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The path the save dialog confirms, in the memory file system; the import then reads and rewrites
// the file at this path.
const std::string accountPath = "/mem/verzeichnis.txt";
const std::string exceptionsPath = "/mem/ausnahmen.txt";

// A window over fakes. With a directory it also gets the connection dialog, the accounts save
// dialog and an opening callback. The callback records each bind and hands out a FakeDoor that
// reads the queued pages. The window is declared last, so it is destroyed before the fakes it was
// built over.
struct Rig {
    explicit Rig(bool withDirectory = true) {
        WindowServices services{open,   save,     messages,  failures,      files,
                                random, launcher, collation, exceptionsPath};
        // Without these three services the window has no way to reach a directory;
        // withoutTheServicesTheControlIsDisabled checks that the button is then disabled.
        if (withDirectory) {
            services.directory = &dialog;
            services.saveAccounts = &saveAccounts;
            // Records the bind name (an empty string when the answer had none) and a copy of the
            // password as it was at bind time. It also keeps a pointer to the Secret itself, so
            // the search hook can check later whether the window has emptied it.
            services.openDirectory = [this](const DirectoryLogin& login, Secret& password) {
                bindNames.push_back(login.bindName.value_or(std::string()));
                passwordsAtBind.emplace_back(password.view());
                chosenPassword = &password;
                // The failure is thrown before any FakeDirectory is made, so no page is read and
                // no file is written.
                if (openFailure)
                    throw *openFailure;
                auto d = std::make_unique<FakeDirectory>();
                // Pages and references are copied when the directory opens, so a test must fill
                // them before the click.
                d->pages = pages;
                d->references = references;
                // By the first search the window has wiped the password.
                d->onSearch = [this] {
                    // The hook runs once per search, so two pages give two entries here.
                    passwordEmptyAtSearch.push_back(chosenPassword->empty());
                };
                // Only the reading side is set, so any password-setting call on this door throws a
                // logic_error.
                auto door = std::make_unique<FakeDoor>();
                door->reading = std::move(d);
                return door;
            };
        }
        window = std::make_unique<Tfmain>(std::move(services));
    }
    QToolButton* button() const {
        return window->findChild<QToolButton*>(QStringLiteral("verzeichnis"));
    }

    FakeFileDialog open;
    FakeFileDialog save;
    FakeFileDialog saveAccounts;
    FakeConnectionDialog dialog;
    RecordingMessageBoxes messages;
    RecordingFailureBox failures;
    MemoryFileSystem files;
    ScriptedRandom random;
    FakeLauncher launcher;
    // Bytewise order sorts "Administrator" (byte 0x41) before "zora" (0x7A) before "änne" (UTF-8
    // lead byte 0xC3), which is the order readsSavesAndImportsTheAccounts expects in the file.
    Collation collation = Collation::bytewise();
    std::deque<std::vector<DirectoryEntry>> pages;
    std::deque<std::size_t> references;
    std::optional<Failure> openFailure;
    std::vector<std::string> bindNames;
    std::vector<std::string> passwordsAtBind;
    std::vector<bool> passwordEmptyAtSearch;
    Secret* chosenPassword = nullptr;
    std::unique_ptr<Tfmain> window;
};

FakeConnectionDialog::Answer answerFor(std::string bindName, std::string password = {}) {
    FakeConnectionDialog::Answer a;
    a.login.address.uri = "ldaps://dc.schule.test";
    a.query.base = "DC=schule,DC=test";
    if (!bindName.empty())
        a.login.bindName = std::move(bindName);
    a.password = std::move(password);
    return a;
}

} // namespace

class DirectoryWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Set before any window is made, so every widget measures its text in the window's font.
        QApplication::setFont(Tfmain::windowFont());
        // The real dialog keeps what was typed in the user's configuration: here a folder of
        // the test's own, and no ldap.conf of the machine's.
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
        qputenv("LDAPCONF", QFile::encodeName(m_home.filePath(QStringLiteral("none.conf"))));
    }
    void controlSitsInTheFreeSpaceAndFitsItsCaption();
    void withoutTheServicesTheControlIsDisabled();
    void readsSavesAndImportsTheAccounts();
    void namesLeftOutAndReferencesAreToldAfterTheImport();
    void aDirectoryFailureReachesTheFailureBoxAndWritesNothing();
    void cancellingEitherDialogChangesNothing();
    void theGermanDialogGivesTheChoiceAndForgetsThePassword();

private:
    // Lives for the whole test case and is removed with it, taking whatever the real dialog stored
    // there.
    QTemporaryDir m_home;
};

void DirectoryWindowTest::controlSitsInTheFreeSpaceAndFitsItsCaption() {
    Rig rig;
    rig.window->show();
    QToolButton* b = rig.button();
    QVERIFY(b);
    QVERIFY(b->isVisible());
    QVERIFY(b->isEnabled());
    const QWidget* panel = rig.window->findChild<QWidget*>(QStringLiteral("Panel1"));
    QCOMPARE(b->parentWidget(), panel);
    QVERIFY(panel->rect().contains(b->geometry()));
    // It overlaps no other control of the panel, so each keeps its place and stays visible.
    for (const QWidget* other :
         panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (other != b)
            QVERIFY2(!other->geometry().intersects(b->geometry()), qPrintable(other->objectName()));
    const int frame = b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    // The button must be at least as wide as both frames, 20 pixels more and the caption's
    // advance. For example, a frame of 2 and a caption of 80 pixels need a width of at least 104.
    QVERIFY(2 * frame + 16 + 4 + b->fontMetrics().horizontalAdvance(b->text()) <= b->width());
    QCOMPARE(b->text(), q(texts::captionDirectory));
    QCOMPARE(b->focusPolicy(), Qt::NoFocus);
}

void DirectoryWindowTest::withoutTheServicesTheControlIsDisabled() {
    // No directory services are given here.
    Rig rig(false);
    QVERIFY(!rig.button()->isEnabled());
    // The handler is called directly, because a mouse click on a disabled button would not reach
    // it; calling it must still show no failure.
    rig.window->verzeichnisClick();
    QVERIFY(rig.failures.shown.empty());
}

void DirectoryWindowTest::readsSavesAndImportsTheAccounts() {
    Rig rig;
    // The exception is written in lower case, yet "Administrator" ends up unticked in the list.
    rig.files.put(exceptionsPath, "administrator\r\n");
    rig.dialog.answers.push_back(answerFor("admin@SCHULE.TEST", "geheim"));
    // Two pages mean two searches, and each search adds one entry to passwordEmptyAtSearch.
    rig.pages = {{account("zora", "CN=Zora Groß,OU=Lehrer,DC=schule,DC=test"),
                  account("Administrator", "CN=Administrator,CN=Users,DC=schule,DC=test")},
                 {account("änne", "CN=Änne \\2C B,OU=x/y,DC=schule,DC=test")}};
    rig.saveAccounts.willConfirm(accountPath);

    QTest::mouseClick(rig.button(), Qt::LeftButton);

    QVERIFY2(rig.failures.shown.empty(),
             rig.failures.shown.empty() ? "" : rig.failures.shown[0].c_str());
    QCOMPARE(rig.bindNames, std::vector<std::string>{"admin@SCHULE.TEST"});
    QCOMPARE(rig.passwordsAtBind, std::vector<std::string>{"geheim"});
    // Both entries are true: the password was already empty by the first search, though it was
    // still whole at bind time.
    QCOMPARE(rig.passwordEmptyAtSearch, (std::vector<bool>{true, true}));
    QCOMPARE(rig.saveAccounts.runs, 1);
    QCOMPARE(rig.open.runs, 0); // the import takes the saved file without asking
    // Written, then sorted and rewritten by the import as every account file is.
    QCOMPARE(rig.files.bytes(accountPath),
             std::string("Administrator\tCN=Administrator,CN=Users,DC=schule,DC=test\r\n"
                         "zora\tCN=Zora Groß,OU=Lehrer,DC=schule,DC=test\r\n"
                         "änne\tCN=Änne \\2C B,OU=x/y,DC=schule,DC=test\r\n"));
    const QAbstractItemModel* list =
        rig.window->findChild<QListView*>(QStringLiteral("CheckList"))->model();
    QCOMPARE(list->rowCount(), 3);
    QCOMPARE(list->data(list->index(2, 0)).toString(), q("änne"));
    // Row 0 is "Administrator", unticked because of the exceptions file; row 1, "zora", stays
    // ticked.
    QCOMPARE(list->data(list->index(0, 0), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QCOMPARE(list->data(list->index(1, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(rig.window->findChild<QLineEdit*>(QStringLiteral("datei"))->text(), q(accountPath));
    QVERIFY(rig.window->findChild<QToolButton*>(QStringLiteral("pwerstellen"))->isEnabled());
    QVERIFY(rig.messages.shown.empty()); // nothing left out, no reference: nothing to tell
}

void DirectoryWindowTest::namesLeftOutAndReferencesAreToldAfterTheImport() {
    Rig rig;
    rig.dialog.answers.push_back(answerFor("admin@SCHULE.TEST", "geheim"));
    // "zora " ends in a blank, so it is left out for nameReasonBlankAtEdge and the written file
    // keeps only "zora".
    rig.pages = {{account("zora", "CN=Zora,DC=schule,DC=test"),
                  account("zora ", "CN=Zora Zwei,DC=schule,DC=test")}};
    // One search reports 2 references, which the message reports as not followed.
    rig.references = {2};
    rig.files.put(exceptionsPath, "administrator\r\n");
    rig.saveAccounts.willConfirm(accountPath);

    QTest::mouseClick(rig.button(), Qt::LeftButton);

    QVERIFY2(rig.failures.shown.empty(),
             rig.failures.shown.empty() ? "" : rig.failures.shown[0].c_str());
    QCOMPARE(rig.files.bytes(accountPath), std::string("zora\tCN=Zora,DC=schule,DC=test\r\n"));
    QCOMPARE(rig.messages.shown.size(), std::size_t{1});
    // A single box joins the name that was left out, the count of names left out and the
    // references, one per line.
    QCOMPARE(rig.messages.shown[0], texts::directoryNameLeftOut("CN=Zora Zwei,DC=schule,DC=test",
                                                                texts::nameReasonBlankAtEdge) +
                                        "\n" + texts::directoryNamesLeftOut(1) + "\n" +
                                        texts::directoryReferencesNotFollowed(2));
    const QAbstractItemModel* list =
        rig.window->findChild<QListView*>(QStringLiteral("CheckList"))->model();
    QCOMPARE(list->rowCount(), 1);
}

void DirectoryWindowTest::aDirectoryFailureReachesTheFailureBoxAndWritesNothing() {
    Rig rig;
    rig.dialog.answers.push_back(answerFor("admin@SCHULE.TEST", "falsch"));
    // Thrown from the opening callback, so the window never reaches the save dialog.
    rig.openFailure = Failure(FailureCode::DirectoryCredentials,
                              texts::directoryWrongCredentials("admin@SCHULE.TEST", "data 52e"));
    rig.saveAccounts.willConfirm(accountPath);

    QTest::mouseClick(rig.button(), Qt::LeftButton);

    QCOMPARE(rig.failures.shown,
             std::vector<std::string>{"Anmeldung als admin@SCHULE.TEST abgelehnt: Name oder "
                                      "Passwort falsch (Verzeichnis: data 52e)"});
    QCOMPARE(rig.saveAccounts.runs, 0);
    QVERIFY(!rig.files.exists(accountPath));
    QVERIFY(!rig.window->findChild<QToolButton*>(QStringLiteral("pwerstellen"))->isEnabled());
    // After the box the dialog opens again (to mend the login); cancelled here.
    QCOMPARE(rig.dialog.purposes,
             (std::vector<DirectoryPurpose>{DirectoryPurpose::Read, DirectoryPurpose::Read}));
}

void DirectoryWindowTest::cancellingEitherDialogChangesNothing() {
    Rig rig;
    // No answer is queued, so the fake dialog returns nothing and nothing is opened.
    QTest::mouseClick(rig.button(), Qt::LeftButton); // the directory dialog cancelled
    QCOMPARE(rig.dialog.purposes.size(), std::size_t{1});
    QVERIFY(rig.bindNames.empty());

    // No password is given here; the bind still takes place, with an empty bind name.
    rig.dialog.answers.push_back(answerFor(""));
    rig.pages = {{account("a", "CN=a,DC=t")}};
    rig.saveAccounts.willCancel();
    QTest::mouseClick(rig.button(), Qt::LeftButton); // the save dialog cancelled
    // Only the second click reached a bind, so exactly one entry is recorded.
    QCOMPARE(rig.bindNames, std::vector<std::string>{""});
    QCOMPARE(rig.saveAccounts.runs, 1);
    QVERIFY(!rig.files.exists(accountPath));
    QVERIFY(rig.failures.shown.empty());
    // The file field keeps its empty start, since no import took place.
    QCOMPARE(rig.window->findChild<QLineEdit*>(QStringLiteral("datei"))->text(), QString());
}

void DirectoryWindowTest::theGermanDialogGivesTheChoiceAndForgetsThePassword() {
    // The real dialog, not the fake; run() shows it modally and blocks until it closes.
    QtDirectoryDialog dialog;
    QPointer<QLineEdit> passwordField;
    bool masked = false;
    // A zero-delay timer fires from inside run()'s modal loop, so the dialog is already the active
    // modal widget when the lambda runs.
    QTimer::singleShot(0, [&] {
        QWidget* open = QApplication::activeModalWidget();
        QVERIFY(open);
        QCOMPARE(open->windowTitle(), q(texts::directoryDialogTitle));
        const auto field = [&](const char* name) {
            return open->findChild<QLineEdit*>(QLatin1String(name));
        };
        field("uri")->setText(QStringLiteral("ldaps://dc.schule.test"));
        // Blanks at both ends; the choice must come back with them trimmed.
        field("base")->setText(QStringLiteral(" OU=Schüler,DC=schule,DC=test "));
        // Index 1 of the scope box must give SearchScope::OneLevel.
        open->findChild<QComboBox*>(QStringLiteral("scope"))->setCurrentIndex(1);
        field("filter")->setText(QStringLiteral("(department=Kunst)"));
        field("bind")->setText(QStringLiteral("admin@SCHULE.TEST"));
        passwordField = field("password");
        masked = passwordField->echoMode() == QLineEdit::Password;
        passwordField->setText(QStringLiteral("gehéim"));
        field("caFile")->setText(QStringLiteral("/etc/ssl/schule-ca.pem"));
        open->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    std::optional<DirectoryChoice> choice = dialog.run(DirectoryPurpose::Read);
    QVERIFY(choice);
    QVERIFY(masked);
    QCOMPARE(choice->login.address.uri, std::string("ldaps://dc.schule.test"));
    QCOMPARE(choice->login.address.caFile, std::optional<std::string>("/etc/ssl/schule-ca.pem"));
    // The blanks typed around the base were trimmed away.
    QCOMPARE(choice->query.base, std::string("OU=Schüler,DC=schule,DC=test"));
    QCOMPARE(choice->query.scope, SearchScope::OneLevel);
    QCOMPARE(choice->query.filter, std::optional<std::string>("(department=Kunst)"));
    QVERIFY(!choice->query.groupDn);
    QCOMPARE(choice->login.bindName, std::optional<std::string>("admin@SCHULE.TEST"));
    QCOMPARE(std::string(choice->password.view()), std::string("gehéim"));
    QVERIFY(passwordField.isNull()); // the dialog and its fields are gone after run()

    // No answer is typed this time; pressing Cancel makes run() return nothing.
    QTimer::singleShot(0, [] {
        QApplication::activeModalWidget()
            ->findChild<QDialogButtonBox*>()
            ->button(QDialogButtonBox::Cancel)
            ->click();
    });
    QVERIFY(!dialog.run(DirectoryPurpose::Read));
}

// Creates the QApplication and runs the slots in order. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(DirectoryWindowTest)
#include "DirectoryWindowTest.moc"
