/*
 * Shows the program's modal message boxes. Each is built on the stack over m_parent and prepared
 * by one helper, which sets the icon, the program caption and plain-text format. The simple box
 * and the failure box differ only in their icon. askYesNo returns true only for a click on Yes.
 */
#include "Main/QtMessageBoxes.h"

#include "Main/QtText.h"
#include "Main/WindowTexts.h"

#include <QMessageBox>
#include <QPushButton>

namespace tarvelin {
namespace {

// Plain text always: a path or a logon name in the text is never read as markup.
void prepare(QMessageBox& box, QMessageBox::Icon icon, std::string_view text) {
    box.setIcon(icon);
    box.setWindowTitle(qText(texts::applicationTitle));
    box.setTextFormat(Qt::PlainText);
    box.setText(qText(text));
}

} // namespace

void QtMessageBoxes::show(std::string_view text) {
    QMessageBox box(m_parent);
    prepare(box, QMessageBox::NoIcon, text);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

bool QtMessageBoxes::askYesNo(std::string_view text) {
    QMessageBox box(m_parent);
    prepare(box, QMessageBox::Question, text);
    QPushButton* yes = box.addButton(QMessageBox::Yes);
    QPushButton* no = box.addButton(QMessageBox::No);
    // No is both the default and the escape button, so Enter, Esc or closing the window all answer
    // false.
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void QtFailureBox::show(std::string_view text) {
    QMessageBox box(m_parent);
    prepare(box, QMessageBox::Critical, text);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace tarvelin
