// The window's building and layout: the panel's controls at the pixel positions of the layout
// table, the two lists, the status bar, the one font size of the panel and the window's
// minimum size. The handlers live in Tfmain.cpp.

#include "Main/CheckListModel.h"
#include "Main/GridModel.h"
#include "Main/QtText.h"
#include "Main/Tfmain.h"
#include "Main/ToolIcons.h"
#include "Main/UpDown.h"
#include "Main/WindowTexts.h"
#include "messages/SharedTexts.h"
#include "passwords/PasswordStrength.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <initializer_list>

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
// The gap the smallest window keeps right of the panel's rightmost control, as the first row
// keeps from the panel's top edge.
constexpr int rightMargin = 5;
// The room the table keeps below the panel at the smallest window: a header and a few rows.
constexpr int smallestListHeight = 5 * 20;

constexpr int fontPixels = 11;
constexpr int smallestFontPixels = 7;
constexpr int pictureSide = 16;
constexpr int gridRowHeight = 20;
constexpr int gridColumnWidths[Grid::columnCount] = {105, 165, 339};
constexpr int dnColumn = Grid::columnCount - 1;

// The width a speed button needs to draw its caption unclipped: its frame on both sides, the
// picture and the style's fixed gap of 4 pixels after it, and the caption itself. (The button's
// size hint adds a generous margin on top, which the drawing does not use.)
int captionWidthNeeded(const QToolButton* button) {
    const int frame = button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    constexpr int gapAfterPicture = 4;
    return 2 * frame + button->iconSize().width() + gapAfterPicture +
           button->fontMetrics().horizontalAdvance(button->text());
}

// The size `control` needs to show its caption unclipped in its present font; a speed button
// keeps its height, which the picture sets.
QSize captionNeeds(const QWidget* control) {
    if (const auto* button = qobject_cast<const QToolButton*>(control))
        return {captionWidthNeeded(button), button->height()};
    return control->sizeHint();
}

bool captionFits(const QWidget* control) {
    const QSize wanted = captionNeeds(control);
    return wanted.width() <= control->width() && wanted.height() <= control->height();
}

// A control whose caption does not fit grows to the right and down into the panel's free
// room, up to a pixel before the next control or the panel's edge; its place (the top left
// corner of the layout table) stays.
void growIntoFreeRoom(QWidget* control, const QList<QWidget*>& others, const QSize& panel) {
    const QSize wanted = captionNeeds(control);
    QRect rect = control->geometry();
    int right = panel.width();
    int bottom = panel.height();
    for (const QWidget* other : others) {
        const QRect o = other->geometry();
        if (other == control)
            continue;
        if (o.left() > rect.left() && o.top() <= rect.bottom() && o.bottom() >= rect.top())
            right = std::min(right, o.left() - 1);
        if (o.top() > rect.top() && o.left() <= rect.right() && o.right() >= rect.left())
            bottom = std::min(bottom, o.top() - 1);
    }
    rect.setWidth(std::clamp(wanted.width(), rect.width(), right - rect.left()));
    rect.setHeight(std::clamp(wanted.height(), rect.height(), bottom - rect.top()));
    control->setGeometry(rect);
}

// Whether `label` shows every one of `texts` (the strength line changes while the operator
// types) unclipped in its present font.
bool labelFitsAll(const QLabel* label, const QStringList& texts) {
    const QFontMetrics metrics = label->fontMetrics();
    if (metrics.height() > label->height())
        return false;
    return std::all_of(texts.begin(), texts.end(), [&](const QString& text) {
        return metrics.horizontalAdvance(text) <= label->width();
    });
}

void setPixels(QWidget* control, int pixels) {
    QFont font = control->font();
    font.setPixelSize(pixels);
    control->setFont(font);
}

// Makes the panel's controls, each at its place of the layout table.
class PanelParts {
public:
    explicit PanelParts(QFrame* panel)
        : m_panel(panel) {}

    QLabel* label(const char* name, std::string_view text, const QRect& rect) const {
        auto* l = new QLabel(qText(text), m_panel);
        place(l, name, rect);
        return l;
    }
    QToolButton* speedButton(const char* name, std::string_view caption, std::string_view hint,
                             const QIcon& picture, const QRect& rect) const {
        auto* b = new QToolButton(m_panel);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setIcon(picture);
        b->setIconSize(QSize(pictureSide, pictureSide));
        b->setText(qText(caption));
        b->setToolButtonStyle(caption.empty() ? Qt::ToolButtonIconOnly
                                              : Qt::ToolButtonTextBesideIcon);
        b->setToolTip(qText(hint));
        place(b, name, rect);
        return b;
    }
    QLineEdit* edit(const char* name, const QRect& rect) const {
        auto* e = new QLineEdit(m_panel);
        place(e, name, rect);
        return e;
    }
    QCheckBox* box(const char* name, std::string_view caption, std::string_view hint,
                   const QRect& rect) const {
        auto* b = new QCheckBox(qText(caption), m_panel);
        if (!hint.empty())
            b->setToolTip(qText(hint));
        place(b, name, rect);
        return b;
    }

private:
    static void place(QWidget* control, const char* name, const QRect& rect) {
        control->setObjectName(QLatin1String(name));
        control->setGeometry(rect);
    }
    QFrame* m_panel;
};

} // namespace

QFont Tfmain::windowFont() {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(fontPixels);
    return font;
}

void Tfmain::buildWindow() {
    resize(clientWidth, clientHeight);
    buildPanel();
    buildLists();
    buildStatusBar();
}

void Tfmain::buildPanel() {
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("Panel1"));
    m_panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    m_panel->setLineWidth(1);
    const PanelParts make(m_panel);

    m_label1 = make.label("Label1", texts::labelDatei, label1Rect);
    m_dateiEdit = make.edit("datei", dateiRect);
    m_dateiEdit->setEnabled(false);
    m_goButton = make.speedButton("go", texts::captionImport, texts::hintImport,
                                  icons::importPicture(), goRect);
    m_pwerstellenButton =
        make.speedButton("pwerstellen", texts::captionGenerate, texts::hintGenerate,
                         icons::generatePicture(), pwerstellenRect);
    m_pwerstellenButton->setEnabled(false);
    m_skripterstellenButton =
        make.speedButton("skripterstellen", texts::captionExport, texts::hintExport,
                         icons::exportPicture(), skripterstellenRect);
    m_skripterstellenButton->setEnabled(false);
    m_speedButton1 = make.speedButton("SpeedButton1", {}, texts::hintShell, icons::shellPicture(),
                                      speedButton1Rect);
    m_applyButton = make.speedButton("imVerzeichnis", texts::captionApply, texts::hintApply,
                                     icons::directoryApplyPicture(), applyRect);
    m_applyButton->setEnabled(false);

    m_label2 = make.label("Label2", texts::labelLaenge, label2Rect);
    m_edLaenge = make.edit("edLaenge", edLaengeRect);
    m_laengeArrows = new UpDown(laenge, *m_edLaenge, m_panel);
    m_laengeArrows->setObjectName(QStringLiteral("laenge"));
    m_laengeArrows->setGeometry(laengeRect);
    m_label3 = make.label("Label3", texts::labelZahlen, label3Rect);
    m_edzahl = make.edit("edzahl", edzahlRect);
    m_zahlenArrows = new UpDown(zahlen, *m_edzahl, m_panel);
    m_zahlenArrows->setObjectName(QStringLiteral("zahlen"));
    m_zahlenArrows->setGeometry(zahlenRect);

    m_label4 = make.label("Label4", texts::labelSuche, label4Rect);
    m_searchEdit = make.edit("search", searchRect);
    m_capitalBox = make.box("capital", texts::captionCapital, {}, capitalRect);

    // Shows what the settings promise; it takes no focus, so the tab order stays as it was.
    m_strengthLabel = make.label("strength", {}, strengthRect);
    m_strengthLabel->setFocusPolicy(Qt::NoFocus);
    m_mustChangeBox =
        make.box("mustChange", texts::captionMustChange, texts::hintMustChange, mustChangeRect);
    m_handoutBox = make.box("handout", texts::captionHandout, texts::hintHandout, handoutRect);
    m_classListsBox =
        make.box("classLists", texts::captionClassLists, texts::hintClassLists, classListsRect);
    m_classListsBox->setChecked(classLists.isTicked());
    // It says what the handout holds, so it counts only while there is one.
    m_classListsBox->setEnabled(handout.isTicked());

    m_verzeichnisButton =
        make.speedButton("verzeichnis", texts::captionDirectory, texts::hintDirectory,
                         icons::directoryReadPicture(), verzeichnisRect);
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
    // The context menu: every tick at once.
    m_checkListView->setContextMenuPolicy(Qt::ActionsContextMenu);
    const auto tickAction = [this](const char* name, std::string_view caption, TickAll how) {
        auto* action = new QAction(qText(caption), m_checkListView);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, [this, how] { tickAll(how); });
        m_checkListView->addAction(action);
    };
    tickAction("tickAll", texts::menuTickAll, TickAll::Tick);
    tickAction("tickNone", texts::menuTickNone, TickAll::Untick);
    tickAction("tickInvert", texts::menuTickInvert, TickAll::Invert);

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

// One pixel size for the whole panel: the window's, or the largest smaller one in which every
// caption fits its control (the strength line with the widest of its texts), a control growing
// into the free room beside and below it where it needs to. The controls keep their places.
void Tfmain::fitCaptions() {
    // The widest lines: the most bits (the longest length, no digits) with either verdict.
    QStringList widest;
    for (const bool capitalFirst : {false, true})
        widest << qText(
            PasswordStrength::of({laenge.maximum(), zahlen.minimum(), capitalFirst}).summary());
    const std::initializer_list<QWidget*> captioned{m_label1,
                                                    m_label2,
                                                    m_label3,
                                                    m_label4,
                                                    m_goButton,
                                                    m_pwerstellenButton,
                                                    m_skripterstellenButton,
                                                    m_verzeichnisButton,
                                                    m_applyButton,
                                                    m_capitalBox,
                                                    m_mustChangeBox,
                                                    m_handoutBox,
                                                    m_classListsBox};
    const auto allFit = [&] {
        return std::all_of(captioned.begin(), captioned.end(), captionFits) &&
               labelFitsAll(m_strengthLabel, widest);
    };
    const QList<QWidget*> controls =
        m_panel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    QList<QRect> table;
    for (const QWidget* control : controls)
        table << control->geometry();
    // The panel's inside at the layout table's width, its frame line left out.
    const QSize room(clientWidth - rightMargin, panelHeight - m_panel->frameWidth());
    for (int pixels = fontPixels; pixels >= smallestFontPixels; --pixels) {
        for (qsizetype i = 0; i < controls.size(); ++i) {
            controls[i]->setGeometry(table[i]);
            setPixels(controls[i], pixels);
        }
        for (QWidget* control : captioned)
            if (!captionFits(control))
                growIntoFreeRoom(control, controls, room);
        if (allFit())
            break;
    }
    // Below this size a control of the panel would be cut off at the window's right edge.
    int right = 0;
    for (const QWidget* control : controls)
        right = std::max(right, control->geometry().right() + 1);
    setMinimumSize(right + rightMargin, panelHeight + smallestListHeight + statusBarHeight);
}

void Tfmain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int w = width();
    const int middle = std::max(0, height() - panelHeight - statusBarHeight);
    m_panel->setGeometry(0, 0, w, panelHeight);
    m_checkListView->setGeometry(0, panelHeight, checkListWidth, middle);
    m_gitterView->setGeometry(checkListWidth, panelHeight, std::max(0, w - checkListWidth), middle);
    m_statusBar->setGeometry(0, panelHeight + middle, w, statusBarHeight);
    // The dn column takes what the table gains beyond the layout table's width; it never gets
    // narrower than there.
    const QScrollBar* vertical = m_gitterView->verticalScrollBar();
    const int inside = m_gitterView->width() - 2 * m_gitterView->frameWidth() -
                       (vertical->isVisible() ? vertical->width() : 0);
    int others = 0;
    for (int column = 0; column < dnColumn; ++column)
        others += gridColumnWidths[column];
    m_gitterView->setColumnWidth(dnColumn, std::max(gridColumnWidths[dnColumn], inside - others));
}

} // namespace tarvelin
