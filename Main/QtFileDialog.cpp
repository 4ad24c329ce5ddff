#include "QtFileDialog.h"

#include "Texts.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QShowEvent>

namespace tarvelin {
namespace {

constexpr char pairSeparator = '|';
constexpr std::string_view everyFilePattern = "*.*";
constexpr char fileNameFieldName[] = "fileNameEdit"; // the name Qt gives that line edit

// Puts the keyboard focus into the file-name field when the dialog is shown, with its text
// selected so that typing replaces it. Qt 6.4's widget dialog focuses that field itself; saying
// so here keeps the rule whatever a later Qt chooses.
class NameFocusedFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (auto* name = findChild<QLineEdit*>(fileNameFieldName)) {
            name->setFocus(Qt::OtherFocusReason);
            name->selectAll();
        }
    }
};

} // namespace

QtFileDialog::QtFileDialog(Purpose purpose, QWidget* parent)
    : m_purpose(purpose)
    , m_parent(parent) {}

QStringList QtFileDialog::nameFilters(std::string_view pairs) {
    QStringList filters;
    std::size_t start = 0;
    while (start < pairs.size()) {
        const std::size_t nameEnd = pairs.find(pairSeparator, start);
        if (nameEnd == std::string_view::npos)
            break;
        std::size_t patternEnd = pairs.find(pairSeparator, nameEnd + 1);
        if (patternEnd == std::string_view::npos)
            patternEnd = pairs.size();
        const std::string_view name = pairs.substr(start, nameEnd - start);
        std::string_view pattern = pairs.substr(nameEnd + 1, patternEnd - nameEnd - 1);
        if (pattern == everyFilePattern)
            pattern = "*";
        filters << QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())) + " (" +
                       QString::fromUtf8(pattern.data(), static_cast<qsizetype>(pattern.size())) +
                       ")";
        start = patternEnd + 1;
    }
    return filters;
}

std::optional<std::string> QtFileDialog::run() {
    const bool opening = m_purpose == Purpose::Open;
    NameFocusedFileDialog dialog(m_parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(opening ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (!opening)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = nameFilters(opening ? texts::openFilter : texts::saveFilter);
    dialog.setNameFilters(filters);
    const std::string_view suffix =
        opening ? texts::openDefaultExtension : texts::saveDefaultExtension;
    dialog.setDefaultSuffix(
        QString::fromUtf8(suffix.data(), static_cast<qsizetype>(suffix.size())));
    dialog.selectNameFilter(m_lastFilter.isEmpty() ? filters.value(0) : m_lastFilter);
    if (!m_lastPath.isEmpty()) {
        const QFileInfo last(m_lastPath);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    } else {
        dialog.setDirectory(QDir::currentPath());
    }

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    m_lastPath = dialog.selectedFiles().constFirst();
    m_lastFilter = dialog.selectedNameFilter();
    return QFile::encodeName(m_lastPath).toStdString();
}

} // namespace tarvelin
