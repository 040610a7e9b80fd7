#include "ui/kit/AccentGlyph.h"

#include <QString>

namespace tarnwick {

QVariantMap AccentGlyph::Geometry::toVariantMap() const {
    QVariantMap map{{QStringLiteral("outline"), QString::fromLatin1(outline)}};
    if (accentFill != nullptr) {
        map.insert(QStringLiteral("accentFill"), QString::fromLatin1(accentFill));
    }
    if (accentLine != nullptr) {
        map.insert(QStringLiteral("accentLine"), QString::fromLatin1(accentLine));
    }
    return map;
}

} // namespace tarnwick
