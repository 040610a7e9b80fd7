/*
 * Checks where the application keeps its files and how environment variables move those places.
 * Tests of the user's folders create a TempHome first, so the expected paths hang below a
 * temporary home and the real one is left alone. The data folder of the program itself depends on
 * where the executable lies, and is tested with given paths as well as for the running test.
 */
#include "platform/Paths.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using tarnwick::platform::Paths;
using tarnwick::test::TempHome;

TEST(Paths, AppFoldersFollowXdgInsideTheHome) {
    TempHome home;
    EXPECT_EQ(Paths::home(), home.path());
    EXPECT_EQ(Paths::applicationSupport(), home.path() + "/.local/share/Tarnwick");
    EXPECT_EQ(Paths::caches(), home.path() + "/.cache/Tarnwick");
    EXPECT_EQ(Paths::logs(), home.path() + "/.local/state/Tarnwick");
    EXPECT_EQ(Paths::preferencesFile(), home.path() + "/.config/Tarnwick/preferences.json");
    EXPECT_EQ(Paths::claudeFolder(), home.path() + "/.claude");
    EXPECT_EQ(Paths::codexFolder(), home.path() + "/.codex");
    EXPECT_EQ(Paths::vibeFolder(), home.path() + "/.vibe");
    EXPECT_EQ(Paths::awsFolder(), home.path() + "/.aws");
    EXPECT_EQ(Paths::tarnwickFolder(), home.path() + "/.tarnwick");
}

TEST(Paths, OverriddenHomeIgnoresTheSessionsXdgFolders) {
    TempHome home;
    // The variable points outside the home, but an overridden home takes precedence.
    qputenv("XDG_DATA_HOME", "/somewhere/else");
    EXPECT_EQ(Paths::applicationSupport(), home.path() + "/.local/share/Tarnwick");
}

TEST(Paths, WithoutOverrideHomeComesFromThePasswordDatabaseAndXdgIsHonoured) {
    TempHome home;
    // Environment variables belong to the whole process, so the override is kept here and put back
    // at the end.
    const QByteArray saved = qgetenv("TARNWICK_HOME");
    qunsetenv("TARNWICK_HOME");
    qputenv("XDG_CACHE_HOME", "/var/tmp/cache-root");
    qputenv("XDG_STATE_HOME", "relative/state"); // not absolute: ignored
    EXPECT_NE(Paths::home(), home.path()) << "HOME is not where the home comes from";
    EXPECT_EQ(Paths::caches(), "/var/tmp/cache-root/Tarnwick");
    EXPECT_EQ(Paths::logs(), Paths::home() + "/.local/state/Tarnwick");
    qputenv("TARNWICK_HOME", saved);
}

TEST(Paths, TheInstalledSaverLivesInTheAppsSupportFolder) {
    TempHome home;
    EXPECT_EQ(Paths::installedSaver(), home.path() + "/.local/share/Tarnwick/Screen Savers/Tarnwick.saver");
}

TEST(Paths, TheAppsDataFolderIsBesideABuildTreeExecutableOrInShareWhenInstalled) {
    // A last part of exactly "bin" leads to share/tarnwick beside it, with or without a trailing
    // slash. The other paths come back unchanged, "/work/binaries" among them.
    EXPECT_EQ(Paths::appDataFolder(QStringLiteral("/usr/bin")), "/usr/share/tarnwick");
    EXPECT_EQ(Paths::appDataFolder(QStringLiteral("/opt/tarnwick/bin/")), "/opt/tarnwick/share/tarnwick");
    EXPECT_EQ(Paths::appDataFolder(QStringLiteral("/work/build/ci/src")), "/work/build/ci/src");
    EXPECT_EQ(Paths::appDataFolder(QStringLiteral("/work/binaries")), "/work/binaries");
    EXPECT_EQ(Paths::appDataFolder(QString()), QString());
}

TEST(Paths, TheBundledSaverIsInTheRunningProgramsDataFolder) {
    // applicationDirPath() needs an application object, so the test stops here without one.
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(Paths::appDataFolder(), Paths::appDataFolder(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(Paths::bundledSaver(), Paths::appDataFolder() + "/Tarnwick.saver");
}
