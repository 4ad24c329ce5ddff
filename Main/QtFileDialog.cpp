#include "Main/QtFileDialog.h"

#include "Main/QtText.h"
#include "Main/WindowTexts.h"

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
constexpr std::string_view extensionPatternStart = "*.";
constexpr std::string_view patternSpecials = "*?[; "; // a pattern with one of these is no extension

// Puts the keyboard focus into the file-name field when the dialog is shown, with its text
// selected so that typing replaces it. Qt 6.4's widget dialog focuses that field itself; saying
// so here keeps the rule whatever a later Qt chooses.
// With suffixes per filter, a name accepted without extension gets the one of the filter chosen
// at that moment, however it was chosen (by the operator or preselected).
class NameFocusedFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // One suffix per entry of nameFilters(), in the same order.
    void setSuffixesPerFilter(QStringList suffixes) { m_suffixes = std::move(suffixes); }

protected:
    void accept() override {
        const qsizetype chosen = nameFilters().indexOf(selectedNameFilter());
        if (chosen >= 0 && chosen < m_suffixes.size())
            setDefaultSuffix(m_suffixes.at(chosen));
        QFileDialog::accept();
    }

    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        if (auto* name = findChild<QLineEdit*>(fileNameFieldName)) {
            name->setFocus(Qt::OtherFocusReason);
            name->selectAll();
        }
    }

private:
    QStringList m_suffixes;
};

// Calls visit(name, pattern) for each pair of "Name|pattern|Name|pattern...", in order.
template <class Visit> void forEachFilter(std::string_view pairs, Visit visit) {
    std::size_t start = 0;
    while (start < pairs.size()) {
        const std::size_t nameEnd = pairs.find(pairSeparator, start);
        if (nameEnd == std::string_view::npos)
            break;
        std::size_t patternEnd = pairs.find(pairSeparator, nameEnd + 1);
        if (patternEnd == std::string_view::npos)
            patternEnd = pairs.size();
        visit(pairs.substr(start, nameEnd - start),
              pairs.substr(nameEnd + 1, patternEnd - nameEnd - 1));
        start = patternEnd + 1;
    }
}

// The extension each filter stands for: "ps1" for "*.ps1"; `fallback` for a pattern that names
// no single extension ("*.*", "*", several patterns).
QStringList suffixesPerFilter(std::string_view pairs, std::string_view fallback) {
    QStringList suffixes;
    forEachFilter(pairs, [&](std::string_view, std::string_view pattern) {
        const bool oneExtension =
            pattern.size() > extensionPatternStart.size() &&
            pattern.starts_with(extensionPatternStart) &&
            pattern.find_first_of(patternSpecials, extensionPatternStart.size()) ==
                std::string_view::npos;
        suffixes << qText(oneExtension ? pattern.substr(extensionPatternStart.size()) : fallback);
    });
    return suffixes;
}

} // namespace

QtFileDialog::QtFileDialog(Purpose purpose, QWidget* parent)
    : m_purpose(purpose)
    , m_parent(parent) {}

QStringList QtFileDialog::nameFilters(std::string_view pairs) {
    QStringList filters;
    forEachFilter(pairs, [&](std::string_view name, std::string_view pattern) {
        if (pattern == everyFilePattern)
            pattern = "*";
        filters << qText(name) + " (" + qText(pattern) + ")";
    });
    return filters;
}

std::optional<std::string> QtFileDialog::run() {
    const bool opening = m_purpose == Purpose::Open;
    // The account file is a text file like those the import opens.
    const bool textFile = m_purpose != Purpose::Save;
    NameFocusedFileDialog dialog(m_parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(opening ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (m_purpose == Purpose::Save)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const std::string_view filterPairs = textFile ? texts::openFilter : texts::saveFilter;
    const QStringList filters = nameFilters(filterPairs);
    dialog.setNameFilters(filters);
    const std::string_view suffix =
        textFile ? texts::openDefaultExtension : texts::saveDefaultExtension;
    dialog.setDefaultSuffix(qText(suffix));
    if (!opening)
        dialog.setSuffixesPerFilter(suffixesPerFilter(filterPairs, suffix));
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
