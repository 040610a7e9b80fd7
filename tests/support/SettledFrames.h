#pragma once

#include "RunTask.h"

#include <QImage>
#include <QQuickWindow>

#include <functional>

namespace tarnwick::test {

// Grabs `window` until two grabs in a row come out the same (and `settled`, when given, holds), at most `rounds`
// grabs; the last one is left in `picture`, whose earlier content counts as the grab before the first. Between two
// grabs the window draws one frame of its own, so what a frame set going (a polish, a wrapped text's new height, a
// row shown late) has come through before the next grab: the wait is for that frame, never for a span of time.
// False when the grabs never settled or a frame did not come.
[[nodiscard]] inline bool grabUntilSettled(QQuickWindow &window, QImage &picture, int rounds,
                                           const std::function<bool()> &settled = {}) {
    for (int round = 0; round < rounds; ++round) {
        const QImage frame = window.grabWindow();
        bool drawn = false;
        const QMetaObject::Connection connection =
            QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&drawn] { drawn = true; });
        window.update();
        const bool came = waitUntil([&drawn] { return drawn; });
        QObject::disconnect(connection);
        if (!came) {
            return false;
        }
        const bool same = frame == picture && (!settled || settled());
        picture = frame;
        if (same) {
            return true;
        }
    }
    return false;
}

} // namespace tarnwick::test
