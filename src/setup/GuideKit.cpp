#include "GuideKit.h"

#include "ui/kit/GlyphPaths.h"

#include <QColor>

namespace tarnwick {

QVariantMap PembleProp::toVariantMap() const {
    switch (kind) {
    case Kind::glyph:
        return {{QStringLiteral("kind"), QStringLiteral("glyph")}, {QStringLiteral("shape"), shape.toVariantMap()}};
    case Kind::symbol: {
        const char *path = GlyphPaths::symbol(symbol.toStdString());
        return {{QStringLiteral("kind"), QStringLiteral("symbol")},
                {QStringLiteral("symbol"), symbol},
                {QStringLiteral("path"), path != nullptr ? QString::fromLatin1(path) : QString()}};
    }
    case Kind::none:
        break;
    }
    return {{QStringLiteral("kind"), QStringLiteral("none")}};
}

bool GuideKitStyle::hasBadge(const QVariantMap &prop) {
    const QString kind = prop.value(QStringLiteral("kind")).toString();
    return kind == QLatin1String("glyph") || kind == QLatin1String("symbol");
}

bool GuideKitStyle::isGlyph(const QVariantMap &prop) {
    return prop.value(QStringLiteral("kind")).toString() == QLatin1String("glyph");
}

double GuideKitStyle::propInset(const QVariantMap &prop) {
    return hasBadge(prop) ? 14 : 0;
}

QString GuideKitStyle::bandCaption() {
    return QStringLiteral("How it looks above the prompt in the terminal.");
}

QString GuideKitStyle::bandAccessibleName() {
    return QStringLiteral("A preview of the band: Tarnwick, the repo, Wren reading a file, and a working dot.");
}

QVariantMap GuideKitStyle::bandColours() {
    return {{QStringLiteral("background"), QColor(0x1B, 0x19, 0x16)},
            {QStringLiteral("text"), QColor(0xF5, 0xF0, 0xEA)},
            {QStringLiteral("muted"), QColor(0xA8, 0xA0, 0x97)},
            {QStringLiteral("pillFill"), QColor(0x2C, 0x28, 0x23)},
            {QStringLiteral("pillBorder"), QColor(0x4A, 0x44, 0x3D)},
            {QStringLiteral("working"), QColor(0x2F, 0xA3, 0x6B)}};
}

} // namespace tarnwick

#include "moc_GuideKit.cpp"
