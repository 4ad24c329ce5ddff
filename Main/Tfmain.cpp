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

namespace tarvelin {
namespace {

constexpr char reasonSeparator = '\n';

} // namespace

Tfmain::Tfmain(WindowServices services, QWidget* parent)
    : QWidget(parent)
    , session({services.files, services.collation, services.random, services.exceptionsPath})
    , CheckList(session.checkList())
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

namespace {

// Each answer marks its row and moves the progress on; "Abbrechen" stops the sending. The
// progress dialog opens once the run is about to send, after `showRows` has shown the rows the
// run sends (a resume's are its list's).
class WindowRunObserver final : public RunObserver {
public:
    WindowRunObserver(DirectoryApplyServices& apply, GridModel& model,
                      std::function<void()> showRows)
        : m_apply(apply)
        , m_model(model)
        , m_showRows(std::move(showRows)) {}
    void starting(const std::vector<ApplyRow>& rows, std::size_t) override {
        m_showRows();
        m_progress = m_apply.progress(rows.size());
    }
    void answered(std::size_t row, bool accepted, std::string_view message) override {
        ++m_done;
        m_failed += accepted ? 0 : 1;
        // Row i of the list is grid row i + 1 (row 0 is the header).
        m_model.markOutcome(static_cast<int>(row) + 1, accepted,
                            std::string(accepted ? texts::applySetOutcome : message));
        m_progress->advance(m_done, m_failed);
    }
    bool stopRequested() override { return m_progress->cancelled(); }
    // Closed before the summary, which would open on top of it.
    void ended() override { m_progress.reset(); }

private:
    DirectoryApplyServices& m_apply;
    GridModel& m_model;
    std::function<void()> m_showRows;
    std::unique_ptr<ApplyProgress> m_progress;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
};

// The summary of a run that sent: why it stopped early, the count, the refused accounts with
// their reason and the file that names them all.
std::string sentSummary(const RunOutcome& outcome) {
    const ApplyResult& result = outcome.result;
    std::string summary = texts::applySummary(outcome.changed(), outcome.rows);
    if (result.stoppedBy)
        summary = texts::failureBoxText(texts::applyStoppedInDoubt(result.stoppedBy->message(),
                                                                   result.inDoubt, result.notSent,
                                                                   texts::windowResumeHint)) +
                  "\n" + summary;
    else if (result.cancelled)
        summary =
            texts::failureBoxText(texts::applyCancelled(result.notSent, texts::windowResumeHint)) +
            "\n" + summary;
    if (!outcome.refused.empty()) {
        std::vector<texts::NamedAccount> named;
        for (const RefusedAccount& account : outcome.refused)
            named.push_back({account.logon, account.reason});
        summary += "\n\n" + texts::applyAccountsNamed(texts::applyRefusedHeading, named);
    }
    if (!outcome.failedAccountsProblem.empty())
        summary += "\n\n" + texts::failureBoxText(outcome.failedAccountsProblem);
    else if (!outcome.refused.empty())
        summary += "\n\n" + texts::failedAccountsWritten(outcome.failedAccountsPath);
    return summary;
}

} // namespace

std::string Tfmain::showChecks(const RunOutcome& outcome) {
    std::size_t found = 0;
    std::vector<texts::NamedAccount> missing;
    std::vector<std::string> reasons;
    reasons.reserve(outcome.checks.size()); // the named accounts view them
    for (const DnCheck& check : outcome.checks) {
        // The German words, then the directory's own in parentheses, as for a refusal.
        std::string reason(check.found ? texts::applyCheckFound : texts::applyCheckMissing);
        if (!check.found && !check.problem.empty())
            reason += " (" + check.problem + ")";
        m_gridModel->markOutcome(static_cast<int>(check.row) + 1, check.found, reason);
        reasons.push_back(std::move(reason));
        if (check.found)
            ++found;
        else
            missing.push_back({check.logon, reasons.back()});
    }
    std::string summary = texts::applyCheckSummary(found, outcome.checks.size());
    if (!missing.empty())
        summary += "\n\n" + texts::applyAccountsNamed(texts::applyMissingHeading, missing);
    return summary;
}

void Tfmain::applyClick() {
    runHandler([this] {
        if (m_apply == nullptr || m_services.directory == nullptr || !m_services.openDirectory)
            return;
        m_services.messages.show(texts::exportWarning);
        const std::optional<std::string> path = m_apply->listDialog.run();
        if (!path)
            return;
        // Noticed before anything is asked of the directory: a finished list is not sent
        // again, an unfinished one is offered for its resume.
        const ListRun beside = session.runBeside(*path);
        if (beside == ListRun::Finished) {
            m_services.messages.show(texts::applyListFinished(*path));
            return;
        }
        const bool resume = beside == ListRun::Unfinished;
        const ApplyChoice choice =
            m_apply->choose ? m_apply->choose(*path, resume) : ApplyChoice::Send;
        if (choice == ApplyChoice::Cancel)
            return;
        RunRequest request;
        request.listPath = *path;
        request.resume = resume;
        request.dryRun = choice == ApplyChoice::Check;
        // A resume takes its run's setting, whatever the box shows.
        request.mustChange = !resume && mustChange.isTicked();
        WindowRunObserver observer(*m_apply, *m_gridModel, [this, resume] {
            if (resume)
                gitter.commitRows(session.rows());
        });
        const PasswordDirectoryOpener open = [this]() -> std::unique_ptr<PasswordDirectory> {
            return openChosenDirectory(DirectoryPurpose::Apply);
        };
        RunOutcome outcome;
        if (!replacingListOnYes(*path, [&](ExistingOutput existing) {
                request.existingList = existing;
                outcome = session.runInDirectory(request, open, observer);
                return outcome.kind != RunOutcome::Kind::ListExists;
            }))
            return;
        switch (outcome.kind) {
        case RunOutcome::Kind::Checked:
            if (resume)
                gitter.commitRows(session.rows());
            m_services.messages.show(showChecks(outcome));
            return;
        case RunOutcome::Kind::NothingLeft:
            m_services.messages.show(texts::applyRunFinished(outcome.setBefore, outcome.rows));
            return;
        case RunOutcome::Kind::Sent:
            break;
        case RunOutcome::Kind::ListExists:
        case RunOutcome::Kind::NotConnected:    // the connection dialog was cancelled
        case RunOutcome::Kind::SettingContrary: // not asked for: a resume takes the run's
            return;
        }
        // The slips promise only what the directory confirmed.
        if (handout.isTicked())
            writeSlips(runSlipPathFor(*path), *path, outcome.mustChange, outcome.confirmed);
        m_services.messages.show(sentSummary(outcome));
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
