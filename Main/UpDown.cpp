/*
 * Ties a spin setting's two arrow buttons to its text field. The constructor shows the setting's
 * field text and copies every later edit of the field back into the setting. Arrow clicks, and Up
 * or Down pressed in the field, go to stepBy, which steps the setting and rewrites the field from
 * it. resizeEvent splits the widget's height between the two arrows.
 */
#include "Main/UpDown.h"

#include "Main/SpinSetting.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace tarvelin {
namespace {

// Auto-repeat turns a held arrow into repeated clicks. Without focus the arrow leaves the keyboard
// on the field.
QToolButton* makeArrow(Qt::ArrowType direction, QWidget* parent) {
    auto* arrow = new QToolButton(parent);
    arrow->setArrowType(direction);
    arrow->setFocusPolicy(Qt::NoFocus);
    arrow->setAutoRepeat(true);
    return arrow;
}

} // namespace

UpDown::UpDown(SpinSetting& setting, QLineEdit& field, QWidget* parent)
    : QWidget(parent)
    , m_setting(setting)
    , m_field(field)
    , m_up(makeArrow(Qt::UpArrow, this))
    , m_down(makeArrow(Qt::DownArrow, this)) {
    setFocusPolicy(Qt::NoFocus);
    // The field is filled before the textChanged connection, so this first setText does not write
    // back into the setting.
    m_field.setText(QString::fromStdString(m_setting.fieldText()));
    connect(&m_field, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_setting.setFieldText(text.toStdString()); });
    connect(m_up, &QToolButton::clicked, this, [this] { stepBy(+1); });
    connect(m_down, &QToolButton::clicked, this, [this] { stepBy(-1); });
    // Up and Down pressed in the field reach eventFilter only through this filter.
    m_field.installEventFilter(this);
}

void UpDown::stepBy(int delta) {
    m_setting.step(delta);
    // setText also emits textChanged, so the setting gets its own text back through the lambda
    // above.
    m_field.setText(QString::fromStdString(m_setting.fieldText()));
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            stepBy(key == Qt::Key_Up ? +1 : -1);
            // Returning true consumes the key, so the field does not also act on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // On an odd height the extra pixel goes to the down arrow: a height of 21 gives 10 above and
    // 11 below.
    const int upperHeight = height() / 2;
    m_up->setGeometry(0, 0, width(), upperHeight);
    m_down->setGeometry(0, upperHeight, width(), height() - upperHeight);
}

} // namespace tarvelin
