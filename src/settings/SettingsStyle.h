#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnwick {

// The rules of the settings pages' small controls, section titles and tab bar, reached from QML as the singleton
// SettingsStyle. Pure functions apart from the mascot's frames, which are looked up once per process.
class SettingsStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString spriteName READ spriteName CONSTANT)
    Q_PROPERTY(QString idleFrame READ idleFrame CONSTANT)
    Q_PROPERTY(QStringList walkFrames READ walkFrames CONSTANT)
    Q_PROPERTY(QString appIcon READ appIcon CONSTANT)
    Q_PROPERTY(QString alertApp READ alertApp CONSTANT)
    Q_PROPERTY(QString alertTime READ alertTime CONSTANT)
    Q_PROPERTY(QString alertTitle READ alertTitle CONSTANT)
    Q_PROPERTY(QString alertBody READ alertBody CONSTANT)
    Q_PROPERTY(QString alertName READ alertName CONSTANT)
    Q_PROPERTY(QString tokensCaption READ tokensCaption CONSTANT)
    Q_PROPERTY(QString disconnectTitle READ disconnectTitle CONSTANT)
    Q_PROPERTY(QString checkPath READ checkPath CONSTANT)
    Q_PROPERTY(QString warningPath READ warningPath CONSTANT)

public:
    // A step mark, in this order; `todo` carries the step's number beside it.
    enum Mark { Todo, Done, Neutral, Warning };
    Q_ENUM(Mark)
    // A chip's tone, in this order.
    enum Tone { Brand, Success, Quiet };
    Q_ENUM(Tone)

    using QObject::QObject;

    // ---- Tabs ------------------------------------------------------------------------------------------------

    // (The tabs themselves, their titles, icons and shortcuts, are the settings view's table.)
    // Whether the tab bar marks `tabName` while `selectionName` is shown: the same tab, and About also while
    // Diagnostics or Logs (reached from it) shows.
    Q_INVOKABLE static bool tabSelected(const QString &tabName, const QString &selectionName);

    // ---- Sections ----------------------------------------------------------------------------------------------

    // Whether a section shows its heading: always in a window of its own; in the shell, not when the title
    // repeats the heading above the page (exact match; empty for a page without one).
    Q_INVOKABLE static bool sectionHeadingShown(bool embedded, const QString &pageHeading, const QString &title);

    // ---- Pills, the disconnect button, step marks and chips -------------------------------------------------

    // A prominent pill keeps its fill and shows it at 85 % under the pointer; a quiet one turns from the page
    // colour to the tray colour.
    Q_INVOKABLE static QColor pillFill(bool prominent, bool hovering, const QColor &buttonFill, const QColor &tray,
                                       const QColor &page);
    Q_INVOKABLE static double pillFillOpacity(bool prominent, bool hovering);
    // The disconnect button's Palette colour names, at rest and under the pointer.
    Q_INVOKABLE static QString disconnectTextColour(bool hovering);
    Q_INVOKABLE static QString disconnectFillColour(bool hovering);
    Q_INVOKABLE static double disconnectBorderWidth(bool hovering) { return hovering ? 0 : 1; }
    // The Palette colour names of a chip's text and capsule.
    Q_INVOKABLE static QString chipTextColour(int tone);
    Q_INVOKABLE static QString chipFillColour(int tone);
    // Whether a step mark is a ring (todo and neutral) or a filled circle (done and warning).
    Q_INVOKABLE static bool markIsRing(int mark) { return mark == Todo || mark == Neutral; }

    // ---- The mascot ------------------------------------------------------------------------------------------

    static QString spriteName() { return QStringLiteral("Pemble the tobrel"); }
    Q_INVOKABLE static double spriteWidth(double scale) { return 75 * scale; }
    Q_INVOKABLE static double spriteHeight(double scale) { return 71 * scale; }
    // The frames found in the app's art, looked up on first use and kept: the idle frame's URL (empty when
    // missing) and the walk frames present, in order.
    static QString idleFrame();
    static QStringList walkFrames();
    // The frames in `folder` (a path such as ":/Tarnwick/Settings/art"): "pemble-idle.png" and the walk frames
    // "pemble-walk-1.png" to "-4.png" that exist, as file URLs for QML.
    static QString idleFrameIn(const QString &folder);
    static QStringList walkFramesIn(const QString &folder);
    // The walk frame at `time` (seconds since 2001-01-01T00:00:00Z): whole 0.14 s periods modulo `count`, so
    // every sprite shows the same frame at the same moment; 0 for no frames.
    Q_INVOKABLE static int walkFrameIndex(double time, int count);
    // Whether a sprite animates: asked to walk, motion allowed and at least one walk frame.
    Q_INVOKABLE static bool spriteWalks(bool walking, bool reduceMotion, int walkFrameCount) {
        return walking && !reduceMotion && walkFrameCount > 0;
    }
    // The frame a sprite shows, from the given frames.
    Q_INVOKABLE static QString spriteFrame(bool walking, bool reduceMotion, double time, const QString &idle,
                                           const QStringList &walk);

    // ---- The example alert -----------------------------------------------------------------------------------

    // The application's icon, as a URL for QML.
    static QString appIcon() { return QStringLiteral("qrc:/Tarnwick/Settings/art/app-icon.png"); }
    static QString alertApp() { return QStringLiteral("Tarnwick"); }
    static QString alertTime() { return QStringLiteral("now"); }
    static QString alertTitle() { return QStringLiteral("Session cap in about 1h 30m"); }
    static QString alertBody() {
        return QStringLiteral("At this pace you'll be locked out 27m before the session resets.");
    }
    static QString alertName() { return QStringLiteral("Example alert: Session cap in about 1 hour 30 minutes"); }
    Q_INVOKABLE static double alertShadowOpacity(bool lifted) { return lifted ? 0.08 : 0; }

    static QString checkPath();
    static QString warningPath();

    // ---- Tool rows ---------------------------------------------------------------------------------------------

    // The two-letter monogram of a tool's name: the first letters of its first two words, else its first two
    // characters, upper-cased ("Claude Code" CC, "Codex" CO).
    Q_INVOKABLE static QString toolInitials(const QString &name);
    static QString tokensCaption() { return QStringLiteral("tokens today"); }
    static QString disconnectTitle() { return QStringLiteral("Disconnect"); }
};

} // namespace tarnwick
