/*
 * Lets QML bindings read the LanternPalette colours by name. Each getter passes one palette entry
 * to resolve() of the ResolvedPalette base, and nothing is stored in this class. The properties
 * share the inherited appearanceChanged signal, so one emission makes QML read again the colours
 * its bindings use. A further colour needs a getter and a Q_PROPERTY line with that same notifier.
 */
#pragma once

#include "LanternPalette.h"
#include "ResolvedPalette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tarnwick {

class Appearance;

// LanternPalette for QML: each colour resolved for the current appearance, notified when it changes.
// One per QML engine, owned by that engine.
class LanternPaletteObject : public ResolvedPalette {
    Q_OBJECT
    QML_NAMED_ELEMENT(LanternPalette)
    QML_SINGLETON
    Q_PROPERTY(QColor page READ page NOTIFY appearanceChanged)
    Q_PROPERTY(QColor rule READ rule NOTIFY appearanceChanged)
    Q_PROPERTY(QColor selected READ selected NOTIFY appearanceChanged)
    Q_PROPERTY(QColor pageHover READ pageHover NOTIFY appearanceChanged)
    Q_PROPERTY(QColor tray READ tray NOTIFY appearanceChanged)
    Q_PROPERTY(QColor hover READ hover NOTIFY appearanceChanged)
    Q_PROPERTY(QColor card READ card NOTIFY appearanceChanged)
    Q_PROPERTY(QColor quietCard READ quietCard NOTIFY appearanceChanged)
    Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY appearanceChanged)
    Q_PROPERTY(QColor cardBorderHover READ cardBorderHover NOTIFY appearanceChanged)
    Q_PROPERTY(QColor buttonFill READ buttonFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor buttonText READ buttonText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor ink READ ink NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY appearanceChanged)

public:
    // The parent defaults to none, which create() relies on to leave ownership to the engine.
    explicit LanternPaletteObject(Appearance &appearance, QObject *parent = nullptr);
    // QML obtains the singleton through this factory because the class has no default constructor
    // to call. Neither argument is used.
    static LanternPaletteObject *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Resolved afresh at each read, so a binding evaluated again after appearanceChanged gets the
    // new colour. LanternPalette here is the C++ type, not the QML name this class registers
    // under.
    QColor page() const { return resolve(LanternPalette::page); }
    QColor rule() const { return resolve(LanternPalette::rule); }
    QColor selected() const { return resolve(LanternPalette::selected); }
    QColor pageHover() const { return resolve(LanternPalette::pageHover); }
    QColor tray() const { return resolve(LanternPalette::tray); }
    QColor hover() const { return resolve(LanternPalette::hover); }
    QColor card() const { return resolve(LanternPalette::card); }
    QColor quietCard() const { return resolve(LanternPalette::quietCard); }
    QColor cardBorder() const { return resolve(LanternPalette::cardBorder); }
    QColor cardBorderHover() const { return resolve(LanternPalette::cardBorderHover); }
    QColor buttonFill() const { return resolve(LanternPalette::buttonFill); }
    QColor buttonText() const { return resolve(LanternPalette::buttonText); }
    QColor ink() const { return resolve(LanternPalette::ink); }
    QColor secondaryText() const { return resolve(LanternPalette::secondaryText); }
};

} // namespace tarnwick
