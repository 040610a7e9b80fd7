#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace tarnwick::test {

namespace {

bool inheritedHomeHoldsHomes = false;

// Where a home is made: the temporary folder, or in a death test's child the home it inherited.
QString homesFolder() {
    if (inheritedHomeHoldsHomes) {
        const QString inherited = qEnvironmentVariable("TARNWICK_HOME");
        if (!inherited.isEmpty() && QFileInfo(inherited).isDir()) {
            return inherited;
        }
    }
    return QDir::tempPath();
}

} // namespace

void TempHome::makeHomesInInheritedHome() {
    inheritedHomeHoldsHomes = true;
}

TempHome::TempHome()
    : dir_(homesFolder() + QStringLiteral("/tarnwick-home-XXXXXX")) {
    if (!dir_.isValid()) {
        throw std::runtime_error("could not create a temporary home folder");
    }
    // Removed by the destructor, which allows for late writers (see there).
    dir_.setAutoRemove(false);
    const QString home = QFileInfo(dir_.path()).canonicalFilePath();
    // Sockets live in the runtime folder, and a socket's path holds at most 107 bytes: under a long TMPDIR the
    // folder inside the home would be too deep for them, so it is a short one of its own in /tmp instead (in a
    // death test's child, which would leave that behind, the one it inherited).
    QString runtime = home + QStringLiteral("/.run");
    const bool tooDeep = QFile::encodeName(runtime).size() > maxRuntimeBytes;
    const QString inheritedRuntime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (tooDeep && inheritedHomeHoldsHomes && !inheritedRuntime.isEmpty() && QFileInfo(inheritedRuntime).isDir()) {
        runtime = inheritedRuntime;
    } else if (tooDeep) {
        shortRuntime_.emplace(QStringLiteral("/tmp/tarnwick-run-XXXXXX"));
        if (!shortRuntime_->isValid()) {
            throw std::runtime_error("could not create a temporary runtime folder");
        }
        runtime = QFileInfo(shortRuntime_->path()).canonicalFilePath();
    }
    runtime_ = runtime;
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    set("TARNWICK_HOME", home);
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    set("XDG_STATE_HOME", home + QStringLiteral("/.local/state"));
    set("XDG_RUNTIME_DIR", runtime);
}

TempHome::~TempHome() {
    // A daemon of the test (a keyring, a child app) may still write into the home while it shuts down; a file
    // that appears during the removal makes it fail, so it is tried again for a short while.
    const QString home = dir_.path();
    bool removed = false;
    for (int attempt = 0; attempt < 40 && !removed; ++attempt) {
        removed = QDir(home).removeRecursively();
        if (!removed) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (!removed) {
        std::cerr << "note: the temporary home " << home.toStdString() << " could not be removed\n";
    }
    for (const auto &[name, value] : saved_) {
        if (value) {
            qputenv(name.constData(), *value);
        } else {
            qunsetenv(name.constData());
        }
    }
}

void TempHome::set(const char *name, const QString &value) {
    if (!saved_.contains(name)) {
        saved_[name] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }
    qputenv(name, QFile::encodeName(value));
}

QString TempHome::path() const {
    return QFileInfo(dir_.path()).canonicalFilePath();
}

QString TempHome::file(const QString &relative) const {
    return path() + QLatin1Char('/') + relative;
}

QString TempHome::write(const QString &relative, const QByteArray &bytes, int mode) const {
    const QString target = file(relative);
    QDir().mkpath(QFileInfo(target).path());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
        throw std::runtime_error("could not write " + target.toStdString());
    }
    out.close();
    ::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(mode));
    return target;
}

QByteArray TempHome::read(const QString &relative) const {
    QFile in(file(relative));
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    return in.readAll();
}

void TempHome::age(const QString &relative, int seconds) const {
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {now.tv_sec - seconds, now.tv_nsec}};
    ::utimensat(AT_FDCWD, QFile::encodeName(file(relative)).constData(), times, AT_SYMLINK_NOFOLLOW);
}

bool TempHome::exists(const QString &relative) const {
    return QFileInfo::exists(file(relative));
}

QString TempHome::mkdir(const QString &relative) const {
    const QString target = file(relative);
    QDir().mkpath(target);
    return target;
}

} // namespace tarnwick::test
