/*
 * Filters the events of each watched window and turns the first input that should end the showing
 * into one inputArrived signal; the input events handled here are swallowed, the rest take the
 * normal route.
 */
#include "InputStop.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

#include <cmath>

namespace tarnwick {

InputStop::InputStop(QObject *parent)
    : QObject(parent) {}

void InputStop::watch(QWindow *window) {
    window->installEventFilter(this);
}

void InputStop::stop(const QString &what) {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    emit inputArrived(what);
}

bool InputStop::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        stop(QStringLiteral("key"));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        stop(QStringLiteral("click"));
        return true;
    case QEvent::Wheel:
        stop(QStringLiteral("wheel"));
        return true;
    case QEvent::TouchBegin:
        stop(QStringLiteral("touch"));
        return true;
    case QEvent::MouseMove: {
        const QPointF at = static_cast<QMouseEvent *>(event)->globalPosition();
        // The first move only sets the origin and later moves never shift it, so slow drift adds
        // up: from (100, 100), (108, 108) is 11.3 away and passes, (108, 109) is 12.04 and stops.
        if (!origin_) {
            origin_ = at;
        } else if (std::hypot(at.x() - origin_->x(), at.y() - origin_->y()) > slack) {
            stop(QStringLiteral("pointer"));
        }
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace tarnwick

#include "moc_InputStop.cpp"
