#include "DiskStyle.h"

namespace tarnwick {

QString DiskStyle::chipTextColour(int tone) {
    switch (tone) {
    case Good:
        return QStringLiteral("good");
    case Busy:
        return QStringLiteral("accentText");
    case Warn:
        return QStringLiteral("warn");
    default:
        return QStringLiteral("secondaryText");
    }
}

QString DiskStyle::chipFillColour(int tone) {
    switch (tone) {
    case Good:
        return QStringLiteral("goodTint");
    case Busy:
        return QStringLiteral("accentTint");
    case Warn:
        return QStringLiteral("warnTint");
    default:
        // The neutral fill has the row-hover values.
        return QStringLiteral("rowHover");
    }
}

} // namespace tarnwick

#include "moc_DiskStyle.cpp"
