#pragma once

#include "Main/FailureBox.h"
#include "Main/MessageBoxes.h"

class QWidget;

namespace tarvelin {

// The simple message box: caption "Tarvelin", no icon, the word-wrapped text and one OK
// button that answers Enter and Esc alike. The yes/no question has "Nein" as its default and
// Esc answer.
class QtMessageBoxes final : public MessageBoxes {
public:
    explicit QtMessageBoxes(QWidget* parent = nullptr)
        : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }
    void show(std::string_view text) override;
    bool askYesNo(std::string_view text) override;

private:
    QWidget* m_parent;
};

// The failure box: caption "Tarvelin", the stop icon, the text and one OK button.
class QtFailureBox final : public FailureBox {
public:
    explicit QtFailureBox(QWidget* parent = nullptr)
        : m_parent(parent) {}
    void setParentWidget(QWidget* parent) { m_parent = parent; }
    void show(std::string_view text) override;

private:
    QWidget* m_parent;
};

} // namespace tarvelin
