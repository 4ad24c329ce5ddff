#include "Main/QtDirectoryApply.h"

#include "Main/QtText.h"
#include "Main/WindowTexts.h"
#include "apply/ApplyTexts.h"

#include <QApplication>
#include <QProgressDialog>
#include <chrono>

namespace tarvelin {
namespace {

class QtApplyProgress final : public ApplyProgress {
public:
    QtApplyProgress(QWidget* parent, std::size_t total)
        : m_dialog(qText(texts::applyProgressCaption), qText(texts::applyCancelButton), 0,
                   static_cast<int>(total), parent)
        , m_total(total)
        , m_start(std::chrono::steady_clock::now()) {
        m_dialog.setObjectName(QStringLiteral("applyProgress"));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }
    void advance(std::size_t done, std::size_t failed) override {
        m_dialog.setValue(static_cast<int>(done));
        m_dialog.setLabelText(qText(texts::applyProgress(
            done, m_total, failed, std::chrono::steady_clock::now() - m_start)));
        QApplication::processEvents();
    }
    bool cancelled() override {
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

} // namespace tarvelin
