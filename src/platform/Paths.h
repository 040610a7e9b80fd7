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

    // The screen saver where the app installs it for the user: <Application Support>/Screen Savers/Tarnwick.saver.
    static QString installedSaver();
    // The app's own copy of the saver, Tarnwick.saver in the app's data folder (see appDataFolder()); empty
    // when that folder cannot be known.
    static QString bundledSaver();
    // The folder holding what the app ships beside its executable. An installed app, whose executable sits in a
    // "bin" folder, keeps it in <prefix>/share/tarnwick; a build tree keeps it in the executable's own folder.
    // Taken from QCoreApplication::applicationDirPath(), so empty while no application object exists.
    static QString appDataFolder();
    // The same rule for an executable in `executableFolder`.
    static QString appDataFolder(const QString &executableFolder);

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
