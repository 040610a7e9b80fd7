#pragma once

#include "service/PreferenceKeys.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPalette>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class QDBusServiceWatcher;
class QJSEngine;
class QQmlEngine;

namespace tarnwick {
namespace platform {
class Preferences;
}

// Light or dark, and whether motion is reduced, for everything the design kit draws.
//
// Dark: the desktop portal's ("org.freedesktop.appearance", "color-scheme") read through
// org.freedesktop.portal.Settings and followed live through its SettingChanged signal; 1 (prefer dark)
// is dark, 2 (prefer light) is light. When the portal is absent, does not answer, or has no preference
// (0), the lightness of the application palette's window colour decides (a dark window is a dark
// appearance), followed live as the palette changes.
//
// Reduce motion: the desktop's ("org.gnome.desktop.interface", "enable-animations") through the same
// portal (false means reduce), or the app's own Boolean preference "reduceMotion" set to true. Without
// the portal the desktop setting counts as "animations on".
//
// Every portal call is asynchronous with a time-out; until the answers come the fallbacks hold. The
// portal appearing later on the bus is read again. Main thread only.
class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(bool systemReduceMotion READ systemReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(
        bool reduceMotionOverride READ reduceMotionOverride WRITE setReduceMotionOverride NOTIFY reduceMotionChanged)

public:
    // The preference key of the app's own reduce-motion switch (Boolean; absent or false: follow the desktop).
    static inline const QString reduceMotionKey = PreferenceKeys::reduceMotion.key();

    static inline const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString colorSchemeKey = QStringLiteral("color-scheme");
    static inline const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
    static inline const QString animationsKey = QStringLiteral("enable-animations");

    struct Options {
        // The bus name serving org.freedesktop.portal.Settings at portalPath.
        QString service = portalService;
        // Time-out of each portal call.
        std::chrono::milliseconds callTimeout{3000};
    };

    // Follows the portal on `bus` and the app override in `preferences` (which must outlive this).
    Appearance(QDBusConnection bus, platform::Preferences &preferences, Options options, QObject *parent = nullptr);
    Appearance(QDBusConnection bus, platform::Preferences &preferences, QObject *parent = nullptr);
    ~Appearance() override;

    // The app's appearance, made on first use on the session bus and the app's preferences.
    static Appearance &shared();
    // The QML singleton: the shared appearance, owned by C++.
    static Appearance *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    bool dark() const { return dark_; }
    bool reduceMotion() const { return systemReduceMotion_ || reduceMotionOverride(); }
    bool systemReduceMotion() const { return systemReduceMotion_; }
    bool reduceMotionOverride() const;
    void setReduceMotionOverride(bool reduce);

    // The portal's last colour-scheme answer; empty while none came (no portal, no answer yet, an error).
    std::optional<quint32> portalColorScheme() const { return colorScheme_; }
    // True once the portal answered at least one read.
    bool portalAnswered() const { return portalAnswered_; }

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void darkChanged();
    void reduceMotionChanged();

private slots:
    // The portal's SettingChanged(namespace, key, value) signal.
    void onSettingChanged(const QDBusMessage &message);

private:
    void readPortal();
    void readSetting(const QString &nameSpace, const QString &key, bool useLegacyRead);
    void apply(const QString &nameSpace, const QString &key, const QVariant &value);
    void update();

    QDBusConnection bus_;
    platform::Preferences *preferences_;
    Options options_;
    QDBusServiceWatcher *watcher_ = nullptr;
    std::optional<quint32> colorScheme_;
    bool portalAnswered_ = false;
    bool dark_ = false;
    bool systemReduceMotion_ = false;
    bool lastOverride_ = false;
};

// The dark test of the palettes: the portal's colour scheme when it states a preference (1 dark,
// 2 light); otherwise (no answer, 0 for no preference, a value it does not know) the lightness of the
// palette's window colour, where below one half is dark.
bool isDarkAppearance(std::optional<quint32> colorScheme, const QPalette &palette);
// The dark test for a followed appearance: Appearance::dark().
bool isDarkAppearance(const Appearance &appearance);

} // namespace tarnwick
