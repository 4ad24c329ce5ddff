#pragma once

// Driving a modal dialog of the window while it is open: its exec() returns only when it
// closes, so the test's steps run from the event loop inside it.

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

namespace tarvelin::testing {

// Runs `inside` on the next modal dialog that opens other than `before`; fails the test when
// none opens within `seconds`.
inline void whenOpen(const std::function<void(QWidget*)>& inside, QWidget* before = nullptr,
                     int seconds = 5) {
    auto* poll = new QTimer;
    QPointer<QWidget> previous(before);
    int tries = 0;
    const int most = seconds * 100;
    QObject::connect(poll, &QTimer::timeout, [=]() mutable {
        QWidget* open = QApplication::activeModalWidget();
        const bool ready = open != nullptr && open->isVisible() && open != previous.data();
        if (!ready && ++tries < most)
            return;
        poll->stop();
        poll->deleteLater();
        QVERIFY(ready);
        inside(open);
    });
    poll->start(10);
}

inline QLineEdit* field(QWidget* dialog, const char* name) {
    return dialog->findChild<QLineEdit*>(QLatin1String(name));
}

} // namespace tarvelin::testing
