#pragma once

#include <QString>

namespace tarnwick::platform {

// Where the app and the agents keep their files. The home folder comes from the password database
// (not $HOME, which a shell or a launcher may have changed); TARNWICK_HOME overrides it for tests
// and development, and then every folder below is taken relative to it.
class Paths {
public:
    static QString home();

    // XDG base folders, relative to home() unless the session sets them (and TARNWICK_HOME is unset).
    static QString configHome();
    static QString dataHome();
    static QString cacheHome();
    static QString stateHome();

    // The app's own folders.
    static QString applicationSupport(); // $XDG_DATA_HOME/Tarnwick
    static QString caches();             // $XDG_CACHE_HOME/Tarnwick
    static QString logs();               // $XDG_STATE_HOME/Tarnwick
    static QString configFolder();       // $XDG_CONFIG_HOME/Tarnwick
    static QString preferencesFile();    // $XDG_CONFIG_HOME/Tarnwick/preferences.json

    // The agents' folders stay where the agents keep them.
    static QString claudeFolder();   // ~/.claude
    static QString codexFolder();    // ~/.codex
    static QString vibeFolder();     // ~/.vibe
    static QString awsFolder();      // ~/.aws
    static QString tarnwickFolder(); // ~/.tarnwick

    // Joins a relative path onto home().
    static QString inHome(const QString &relative);
};

} // namespace tarnwick::platform
