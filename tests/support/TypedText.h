#pragma once

#include <QCoreApplication>
#include <QKeyEvent>
#include <QString>
#include <QWindow>

namespace tarnwick::test {

// Types `text` into whatever holds the window's focus, one character at a time, as a keyboard sends it: each
// character a key press and release carrying its text and no key code of its own.
inline void typeText(QWindow *window, const QString &text) {
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(window, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(window, &release);
    }
}

} // namespace tarnwick::test
