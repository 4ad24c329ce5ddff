/*
 * Gives the apply run its Qt dialogs: a window-modal progress dialog behind the ApplyProgress
 * interface, and a question box that turns the clicked button into an ApplyChoice. The progress
 * object owns its QProgressDialog, so the dialog lives as long as the unique_ptr that
 * showApplyProgress returns. Both advance and cancelled pump the event loop, which keeps the
 * dialog painted. A click on the cancel button is only seen when cancelled is next called.
 */
#include "Main/QtDirectoryApply.h"

#include "Main/QtText.h"
#include "Main/WindowTexts.h"
#include "apply/ApplyTexts.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <chrono>

namespace tarvelin {
namespace {

class QtApplyProgress final : public ApplyProgress {
public:
    // QProgressDialog counts in int, so the range 0..total and each value are cast to int.
    QtApplyProgress(QWidget* parent, std::size_t total)
        : m_dialog(qText(texts::applyProgressCaption), qText(texts::applyCancelButton), 0,
                   static_cast<int>(total), parent)
        , m_total(total)
        , m_start(std::chrono::steady_clock::now()) {
        m_dialog.setObjectName(QStringLiteral("applyProgress"));
        m_dialog.setWindowModality(Qt::WindowModal);
        // A zero minimum duration shows the dialog at once instead of after Qt's delay. With
        // autoClose off, the dialog stays open when the value reaches the maximum, so the last
        // label remains readable until the object is destroyed.
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }
    void advance(std::size_t done, std::size_t failed) override {
        m_dialog.setValue(static_cast<int>(done));
        // The label gets done, total and failures, plus the steady-clock time elapsed since
        // construction.
        m_dialog.setLabelText(qText(texts::applyProgress(
            done, m_total, failed, std::chrono::steady_clock::now() - m_start)));
        // Without this the dialog would neither repaint nor react while the run keeps the thread
        // busy between steps.
        QApplication::processEvents();
    }
    bool cancelled() override {
        // Events are processed first, so a cancel click made since the last call is counted before
        // the flag is read.
        QApplication::processEvents();
        return m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
    std::size_t m_total;
    std::chrono::steady_clock::time_point m_start;
};

} // namespace

std::unique_ptr<ApplyProgress> showApplyProgress(QWidget* parent, std::size_t total) {
    return std::make_unique<QtApplyProgress>(parent, total);
}

// The result is decided by which button pointer was clicked, not by the return value of exec. Esc,
// or closing the box any other way, ends as Cancel.
ApplyChoice askApplyChoice(QWidget* parent, const std::string& listPath, bool unfinished) {
    QMessageBox box(parent);
    box.setObjectName(QStringLiteral("applyChoice"));
    box.setWindowTitle(qText(texts::captionApply));
    box.setIcon(QMessageBox::Question);
    box.setText(qText(unfinished ? texts::applyChoiceUnfinished(listPath)
                                 : texts::applyChoiceFresh(listPath)));
    QPushButton* send =
        box.addButton(qText(unfinished ? texts::applyChoiceResume : texts::applyChoiceSet),
                      QMessageBox::AcceptRole);
    send->setObjectName(unfinished ? QStringLiteral("fortsetzen") : QStringLiteral("setzen"));
    QPushButton* check = box.addButton(qText(texts::applyChoiceCheck), QMessageBox::ActionRole);
    check->setObjectName(QStringLiteral("pruefen"));
    QPushButton* cancel = box.addButton(qText(texts::applyCancelButton), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("abbrechen"));
    box.setDefaultButton(send);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == send)
        return ApplyChoice::Send;
    if (box.clickedButton() == check)
        return ApplyChoice::Check;
    return ApplyChoice::Cancel;
}

} // namespace tarvelin
