/*
 * Builds the directory connection dialog anew for each run, fills it with the remembered typed
 * values, and turns an accepted dialog into a DirectoryChoice. The constructor seeds m_typed from
 * QSettings, falling back to the configured defaults for address, base and CA file. run builds the
 * widgets through addFields. On acceptance, takeChoice copies the trimmed texts into m_typed and
 * the choice, and then remember writes them out. The password never enters m_typed or the
 * settings.
 */
#include "Main/QtDirectoryDialog.h"

#include "Main/QtText.h"
#include "Main/WindowTexts.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

namespace tarvelin {
namespace {

// The user's configuration file of the program: ~/.config/tarvelin/tarvelin.conf.
const QString settingsOrganisation = QStringLiteral("tarvelin");
const QString settingsApplication = QStringLiteral("tarvelin");
// Only these four values have keys. Scope, filter and group live in m_typed for the object's
// lifetime only and are never persisted.
const QString keyUri = QStringLiteral("directory/uri");
const QString keyBase = QStringLiteral("directory/base");
const QString keyBind = QStringLiteral("directory/bind");
const QString keyCaFile = QStringLiteral("directory/caFile");

// The fields are wide enough for a DN of several levels and a CA file's path.
const QString widestExpected =
    QStringLiteral("CN=Klasse 7b,OU=Gruppen,OU=Schüler,DC=schule,DC=example");

// A new QSettings is built at each use; the organisation and application names select the file
// that the constructor reads and remember writes.
QSettings userSettings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, settingsOrganisation,
                     settingsApplication);
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Trims surrounding whitespace before encoding, so every text converted this way leaves the dialog
// trimmed.
std::string utf8(const QString& text) {
    return text.trimmed().toUtf8().toStdString();
}

// An all-blank field counts as absent: "  " yields nullopt, not an empty string.
std::optional<std::string> optionalText(const QString& text) {
    std::string trimmed = utf8(text);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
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

QtDirectoryDialog::QtDirectoryDialog(QWidget* parent)
    : m_parent(parent) {
    // A stored value wins over the configured default. The bind name has no default and starts
    // empty when nothing is stored.
    const DirectoryDefaults configured = configuredDefaults();
    const QSettings settings = userSettings();
    m_typed.uri = settings.value(keyUri, fromUtf8(configured.uri)).toString();
    m_typed.base = settings.value(keyBase, fromUtf8(configured.base)).toString();
    m_typed.bind = settings.value(keyBind).toString();
    // decodeName is the inverse of the encodeName used in takeChoice, so a path in the local
    // file-name encoding round-trips.
    m_typed.caFile =
        settings.value(keyCaFile, QFile::decodeName(configured.caFile.c_str())).toString();
}

void QtDirectoryDialog::remember() const {
    QSettings settings = userSettings();
    settings.setValue(keyUri, m_typed.uri);
    settings.setValue(keyBase, m_typed.base);
    settings.setValue(keyBind, m_typed.bind);
    settings.setValue(keyCaFile, m_typed.caFile);
    // sync writes the file at once instead of waiting for the QSettings object to be destroyed.
    settings.sync();
}

// Pointers to widgets owned by the dialog passed to addFields. They dangle once that dialog is
// gone, so a Fields value must not outlive run.
struct QtDirectoryDialog::Fields {
    QLineEdit* uri = nullptr;
    QLineEdit* base = nullptr;
    QComboBox* scope = nullptr;
    QLineEdit* filter = nullptr;
    QLineEdit* group = nullptr;
    QLineEdit* bind = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* ca = nullptr;
};

QtDirectoryDialog::Fields QtDirectoryDialog::addFields(QDialog& dialog, bool reading) const {
    // The form becomes the dialog's layout, and every widget is parented to the dialog, which
    // deletes them all when it is destroyed.
    auto* form = new QFormLayout(&dialog);
    // The width of the sample DN plus four average characters of margin is the minimum width of
    // every line edit in the current font.
    const int fieldWidth = dialog.fontMetrics().horizontalAdvance(widestExpected) +
                           dialog.fontMetrics().averageCharWidth() * 4;
    const auto line = [&](const char* name, std::string_view label, const QString& text) {
        auto* e = new QLineEdit(text, &dialog);
        e->setObjectName(QLatin1String(name));
        e->setMinimumWidth(fieldWidth);
        form->addRow(qText(label), e);
        return e;
    };
    Fields fields;
    fields.uri = line("uri", texts::directoryLabelUri, m_typed.uri);
    fields.uri->setPlaceholderText(QStringLiteral("ldaps://dc.schule.example"));
    // Base, scope, filter and group exist only for reading. In the apply variant those pointers
    // stay null, and takeChoice touches them only when reading is set.
    if (reading) {
        fields.base = line("base", texts::directoryLabelBase, m_typed.base);
        fields.scope = new QComboBox(&dialog);
        fields.scope->setObjectName(QStringLiteral("scope"));
        fields.scope->addItem(qText(texts::directoryScopeSubtree));
        fields.scope->addItem(qText(texts::directoryScopeOneLevel));
        // Index 0 is Subtree and index 1 is OneLevel, matching the mapping in takeChoice.
        fields.scope->setCurrentIndex(m_typed.scope);
        form->addRow(qText(texts::directoryLabelScope), fields.scope);
        fields.filter = line("filter", texts::directoryLabelFilter, m_typed.filter);
        fields.group = line("group", texts::directoryLabelGroup, m_typed.group);
    }
    fields.bind = line("bind", texts::directoryLabelBind, m_typed.bind);
    fields.bind->setPlaceholderText(qText(texts::directoryHintBind));
    // The password field always starts empty, whatever was typed in an earlier run.
    fields.password = line("password", texts::directoryLabelPassword, QString());
    fields.password->setEchoMode(QLineEdit::Password);

    auto* caRow = new QHBoxLayout;
    QLineEdit* ca = fields.ca = new QLineEdit(m_typed.caFile, &dialog);
    ca->setObjectName(QStringLiteral("caFile"));
    ca->setMinimumWidth(fieldWidth);
    auto* chooseCa = new QPushButton(qText(texts::directoryChooseCa), &dialog);
    chooseCa->setObjectName(QStringLiteral("chooseCa"));
    caRow->addWidget(ca);
    caRow->addWidget(chooseCa);
    form->addRow(qText(texts::directoryLabelCa), caRow);
    QDialog* parent = &dialog;
    // The connection's context is the dialog, so the connection goes away together with the button
    // and the captured line edit.
    QObject::connect(chooseCa, &QPushButton::clicked, &dialog, [parent, ca] {
        // The picker starts in the folder of the current CA path. Cancelling returns an empty
        // string, which leaves the field unchanged.
        const QString chosen = QFileDialog::getOpenFileName(
            parent, qText(texts::directoryLabelCa), QFileInfo(ca->text().trimmed()).path(),
            qText(texts::directoryCaFilter), nullptr, QFileDialog::DontUseNativeDialog);
        if (!chosen.isEmpty())
            ca->setText(chosen);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return fields;
}

// m_typed is written before the choice, so both hold the same trimmed texts.
void QtDirectoryDialog::takeChoice(const Fields& fields, bool reading, DirectoryChoice& choice) {
    m_typed.uri = fields.uri->text().trimmed();
    m_typed.bind = fields.bind->text().trimmed();
    m_typed.caFile = fields.ca->text().trimmed();
    choice.login.address.uri = utf8(m_typed.uri);
    // An empty CA path leaves caFile in the freshly emplaced choice as it is, rather than setting
    // an empty path.
    if (!m_typed.caFile.isEmpty())
        choice.login.address.caFile = QFile::encodeName(m_typed.caFile).toStdString();
    choice.login.bindName = optionalText(m_typed.bind);
    if (reading) {
        m_typed.base = fields.base->text().trimmed();
        m_typed.scope = fields.scope->currentIndex();
        m_typed.filter = fields.filter->text().trimmed();
        m_typed.group = fields.group->text().trimmed();
        choice.query.base = utf8(m_typed.base);
        // Any index other than 1 maps to Subtree.
        choice.query.scope = m_typed.scope == 1 ? SearchScope::OneLevel : SearchScope::Subtree;
        choice.query.filter = optionalText(m_typed.filter);
        choice.query.groupDn = optionalText(m_typed.group);
    }
    // Byte by byte into the secret: no whole copy of the password in a temporary string.
    QByteArray bytes = fields.password->text().toUtf8();
    for (const char c : bytes)
        choice.password.push(c);
    // Zeroes this buffer's copy of the password bytes before the buffer is released.
    bytes.fill('\0');
}

std::optional<DirectoryChoice> QtDirectoryDialog::run(DirectoryPurpose purpose) {
    const bool reading = purpose == DirectoryPurpose::Read;
    QDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("directoryDialog"));
    dialog.setWindowTitle(
        qText(reading ? texts::directoryDialogTitle : texts::applyConnectCaption));
    const Fields fields = addFields(dialog, reading);
    if (!fields.uri->text().isEmpty())
        fields.password->setFocus(); // the address is known: what is left to type is the login

    std::optional<DirectoryChoice> choice;
    if (dialog.exec() == QDialog::Accepted) {
        // takeChoice and remember run only on acceptance, so a cancelled dialog changes neither
        // m_typed nor the stored settings.
        takeChoice(fields, reading, choice.emplace());
        remember();
    }
    // The wipe runs on both paths, after the password was read and while the field still exists.
    wipeField(fields.password);
    return choice;
}

} // namespace tarvelin
