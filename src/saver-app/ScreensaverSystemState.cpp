#include "saver-app/ScreensaverSystemState.h"

#include "platform/ProcessRunner.h"
#include "platform/RegularFile.h"
#include "saver-app/ScreensaverInstaller.h"
#include "saver-app/XScreenSaverConfig.h"

#include <chrono>

namespace tarnwick {

namespace {

// The settings file is a few kilobytes; anything far larger is not read on the main thread.
constexpr qint64 largestSettingsFile = 1024 * 1024;

std::optional<QByteArray> readSettingsFile() {
    return platform::RegularFile::bytes(XScreenSaverConfig::path(), 0, largestSettingsFile);
}

// `gsettings get org.gnome.desktop.session idle-delay` prints "uint32 300".
std::optional<qint64> readDesktopIdleDelay() {
    platform::ProcessRequest request;
    request.program = QStringLiteral("gsettings");
    request.arguments = {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.session"),
                         QStringLiteral("idle-delay")};
    request.timeout = std::chrono::seconds(1);
    request.errorOutput = platform::ProcessRequest::ErrorOutput::Null;
    const platform::ProcessResult result = platform::ProcessRunner::runAndWait(request);
    if (!result.succeeded()) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(result.stdoutData).trimmed();
    bool ok = false;
    const qint64 seconds = text.section(QLatin1Char(' '), -1).toLongLong(&ok);
    return ok ? std::optional(seconds) : std::nullopt;
}

QString plural(qint64 count, const char *one, const char *many) {
    return count == 1 ? QString::fromLatin1(one) : QString::number(count) + QLatin1Char(' ') + QLatin1String(many);
}

} // namespace

ScreensaverSystemState ScreensaverSystemState::current() {
    return current(Sources{});
}

ScreensaverSystemState ScreensaverSystemState::current(const Sources &sources) {
    const std::optional<QByteArray> file = sources.xscreensaverFile ? sources.xscreensaverFile() : readSettingsFile();
    if (file) {
        const QString folder = sources.saverFolder ? sources.saverFolder() : ScreensaverInstaller::installedPath();
        return fromXScreenSaver(*file, folder);
    }
    // No XScreenSaver settings: the app hosts the saver while it is installed.
    ScreensaverSystemState state;
    const bool installed = sources.installed ? sources.installed() : ScreensaverInstaller::isInstalled();
    state.choice = installed ? Choice::tarnwick() : Choice::unknown();
    state.idleSeconds = sources.desktopIdleDelay ? sources.desktopIdleDelay() : readDesktopIdleDelay();
    return state;
}

ScreensaverSystemState ScreensaverSystemState::fromXScreenSaver(const QByteArray &bytes, const QString &saverFolder) {
    const XScreenSaverConfig config(bytes, saverFolder);
    ScreensaverSystemState state;
    if (const std::optional<QString> timeout = config.value(QStringLiteral("timeout"))) {
        state.idleSeconds = XScreenSaverConfig::parseDuration(*timeout);
    }
    const std::optional<QString> mode = config.value(QStringLiteral("mode"));
    if (!mode) {
        return state;
    }
    if (*mode != QLatin1String("one")) {
        // "off", "blank", "random", "random-same": no one saver is chosen.
        state.choice = Choice::other();
        return state;
    }
    bool ok = false;
    const int selected = config.value(QStringLiteral("selected")).value_or(QString()).toInt(&ok);
    for (const XScreenSaverConfig::Program &program : config.programs()) {
        if (ok && program.index == selected) {
            if (program.ours) {
                state.choice = Choice::tarnwick();
            } else {
                const QString name = XScreenSaverConfig::displayName(program);
                state.choice = Choice::other(name.isEmpty() ? std::nullopt : std::optional(name));
            }
            return state;
        }
    }
    state.choice = Choice::other();
    return state;
}

ScreensaverSystemState::Choice ScreensaverSystemState::classify(const QString &fileName) {
    if (fileName == QLatin1String("Tarnwick.saver")) {
        return Choice::tarnwick();
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString rest = dot < 0 ? fileName : fileName.left(dot);
    return rest.isEmpty() ? Choice::other() : Choice::other(rest);
}

std::optional<QString> ScreensaverSystemState::idleText(std::optional<qint64> seconds) {
    if (!seconds || *seconds < 1) {
        return std::nullopt;
    }
    const qint64 value = *seconds;
    if (value < 60) {
        return plural(value, "1 second", "seconds");
    }
    if (value % 3600 != 0) {
        // Halves away from zero: 90 s is 2 minutes, 150 s is 3.
        const qint64 minutes = (value + 30) / 60;
        return plural(minutes, "1 minute", "minutes");
    }
    return plural(value / 3600, "1 hour", "hours");
}

QString ScreensaverSystemState::summary() const {
    if (idleSeconds == 0) {
        return QStringLiteral("Never starts on its own");
    }
    const std::optional<QString> text = idleText(idleSeconds);
    if (!text) {
        return QStringLiteral("Starts when your computer is idle");
    }
    return QStringLiteral("Starts after ") + *text + QStringLiteral(" idle");
}

} // namespace tarnwick
