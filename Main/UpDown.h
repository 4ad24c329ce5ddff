#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace tarvelin {

class SpinSetting;

// The arrows of a spin setting beside its field. An arrow click, or the Up or Down key while
// the field has the focus, steps the setting by one (stopping at its ends, never wrapping, one
// step per repeat however long it is held) and shows the new position in the field. What the
// operator types goes into the setting's field text unchecked; the position read decides later.
// The arrows never take the keyboard focus.
class UpDown final : public QWidget {
    Q_OBJECT
public:
    UpDown(SpinSetting& setting, QLineEdit& field, QWidget* parent);

    void stepBy(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    SpinSetting& m_setting;
    QLineEdit& m_field;
    QToolButton* m_up;
    QToolButton* m_down;
};

} // namespace tarvelin
