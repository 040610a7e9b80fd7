#pragma once

#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tarnwick {

class BrandFonts;

// BrandFonts for QML: `font: BrandFonts.sans(13, Font.Medium)`, `BrandFonts.mono(11, Font.Normal)`,
// `BrandFonts.sansNS(13, Font.Medium, true)`. Weights are Qt's font weights (100 to 900). One per QML
// engine, owned by that engine; the fonts come from the shared BrandFonts.
class BrandFontsObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrandFonts)
    QML_SINGLETON

public:
    explicit BrandFontsObject(BrandFonts &fonts, QObject *parent = nullptr);
    static BrandFontsObject *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    Q_INVOKABLE QFont sans(double size, int weight = 400) const;
    Q_INVOKABLE QFont mono(double size, int weight = 400) const;
    Q_INVOKABLE QFont sansNS(double size, int weight = 400, bool tabular = false) const;
    // The cache key of a sans font, "13.0/400.0/false" for 13, 400, false.
    Q_INVOKABLE QString fontKey(double size, double weight, bool tabular) const;

private:
    BrandFonts *fonts_;
};

} // namespace tarnwick
