#pragma once

#include <QQuickStyle>

namespace tarnwick {

// The Qt Quick Controls style under the kit's pieces that import the style-agnostic module (its combo box names the
// scroll bar of its open list, which that style's list has). Left unset, the style followed whichever module a
// process imported first: a document that imported the Basic style before any other made every later combo box a
// Basic one, with another list. Called once, before the first document that imports Qt Quick Controls: by the
// app's main and by the tests' (Qt takes the style only before that import, and says so after it).
inline void useKitStyle() {
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
}

} // namespace tarnwick
