#pragma once

#include "Main/CheckFlag.h"
#include "Main/CommandSwitch.h"
#include "Main/DirectoryApply.h"
#include "Main/Grid.h"
#include "Main/SpinSetting.h"
#include "Main/TextField.h"
#include "Main/WindowServices.h"
#include "accounts/AccountSearch.h"
#include "accounts/CheckListHolder.h"
#include "export/PasswordExport.h"
#include "passwords/PasswordGenerator.h"
#include "session/Session.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QStatusBar;
class QTableView;
class QToolButton;

namespace tarvelin {

class CheckListModel;
class GridModel;
class UpDown;

// The main window `fmain`. The session holds the operator's work; the holders below are the
// window's settings and views, and the widgets only show them (the lists through models, so a
// million accounts cost no more than a screenful) and pass the operator's input on. A handler
// asks (a dialog), calls the session and shows its outcome. Every handler runs through one place
// that catches a failure, shows it in the failure box and lets the program go on; what the
// command changed before the failing step stays changed. The window's children keep the pixel
// positions of its layout table in the client area (a caption that needs it grows into free room
// beside it, all in one font size); resizing keeps the panel's and the status bar's heights and
// the tick list's width, and gives the rest to the table, whose dn column widens. Below the
// minimum size a control would be cut off.
class Tfmain final : public QWidget {
    Q_OBJECT
public:
    explicit Tfmain(WindowServices services, QWidget* parent = nullptr);
    ~Tfmain() override;

    Session session;
    // The holders (named as the controls they stand for). The tick list is the session's; the
    // table shows the session's rows below its header row.
    CheckListHolder& CheckList;
    Grid gitter;
    SpinSetting laenge{passwordLength.lowest, passwordLength.highest, passwordLength.standard};
    SpinSetting zahlen{passwordDigits.lowest, passwordDigits.highest, passwordDigits.standard};
    CheckFlag capital;
    TextField search;
    // "Passwortänderung erzwingen": every block of the exported script also sets pwdLastSet to 0.
    CheckFlag mustChange;
    // "Zettel (PDF)": the export also writes the handout slips as "<list name>.pdf" beside the
    // list, after it.
    CheckFlag handout;
    // "Klassenlisten" under it: the handout also holds each class's list for its teacher (names
    // and logons, no passwords). Ticked from the start, as the batch writes them by default.
    CheckFlag classLists{true};
    CommandSwitch pwerstellen;
    CommandSwitch skripterstellen;

    // The handlers.
    void FormCreate();
    void goClick();
    void pwerstellenClick();
    void skripterstellenClick();
    void searchChange();
    void SpeedButton1Click();
    // "Im Verzeichnis setzen": the passwords of the table set in the directory, each row
    // marked with its answer.
    void applyClick();

    // The ways to the directory; without them the button does nothing.
    void setDirectoryApply(DirectoryApplyServices* services) { m_apply = services; }
    // "Aus Verzeichnis": reads the accounts from the directory, saves them as an account file
    // and imports that file as Import does.
    void verzeichnisClick();

    // Rows made elsewhere (a test's table) in place of generated ones, shown in the table.
    void takeRows(GridRows rows);

    // DejaVu Sans (or the system's sans font) at 11 pixels.
    static QFont windowFont();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    std::string NeuesPasswort();

    void runHandler(const std::function<void()>& command);
    void showDatei();
    // The import of `path`, with its boxes.
    void importDatei(const std::string& path);
    // The table and the command buttons as the session now stands.
    void followSession();
    // Runs `command` with Ask; when it finds a list at `listPath`, asks once whether to replace
    // it and on yes runs it again with Replace. False when the operator said no.
    bool replacingListOnYes(const std::string& listPath,
                            const std::function<bool(ExistingOutput)>& command);
    // The slips at `slipPath`, asking before replacing a file; `onlyRows`: of these rows only;
    // `mustChangeLine`: the setting the passwords were made or set with.
    void writeSlips(const std::string& slipPath, const std::string& scriptPath, bool mustChangeLine,
                    std::optional<std::vector<std::size_t>> onlyRows);
    // A check's marks in the table; returns its summary.
    std::string showChecks(const RunOutcome& outcome);
    // The connection dialog for `purpose`, then the directory opened through WindowServices
    // and handed to `use` (the read of "Aus Verzeichnis"). A failure of either is shown and the
    // dialog asked again with what was typed. Nothing when the operator cancels.
    using DirectoryUse = std::function<void(Directory&, const AccountQuery&)>;
    std::unique_ptr<Directory> openChosenDirectory(DirectoryPurpose purpose,
                                                   const DirectoryUse& use = {});
    // Main/Panel.cpp: the controls at their places, the lists and the status bar.
    void buildWindow();
    void buildPanel();
    void buildLists();
    void buildStatusBar();
    void connectHolders();
    void setTabOrderChain();
    void fitCaptions();
    void showStrength();
    // The tick list's context menu: every account ticked, none, or each one turned over.
    enum class TickAll { Tick, Untick, Invert };
    void tickAll(TickAll how);
    void showHolderSelection(int row);
    void takeViewSelection();

    WindowServices m_services;
    DirectoryApplyServices* m_apply = nullptr;
    SearchIndex m_searchIndex;

    QFrame* m_panel = nullptr;
    QLabel* m_label1 = nullptr;
    QLineEdit* m_dateiEdit = nullptr;
    QToolButton* m_goButton = nullptr;
    QToolButton* m_pwerstellenButton = nullptr;
    QToolButton* m_skripterstellenButton = nullptr;
    QToolButton* m_speedButton1 = nullptr;
    QToolButton* m_applyButton = nullptr;
    QToolButton* m_verzeichnisButton = nullptr;
    QLabel* m_label2 = nullptr;
    QLineEdit* m_edLaenge = nullptr;
    UpDown* m_laengeArrows = nullptr;
    QLabel* m_label3 = nullptr;
    QLineEdit* m_edzahl = nullptr;
    UpDown* m_zahlenArrows = nullptr;
    QLabel* m_label4 = nullptr;
    QLineEdit* m_searchEdit = nullptr;
    QCheckBox* m_capitalBox = nullptr;
    QLabel* m_strengthLabel = nullptr;
    QCheckBox* m_mustChangeBox = nullptr;
    QCheckBox* m_handoutBox = nullptr;
    QCheckBox* m_classListsBox = nullptr;
    QListView* m_checkListView = nullptr;
    QTableView* m_gitterView = nullptr;
    QStatusBar* m_statusBar = nullptr;
    CheckListModel* m_checkListModel = nullptr;
    GridModel* m_gridModel = nullptr;
};

} // namespace tarvelin
