#pragma once

#include "LauncherPalette.h"
#include "ui/kit/ResolvedPalette.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace tarnwick {

class Appearance;

// LauncherPalette for QML: each colour resolved for the current appearance, notified when it changes, so a
// binding re-resolves the same pair when the desktop switches between light and dark. One per QML engine,
// owned by that engine.
class LauncherPaletteObject : public ResolvedPalette {
    Q_OBJECT
    QML_NAMED_ELEMENT(LauncherPalette)
    QML_SINGLETON
    Q_PROPERTY(QColor popoverBackgroundNS READ popoverBackgroundNS NOTIFY appearanceChanged)
    Q_PROPERTY(QColor popoverBackground READ popoverBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor chartBar READ chartBar NOTIFY appearanceChanged)
    Q_PROPERTY(QColor barTrack READ barTrack NOTIFY appearanceChanged)
    Q_PROPERTY(QColor hot READ hot NOTIFY appearanceChanged)

public:
    explicit LauncherPaletteObject(Appearance &appearance, QObject *parent = nullptr);
    static LauncherPaletteObject *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    QColor popoverBackgroundNS() const { return resolve(LauncherPalette::popoverBackgroundNS); }
    QColor popoverBackground() const { return resolve(LauncherPalette::popoverBackground); }
    QColor chartBar() const { return resolve(LauncherPalette::chartBar); }
    QColor barTrack() const { return resolve(LauncherPalette::barTrack); }
    QColor hot() const { return resolve(LauncherPalette::hot); }
};

} // namespace tarnwick
