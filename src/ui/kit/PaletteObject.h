#pragma once

#include "Palette.h"
#include "ResolvedPalette.h"

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tarnwick {

class Appearance;

// Palette for QML: each colour resolved for the current appearance, notified when it changes, and
// Palette.dynamic(light, dark) for the other colour sets: light and dark as 0xRRGGBB, the result the
// colour for the current appearance. `dynamic` is a function-valued property notified with the colours,
// so a binding such as `color: Palette.dynamic(0xC84B20, 0xF0834F)` follows the appearance too.
// One per QML engine, owned by that engine.
//
// QtQuick has a type of its own named Palette, and of two imports naming the same type the first one
// wins: a file that uses this singleton imports Tarnwick.Kit before QtQuick (or qualifies the import).
class PaletteObject : public ResolvedPalette {
    Q_OBJECT
    QML_NAMED_ELEMENT(Palette)
    QML_SINGLETON
    Q_PROPERTY(QColor surface READ surface NOTIFY appearanceChanged)
    Q_PROPERTY(QColor surfaceNS READ surfaceNS NOTIFY appearanceChanged)
    Q_PROPERTY(QColor page READ page NOTIFY appearanceChanged)
    Q_PROPERTY(QColor rowHover READ rowHover NOTIFY appearanceChanged)
    Q_PROPERTY(QColor controlHover READ controlHover NOTIFY appearanceChanged)
    Q_PROPERTY(QColor divider READ divider NOTIFY appearanceChanged)
    Q_PROPERTY(QColor border READ border NOTIFY appearanceChanged)
    Q_PROPERTY(QColor ink READ ink NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentNS READ accentNS NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentTint READ accentTint NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentHover READ accentHover NOTIFY appearanceChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor teal READ teal NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentSoft READ accentSoft NOTIFY appearanceChanged)
    Q_PROPERTY(QColor track READ track NOTIFY appearanceChanged)
    Q_PROPERTY(QColor wordmark READ wordmark NOTIFY appearanceChanged)
    Q_PROPERTY(QColor hairline READ hairline NOTIFY appearanceChanged)
    Q_PROPERTY(QColor danger READ danger NOTIFY appearanceChanged)
    Q_PROPERTY(QColor dangerNS READ dangerNS NOTIFY appearanceChanged)
    Q_PROPERTY(QColor dangerText READ dangerText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor dangerTint READ dangerTint NOTIFY appearanceChanged)
    Q_PROPERTY(QColor warn READ warn NOTIFY appearanceChanged)
    Q_PROPERTY(QColor statusWarn READ statusWarn NOTIFY appearanceChanged)
    Q_PROPERTY(QColor warnTint READ warnTint NOTIFY appearanceChanged)
    Q_PROPERTY(QColor good READ good NOTIFY appearanceChanged)
    Q_PROPERTY(QColor statusGood READ statusGood NOTIFY appearanceChanged)
    Q_PROPERTY(QColor goodTint READ goodTint NOTIFY appearanceChanged)
    Q_PROPERTY(QColor statusOff READ statusOff NOTIFY appearanceChanged)
    Q_PROPERTY(QJSValue dynamic READ dynamic NOTIFY appearanceChanged)

public:
    // `engine` gives `dynamic` its function; without one (C++ use) only resolve() serves.
    PaletteObject(Appearance &appearance, QJSEngine *engine, QObject *parent = nullptr);
    static PaletteObject *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QColor surface() const { return resolve(Palette::surface); }
    QColor surfaceNS() const { return resolve(Palette::surfaceNS); }
    QColor page() const { return resolve(Palette::page); }
    QColor rowHover() const { return resolve(Palette::rowHover); }
    QColor controlHover() const { return resolve(Palette::controlHover); }
    QColor divider() const { return resolve(Palette::divider); }
    QColor border() const { return resolve(Palette::border); }
    QColor ink() const { return resolve(Palette::ink); }
    QColor secondaryText() const { return resolve(Palette::secondaryText); }
    QColor tertiaryText() const { return resolve(Palette::tertiaryText); }
    QColor accent() const { return resolve(Palette::accent); }
    QColor accentNS() const { return resolve(Palette::accentNS); }
    QColor accentText() const { return resolve(Palette::accentText); }
    QColor accentTint() const { return resolve(Palette::accentTint); }
    QColor accentHover() const { return resolve(Palette::accentHover); }
    QColor onAccent() const { return resolve(Palette::onAccent); }
    QColor teal() const { return resolve(Palette::teal); }
    QColor accentSoft() const { return resolve(Palette::accentSoft); }
    QColor track() const { return resolve(Palette::track); }
    QColor wordmark() const { return resolve(Palette::wordmark); }
    QColor hairline() const { return resolve(Palette::hairline); }
    QColor danger() const { return resolve(Palette::danger); }
    QColor dangerNS() const { return resolve(Palette::dangerNS); }
    QColor dangerText() const { return resolve(Palette::dangerText); }
    QColor dangerTint() const { return resolve(Palette::dangerTint); }
    QColor warn() const { return resolve(Palette::warn); }
    QColor statusWarn() const { return resolve(Palette::statusWarn); }
    QColor warnTint() const { return resolve(Palette::warnTint); }
    QColor good() const { return resolve(Palette::good); }
    QColor statusGood() const { return resolve(Palette::statusGood); }
    QColor goodTint() const { return resolve(Palette::goodTint); }
    QColor statusOff() const { return resolve(Palette::statusOff); }

    QJSValue dynamic() const { return dynamic_; }
    // The colour of the pair (light, dark), both 0xRRGGBB, for the current appearance.
    Q_INVOKABLE QColor resolveDynamic(int light, int dark) const;

private:
    QJSValue dynamic_;
};

} // namespace tarnwick
