#pragma once

#include <QQuickStyle>

namespace tarnwick {

// The Qt Quick Controls style under the kit's pieces that import the style-agnostic module (its combo box names the
// scroll bar of its open list, which that style's list has). Left unset, the style followed whichever module a
// process imported first: a document that imported the Basic style before any other made every later combo box a
// Basic one, with another list. Called before the first document that imports Qt Quick Controls; once a process
// (Qt takes the style only before that import).
inline void useKitStyle() {
    static const bool set = [] {
        QQuickStyle::setStyle(QStringLiteral("Fusion"));
        return true;
    }();
    (void)set;
}

} // namespace tarnwick
