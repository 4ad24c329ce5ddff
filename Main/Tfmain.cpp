#include "Main/Tfmain.h"

#include "Main/CheckListModel.h"
#include "Main/FailureBox.h"
#include "Main/FileDialog.h"
#include "Main/GridModel.h"
#include "Main/MessageBoxes.h"
#include "Main/QtText.h"
#include "Main/ToolIcons.h"
#include "Main/UpDown.h"
#include "Main/WindowTexts.h"
#include "accounts/AccountTexts.h"
#include "directory/DirectoryAccounts.h"
#include "export/ExportTexts.h"
#include "export/ListPath.h"
#include "handout/Handout.h"
#include "handout/HandoutTexts.h"
#include "messages/SharedTexts.h"
#include "passwords/PasswordGenerator.h"
#include "passwords/PasswordStrength.h"
#include "platform/Failure.h"
#include "platform/FileSystem.h"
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
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvelin {
namespace {

constexpr char reasonSeparator = '\n';

// The window lives through many imports, each of which allocates and frees blocks of about the
// account file's size. The C library's allocator raises the size it maps a block of its own from
// with every such block freed, up to 32 MiB, and keeps blocks below it in its heap, where freed
// ones stay resident: every import then leaves tens of MiB behind that the next one does not
// reuse, and the peaks grow import by import. A fixed size turns that off, so every block of
// 1 MiB or more goes back to the system when it is freed.
void handBackLargeBlocks() {
#if defined(__GLIBC__)
    constexpr int ownMappingFrom = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, ownMappingFrom);
#endif
}

} // namespace

Tfmain::Tfmain(WindowServices services, QWidget* parent)
    : QWidget(parent)
    , session({services.files, services.collation, services.random, services.exceptionsPath})
    , CheckList(session.checkList())
    , m_services(std::move(services)) {
    handBackLargeBlocks();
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
    std::vector<std::uint8_t> ticks;
    ticks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const bool ticked = how == TickAll::Invert ? !CheckList.isTicked(i) : how == TickAll::Tick;
        ticks.push_back(ticked ? 1 : 0);
    }
    // One reset for the view, not one change per row; the found account stays selected.
    const long long selected = CheckList.selected();
    CheckList.replaceTicks(std::move(ticks));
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

void Tfmain::runHandler(const std::function<void()>& command) {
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
    followSession();
    if (failure)
        m_services.failures.show(texts::failureBoxText(*failure));
}

void Tfmain::showDatei() {
    const QString shown = QFile::decodeName(QByteArray::fromStdString(session.accountFile()));
    if (m_dateiEdit->text() != shown) {
        m_dateiEdit->setText(shown);
        m_dateiEdit->setCursorPosition(0); // the start of a long path stays in view
    }
}

void Tfmain::followSession() {
    if (session.canGenerate())
        pwerstellen.enable();
    if (session.canExport())
        skripterstellen.enable();
}

void Tfmain::takeRows(GridRows rows) {
    session.adoptRows(std::move(rows));
    gitter.commitRows(session.rows());
    followSession();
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
        std::optional<std::string> chosen = m_services.open.run();
        importDatei(chosen ? *chosen : session.accountFile());
    });
}

void Tfmain::importDatei(const std::string& path) {
    switch (session.beginImport(path)) {
    case ImportOutcome::NotAFile:
        m_services.messages.show(texts::chooseValidFile);
        return;
    case ImportOutcome::RestoredBackup:
        m_services.messages.notice(texts::restoredAfterInterruptedWrite(session.accountFile()));
        break;
    case ImportOutcome::Ready:
        break;
    }
    // The search's copy of the names shown is built again at the next keystroke, whatever the
    // import leaves shown, instead of being held beside the new file.
    m_searchIndex.invalidate();
    session.importAccountFile();
}

void Tfmain::verzeichnisClick() {
    if (!m_verzeichnisButton->isEnabled())
        return;
    runHandler([this] {
        std::optional<DirectoryRead> read;
        // The connection ends before the save dialog: nothing waits on an open directory.
        if (!openChosenDirectory(DirectoryPurpose::Read, [&](Directory& d, const AccountQuery& q) {
                read = session.readFromDirectory(d, q);
            }))
            return;
        std::optional<std::string> path = m_services.saveAccounts->run();
        if (!path)
            return;
        session.saveAccountFile(*path, *read);
        importDatei(*path);
        // What the read left out or did not follow, in one notice after the import.
        std::string notice;
        for (const std::string& line : readNotices(*read)) {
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
        session.generate([this] { return NeuesPasswort(); });
        gitter.commitRows(session.rows());
    });
}

bool Tfmain::replacingListOnYes(const std::string& listPath,
                                const std::function<bool(ExistingOutput)>& command) {
    if (command(ExistingOutput::Ask))
        return true;
    if (!m_services.messages.askYesNo(texts::listExistsQuestion(listPath)))
        return false;
    command(ExistingOutput::Replace);
    return true;
}

void Tfmain::skripterstellenClick() {
    runHandler([this] {
        m_services.messages.show(texts::exportWarning);
        std::optional<std::string> chosen = m_services.save.run();
        if (!chosen)
            return;
        ExportSettings settings;
        settings.scriptPath = std::move(*chosen);
        settings.mustChange = mustChange.isTicked();
        if (replacingListOnYes(listPathFor(settings.scriptPath), [&](ExistingOutput existing) {
                settings.existingList = existing;
                return session.exportFiles(settings) != ExportOutcome::ListExists;
            }))
            if (handout.isTicked())
                writeSlips(handoutPathFor(settings.scriptPath), settings.scriptPath,
                           mustChange.isTicked(), std::nullopt);
    });
}

void Tfmain::writeSlips(const std::string& slipPath, const std::string& scriptPath,
                        bool mustChangeLine, std::optional<std::vector<std::size_t>> onlyRows) {
    // The operator line of the window is the default one; the batch can set its own.
    SlipSettings slips;
    slips.path = slipPath;
    slips.scriptPath = scriptPath;
    slips.onlyRows = std::move(onlyRows);
    slips.operatorLine = defaultOperatorLine(mustChangeLine);
    slips.date = handoutDate(std::time(nullptr));
    slips.mustChange = mustChangeLine;
    slips.classLists = classLists.isTicked();
    slips.existing = ExistingOutput::Ask;
    if (session.writeSlips(slips) == SlipOutcome::Exists &&
        m_services.messages.askYesNo(texts::handoutExistsQuestion(slips.path))) {
        slips.existing = ExistingOutput::Replace;
        session.writeSlips(slips);
    }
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

std::string Tfmain::NeuesPasswort() {
    PasswordSettings settings;
    settings.length = laenge.positionRead();
    settings.digits = zahlen.positionRead();
    settings.capital = capital.isTicked();
    return makePassword(settings, m_services.random);
}

} // namespace tarvelin
