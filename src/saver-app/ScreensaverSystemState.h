#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

// Which screen saver the session has chosen (ours, another one, or it cannot be told) and after how many seconds
// of idle time it starts. A plain value read on demand; nothing is cached, watched or written.
//
// Under XScreenSaver its settings file (~/.xscreensaver) answers both: "mode: one" with our entry "selected:" is
// ours, another selected entry is `other` named after it (or its program's file name), "blank", "off" and the
// random modes are `other` without a name; "timeout:" is the start delay. Without that file the app hosts the
// saver itself: it is ours while installed, and the start delay is the desktop's idle delay
// (org.gnome.desktop.session idle-delay). Nothing readable gives `unknown`.
struct ScreensaverSystemState {
    struct Choice {
        enum class Kind { other, tarnwick, unknown };
        Kind kind = Kind::unknown;
        // Only for `other`: the chosen saver's name, none when it cannot be named.
        std::optional<QString> name;

        static Choice other(std::optional<QString> name = std::nullopt) { return {Kind::other, std::move(name)}; }
        static Choice tarnwick() { return {Kind::tarnwick, std::nullopt}; }
        static Choice unknown() { return {Kind::unknown, std::nullopt}; }
        friend bool operator==(const Choice &, const Choice &) = default;
    };

    Choice choice;
    // Seconds of idle time before the screen saver starts; 0: it never starts on its own; none when not known.
    std::optional<qint64> idleSeconds;

    friend bool operator==(const ScreensaverSystemState &, const ScreensaverSystemState &) = default;

    // What current() reads; each part the system's own unless given.
    struct Sources {
        // The settings file's bytes, none when it cannot be read.
        std::function<std::optional<QByteArray>()> xscreensaverFile;
        std::function<bool()> installed;
        // The desktop's idle delay in seconds, none when it cannot be read.
        std::function<std::optional<qint64>()> desktopIdleDelay;
        // The installed saver's folder, which marks our entry in the settings file.
        std::function<QString()> saverFolder;
    };

    static ScreensaverSystemState current();
    static ScreensaverSystemState current(const Sources &sources);
    // The state a settings file gives; none for the choice when its bytes say nothing about it.
    static ScreensaverSystemState fromXScreenSaver(const QByteArray &bytes, const QString &saverFolder);

    // "Tarnwick.saver" (exactly) is ours; any other name is `other` named without its last extension (none when
    // that leaves nothing).
    static Choice classify(const QString &fileName);
    // "1 second", "30 seconds", "1 minute", "90 minutes", "2 hours"; none for none or less than 1.
    static std::optional<QString> idleText(std::optional<qint64> seconds);
    // "Never starts on its own", "Starts when your computer is idle" or "Starts after <idleText> idle".
    QString summary() const;
};

} // namespace tarnwick
