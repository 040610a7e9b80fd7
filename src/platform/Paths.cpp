/*
 * Works out where the app's files live, as cleaned path strings; nothing here creates or checks a
 * folder. The XDG bases and the agents' folders rest on inHome(), which rests on home(), and the
 * app's own folders are appended to the XDG bases. The shipped data is found from the executable's
 * place instead, so TARNWICK_HOME does not move it. Nothing is cached: the environment is read
 * again on each call.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <cerrno>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

bool homeOverridden() { return !qEnvironmentVariableIsEmpty("TARNWICK_HOME"); }

// The reentrant lookup: paths are asked for from worker threads too, and getpwuid's static record is shared.
QString passwordDatabaseHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no size to suggest; the buffer then starts at 16384 bytes.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd record{};
    passwd *entry = nullptr;
    // ERANGE means the record did not fit. From 16384 bytes the buffer doubles up to six times, to
    // 1048576, and a lookup at that size is the last one tried.
    while (getpwuid_r(getuid(), &record, buffer.data(), buffer.size(), &entry) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (entry != nullptr && entry->pw_dir != nullptr) {
        // pw_dir points into the buffer, so its text is copied into a QString before the buffer
        // goes.
        return QString::fromLocal8Bit(entry->pw_dir);
    }
    return QDir::homePath();
}

// An XDG variable counts only when it holds an absolute path; relative values are invalid by the XDG rules.
QString xdgFolder(const char *variable, const QString &fallbackRelative) {
    if (!homeOverridden()) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty() && QDir::isAbsolutePath(value)) {
            return QDir::cleanPath(value);
        }
    }
    return Paths::inHome(fallbackRelative);
}

} // namespace

QString Paths::home() {
    if (homeOverridden()) {
        return QDir::cleanPath(qEnvironmentVariable("TARNWICK_HOME"));
    }
    return QDir::cleanPath(passwordDatabaseHome());
}

// Cleaning folds the doubled slash when home() is "/": "/" and ".config" give "/.config".
QString Paths::inHome(const QString &relative) { return QDir::cleanPath(home() + QLatin1Char('/') + relative); }

QString Paths::configHome() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")); }
QString Paths::dataHome() { return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")); }
QString Paths::cacheHome() { return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache")); }
QString Paths::stateHome() { return xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")); }

QString Paths::applicationSupport() { return dataHome() + QStringLiteral("/Tarnwick"); }
QString Paths::caches() { return cacheHome() + QStringLiteral("/Tarnwick"); }
QString Paths::logs() { return stateHome() + QStringLiteral("/Tarnwick"); }
QString Paths::configFolder() { return configHome() + QStringLiteral("/Tarnwick"); }
QString Paths::preferencesFile() { return configFolder() + QStringLiteral("/preferences.json"); }

QString Paths::installedSaver() { return applicationSupport() + QStringLiteral("/Screen Savers/Tarnwick.saver"); }

QString Paths::bundledSaver() {
    const QString folder = appDataFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/Tarnwick.saver");
}

QString Paths::appDataFolder() {
    if (QCoreApplication::instance() == nullptr) {
        return {};
    }
    return appDataFolder(QCoreApplication::applicationDirPath());
}

QString Paths::appDataFolder(const QString &executableFolder) {
    if (executableFolder.isEmpty()) {
        return {};
    }
    // Cleaning comes first because QFileInfo gives an empty file name for a path that ends in a
    // slash: "/usr/bin/" becomes "/usr/bin", is recognised as "bin", and yields
    // "/usr/share/tarnwick".
    const QString folder = QDir::cleanPath(executableFolder);
    if (QFileInfo(folder).fileName() == QLatin1String("bin")) {
        return QDir::cleanPath(folder + QStringLiteral("/../share/tarnwick"));
    }
    return folder;
}

QString Paths::claudeFolder() { return inHome(QStringLiteral(".claude")); }
QString Paths::codexFolder() { return inHome(QStringLiteral(".codex")); }
QString Paths::vibeFolder() { return inHome(QStringLiteral(".vibe")); }
QString Paths::awsFolder() { return inHome(QStringLiteral(".aws")); }
QString Paths::tarnwickFolder() { return inHome(QStringLiteral(".tarnwick")); }

} // namespace tarnwick::platform
