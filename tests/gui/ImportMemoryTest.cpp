// The window importing again: a later import never holds the former file's lines beside the new
// ones (its peak, as the kernel counts it, stays near the first import's), and an import that
// fails, once the former lines may already be gone, still leaves the former list shown and
// "Passwörter erstellen" doing what it did.

#include "Main/Tfmain.h"
#include "Main/WindowTexts.h"
#include "accounts/AccountTexts.h"
#include "gui/GuiFakes.h"
#include "gui/ImportPeak.h"
#include "messages/SharedTexts.h"
#include "platform/FileTexts.h"
#include "platform/PosixFileSystem.h"
#include "support/Fakes.h"
#include "support/MemoryFileSystem.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

using namespace tarvelin;
using namespace tarvelin::testing;

namespace {

// One window over the fakes, on `files`.
struct Rig : WindowFakes {
    explicit Rig(FileSystem& realFiles, std::string exceptions)
        : window(std::make_unique<Tfmain>(WindowServices{open, save, messages, failures, realFiles,
                                                         random, launcher, collation,
                                                         std::move(exceptions)})) {}
    QToolButton* button(const char* name) const {
        return window->findChild<QToolButton*>(QLatin1String(name));
    }
    void import(const std::string& path) {
        open.willConfirm(path);
        QTest::mouseClick(button("go"), Qt::LeftButton);
        QApplication::processEvents(); // the list view lays out the new items
    }

    RecordingMessageBoxes messages;
    std::unique_ptr<Tfmain> window;
};

// What the window shows of an import.
struct Shown {
    QStringList names;
    QList<int> ticks;
    int selected = -1;
    QString datei;
    bool pwerstellen = false;
    bool operator==(const Shown&) const = default;
};

Shown shown(const Rig& rig) {
    Shown out;
    const QAbstractItemModel* list = rig.window->findChild<QListView*>("CheckList")->model();
    for (int i = 0; i < list->rowCount(); ++i) {
        out.names << list->data(list->index(i, 0)).toString();
        out.ticks << list->data(list->index(i, 0), Qt::CheckStateRole).toInt();
    }
    out.selected = static_cast<int>(rig.window->CheckList.selected());
    out.datei = rig.window->findChild<QLineEdit*>("datei")->text();
    out.pwerstellen = rig.button("pwerstellen")->isEnabled();
    return out;
}

char* toString(const Shown& s) {
    QString text = QStringLiteral("names %1 ticks").arg(s.names.join(QLatin1Char('|')));
    for (const int tick : s.ticks)
        text += QLatin1Char(' ') + QString::number(tick);
    text += QStringLiteral(" selected %1 datei %2 pwerstellen %3")
                .arg(s.selected)
                .arg(s.datei)
                .arg(s.pwerstellen);
    return qstrdup(text.toUtf8().constData());
}

const std::string accountPath = "/mem/konten.txt";
const std::string exceptionsPath = "/mem/ausnahmen.txt";
const std::string sortedAccounts = "anna;CN=Anna,DC=corp\r\n"
                                   "bert;CN=Bert,DC=corp\r\n"
                                   "carl;CN=Carl,DC=corp\r\n"
                                   "gast;CN=Gast,DC=corp\r\n";

// How the second import fails, and what "Passwörter erstellen" then says (nothing: it makes
// the rows of the ticks shown).
struct FailingImport {
    std::function<void(MemoryFileSystem&)> arrange;
    std::string failure;
    std::optional<std::string> generation;
};

} // namespace
Q_DECLARE_METATYPE(FailingImport)

class ImportMemoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void laterImportsPeakNearTheFirst();
    void failedImportLeavesTheFormerListShown_data();
    void failedImportLeavesTheFormerListShown();
};

// Half a million accounts (41 MB), imported, imported again, then another file of the same size
// imported, each followed by a search: the peak of each later import, from the kernel, stays
// within 1.2 times the first's, and what it adds to the first's peak is far below the file's size:
// the former lines (a whole file) are never held beside the new ones. Holding them gave 1.75 times.
void ImportMemoryTest::laterImportsPeakNearTheFirst() {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' allocator keeps freed blocks in quarantine and maps shadow memory beside
    // every block: its peaks are not the program's. The build without sanitizers runs this.
    QSKIP("measures the program's own allocator; run in the build without sanitizers");
#endif
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const std::string first = folder.filePath(QStringLiteral("konten.txt")).toStdString();
    const std::string second = folder.filePath(QStringLiteral("andere.txt")).toStdString();
    const std::string exceptions = folder.filePath(QStringLiteral("ausnahmen.txt")).toStdString();
    constexpr std::size_t accounts = 500000;
    writeAccountFile(first, accounts, 42);
    writeAccountFile(second, accounts, 7);
    std::ofstream(exceptions) << "Administrator\r\nGast\r\n";
    const double fileKiB = static_cast<double>(std::filesystem::file_size(first)) / 1024.0;

    PosixFileSystem files;
    Rig rig(files, exceptions);
    rig.window->show();
    QApplication::processEvents();

    std::vector<double> peaks;
    for (const std::string& path : {first, first, second}) {
        QVERIFY2(resetPeak(), "the kernel does not reset VmHWM through /proc/self/clear_refs");
        rig.import(path);
        QVERIFY(rig.failures.shown.empty());
        QCOMPARE(rig.window->CheckList.count(), accounts);
        peaks.push_back(static_cast<double>(statusKiB("VmHWM")));
        // The search's index of every name is built, and must not be held into the next import.
        rig.window->findChild<QLineEdit*>("search")->setText(QString::number(peaks.size() * 4711));
        QVERIFY(rig.window->CheckList.selected() >= 0);
    }
    for (std::size_t i = 1; i < peaks.size(); ++i) {
        const QByteArray said = QByteArray::number(i + 1) + ". import: peak " +
                                QByteArray::number(peaks[i] / 1024.0, 'f', 1) + " MiB, first " +
                                QByteArray::number(peaks[0] / 1024.0, 'f', 1) + " MiB, file " +
                                QByteArray::number(fileKiB / 1024.0, 'f', 1) + " MiB";
        qInfo("%s", said.constData());
        QVERIFY2(peaks[i] <= 1.2 * peaks[0], said.constData());
        QVERIFY2(peaks[i] - peaks[0] < 0.5 * fileKiB, said.constData());
    }
}

void ImportMemoryTest::failedImportLeavesTheFormerListShown_data() {
    QTest::addColumn<FailingImport>("failing");
    QTest::newRow("file holding NUL") << FailingImport{
        [](MemoryFileSystem& files) {
            files.put(accountPath, std::string("a\0n\0n\0a\0;\0x\0", 12));
        },
        texts::fileHoldsNul(accountPath), texts::accountsChangedSinceImport(accountPath)};
    // The lines are the new file's from here on; the same file again pairs with the ticks shown.
    QTest::newRow("exceptions file missing")
        << FailingImport{[](MemoryFileSystem& files) { files.remove(exceptionsPath); },
                         texts::fileCannotBeOpened(exceptionsPath), std::nullopt};
    QTest::newRow("rewrite refused") << FailingImport{
        [](MemoryFileSystem& files) {
            files.put(accountPath, "zoe;CN=Zoe\r\nanna;CN=Anna,DC=corp\r\n");
            files.file(accountPath).readOnly = true;
        },
        texts::fileCannotBeCreated(accountPath), texts::accountsChangedSinceImport(accountPath)};
    QTest::newRow("changed between load and rewrite")
        << FailingImport{[](MemoryFileSystem& files) {
                             files.afterRead = [&files](const std::string& path) {
                                 if (path == accountPath)
                                     files.put(accountPath, "anders;CN=X\r\n");
                             };
                         },
                         texts::fileChangedBeforeRewrite(accountPath),
                         texts::accountsChangedSinceImport(accountPath)};
}

// After a good import, an operator's untick and a selection, a second import of the same path
// fails: the list shows the former names, ticks and selection, "Datei" the path, and
// "Passwörter erstellen" refuses or makes the rows of the ticks shown as it did before.
void ImportMemoryTest::failedImportLeavesTheFormerListShown() {
    QFETCH(FailingImport, failing);
    MemoryFileSystem files;
    Rig rig(files, exceptionsPath);
    files.put(accountPath, sortedAccounts);
    files.put(exceptionsPath, "gast\r\n");
    rig.import(accountPath);
    QVERIFY(rig.failures.shown.empty());
    rig.window->CheckList.setTicked(1, false); // "bert" unticked by the operator
    rig.window->CheckList.select(2);
    const Shown before = shown(rig);
    QCOMPARE(before.ticks, (QList<int>{Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked}));

    failing.arrange(files);
    rig.import(accountPath);
    QCOMPARE(rig.failures.shown, std::vector<std::string>{texts::failureBoxText(failing.failure)});
    QCOMPARE(shown(rig), before);

    files.afterRead = nullptr;
    files.put(exceptionsPath, "gast\r\n");
    QTest::mouseClick(rig.button("pwerstellen"), Qt::LeftButton);
    if (failing.generation) {
        QCOMPARE(rig.failures.shown.back(), texts::failureBoxText(*failing.generation));
        QCOMPARE(rig.window->session.rows().size(), std::size_t{0});
        QVERIFY(!rig.button("skripterstellen")->isEnabled());
        return;
    }
    QCOMPARE(rig.failures.shown.size(), std::size_t{1});
    const GridRows& rows = rig.window->session.rows();
    QCOMPARE(rows.size(), std::size_t{2});
    QCOMPARE(std::string(rows.cell(0, GridRows::logonColumn)), std::string("anna"));
    QCOMPARE(std::string(rows.cell(1, GridRows::logonColumn)), std::string("carl"));
}

QTEST_MAIN(ImportMemoryTest)
#include "ImportMemoryTest.moc"
