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
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <ctime>
#include <initializer_list>
#include <new>
#include <optional>

namespace tarvelin {
namespace {

// The layout table, in pixels of the client area.
constexpr int clientWidth = 854;
constexpr int clientHeight = 602;
constexpr int panelHeight = 86;
constexpr int checkListWidth = 251;
constexpr int statusBarHeight = 19;
constexpr int noticePanelWidth = 115;
constexpr QRect label1Rect(10, 10, 25, 13);
constexpr QRect dateiRect(45, 5, 246, 21);
constexpr QRect goRect(295, 5, 61, 22);
constexpr QRect pwerstellenRect(360, 5, 126, 22);
constexpr QRect skripterstellenRect(490, 5, 71, 22);
constexpr QRect speedButton1Rect(570, 5, 23, 22);
constexpr QRect label2Rect(605, 8, 69, 13);
constexpr QRect edLaengeRect(685, 5, 36, 21);
constexpr QRect laengeRect(721, 5, 16, 21);
constexpr QRect label3Rect(750, 8, 33, 13);
constexpr QRect edzahlRect(790, 5, 36, 21);
constexpr QRect zahlenRect(826, 5, 16, 21);
constexpr QRect label4Rect(10, 35, 31, 13);
constexpr QRect searchRect(45, 30, 121, 21);
constexpr QRect capitalRect(640, 35, 97, 17);
// The free part of the second row: the strength line right of `search` and before x = 400, the
// must-change box from there to just left of `capital`.
constexpr QRect strengthRect(172, 35, 222, 13);
constexpr QRect mustChangeRect(400, 35, 234, 17);
// The handout box in the room right of `capital`, up to the panel's right edge.
constexpr QRect handoutRect(745, 35, 100, 17);
// Its one detail under it, in the third row's free room right of the directory's button.
constexpr QRect classListsRect(745, 58, 100, 17);
// The third row holds what reaches the directory itself, under the commands it stands beside:
// reading the accounts under Import, setting the passwords there under Export.
constexpr QRect verzeichnisRect(295, 55, 108, 22);
constexpr QRect applyRect(490, 55, 150, 22);
constexpr char reasonSeparator = '\n';

constexpr int fontPixels = 11;
constexpr int smallestFontPixels = 7;
constexpr int pictureSide = 16;
constexpr int gridRowHeight = 20;
constexpr int gridColumnWidths[Grid::columnCount] = {105, 165, 339};

// The width a speed button needs to draw its caption unclipped: its frame on both sides, the
// picture and the style's fixed gap of 4 pixels after it, and the caption itself. (The button's
// size hint adds a generous margin on top, which the drawing does not use.)
int captionWidthNeeded(const QToolButton* button) {
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    constexpr int gapAfterPicture = 4;
    return 2 * frame + button->iconSize().width() + gapAfterPicture +
           button->fontMetrics().horizontalAdvance(button->text());
}

bool captionFits(const QWidget* control) {
    if (const auto* button = qobject_cast<const QToolButton*>(control))
        return captionWidthNeeded(button) <= button->width(); // the picture sets the height
    const QSize wanted = control->sizeHint();
    return wanted.width() <= control->width() && wanted.height() <= control->height();
}

// A caption that does not fit its control in the window's font gets a smaller pixel size; the
// control keeps its place and size.
void fitCaption(QWidget* control) {
    QFont font = control->font();
    for (int pixels = fontPixels; pixels > smallestFontPixels && !captionFits(control); --pixels) {
        font.setPixelSize(pixels - 1);
        control->setFont(font);
    }
}

// A label whose text changes gets one pixel size in which every one of `texts` fits, so the
// font does not change while the operator types.
void fitLabelToAll(QLabel* label, const QStringList& texts) {
    const auto fits = [&] {
        const QFontMetrics metrics = label->fontMetrics();
        if (metrics.height() > label->height())
            return false;
        return std::all_of(texts.begin(), texts.end(), [&](const QString& text) {
            return metrics.horizontalAdvance(text) <= label->width();
        });
    };
    QFont font = label->font();
    for (int pixels = fontPixels; pixels > smallestFontPixels && !fits(); --pixels) {
        font.setPixelSize(pixels - 1);
        label->setFont(font);
    }
}

} // namespace

QFont Tfmain::windowFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(fontPixels);
    return font;
}

Tfmain::Tfmain(WindowServices services, QWidget* parent)
    : QWidget(parent)
    , session({services.files, services.collation, services.random, services.exceptionsPath})
    , CheckList(session.checkList())
    , m_services(std::move(services)) {
    setObjectName(QStringLiteral("fmain"));
    setWindowTitle(qText(texts::windowCaption));
    setFont(windowFont());
    resize(clientWidth, clientHeight);

    buildPanel();
    buildLists();
    buildStatusBar();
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

void Tfmain::buildPanel() {
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_panel->setLineWidth(1);

    const auto label = [this](const char* name, std::string_view text, const QRect& rect) {
        auto* l = new QLabel(qText(text), m_panel);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(rect);
        return l;
    };
    const auto speedButton = [this](const char* name, std::string_view caption,
                                    std::string_view hint, const QIcon& picture,
                                    const QRect& rect) {
        auto* b = new QToolButton(m_panel);
        b->setObjectName(QLatin1String(name));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(picture);
        b->setIconSize(QSize(pictureSide, pictureSide));
        b->setText(qText(caption));
        b->setToolButtonStyle(caption.empty() ? Qt::ToolButtonIconOnly
                                              : Qt::ToolButtonTextBesideIcon);
        b->setToolTip(qText(hint));
        b->setGeometry(rect);
        return b;
    };
    const auto edit = [this](const char* name, const QRect& rect) {
        auto* e = new QLineEdit(m_panel);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(rect);
        return e;
    };

    m_label1 = label("Label1", texts::labelDatei, label1Rect);
    m_dateiEdit = edit("datei", dateiRect);
    m_dateiEdit->setEnabled(false);
    m_goButton =
        speedButton("go", texts::captionImport, texts::hintImport, icons::importPicture(), goRect);
    m_pwerstellenButton = speedButton("pwerstellen", texts::captionGenerate, texts::hintGenerate,
                                      icons::generatePicture(), pwerstellenRect);
    m_pwerstellenButton->setEnabled(false);
    m_skripterstellenButton =
        speedButton("skripterstellen", texts::captionExport, texts::hintExport,
                    icons::exportPicture(), skripterstellenRect);
    m_skripterstellenButton->setEnabled(false);
    m_speedButton1 =
        speedButton("SpeedButton1", {}, texts::hintShell, icons::shellPicture(), speedButton1Rect);
    m_applyButton = speedButton("imVerzeichnis", texts::captionApply, texts::hintApply,
                                icons::exportPicture(), applyRect);
    m_applyButton->setEnabled(false);

    m_label2 = label("Label2", texts::labelLaenge, label2Rect);
    m_edLaenge = edit("edLaenge", edLaengeRect);
    m_laengeArrows = new UpDown(laenge, *m_edLaenge, m_panel);
    m_laengeArrows->setObjectName(QStringLiteral("laenge"));
    m_laengeArrows->setGeometry(laengeRect);
    m_label3 = label("Label3", texts::labelZahlen, label3Rect);
    m_edzahl = edit("edzahl", edzahlRect);
    m_zahlenArrows = new UpDown(zahlen, *m_edzahl, m_panel);
    m_zahlenArrows->setObjectName(QStringLiteral("zahlen"));
    m_zahlenArrows->setGeometry(zahlenRect);

    m_label4 = label("Label4", texts::labelSuche, label4Rect);
    m_searchEdit = edit("search", searchRect);
    m_capitalBox = new QCheckBox(qText(texts::captionCapital), m_panel);
    m_capitalBox->setObjectName(QStringLiteral("capital"));
    m_capitalBox->setGeometry(capitalRect);

    // Shows what the settings promise; it takes no focus, so the tab order stays as it was.
    m_strengthLabel = label("strength", {}, strengthRect);
    m_strengthLabel->setFocusPolicy(Qt::NoFocus);
    m_mustChangeBox = new QCheckBox(qText(texts::captionMustChange), m_panel);
    m_mustChangeBox->setObjectName(QStringLiteral("mustChange"));
    m_mustChangeBox->setToolTip(qText(texts::hintMustChange));
    m_mustChangeBox->setGeometry(mustChangeRect);
    m_handoutBox = new QCheckBox(qText(texts::captionHandout), m_panel);
    m_handoutBox->setObjectName(QStringLiteral("handout"));
    m_handoutBox->setToolTip(qText(texts::hintHandout));
    m_handoutBox->setGeometry(handoutRect);
    m_classListsBox = new QCheckBox(qText(texts::captionClassLists), m_panel);
    m_classListsBox->setObjectName(QStringLiteral("classLists"));
    m_classListsBox->setToolTip(qText(texts::hintClassLists));
    m_classListsBox->setGeometry(classListsRect);
    m_classListsBox->setChecked(classLists.isTicked());
    // It says what the handout holds, so it counts only while there is one.
    m_classListsBox->setEnabled(handout.isTicked());

    m_verzeichnisButton = speedButton("verzeichnis", texts::captionDirectory, texts::hintDirectory,
                                      icons::importPicture(), verzeichnisRect);
    m_verzeichnisButton->setEnabled(m_services.directory != nullptr &&
                                    m_services.saveAccounts != nullptr &&
                                    static_cast<bool>(m_services.openDirectory));
}

void Tfmain::buildLists() {
    m_checkListModel = new CheckListModel(CheckList, this);
    m_checkListView = new QListView(this);
    m_checkListView->setObjectName(QStringLiteral("CheckList"));
    m_checkListView->setUniformItemSizes(true);
    m_checkListView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_checkListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_checkListView->setTabKeyNavigation(false);
    m_checkListView->setModel(m_checkListModel);

    m_gridModel = new GridModel(gitter, this);
    m_gitterView = new QTableView(this);
    m_gitterView->setObjectName(QStringLiteral("gitter"));
    m_gitterView->setModel(m_gridModel);
    m_gitterView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_gitterView->setSelectionMode(QAbstractItemView::ContiguousSelection);
    m_gitterView->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_gitterView->setTabKeyNavigation(false); // Tab leaves the table, as in the tab order
    m_gitterView->setShowGrid(true);
    m_gitterView->setWordWrap(false);
    m_gitterView->setCornerButtonEnabled(false);
    QHeaderView* rows = m_gitterView->verticalHeader();
    rows->setVisible(false); // no fixed column
    rows->setMinimumSectionSize(gridRowHeight);
    rows->setDefaultSectionSize(gridRowHeight);
    rows->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* header = m_gitterView->horizontalHeader();
    header->setFixedHeight(gridRowHeight);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    for (int column = 0; column < Grid::columnCount; ++column)
        m_gitterView->setColumnWidth(column, gridColumnWidths[column]);
}

void Tfmain::buildStatusBar() {
    m_statusBar = new QStatusBar(this);
    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(true);
    auto* notice = new QLabel(qText(texts::statusNotice), m_statusBar);
    notice->setObjectName(QStringLiteral("StatusBar1Panel0"));
    notice->setFixedWidth(noticePanelWidth);
    auto* rest = new QLabel(m_statusBar);
    rest->setObjectName(QStringLiteral("StatusBar1Panel1"));
    m_statusBar->addWidget(notice);
    m_statusBar->addWidget(rest, 1);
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

void Tfmain::setTabOrderChain() {
    QWidget::setTabOrder(m_edLaenge, m_edzahl);
    QWidget::setTabOrder(m_edzahl, m_searchEdit);
    QWidget::setTabOrder(m_searchEdit, m_capitalBox);
    QWidget::setTabOrder(m_capitalBox, m_mustChangeBox);
    QWidget::setTabOrder(m_mustChangeBox, m_handoutBox);
    QWidget::setTabOrder(m_handoutBox, m_classListsBox);
    QWidget::setTabOrder(m_classListsBox, m_checkListView);
    QWidget::setTabOrder(m_checkListView, m_gitterView);
}

void Tfmain::fitCaptions() {
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_label1, m_label2, m_label3, m_label4, m_goButton, m_pwerstellenButton,
             m_skripterstellenButton, m_verzeichnisButton, m_applyButton, m_capitalBox,
             m_mustChangeBox, m_handoutBox, m_classListsBox})
        fitCaption(control);
    // The widest lines: the most bits (the longest length, no digits) with either verdict.
    QStringList widest;
    for (const bool capitalFirst : {false, true})
        widest << qText(
            PasswordStrength::of({laenge.maximum(), zahlen.minimum(), capitalFirst}).summary());
    fitLabelToAll(m_strengthLabel, widest);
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

void Tfmain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int middle = std::max(0, height() - panelHeight - statusBarHeight);
    m_panel->setGeometry(0, 0, w, panelHeight);
    m_checkListView->setGeometry(0, panelHeight, checkListWidth, middle);
    m_gitterView->setGeometry(checkListWidth, panelHeight, std::max(0, w - checkListWidth), middle);
    m_statusBar->setGeometry(0, panelHeight + middle, w, statusBarHeight);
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
        std::optional<DirectoryChoice> choice = m_services.directory->run();
        if (!choice)
            return;
        // The connection ends before the save dialog: nothing waits on an open directory.
        const std::optional<DirectoryRead> read = session.readFromDirectory(
            [&] {
                std::unique_ptr<DirectoryConnection> connection = m_services.openDirectory(*choice);
                choice->password.wipe();
                return connection;
            },
            choice->query);
        if (!read)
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
            writeSlips(settings.scriptPath);
    });
}

void Tfmain::writeSlips(const std::string& scriptPath) {
    if (!handout.isTicked())
        return;
    // The operator line of the window is the default one; the batch can set its own.
    SlipSettings slips;
    slips.path = handoutPathFor(scriptPath);
    slips.scriptPath = scriptPath;
    slips.operatorLine = defaultOperatorLine(mustChange.isTicked());
    slips.date = handoutDate(std::time(nullptr));
    slips.mustChange = mustChange.isTicked();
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
// progress dialog opens once the run is about to send.
class WindowRunObserver final : public RunObserver {
public:
    WindowRunObserver(DirectoryApplyServices& apply, GridModel& model)
        : m_apply(apply)
        , m_model(model) {}
    void starting(const std::vector<ApplyRow>& rows, std::size_t) override {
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

private:
    DirectoryApplyServices& m_apply;
    GridModel& m_model;
    std::unique_ptr<ApplyProgress> m_progress;
    std::size_t m_done = 0;
    std::size_t m_failed = 0;
};

} // namespace

void Tfmain::applyClick() {
    runHandler([this] {
        if (m_apply == nullptr)
            return;
        m_services.messages.show(texts::exportWarning);
        const std::optional<std::string> path = m_apply->listDialog.run();
        if (!path)
            return;
        RunRequest request;
        request.listPath = *path;
        request.mustChange = mustChange.isTicked();
        WindowRunObserver observer(*m_apply, *m_gridModel);
        RunOutcome outcome;
        if (!replacingListOnYes(*path, [&](ExistingOutput existing) {
                request.existingList = existing;
                outcome = session.runInDirectory(request, m_apply->connect, observer);
                return outcome.kind != RunOutcome::Kind::ListExists;
            }))
            return;
        if (outcome.kind != RunOutcome::Kind::Sent)
            return; // the connection dialog was cancelled
        const ApplyResult& result = outcome.result;
        std::string summary = texts::applySummary(result.set, outcome.rows);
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
