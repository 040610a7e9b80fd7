#pragma once

#include "ui/kit/AccentGlyph.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The badge the mascot carries on a guide page: a two-tone glyph, a named symbol, or nothing. QML takes it as a
// map: {"kind": "glyph", "shape": {outline, accentFill, accentLine}}, {"kind": "symbol", "symbol": name,
// "path": the kit's path for it} or {"kind": "none"}.
struct PembleProp {
    enum class Kind { glyph, symbol, none };
    Kind kind = Kind::none;
    AccentGlyph::Geometry shape;
    QString symbol;

    static PembleProp glyph(AccentGlyph::Geometry shape) { return {Kind::glyph, shape, {}}; }
    static PembleProp symbolNamed(QString name) { return {Kind::symbol, {}, std::move(name)}; }
    static PembleProp none() { return {}; }

    QVariantMap toVariantMap() const;
};

// The rules of the guide's page kit (GuidePage, PembleOnHisLine, GuideRow, ...), reached from QML as the
// singleton GuideKitStyle, and the band mock-up's fixed texts and colours.
class GuideKitStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString bandCaption READ bandCaption CONSTANT)
    Q_PROPERTY(QString bandAccessibleName READ bandAccessibleName CONSTANT)
    Q_PROPERTY(QString bandWordmark READ bandWordmark CONSTANT)
    Q_PROPERTY(QString bandWorking READ bandWorking CONSTANT)
    Q_PROPERTY(QString bandMember READ bandMember CONSTANT)
    Q_PROPERTY(QString bandFace READ bandFace CONSTANT)
    Q_PROPERTY(QVariantMap bandColours READ bandColours CONSTANT)
    Q_PROPERTY(QString warningPath READ warningPath CONSTANT)
    Q_PROPERTY(QString checkPath READ checkPath CONSTANT)
    // The dictation step's page in a build without a dictation controller.
    Q_PROPERTY(QString noDictationTitle READ noDictationTitle CONSTANT)
    Q_PROPERTY(QString noDictationDetail READ noDictationDetail CONSTANT)
    Q_PROPERTY(QVariantMap noDictationProp READ noDictationProp CONSTANT)

public:
    explicit GuideKitStyle(QObject *parent = nullptr)
        : QObject(parent) {}

    // The mascot's page scale.
    static constexpr double pageScale = 0.72;

    // 14 points of trailing inset when the prop draws a badge, none otherwise.
    Q_INVOKABLE static double propInset(const QVariantMap &prop);
    // Whether the prop draws a badge (a glyph or a symbol).
    Q_INVOKABLE static bool hasBadge(const QVariantMap &prop);
    Q_INVOKABLE static bool isGlyph(const QVariantMap &prop);
    // The line under the mascot: 84 × scale + 20 points long.
    Q_INVOKABLE static double lineLength(double scale) { return 84 * scale + 20; }
    // A row's dot shows only with a detail and a colour.
    Q_INVOKABLE static bool rowShowsDot(const QString &detail, const QString &dotRole) {
        return !detail.isEmpty() && !dotRole.isEmpty();
    }

    static QString bandCaption();
    static QString bandAccessibleName();
    static QString bandWordmark() { return QStringLiteral("Tarnwick"); }
    static QString bandWorking() { return QStringLiteral("working"); }
    static QString bandMember() { return QStringLiteral("Wren"); }
    static QString bandFace() { return QStringLiteral("wren"); }
    // background, text, muted, pillFill, pillBorder, working: the same in light and dark.
    static QVariantMap bandColours();
    static QString warningPath() { return QStringLiteral("M12 4l9 15.5H3L12 4ZM12 10v4.5M12 17v.5"); }
    static QString checkPath() { return QStringLiteral("M5 12.5l4.5 4.5L19 7.5"); }
    static QString noDictationTitle() { return QStringLiteral("Dictation"); }
    static QString noDictationDetail() { return QStringLiteral("Not available in this build."); }
    static QVariantMap noDictationProp() { return PembleProp::symbolNamed(QStringLiteral("mic")).toVariantMap(); }
};

} // namespace tarnwick
