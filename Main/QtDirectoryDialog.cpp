#include "Main/QtDirectoryDialog.h"

#include "Main/QtText.h"
#include "Main/WindowTexts.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace tarvelin {
namespace {

std::string utf8(const QLineEdit* edit) {
    return edit->text().trimmed().toUtf8().toStdString();
}

std::optional<std::string> optionalText(const QLineEdit* edit) {
    std::string text = utf8(edit);
    if (text.empty())
        return std::nullopt;
    return text;
}

// Overwrites the characters of the password field's text where they are and empties the
// field and its undo history, so the dialog leaves no copy behind in it.
void wipeField(QLineEdit* edit) {
    QString text = edit->text();
    text.fill(QChar(u'\0'));
    edit->setText(text);
    edit->clear();
    edit->setModified(false);
}

} // namespace

std::optional<DirectoryChoice> QtDirectoryDialog::run() {
    QDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("directoryDialog"));
    dialog.setWindowTitle(qText(texts::directoryDialogTitle));
    auto* form = new QFormLayout(&dialog);
    const auto line = [&](const char* name, std::string_view label) {
        auto* e = new QLineEdit(&dialog);
        e->setObjectName(QLatin1String(name));
        form->addRow(qText(label), e);
        return e;
    };
    QLineEdit* uri = line("uri", texts::directoryLabelUri);
    uri->setPlaceholderText(QStringLiteral("ldaps://dc.schule.example"));
    QLineEdit* base = line("base", texts::directoryLabelBase);
    auto* scope = new QComboBox(&dialog);
    scope->setObjectName(QStringLiteral("scope"));
    scope->addItem(qText(texts::directoryScopeSubtree));
    scope->addItem(qText(texts::directoryScopeOneLevel));
    form->addRow(qText(texts::directoryLabelScope), scope);
    QLineEdit* filter = line("filter", texts::directoryLabelFilter);
    QLineEdit* group = line("group", texts::directoryLabelGroup);
    QLineEdit* bind = line("bind", texts::directoryLabelBind);
    bind->setPlaceholderText(qText(texts::directoryHintBind));
    QLineEdit* password = line("password", texts::directoryLabelPassword);
    password->setEchoMode(QLineEdit::Password);

    auto* caRow = new QHBoxLayout;
    auto* ca = new QLineEdit(&dialog);
    ca->setObjectName(QStringLiteral("caFile"));
    auto* chooseCa = new QPushButton(qText(texts::directoryChooseCa), &dialog);
    chooseCa->setObjectName(QStringLiteral("chooseCa"));
    caRow->addWidget(ca);
    caRow->addWidget(chooseCa);
    form->addRow(qText(texts::directoryLabelCa), caRow);
    QObject::connect(chooseCa, &QPushButton::clicked, &dialog, [&] {
        const QString chosen = QFileDialog::getOpenFileName(
            &dialog, qText(texts::directoryLabelCa), QString(), qText(texts::directoryCaFilter),
            nullptr, QFileDialog::DontUseNativeDialog);
        if (!chosen.isEmpty())
            ca->setText(chosen);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    const bool accepted = dialog.exec() == QDialog::Accepted;
    std::optional<DirectoryChoice> choice;
    if (accepted) {
        choice.emplace();
        choice->address.uri = utf8(uri);
        if (!ca->text().trimmed().isEmpty())
            choice->address.caFile = QFile::encodeName(ca->text().trimmed()).toStdString();
        choice->query.base = utf8(base);
        choice->query.scope =
            scope->currentIndex() == 1 ? SearchScope::OneLevel : SearchScope::Subtree;
        choice->query.filter = optionalText(filter);
        choice->query.groupDn = optionalText(group);
        choice->bindName = utf8(bind);
        // Byte by byte into the secret: no whole copy of the password in a temporary string.
        QByteArray bytes = password->text().toUtf8();
        for (const char c : bytes)
            choice->password.push(c);
        bytes.fill('\0');
    }
    wipeField(password);
    return choice;
}

} // namespace tarvelin
