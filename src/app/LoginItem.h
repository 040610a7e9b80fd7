#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace tarnwick::platform {
class Preferences;
}

namespace tarnwick {

// Starts the application when the user logs in: an XDG autostart entry, "tarnwick.desktop" in
// $XDG_CONFIG_HOME/autostart, that runs this executable.
//
// Switching it off does not delete the entry: it is rewritten with "Hidden=true", which the autostart
// rules treat as "do not start", so the choice stays on disk and the registration made at every launch
// (registerAtLaunch) does not undo it. An entry that the desktop's own autostart settings switched off
// ("X-GNOME-Autostart-enabled=false") counts as switched off too. Some desktops' startup settings delete
// the entry instead: once the app has put its entry in place (remembered in the preference
// registeredKey(), "loginItemRegistered"), a missing entry is that choice and the launch writes none.
//
// Entries are written whole (AtomicFile) and only when their bytes change. Every failure is quiet: the
// call answers false and nothing is logged, as starting at login is a convenience the app never insists
// on. The calls block on the disk (a write and its fsyncs); the application calls them off the main
// thread (registerAtLaunchInBackground()).
class LoginItem {
public:
    enum class Status {
        notRegistered, // no entry (or none that can be read)
        enabled,       // an entry that starts at login
        switchedOff,   // an entry the user switched off
    };

    // "tarnwick.desktop".
    static QString fileName();
    // $XDG_CONFIG_HOME/autostart/tarnwick.desktop (Paths::configHome()).
    static QString filePath();

    // The entry for `executable`, an absolute path; with `enabled` false, the switched-off form. Empty when
    // the path cannot be written into an entry (empty, relative, or holding control characters).
    static QByteArray desktopEntry(const QString &executable, bool enabled = true);
    // What an entry's bytes say: switched off when its [Desktop Entry] group says Hidden=true or
    // X-GNOME-Autostart-enabled=false, else enabled.
    static Status statusOf(const QByteArray &entry);

    static Status status();

    // Registers `executable` (empty: the running program, QCoreApplication::applicationFilePath()) to start at
    // login: writes the entry when it is missing or different. True when the enabled entry is in place.
    static bool registerMainApp(const QString &executable = {});
    // Switches it off: writes the switched-off entry for `executable` (empty: the running program), also
    // when there was no entry, so that the choice is remembered. True when it is in place.
    static bool unregisterMainApp(const QString &executable = {});

    // The Boolean preference set once the launch registration has put the enabled entry in place:
    // "loginItemRegistered".
    static QString registeredKey();

    // The registration of every launch: registerMainApp() unless the user switched the item off or removed
    // the entry (`registeredBefore`: the app put its entry in place at an earlier launch), in which cases
    // nothing is written. True when the enabled entry is in place afterwards.
    static bool registerAtLaunch(bool registeredBefore, const QString &executable = {});
    // The same, reading and setting registeredKey() in `preferences`.
    static bool registerAtLaunch(platform::Preferences &preferences, const QString &executable = {});
    // registerAtLaunch() for the running program, the entry written on a worker thread and the preference
    // read and set on this one (not set when `preferences` is gone by then).
    static QCoro::Task<bool> registerAtLaunchInBackground(platform::Preferences &preferences);
};

} // namespace tarnwick
