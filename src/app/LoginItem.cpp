/*
 * Builds the autostart entry, writes it, and reads a stored one back to learn what was chosen.
 * Both switches pass through desktopEntry() and writeEntry(), so a path that gives no entry leaves
 * the disk untouched. At launch the stored entry's status, together with the remembered
 * preference, decides whether the enabled entry is written. The background variant keeps the
 * preferences on the calling thread and gives a worker only copied values and the file.
 */
#include "app/LoginItem.h"

#include "app/SchemeHandlerRegistration.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/RegularFile.h"
#include "service/PreferenceKeys.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDir>
#include <QPointer>
#include <QtConcurrent>

namespace tarnwick {

namespace {

// A real entry is a few hundred bytes; anything much larger is not ours to parse.
constexpr qint64 maxEntryBytes = 64 * 1024;

// With no argument and no application object the result is empty; desktopEntry() then gives no
// bytes and writeEntry() answers false.
QString programPath(const QString &executable) {
    if (!executable.isEmpty()) {
        return executable;
    }
    return QCoreApplication::instance() != nullptr ? QCoreApplication::applicationFilePath() : QString();
}

bool writeEntry(const QByteArray &entry) {
    if (entry.isEmpty()) {
        return false;
    }
    platform::AtomicFile::Options options;
    options.mode = 0644;
    options.skipWhenEqual = true;
    // A new account may have no autostart folder yet.
    options.createFolders = true;
    options.folderMode = 0700;
    try {
        platform::AtomicFile::write(LoginItem::filePath(), entry, options);
        return true;
    } catch (const platform::AtomicFile::Error &) {
        // Quiet by design: starting at login is a convenience.
        return false;
    }
}

} // namespace

QString LoginItem::fileName() {
    return QStringLiteral("tarnwick.desktop");
}

QString LoginItem::filePath() {
    return platform::Paths::configHome() + QStringLiteral("/autostart/") + fileName();
}

QByteArray LoginItem::desktopEntry(const QString &executable, bool enabled) {
    if (!SchemeHandlerRegistration::isUsableExecutable(executable)) {
        return {};
    }
    QString entry;
    entry += QStringLiteral("[Desktop Entry]\n");
    entry += QStringLiteral("Type=Application\n");
    entry += QStringLiteral("Name=Tarnwick\n");
    entry += QStringLiteral("Comment=Starts Tarnwick when you log in\n");
    entry += QStringLiteral("Exec=") + SchemeHandlerRegistration::execArgument(executable) + QLatin1Char('\n');
    entry += QStringLiteral("Terminal=false\n");
    // The switched-off form carries both marks, this key as false and Hidden=true; statusOf()
    // needs only one of them.
    entry += QStringLiteral("X-GNOME-Autostart-enabled=") +
             (enabled ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('\n');
    if (!enabled) {
        entry += QStringLiteral("Hidden=true\n");
    }
    return entry.toUtf8();
}

// The first switch-off mark in the main group decides. "Hidden=true" under "[Desktop Entry]" gives
// switchedOff, while the same line under another group is passed over. Comparison is
// case-sensitive, and an empty file counts as enabled.
LoginItem::Status LoginItem::statusOf(const QByteArray &entry) {
    bool inMainGroup = false;
    for (const QByteArray &rawLine : entry.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        if (line.startsWith('[')) {
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        // Drops lines without "=" (index -1) and lines with nothing before it (index 0).
        if (!inMainGroup || equals <= 0) {
            continue;
        }
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            return Status::switchedOff;
        }
    }
    return Status::enabled;
}

LoginItem::Status LoginItem::status() {
    const std::optional<QByteArray> entry = platform::RegularFile::bytes(filePath(), 0, maxEntryBytes);
    if (!entry) {
        return Status::notRegistered;
    }
    return statusOf(*entry);
}

bool LoginItem::registerMainApp(const QString &executable) {
    return writeEntry(desktopEntry(programPath(executable)));
}

bool LoginItem::unregisterMainApp(const QString &executable) {
    return writeEntry(desktopEntry(programPath(executable), false));
}

QString LoginItem::registeredKey() {
    return PreferenceKeys::loginItemRegistered.key();
}

// An entry that is already enabled is registered again, so its Exec line follows the program when
// it now runs from another path.
bool LoginItem::registerAtLaunch(bool registeredBefore, const QString &executable) {
    switch (status()) {
    case Status::switchedOff:
        return false;
    case Status::notRegistered:
        if (registeredBefore) {
            return false;
        }
        break;
    case Status::enabled:
        break;
    }
    return registerMainApp(executable);
}

// The preference is set only after a successful write. If the first write fails and leaves no
// entry, the next launch still sees false and tries again.
bool LoginItem::registerAtLaunch(platform::Preferences &preferences, const QString &executable) {
    const bool registered = registerAtLaunch(preferences.boolValue(registeredKey()).value_or(false), executable);
    if (registered) {
        preferences.setValue(registeredKey(), true);
    }
    return registered;
}

QCoro::Task<bool> LoginItem::registerAtLaunchInBackground(platform::Preferences &preferences) {
    // Read here, on the caller's thread: the application object is not to be asked from a worker.
    const QString executable = programPath({});
    const bool registeredBefore = preferences.boolValue(registeredKey()).value_or(false);
    // The caller's object may be destroyed while the worker runs, so after the co_await only this
    // pointer may be used, not the reference.
    const QPointer<platform::Preferences> kept(&preferences);
    QFuture<bool> registering =
        QtConcurrent::run([executable, registeredBefore] { return registerAtLaunch(registeredBefore, executable); });
    const bool registered = co_await registering;
    if (registered && kept) {
        kept->setValue(registeredKey(), true);
    }
    co_return registered;
}

} // namespace tarnwick
