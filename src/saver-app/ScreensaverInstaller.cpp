#include "saver-app/ScreensaverInstaller.h"

#include "platform/AtomicFile.h"
#include "platform/DisplayPower.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderSwap.h"
#include "platform/ForeignFileEdit.h"
#include "platform/ForeignFileTexts.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/TreeRemoval.h"
#include "saver-app/ScreensaverHostNotifier.h"
#include "saver-app/XScreenSaverConfig.h"
#include "service/DebugLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {

// build-info.json is a few dozen bytes; anything far larger is not ours and is not read on the main thread.
constexpr qint64 maximumBuildInfoSize = 64 * 1024;
// XScreenSaver's settings are tens of kilobytes; a file far larger is not read (and so not edited).
constexpr qint64 maximumSettingsSize = 1024 * 1024;
// Deeper than any saver we ship; stops a runaway (or cyclic, through bind mounts) tree.
constexpr int maximumTreeDepth = 64;

struct InstallerState {
    QString bundledSaverPath;
    std::function<void()> pickerHook;
    ScreensaverInstaller::System system;
    std::vector<qint64> quitSettingsPids;
    // Raised by every openPicker(): a wait of an earlier one stops looking.
    quint64 pickerRound = 0;
    // Edits of XScreenSaver's settings handed to the worker and not ended yet.
    int settingsEdits = 0;
};

InstallerState &state() {
    static InstallerState shared;
    return shared;
}

QString systemReason(int error) {
    return QString::fromStdString(std::generic_category().message(error));
}

QByteArray encoded(const QString &path) {
    return QFile::encodeName(path);
}

std::optional<QByteArray> readSmallFile(const QString &path) {
    return platform::RegularFile::bytes(path, 0, maximumBuildInfoSize);
}

std::optional<nlohmann::json> readBuildInfo(const QString &saver) {
    if (saver.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes =
        readSmallFile(saver + QLatin1Char('/') + ScreensaverInstaller::buildInfoFileName());
    if (!bytes) {
        return std::nullopt;
    }
    nlohmann::json value = nlohmann::json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

std::optional<QString> stringMember(const nlohmann::json &object, const char *key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

// Whether a link at `relative` (inside the carried tree, e.g. "Resources/logo.png") pointing at `target` stays
// inside the tree. Only a leading run of ".." may climb, and no higher than the link's own folder is deep; the
// rest must descend. Every folder the climb passes is a real folder of the tree (links are never walked), and
// whatever the descent passes through is a link checked by this same rule, so a chain of links cannot climb out.
bool linkStaysInside(const QString &relative, const QByteArray &target) {
    if (target.isEmpty() || target.startsWith('/')) {
        return false;
    }
    const qsizetype depth = relative.count(QLatin1Char('/'));
    qsizetype climbs = 0;
    bool descending = false;
    for (const QByteArray &part : target.split('/')) {
        if (part.isEmpty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (descending) {
                return false;
            }
            ++climbs;
            continue;
        }
        descending = true;
    }
    return climbs <= depth;
}

// Copies the carried saver (a folder tree or one file) to a fresh `destination`.
class TreeCopy {
public:
    TreeCopy(QString source, QString destination)
        : source_(std::move(source))
        , destination_(std::move(destination)) {}

    void run() { copyItem(source_, destination_, QString(), 0); }

private:
    [[noreturn]] void fail(const QString &reason) const {
        throw ScreensaverInstaller::FileError(ScreensaverInstaller::FileError::Kind::copy, source_, reason);
    }
    [[noreturn]] void failOn(const QString &path, int error) const {
        fail(QStringLiteral("%1: %2").arg(path, systemReason(error)));
    }

    void copyItem(const QString &from, const QString &to, const QString &relative, int depth) {
        const QByteArray fromName = encoded(from);
        struct stat info = {};
        // The carried path itself may be a link (a packager's choice); nothing inside it is followed.
        const int status =
            relative.isEmpty() ? ::stat(fromName.constData(), &info) : ::lstat(fromName.constData(), &info);
        if (status != 0) {
            failOn(from, errno);
        }
        if (S_ISDIR(info.st_mode)) {
            copyFolder(from, to, relative, depth, info.st_mode);
        } else if (S_ISREG(info.st_mode)) {
            copyFile(from, to, relative.isEmpty(), info.st_mode);
        } else if (S_ISLNK(info.st_mode)) {
            copyLink(from, to, relative, info.st_size);
        } else {
            fail(QStringLiteral("\"%1\" is not a file, folder or link").arg(from));
        }
    }

    void copyFolder(const QString &from, const QString &to, const QString &relative, int depth, mode_t mode) {
        if (depth > maximumTreeDepth) {
            fail(QStringLiteral("\"%1\" is nested too deeply").arg(from));
        }
        if (::mkdir(encoded(to).constData(), 0700) != 0) {
            failOn(to, errno);
        }
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (relative.isEmpty() ? 0 : O_NOFOLLOW);
        const int fd = ::open(encoded(from).constData(), flags);
        if (fd < 0) {
            failOn(from, errno);
        }
        DIR *folder = ::fdopendir(fd);
        if (folder == nullptr) {
            const int error = errno;
            ::close(fd);
            failOn(from, error);
        }
        QStringList names;
        for (;;) {
            errno = 0;
            const dirent *entry = ::readdir(folder);
            if (entry == nullptr) {
                const int error = errno;
                ::closedir(folder);
                if (error != 0) {
                    failOn(from, error);
                }
                break;
            }
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..") {
                names.append(QFile::decodeName(name));
            }
        }
        for (const QString &name : std::as_const(names)) {
            copyItem(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name,
                     relative.isEmpty() ? name : relative + QLatin1Char('/') + name, depth + 1);
        }
        // The owner keeps full access so that a later update or removal can always take the copy apart.
        if (::chmod(encoded(to).constData(), (mode & 0777) | 0700) != 0) {
            failOn(to, errno);
        }
    }

    void copyFile(const QString &from, const QString &to, bool isTop, mode_t mode) {
        const int readFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (isTop ? 0 : O_NOFOLLOW);
        const platform::FileDescriptor source(::open(encoded(from).constData(), readFlags));
        if (source.get() < 0) {
            failOn(from, errno);
        }
        struct stat info = {};
        if (::fstat(source.get(), &info) != 0) {
            failOn(from, errno);
        }
        if (!S_ISREG(info.st_mode)) {
            fail(QStringLiteral("\"%1\" is not a file, folder or link").arg(from));
        }
        platform::FileDescriptor target(
            ::open(encoded(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
        if (target.get() < 0) {
            failOn(to, errno);
        }
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                failOn(from, errno);
            }
            if (got == 0) {
                break;
            }
            for (ssize_t written = 0; written < got;) {
                const ssize_t put = ::write(target.get(), buffer + written, size_t(got - written));
                if (put < 0 && errno == EINTR) {
                    continue;
                }
                if (put < 0) {
                    failOn(to, errno);
                }
                written += put;
            }
        }
        // Set-id bits are not carried over; the owner can always rewrite or remove the copy.
        if (::fchmod(target.get(), (mode & 0777) | 0600) != 0) {
            failOn(to, errno);
        }
        if (const int error = target.close(); error != 0) {
            failOn(to, error);
        }
    }

    void copyLink(const QString &from, const QString &to, const QString &relative, off_t size) {
        QByteArray target(qsizetype(size > 0 ? size : 255) + 1, Qt::Uninitialized);
        const ssize_t length = ::readlink(encoded(from).constData(), target.data(), size_t(target.size()));
        if (length < 0) {
            failOn(from, errno);
        }
        if (length >= target.size()) {
            fail(QStringLiteral("\"%1\" changed while it was copied").arg(from));
        }
        target.truncate(length);
        if (!linkStaysInside(relative, target)) {
            fail(QStringLiteral("\"%1\" is a link that leads out of the screensaver").arg(from));
        }
        if (::symlink(target.constData(), encoded(to).constData()) != 0) {
            failOn(to, errno);
        }
    }

    QString source_;
    QString destination_;
};

// Hidden copies an earlier run left behind when it ended in the middle of an install (a crash, a power cut): only
// names of the exact form an install gives them, ".Tarnwick-<upper-case UUID>.saver".
void removeLeftoverCopies(const QString &folder) {
    static const QRegularExpression leftover(
        QStringLiteral("^\\.Tarnwick-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.saver$"));
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (leftover.match(name).hasMatch()) {
            platform::TreeRemoval::remove(folder + QLatin1Char('/') + name);
        }
    }
}

// The settings' bytes; none when the file is missing or cannot be read.
std::optional<QByteArray> readSettings(const QString &path) {
    return platform::RegularFile::bytes(path, 0, maximumSettingsSize);
}

// One edit of XScreenSaver's settings, in plain values: it runs on a worker.
struct SettingsEdit {
    bool add = false;
    QString path;      // the settings file
    QString installed; // the installed saver
    QString program;   // the program inside it
    std::function<void()> settingsRead;
};

// Adds our entry to XScreenSaver's settings, or takes it out; the lines to log. Its settings program rewrites the
// file whole, so the edit goes through the shared edit of other programs' files: never planned from a version being
// written, and written only when the file is still what was read; when it changed meanwhile it is read again once.
// That may wait for the other program's save, so it runs on a worker; nothing it meets is thrown.
QStringList editXScreenSaverSettings(const SettingsEdit &edit) {
    using Plan = platform::ForeignFileEdit::Plan;
    QStringList lines;
    platform::ForeignFileEdit::Options options;
    options.newFileMode = 0644;
    options.sizeLimit = maximumSettingsSize;
    options.remember = false;
    options.beforeReplace = [&edit] {
        if (edit.settingsRead) {
            edit.settingsRead();
        }
    };
    try {
        const platform::ForeignFileEdit::Result result =
            platform::ForeignFileEdit(edit.path, options)
                .edit([&](const platform::ForeignFileEdit::Version &version, bool) {
                    if (!edit.add && !version.exists) {
                        return Plan{};
                    }
                    const XScreenSaverConfig config(version.bytes, edit.installed);
                    if (!edit.add) {
                        return Plan{Plan::Action::write, config.withoutEntry(), true};
                    }
                    const std::optional<QByteArray> added = config.withEntry(edit.program);
                    if (!added) {
                        lines.append(
                            QStringLiteral("Screensaver: XScreenSaver cannot run it from %1").arg(edit.program));
                        return Plan{};
                    }
                    return Plan{Plan::Action::write, *added, true};
                });
        if (result.ending == platform::ForeignFileEdit::Ending::busy ||
            result.ending == platform::ForeignFileEdit::Ending::changed) {
            lines.append(QStringLiteral("Screensaver: XScreenSaver's settings changed while they were edited"));
        }
    } catch (const platform::AtomicFile::Error &error) {
        using Kind = platform::AtomicFile::Error::Kind;
        if (error.kind() == Kind::notAFile || error.kind() == Kind::read) {
            // Never written from an unread base: the user's settings would be lost.
            lines.append(
                QStringLiteral("Screensaver: could not read XScreenSaver's settings at %1 (%2), so they were left "
                               "alone")
                    .arg(edit.path,
                         error.kind() == Kind::notAFile
                             ? QStringLiteral("not a regular file")
                             : QString::fromStdString(std::generic_category().message(error.errorNumber()))));
            return lines;
        }
        // Named as the settings file, never the backup or temporary file beside it.
        lines.append(QStringLiteral("Screensaver: could not update XScreenSaver's settings (%1)")
                         .arg(platform::ForeignFileTexts::failure(error, {QString(), QString(), edit.path})));
    } catch (const std::exception &error) {
        lines.append(QStringLiteral("Screensaver: could not update XScreenSaver's settings (%1)")
                         .arg(QString::fromUtf8(error.what())));
    } catch (...) {
        lines.append(QStringLiteral("Screensaver: could not update XScreenSaver's settings (unknown error)"));
    }
    return lines;
}

// The one thread the settings edits run on, in the order they were asked for: an install and a removal right after
// it never race each other.
QThreadPool &settingsEditPool() {
    struct SingleThreadPool : QThreadPool {
        SingleThreadPool() { setMaxThreadCount(1); }
    };
    static SingleThreadPool pool;
    return pool;
}

// Hands the edit of XScreenSaver's settings to the worker; once it has ended, back on the main thread, logs what it
// met and calls reloadHosts(quitSettings), so the hosts and a settings program opened afterwards see the new list.
void editSettingsThenReload(bool add, bool quitSettings) {
    const SettingsEdit edit{add, XScreenSaverConfig::path(), ScreensaverInstaller::installedPath(),
                            ScreensaverInstaller::installedProgram(), state().system.settingsRead};
    ++state().settingsEdits;
    auto work = [edit] { return editXScreenSaverSettings(edit); };
    QFuture<QStringList> future = QtConcurrent::run(&settingsEditPool(), std::move(work));
    auto *watcher = new QFutureWatcher<QStringList>(QCoreApplication::instance());
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, quitSettings] {
        const QStringList lines = watcher->result();
        watcher->deleteLater();
        for (const QString &line : lines) {
            DebugLog::shared().log(line);
        }
        --state().settingsEdits;
        ScreensaverInstaller::reloadHosts(quitSettings);
    });
    watcher->setFuture(future);
}

std::vector<qint64> runningSettingsPrograms(const QString &program) {
    std::vector<qint64> pids;
    const QString wanted = QFileInfo(program).fileName();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        struct stat info = {};
        if (!ok || ::stat(encoded(QStringLiteral("/proc/") + entry).constData(), &info) != 0 ||
            info.st_uid != ::getuid()) {
            continue;
        }
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray first = commandLine.read(4096).split('\0').value(0);
        if (QFileInfo(QFile::decodeName(first)).fileName() == wanted) {
            pids.push_back(pid);
        }
    }
    return pids;
}

// Still there and not a zombie waiting for its parent.
bool processRuns(qint64 pid) {
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
        return false;
    }
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = status.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

QString fileErrorText(ScreensaverInstaller::FileError::Kind kind, const QString &path, const QString &reason) {
    using Kind = ScreensaverInstaller::FileError::Kind;
    switch (kind) {
    case Kind::createFolder:
        return QStringLiteral("Could not create the folder \"%1\": %2").arg(path, reason);
    case Kind::copy:
        return QStringLiteral("Could not copy the screensaver from \"%1\": %2").arg(path, reason);
    case Kind::replace:
        return QStringLiteral("Could not put the screensaver in place at \"%1\": %2").arg(path, reason);
    case Kind::moveToTrash:
        return QStringLiteral("Could not move \"%1\" to the Trash: %2").arg(path, reason);
    }
    return reason;
}

} // namespace

ScreensaverInstaller::InstallError::InstallError(Kind kind)
    : kind_(kind) {}

QString ScreensaverInstaller::InstallError::userText() const {
    return QStringLiteral("This build of Tarnwick does not include the screensaver.");
}

const char *ScreensaverInstaller::InstallError::what() const noexcept {
    return "This build of Tarnwick does not include the screensaver.";
}

ScreensaverInstaller::FileError::FileError(Kind kind, QString path, QString reason)
    : kind_(kind)
    , path_(std::move(path))
    , reason_(std::move(reason))
    , what_(fileErrorText(kind_, path_, reason_).toStdString()) {}

QString ScreensaverInstaller::FileError::userText() const {
    return fileErrorText(kind_, path_, reason_);
}

QString ScreensaverInstaller::buildInfoFileName() {
    return QStringLiteral("build-info.json");
}

void ScreensaverInstaller::setBundledSaverPath(QString path) {
    state().bundledSaverPath = std::move(path);
}

std::optional<QString> ScreensaverInstaller::bundledSaver() {
    const QString path =
        state().bundledSaverPath.isEmpty() ? platform::Paths::bundledSaver() : state().bundledSaverPath;
    // The carried copy must be something a copy can start from: a dangling link is no saver.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return std::nullopt;
    }
    return path;
}

QString ScreensaverInstaller::installedPath() {
    return platform::Paths::installedSaver();
}

bool ScreensaverInstaller::isInstalled() {
    return platform::FolderSwap::exists(installedPath());
}

void ScreensaverInstaller::install(bool quitSettings) {
    const std::optional<QString> carried = bundledSaver();
    if (!carried) {
        throw InstallError(InstallError::Kind::notBundled);
    }
    const QString installed = installedPath();
    const QString folder = QFileInfo(installed).absolutePath();

    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(encoded(folder).toStdString()), folderError);
    if (folderError) {
        throw FileError(FileError::Kind::createFolder, folder, QString::fromStdString(folderError.message()));
    }
    if (!QFileInfo(folder).isDir()) {
        throw FileError(FileError::Kind::createFolder, folder, systemReason(ENOTDIR));
    }
    removeLeftoverCopies(folder);

    const QString copy = folder + QStringLiteral("/.Tarnwick-") +
                         QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".saver");
    try {
        TreeCopy(*carried, copy).run();
    } catch (...) {
        // A half-made hidden copy would stay in the user's folder for good: nothing else ever looks at it.
        platform::TreeRemoval::remove(copy);
        throw;
    }

    QString leftOld;
    try {
        leftOld = platform::FolderSwap::replace(copy, installed);
    } catch (const platform::FolderSwap::Error &error) {
        platform::TreeRemoval::remove(copy);
        throw FileError(FileError::Kind::replace, installed, error.userText());
    }
    if (!leftOld.isEmpty()) {
        DebugLog::shared().log(
            QStringLiteral("Screensaver: could not remove the old copy at %1: %2").arg(copy, leftOld));
    }

    DebugLog::shared().log(
        QStringLiteral("Screensaver installed (build %1)").arg(build(installed).value_or(QStringLiteral("?"))));
    if (xscreensaverInUse()) {
        editSettingsThenReload(true, quitSettings);
    } else {
        reloadHosts(quitSettings);
    }
}

void ScreensaverInstaller::updateIfInstalled() {
    if (!isInstalled()) {
        return;
    }
    const std::optional<QString> carried = bundledSaver();
    if (!carried) {
        return;
    }
    const std::optional<QString> carriedBuild = build(*carried);
    if (!carriedBuild) {
        return;
    }
    const std::optional<QString> installedBuild = build(installedPath());
    if (installedBuild && compareBuilds(*carriedBuild, *installedBuild) != std::strong_ordering::greater) {
        return;
    }
    try {
        install(false);
    } catch (const InstallError &error) {
        DebugLog::shared().log(QStringLiteral("Screensaver update failed: ") + error.userText());
    } catch (const FileError &error) {
        DebugLog::shared().log(QStringLiteral("Screensaver update failed: ") + error.userText());
    } catch (const std::exception &error) {
        DebugLog::shared().log(QStringLiteral("Screensaver update failed: ") + QString::fromUtf8(error.what()));
    }
}

void ScreensaverInstaller::uninstall() {
    const QString installed = installedPath();
    if (!platform::FolderSwap::exists(installed)) {
        throw FileError(FileError::Kind::moveToTrash, installed, systemReason(ENOENT));
    }
    QFile item(installed);
    if (!item.moveToTrash()) {
        const QString reason = item.errorString();
        throw FileError(FileError::Kind::moveToTrash, installed,
                        reason.isEmpty() ? QStringLiteral("the trash did not take it") : reason);
    }
    DebugLog::shared().log(QStringLiteral("Screensaver moved to the Trash"));
    if (QFileInfo::exists(XScreenSaverConfig::path())) {
        editSettingsThenReload(false, true);
    } else {
        reloadHosts(true); // no settings file: no entry to take out
    }
}

bool ScreensaverInstaller::isEditingSettings() {
    return state().settingsEdits > 0;
}

std::optional<QString> ScreensaverInstaller::build(const QString &saver) {
    const std::optional<nlohmann::json> info = readBuildInfo(saver);
    return info ? stringMember(*info, "build") : std::nullopt;
}

std::optional<QString> ScreensaverInstaller::installedVersion() {
    const std::optional<nlohmann::json> info = readBuildInfo(installedPath());
    if (!info) {
        return std::nullopt;
    }
    if (std::optional<QString> version = stringMember(*info, "version")) {
        return version;
    }
    return stringMember(*info, "build");
}

ScreensaverHostNotifier &ScreensaverInstaller::notifier() {
    static ScreensaverHostNotifier shared;
    return shared;
}

void ScreensaverInstaller::reloadHosts(bool quitSettings) {
    if (quitSettings && xscreensaverInUse()) {
        const System &system = state().system;
        const std::vector<qint64> running =
            system.settingsProcesses ? system.settingsProcesses() : runningSettingsPrograms(system.settingsProgram);
        for (const qint64 pid : running) {
            if (system.terminate) {
                system.terminate(pid);
            } else {
                ::kill(pid_t(pid), SIGTERM);
            }
            std::vector<qint64> &kept = state().quitSettingsPids;
            if (std::find(kept.begin(), kept.end(), pid) == kept.end()) {
                kept.push_back(pid);
            }
        }
    }
    emit notifier().saverChanged(quitSettings);
}

void ScreensaverInstaller::setPickerHook(std::function<void()> hook) {
    state().pickerHook = std::move(hook);
}

namespace {

void startSettingsProgram() {
    const QString program = state().system.settingsProgram;
    QProcess process;
    process.setProgram(program);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        const QString reason = process.errorString();
        DebugLog::shared().log(QStringLiteral("Screen saver picker: could not open it (%1)")
                                   .arg(reason.isEmpty() ? QStringLiteral("%1 did not start").arg(program) : reason));
    }
}

// One look of the picker's wait: opens the settings program once no settings program it ended runs any more, or
// after the last look.
void lookForQuitSettings(quint64 round, int looksLeft) {
    InstallerState &shared = state();
    if (round != shared.pickerRound) {
        return;
    }
    const ScreensaverInstaller::System &system = shared.system;
    if (shared.settingsEdits > 0) {
        // The settings program would read the list without our change: the edit comes first (it always ends, after
        // a short wait at most), and its reload names the programs to wait for.
        QTimer::singleShot(system.pickerLookInterval, QCoreApplication::instance(),
                           [round, looksLeft] { lookForQuitSettings(round, looksLeft); });
        return;
    }
    const auto runs = [&system](qint64 pid) { return system.processRuns ? system.processRuns(pid) : processRuns(pid); };
    const bool waiting = std::any_of(shared.quitSettingsPids.begin(), shared.quitSettingsPids.end(), runs);
    if (waiting && looksLeft > 0) {
        QTimer::singleShot(system.pickerLookInterval, QCoreApplication::instance(),
                           [round, looksLeft] { lookForQuitSettings(round, looksLeft - 1); });
        return;
    }
    shared.quitSettingsPids.clear();
    startSettingsProgram();
}

} // namespace

void ScreensaverInstaller::openPicker() {
    if (xscreensaverInUse()) {
        lookForQuitSettings(++state().pickerRound, state().system.pickerLooks);
        return;
    }
    const std::function<void()> hook = state().pickerHook;
    if (!hook) {
        DebugLog::shared().log(QStringLiteral("Screen saver picker: no settings window yet"));
        return;
    }
    try {
        hook();
    } catch (const std::exception &error) {
        DebugLog::shared().log(
            QStringLiteral("Screen saver picker: could not open it (%1)").arg(QString::fromUtf8(error.what())));
    } catch (...) {
        DebugLog::shared().log(QStringLiteral("Screen saver picker: could not open it (unknown error)"));
    }
}

void ScreensaverInstaller::preview() {
    if (!xscreensaverInUse()) {
        emit notifier().previewRequested();
        return;
    }
    if (state().settingsEdits > 0) {
        // Our entry's number is known once the edit is in.
        QTimer::singleShot(state().system.pickerLookInterval, QCoreApplication::instance(), [] { preview(); });
        return;
    }
    const std::optional<QByteArray> settings = readSettings(XScreenSaverConfig::path());
    const std::optional<int> index =
        settings ? XScreenSaverConfig(*settings, installedPath()).ourIndex() : std::optional<int>();
    if (!index) {
        DebugLog::shared().log(QStringLiteral("Screensaver preview failed: XScreenSaver does not list it"));
        return;
    }
    QProcess process;
    process.setProgram(state().system.commandProgram);
    process.setArguments({QStringLiteral("-select"), QString::number(*index + 1)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        DebugLog::shared().log(QStringLiteral("Screensaver preview failed: ") + process.errorString());
    }
}

QString ScreensaverInstaller::installedProgram() {
    return installedPath() + QStringLiteral("/tarnwick-saver");
}

bool ScreensaverInstaller::xscreensaverInUse() {
    if (const std::function<bool()> &probe = state().system.xscreensaverInUse) {
        return probe();
    }
    if (QFileInfo::exists(XScreenSaverConfig::path())) {
        return true;
    }
    static platform::DisplayPower display;
    return display.screenSaverDaemonRuns();
}

void ScreensaverInstaller::setSystem(System system) {
    state().system = std::move(system);
    state().quitSettingsPids.clear();
    ++state().pickerRound;
}

std::vector<qint64> ScreensaverInstaller::quitSettingsPids() {
    return state().quitSettingsPids;
}

std::strong_ordering ScreensaverInstaller::compareBuilds(const QString &left, const QString &right) {
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            while (i < left.size() && left[i] == QLatin1Char('0')) {
                ++i;
            }
            while (j < right.size() && right[j] == QLatin1Char('0')) {
                ++j;
            }
            const qsizetype leftStart = i;
            const qsizetype rightStart = j;
            while (i < left.size() && isDigit(left[i])) {
                ++i;
            }
            while (j < right.size() && isDigit(right[j])) {
                ++j;
            }
            // Without leading zeros the longer run is the larger number; equal lengths compare digit by digit.
            const qsizetype leftLength = i - leftStart;
            const qsizetype rightLength = j - rightStart;
            if (leftLength != rightLength) {
                return leftLength <=> rightLength;
            }
            const int digits =
                QStringView(left).mid(leftStart, leftLength).compare(QStringView(right).mid(rightStart, rightLength));
            if (digits != 0) {
                return digits <=> 0;
            }
            continue;
        }
        if (left[i] != right[j]) {
            return left[i].unicode() <=> right[j].unicode();
        }
        ++i;
        ++j;
    }
    return (left.size() - i) <=> (right.size() - j);
}

} // namespace tarnwick
