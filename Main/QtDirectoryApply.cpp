#include "Main/QtDirectoryApply.h"

#include "Main/QtText.h"
#include "Main/WindowTexts.h"
#include "directory/DirectoryLogin.h"
#include "directory/LdapConnection.h"
#include "directory/Secret.h"
#include "messages/SharedTexts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QProgressDialog>

namespace tarvelin {
namespace {

class QtApplyProgress final : public ApplyProgress {
public:
    QtApplyProgress(QWidget* parent, std::size_t total)
        : m_dialog(qText(texts::applyProgressCaption), qText(texts::applyCancelButton), 0,
                   static_cast<int>(total), parent)
        , m_total(total) {
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(0);
        m_dialog.setAutoClose(false);
        m_dialog.setValue(0);
    }
    void advance(std::size_t done, std::size_t failed) override {
        m_dialog.setValue(static_cast<int>(done));
        m_dialog.setLabelText(qText(texts::applyProgress(done, m_total, failed, 0, -1)));
        QApplication::processEvents();
    }
    bool cancelled() override {
        QApplication::processEvents();
        return m_dialog.wasCanceled();
    }

private:
    QProgressDialog m_dialog;
    std::size_t m_total;
};

} // namespace

std::unique_ptr<PasswordDirectory> askAndConnect(QWidget* parent) {
    QDialog dialog(parent);
    dialog.setWindowTitle(qText(texts::applyConnectCaption));
    auto* form = new QFormLayout(&dialog);
    auto* uri = new QLineEdit(QStringLiteral("ldaps://"), &dialog);
    auto* name = new QLineEdit(&dialog);
    name->setPlaceholderText(qText(texts::applyConnectKerberosHint));
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    auto* caFile = new QLineEdit(&dialog);
    form->addRow(qText(texts::applyConnectAddress), uri);
    form->addRow(qText(texts::applyConnectName), name);
    form->addRow(qText(texts::applyConnectPassword), password);
    form->addRow(qText(texts::applyConnectCaFile), caFile);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        password->clear();
        return nullptr;
    }
    DirectoryAddress address;
    address.uri = uri->text().toStdString();
    if (!caFile->text().isEmpty())
        address.caFile = QFile::encodeName(caFile->text()).toStdString();
    return bindLogin(address, name->text().toStdString(), [password] {
        Secret secret;
        QByteArray bytes = password->text().toUtf8();
        password->clear();
        for (const char c : bytes)
            secret.push(c);
        bytes.fill('\0');
        return secret;
    });
}

std::unique_ptr<ApplyProgress> showApplyProgress(QWidget* parent, std::size_t total) {
    return std::make_unique<QtApplyProgress>(parent, total);
}

} // namespace tarvelin
