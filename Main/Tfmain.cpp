#include "Main/Tfmain.h"

#include "Main/CheckListModel.h"
#include "Main/FailureBox.h"
#include "Main/FileDialog.h"
#include "Main/GridModel.h"
#include "Main/MessageBoxes.h"
#include "Main/QtText.h"
#include "accounts/AccountImport.h"
#include "accounts/Generation.h"
#include "apply/PasswordApply.h"
#include "directory/DirectoryAccounts.h"
#include "export/PasswordExport.h"
#include "handout/Handout.h"
#include "passwords/DirectoryPolicy.h"
#include "passwords/PasswordGenerator.h"
#include "passwords/PasswordStrength.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
#include "platform/Texts.h"
#include "tools/ShellOpen.h"

#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <new>
#include <optional>
#include <vector>

namespace tarvelin {
namespace {

constexpr char reasonSeparator = '\n';

} // namespace

Tfmain::Tfmain(WindowServices services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services)) {
    setObjectName(QStringLiteral("fmain"));
    setWindowTitle(qText(texts::windowCaption));
    setFont(windowFont());

    buildWindow();
    connectHolders();
    setTabOrderChain();
    fitCaptions();
    m_edLaenge->setFocus(Qt::OtherFocusReason); // taken up when the window first becomes active

    FormCreate();
}

Tfmain::~Tfmain() {
    // The views and models read the holders, which are members and so die before QWidget's
    // destructor would delete the children: the children go first.
    while (!children().isEmpty())
        delete children().constFirst();
}

void Tfmain::connectHolders() {
    pwerstellen.setOnEnabled([this] { m_pwerstellenButton->setEnabled(true); });
    skripterstellen.setOnEnabled([this] {
        m_skripterstellenButton->setEnabled(true);
        m_applyButton->setEnabled(true); // enabled with Export: both take the generated table
    });

    connect(m_goButton, &QToolButton::clicked, this, &Tfmain::goClick);
    connect(m_pwerstellenButton, &QToolButton::clicked, this, &Tfmain::pwerstellenClick);
    connect(m_skripterstellenButton, &QToolButton::clicked, this, &Tfmain::skripterstellenClick);
    connect(m_speedButton1, &QToolButton::clicked, this, &Tfmain::SpeedButton1Click);
    connect(m_applyButton, &QToolButton::clicked, this, &Tfmain::applyClick);
    connect(m_verzeichnisButton, &QToolButton::clicked, this, &Tfmain::verzeichnisClick);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &Tfmain::searchChange);
    connect(m_capitalBox, &QCheckBox::toggled, this,
            [this](bool ticked) { capital.setTicked(ticked); });
    connect(m_mustChangeBox, &QCheckBox::toggled, this,
            [this](bool ticked) { mustChange.setTicked(ticked); });
    connect(m_handoutBox, &QCheckBox::toggled, this, [this](bool ticked) {
        handout.setTicked(ticked);
        m_classListsBox->setEnabled(ticked);
    });
    connect(m_classListsBox, &QCheckBox::toggled, this,
            [this](bool ticked) { classLists.setTicked(ticked); });
    // After the connections that fill the holders (the arrows' one is made with them), so the
    // line shows the settings as they now stand; typing and the arrows both change the text.
    connect(m_edLaenge, &QLineEdit::textChanged, this, &Tfmain::showStrength);
    connect(m_edzahl, &QLineEdit::textChanged, this, &Tfmain::showStrength);
    connect(m_capitalBox, &QCheckBox::toggled, this, &Tfmain::showStrength);
    showStrength();

    connect(m_checkListModel, &QAbstractItemModel::modelReset, this,
            [this] { m_searchIndex.invalidate(); });
    connect(m_checkListModel, &CheckListModel::holderSelectionChanged, this,
            &Tfmain::showHolderSelection);
    connect(m_checkListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Tfmain::takeViewSelection);

    connect(m_gridModel, &QAbstractItemModel::modelReset, this, [this] {
        // The header row is the view's header while it is fixed, an ordinary row afterwards.
        m_gitterView->horizontalHeader()->setVisible(gitter.fixedRows() > 0);
        m_gitterView->setCurrentIndex(m_gridModel->currentCell());
    });
}

// Peeks at the fields: the position read alone may store a position, so typing "250" passes
// through 25 without making it the length.
void Tfmain::showStrength() {
    const PasswordStrength strength =
        PasswordStrength::of({laenge.peekPosition(), zahlen.peekPosition(), capital.isTicked()});
    m_strengthLabel->setText(qText(strength.summary()));
    QStringList reasons;
    for (const std::string& reason : strength.reasons())
        reasons << qText(reason);
    m_strengthLabel->setToolTip(reasons.join(QChar::fromLatin1(reasonSeparator)));
}

void Tfmain::tickAll(TickAll how) {
    const std::size_t count = CheckList.count();
    std::vector<std::string> items;
    std::vector<std::uint8_t> ticks;
    items.reserve(count);
    ticks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        items.push_back(CheckList.item(i));
        const bool ticked = how == TickAll::Invert ? !CheckList.isTicked(i) : how == TickAll::Tick;
        ticks.push_back(ticked ? 1 : 0);
    }
    // One reset for the view, not one change per row; the found account stays selected.
    const long long selected = CheckList.selected();
    CheckList.assign(std::move(items), std::move(ticks));
    CheckList.select(selected);
}

void Tfmain::showHolderSelection(int row) {
    QItemSelectionModel* selection = m_checkListView->selectionModel();
    if (row < 0) {
        selection->clearSelection();
        return;
    }
    const QModelIndex item = m_checkListModel->index(row);
    selection->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
    m_checkListView->scrollTo(item);
}

void Tfmain::takeViewSelection() {
    const QModelIndexList rows = m_checkListView->selectionModel()->selectedIndexes();
    CheckList.select(rows.isEmpty() ? -1 : rows.constFirst().row());
}

template <class Command> void Tfmain::runHandler(Command&& command) {
    std::optional<std::string> failure;
    try {
        command();
    } catch (const Failure& error) {
        failure = error.message();
    } catch (const std::bad_alloc&) {
        failure = std::string(texts::lineInsertError);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    showDatei(); // also after a failure: an import may have taken the new path already
    if (failure)
        m_services.failures.show(texts::failureBoxText(*failure));
}

void Tfmain::showDatei() {
    const QString shown = QFile::decodeName(QByteArray::fromStdString(datei.text()));
    if (m_dateiEdit->text() != shown) {
        m_dateiEdit->setText(shown);
        m_dateiEdit->setCursorPosition(0); // the start of a long path stays in view
    }
}

void Tfmain::FormCreate() {
    runHandler([this] {
        // No seeding of the random source here: the injected source reads the system's random
        // bytes when it is first drawn from.
        gitter.setCell(0, 0, std::string(texts::headerLogon));
        gitter.setCell(1, 0, std::string(texts::headerPasswort));
        gitter.setCell(2, 0, std::string(texts::headerDn));
    });
}

void Tfmain::goClick() {
    runHandler([this] {
        // Cancelling keeps the path of the previous import, which is then imported again.
        if (std::optional<std::string> chosen = m_services.open.run())
            datei.setText(std::move(*chosen));
        importDatei();
    });
}

void Tfmain::importDatei() {
    const std::string& path = datei.text();
    switch (startImport(m_services.files, path)) {
    case ImportStart::NotAFile:
        m_services.messages.show(texts::chooseValidFile);
        return;
    case ImportStart::RestoredBackup:
        m_services.messages.notice(texts::restoredAfterInterruptedWrite(path));
        break;
    case ImportStart::Ready:
        break;
    }
    importAccounts(path, {Liste, ausnahmen, CheckList, pwerstellen},
                   {m_services.files, m_services.collation, m_services.exceptionsPath});
}

void Tfmain::verzeichnisClick() {
    if (!m_verzeichnisButton->isEnabled())
        return;
    runHandler([this] {
        DirectoryRead read;
        // The connection ends before the save dialog: nothing waits on an open directory.
        if (!openChosenDirectory(DirectoryPurpose::Read, [&](Directory& d, const AccountQuery& q) {
                read = readAccountFile(d, q);
            }))
            return;
        std::optional<std::string> path = m_services.saveAccounts->run();
        if (!path)
            return;
        writeAccountFile(m_services.files, *path, read.file);
        datei.setText(std::move(*path));
        importDatei();
        // What the read left out or did not follow, in one notice after the import.
        std::string notice;
        for (const std::string& line : readNotices(read)) {
            if (!notice.empty())
                notice += '\n';
            notice += line;
        }
        if (!notice.empty())
            m_services.messages.notice(notice);
    });
}

std::unique_ptr<Directory> Tfmain::openChosenDirectory(DirectoryPurpose purpose,
                                                       const DirectoryUse& use) {
    for (;;) {
        std::optional<DirectoryChoice> choice = m_services.directory->run(purpose);
        if (!choice)
            return nullptr;
        try {
            std::unique_ptr<Directory> directory =
                m_services.openDirectory(choice->login, choice->password);
            choice->password.wipe();
            if (use)
                use(*directory, choice->query);
            return directory;
        } catch (const Failure& failure) {
            // Shown, then the dialog again with what was typed, to mend the address, the CA
            // file or the login.
            m_services.failures.show(texts::failureBoxText(failure.message()));
        }
    }
}

void Tfmain::pwerstellenClick() {
    runHandler([this] {
        // A password the directory would refuse for its account (it holds the logon name or a
        // name token) is drawn anew; each one kept is still one whole NeuesPasswort.
        generatePasswords(
            {datei.text(), Liste, CheckList, m_services.files}, [this] { return NeuesPasswort(); },
            [](const std::string& password, const std::string& logon, const std::string& dn) {
                return DirectoryPolicy::accepts(password, logon, dn);
            },
            gitter, skripterstellen);
    });
}

void Tfmain::skripterstellenClick() {
    runHandler([this] {
        m_services.messages.show(texts::exportWarning);
        std::optional<std::string> chosen = m_services.save.run();
        if (!chosen)
            return;
        ExportRequest request;
        request.scriptPath = std::move(*chosen);
        request.existingList = ExistingOutput::Ask;
        request.mustChange = mustChange.isTicked();
        request.accountFile = datei.text();
        request.exceptionsFile = m_services.exceptionsPath;
        if (!exportAskingToReplace(gitter, request, m_services.files,
                                   [this](std::string_view question) {
                                       return m_services.messages.askYesNo(question);
                                   }))
            return;
        if (!handout.isTicked())
            return;
        // The operator line of the window is the default one; the batch can set its own.
        const std::string& script = request.scriptPath;
        const std::string handoutPath = handoutPathFor(script);
        const HandoutOptions options{defaultOperatorLine(mustChange.isTicked()),
                                     handoutDate(std::time(nullptr)), mustChange.isTicked(),
                                     classLists.isTicked(), m_services.collation};
        const std::vector<std::string> kept =
            protectedHandoutPaths(datei.text(), m_services.exceptionsPath, script);
        if (!writeHandoutFile(m_services.files, handoutPath, gitter, options, kept,
                              ExistingOutput::Ask) &&
            m_services.messages.askYesNo(texts::handoutExistsQuestion(handoutPath)))
            writeHandoutFile(m_services.files, handoutPath, gitter, options, kept,
                             ExistingOutput::Replace);
    });
}

void Tfmain::searchChange() {
    runHandler([this] {
        search.setText(m_searchEdit->text().toStdString());
        tarvelin::searchChange(CheckList, SearchText::fromUtf8(search.text()), m_searchIndex);
    });
}

void Tfmain::SpeedButton1Click() {
    runHandler([this] { ShellOpen("cmd.exe", m_services.launcher); });
}

namespace {

// Each answer marks its row and moves the progress on; "Abbrechen" stops the sending.
class WindowApplyObserver final : public ApplyObserver {
public:
    WindowApplyObserver(ApplyProgress& progress, GridModel& model)
        : m_progress(progress)
        , m_model(model) {}
    void answered(std::size_t row, bool accepted, std::string_view message) override {
        ++m_done;
        m_failed += accepted ? 0 : 1;
        // Row i of the list is grid row i + 1 (row 0 is the header).
        m_model.markOutcome(static_cast<int>(row) + 1, accepted,
                            std::string(accepted ? texts::applySetOutcome : message));
        m_progress.advance(m_done, m_failed);
    }
    bool stopRequested() override { return m_progress.cancelled(); }

private:
    ApplyProgress& m_progress;
    GridModel& m_model;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
};

} // namespace

void Tfmain::applyClick() {
    runHandler([this] {
        if (m_apply == nullptr || m_services.directory == nullptr || !m_services.openDirectory)
            return;
        FileSystem& files = m_services.files;
        m_services.messages.show(texts::exportWarning);
        const std::optional<std::string> path = m_apply->listDialog.run();
        if (!path)
            return;
        bool replaceList = false;
        if (files.identify(*path) && !files.identify(journal::pathFor(*path))) {
            if (!m_services.messages.askYesNo(texts::listExistsQuestion(*path)))
                return;
            replaceList = true;
        }
        const std::unique_ptr<Directory> directory = openChosenDirectory(DirectoryPurpose::Apply);
        if (!directory)
            return;
        const std::vector<ApplyRow> rows = rowsOf(gitter);
        ApplySettings settings;
        settings.mustChange = mustChange.isTicked();
        // Held until the end of the run: a second run on this list refuses meanwhile.
        const std::unique_ptr<AppendFile> journalFile = startJournal(
            files, m_services.random, rows,
            {*path, replaceList, settings.mustChange, {datei.text(), m_services.exceptionsPath}});
        std::vector<std::size_t> todo(rows.size());
        for (std::size_t i = 0; i < todo.size(); ++i)
            todo[i] = i;
        std::unique_ptr<ApplyProgress> progress = m_apply->progress(rows.size());
        WindowApplyObserver observer(*progress, *m_gridModel);
        const ApplyResult result =
            setPasswords(*directory, *journalFile, rows, todo, settings, observer);
        progress.reset(); // closed before the summary, which would open on top of it
        std::string summary = texts::applySummary(result.set, rows.size());
        if (result.stoppedBy)
            summary = texts::failureBoxText(texts::applyStoppedInDoubt(
                          result.stoppedBy->message(), result.inDoubt, result.notSent)) +
                      "\n" + summary;
        else if (result.cancelled)
            summary = texts::failureBoxText(texts::applyCancelled(result.notSent)) + "\n" + summary;
        m_services.messages.show(summary);
    });
}

std::string Tfmain::NeuesPasswort() {
    PasswordSettings settings;
    settings.length = laenge.positionRead();
    settings.digits = zahlen.positionRead();
    settings.capital = capital.isTicked();
    return makePassword(settings, m_services.random);
}

} // namespace tarvelin
