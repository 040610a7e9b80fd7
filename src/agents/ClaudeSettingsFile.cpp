#include "agents/ClaudeSettingsFile.h"

#include "agents/AgentFiles.h"
#include "agents/ConfigService.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "service/DebugLog.h"

#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tarnwick {

namespace {

using json = nlohmann::json;
using platform::AtomicFile;

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;
// Far beyond any real record: a larger file is not the app's and is treated as none.
constexpr std::int64_t recordSizeLimit = 4 * 1024 * 1024;

qint64 nanoseconds(const struct timespec &time) {
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

// ---- The record of the app's own edits -------------------------------------------------------------------

std::mutex &recordMutex() {
    static std::mutex mutex;
    return mutex;
}

json loadRecord() {
    const std::optional<QByteArray> bytes =
        platform::RegularFile::bytes(AgentFileRecord::recordPath(), 0, recordSizeLimit);
    if (!bytes) {
        return json::object();
    }
    json record = json::parse(bytes->constBegin(), bytes->constEnd(), nullptr, false);
    return record.is_object() ? record : json::object();
}

void saveRecord(const json &record) {
    AtomicFile::Options options;
    options.mode = 0600;
    options.createFolders = true;
    options.folderMode = 0700;
    options.skipWhenEqual = true;
    // A record lost to a power cut only makes the next edit as careful as a first one: not worth two disk flushes.
    options.durability = AtomicFile::Options::Durability::unsynced;
    const std::string text = record.dump(2);
    AtomicFile::write(AgentFileRecord::recordPath(), QByteArray(text.data(), qsizetype(text.size())), options);
}

// ---- What this run saw ------------------------------------------------------------------------------------

std::mutex &sightingMutex() {
    static std::mutex mutex;
    return mutex;
}

// The files read with content at least once in this run.
std::set<QString> &sightings() {
    static std::set<QString> seen;
    return seen;
}

void noteContent(const QString &path) {
    const std::lock_guard<std::mutex> lock(sightingMutex());
    sightings().insert(path);
}

bool sawContent(const QString &path) {
    const std::lock_guard<std::mutex> lock(sightingMutex());
    return sightings().count(path) > 0;
}

} // namespace

// ---- AgentFileRecord ----------------------------------------------------------------------------------------

QString AgentFileRecord::recordPath() {
    return platform::Paths::applicationSupport() + QStringLiteral("/agent-file-edits.json");
}

std::optional<AgentFileRecord::Entry> AgentFileRecord::find(const QString &path) {
    const std::lock_guard<std::mutex> lock(recordMutex());
    const json record = loadRecord();
    const auto found = record.find(AgentFiles::toUtf8(path));
    if (found == record.end() || !found->is_object()) {
        return std::nullopt;
    }
    Entry entry;
    entry.size = found->value("size", qint64(0));
    entry.modifiedNanoseconds = found->value("modified", qint64(0));
    entry.madeByApp = found->value("made", false);
    return entry;
}

void AgentFileRecord::store(const QString &path, const Entry &entry) {
    const std::lock_guard<std::mutex> lock(recordMutex());
    json record = loadRecord();
    record[AgentFiles::toUtf8(path)] =
        json{{"size", entry.size}, {"modified", entry.modifiedNanoseconds}, {"made", entry.madeByApp}};
    saveRecord(record);
}

void AgentFileRecord::forget(const QString &path) {
    const std::lock_guard<std::mutex> lock(recordMutex());
    json record = loadRecord();
    if (record.erase(AgentFiles::toUtf8(path)) == 0) {
        return;
    }
    try {
        saveRecord(record);
    } catch (const AtomicFile::Error &) {
        // An entry that stays is harmless: it only ever makes the app more careful.
    }
}

void AgentFileRecord::makeFolder(const QString &folder, mode_t mode) {
    struct stat info = {};
    const bool there = ::lstat(QFile::encodeName(folder).constData(), &info) == 0;
    AgentFiles::makeFolder(folder, mode);
    if (!there) {
        Entry entry;
        entry.madeByApp = true;
        try {
            store(folder, entry);
        } catch (const AtomicFile::Error &) {
            // Without the record the folder is taken for the user's, and stays: never a loss.
        }
    }
}

bool AgentFileRecord::removeFolderIfMade(const QString &folder) {
    const std::optional<Entry> entry = find(folder);
    if (!entry || !entry->madeByApp) {
        return false;
    }
    // rmdir removes only an empty folder, and a link in its place is refused (ENOTDIR), never followed.
    if (::rmdir(QFile::encodeName(folder).constData()) != 0 && errno != ENOENT) {
        return false;
    }
    forget(folder);
    return true;
}

// ---- ClaudeSettingsFile -------------------------------------------------------------------------------------

ClaudeSettingsFile::ClaudeSettingsFile(QString homeDirectory, DebugLog &log)
    : ClaudeSettingsFile(std::move(homeDirectory), log, Patience{}) {}

ClaudeSettingsFile::ClaudeSettingsFile(QString homeDirectory, DebugLog &log, Patience patience)
    : homeDirectory_(std::move(homeDirectory))
    , log_(log)
    , patience_(std::move(patience)) {}

ClaudeSettingsFile ClaudeSettingsFile::at(QString filePath, DebugLog &log) {
    ClaudeSettingsFile file(QString(), log);
    file.path_ = std::move(filePath);
    return file;
}

QString ClaudeSettingsFile::folderPath() const {
    if (path_) {
        return path_->section(QLatin1Char('/'), 0, -2);
    }
    return homeDirectory_ + QStringLiteral("/.claude");
}

QString ClaudeSettingsFile::filePath() const {
    return path_ ? *path_ : folderPath() + QStringLiteral("/settings.json");
}

AtomicFile::Options ClaudeSettingsFile::writeOptions() const {
    if (path_) {
        return AtomicFile::Options{.mode = 0644, .keepMode = true};
    }
    return AtomicFile::Options{.mode = fileMode};
}

QString ClaudeSettingsFile::backupPath() const {
    return AtomicFile::backupPath(filePath());
}

ClaudeSettingsFile::Snapshot ClaudeSettingsFile::snapshot() const {
    const QString path = filePath();
    std::optional<QByteArray> bytes = AgentFiles::readExisting(path);
    if (!bytes) {
        return {};
    }
    Snapshot taken{true, std::move(*bytes), {}};
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
        taken.stamp =
            Stamp{info.st_dev, info.st_ino, qint64(info.st_size), nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
    }
    if (!taken.bytes.isEmpty()) {
        noteContent(path);
    }
    return taken;
}

ClaudeSettingsFile::Snapshot ClaudeSettingsFile::settled(Snapshot current) const {
    for (int reread = 0; reread < patience_.rereads && looksHalfWritten(current.exists, current.bytes); ++reread) {
        if (patience_.pause) {
            patience_.pause(patience_.interval);
        } else {
            std::this_thread::sleep_for(patience_.interval);
        }
        Snapshot next = snapshot();
        // A writer at work changes the file from one look to the next; one that stays as it was is not
        // being written, and waiting longer only holds the caller.
        const bool moving = next != current || next.stamp != current.stamp;
        current = std::move(next);
        if (!moving) {
            break;
        }
    }
    return current;
}

std::optional<json> ClaudeSettingsFile::parse(const Snapshot &snapshot) const {
    if (!snapshot.exists || AgentFiles::isBlank(snapshot.bytes)) {
        return std::nullopt;
    }
    std::optional<json> settings = AgentFiles::parseJson(snapshot.bytes, AgentFiles::Numbers::keepText);
    if (!settings || !settings->is_object()) {
        throw ConfigService::ConfigError(ConfigService::ConfigError::Kind::unreadableClaudeSettings);
    }
    return settings;
}

std::optional<json> ClaudeSettingsFile::read() const {
    return parse(snapshot());
}

void ClaudeSettingsFile::forgetThisRun() {
    const std::lock_guard<std::mutex> lock(sightingMutex());
    sightings().clear();
}

void ClaudeSettingsFile::note(const QString &message) const {
    // The log belongs to its own thread; an edit on a worker hands the line over.
    if (QThread::currentThread() == log_.thread()) {
        log_.log(message);
        return;
    }
    DebugLog *log = &log_;
    QMetaObject::invokeMethod(
        log, [log, message] { log->log(message); }, Qt::QueuedConnection);
}

void ClaudeSettingsFile::refuseEmptyAfterContent(const Snapshot &snapshot) const {
    if (!snapshot.exists || !snapshot.bytes.isEmpty()) {
        return;
    }
    // An in-place writer (an editor, Claude Code itself) truncates the file first and writes it back a moment
    // later: an empty file that had content is in the middle of that, and an edit of it would keep only the
    // app's own members.
    bool hadContent = sawContent(filePath());
    if (!hadContent && !path_) {
        const std::optional<AgentFileRecord::Entry> last = AgentFileRecord::find(filePath());
        hadContent = last && last->size > 0;
    }
    if (hadContent) {
        note(QStringLiteral("[Config] %1 reads empty after it had content, so another program is writing it; left "
                            "it alone")
                 .arg(filePath()));
        throw ConfigService::ConfigError(ConfigService::ConfigError::Kind::claudeSettingsChanged);
    }
}

void ClaudeSettingsFile::refuseReadOnly() const {
    struct stat info = {};
    const QString path = filePath();
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        (info.st_mode & S_IWUSR) == 0) {
        // Made read-only on purpose: replacing it would hand the user a writable file in its place.
        throw AtomicFile::Error(AtomicFile::Error::Kind::readOnly, path, EACCES);
    }
}

bool ClaudeSettingsFile::isOwnLastVersion(const Snapshot &snapshot) const {
    if (path_ || !snapshot.exists) {
        return false;
    }
    const std::optional<AgentFileRecord::Entry> last = AgentFileRecord::find(filePath());
    return last && last->size == qint64(snapshot.bytes.size()) && last->size == snapshot.stamp.size &&
           last->modifiedNanoseconds == snapshot.stamp.modifiedNanoseconds;
}

void ClaudeSettingsFile::remember(bool made) const {
    if (path_) {
        return;
    }
    const QString path = filePath();
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return;
    }
    const std::optional<AgentFileRecord::Entry> last = AgentFileRecord::find(path);
    AgentFileRecord::Entry entry;
    entry.size = qint64(info.st_size);
    entry.modifiedNanoseconds = nanoseconds(info.st_mtim);
    entry.madeByApp = made || (last && last->madeByApp);
    try {
        AgentFileRecord::store(path, entry);
    } catch (const AtomicFile::Error &error) {
        note(QStringLiteral("[Config] Could not note the edit of %1: %2").arg(path, error.userText()));
    }
}

bool ClaudeSettingsFile::removesInstead(const std::optional<json> &settings) const {
    if (path_ || !settings || !settings->is_object() || !settings->empty()) {
        return false;
    }
    const std::optional<AgentFileRecord::Entry> last = AgentFileRecord::find(filePath());
    return last && last->madeByApp;
}

void ClaudeSettingsFile::remove() const {
    const QString path = filePath();
    AgentFiles::removeMadeFile(path, homeDirectory_);
    note(QStringLiteral("[Config] Removed %1: Tarnwick made it, and nothing is left in it").arg(path));
    AgentFileRecord::forget(path);
    AgentFileRecord::removeFolderIfMade(folderPath());
}

void ClaudeSettingsFile::prepare(const Snapshot &original) const {
    if (path_) {
        AgentFiles::makeFolder(folderPath(), 0755);
        return;
    }
    AgentFileRecord::makeFolder(folderPath(), folderMode);
    // An empty file holds nothing to go back to, and may be another program's rewrite caught half-way:
    // the backup is taken from the first version that has content, and an empty copy left earlier makes
    // way for it. The app's own last version is not the user's to go back to. Any other backup, once
    // there, is never replaced.
    if (!original.exists || original.bytes.isEmpty() || isOwnLastVersion(original)) {
        return;
    }
    const QString backup = backupPath();
    const QByteArray backupName = QFile::encodeName(backup);
    struct stat info = {};
    if (::lstat(backupName.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode) || info.st_size > 0) {
            return;
        }
    } else if (errno != ENOENT) {
        throw AtomicFile::Error(AtomicFile::Error::Kind::backup, backup, errno);
    }
    AgentFiles::writeBackup(filePath(), backup, original.bytes, fileMode);
}

void ClaudeSettingsFile::write(const json &settings) const {
    refuseReadOnly();
    const Snapshot original = snapshot();
    prepare(original);
    AtomicFile::write(filePath(), AgentFiles::serialiseJson(settings), writeOptions());
    remember(!original.exists);
}

bool ClaudeSettingsFile::update(const Change &change) const {
    // A file caught empty or broken may be half-way through someone else's rewrite: give it a moment.
    Snapshot base = settled(snapshot());
    refuseEmptyAfterContent(base);
    std::optional<json> settings = parse(base);
    if (!change(settings)) {
        return false;
    }
    for (bool changedOnce = false;; changedOnce = true) {
        refuseReadOnly();
        std::optional<Snapshot> changed; // the version found in the file's place, when the edit is made again
        // Nothing locks the file: compare it with what was read as late as possible, with the new version
        // already on disk, right before the rename (or the removal).
        const auto unchanged = [&]() -> bool {
            Snapshot now = snapshot();
            if (now != base && looksHalfWritten(now.exists, now.bytes)) {
                now = settled(std::move(now));
                if (looksHalfWritten(now.exists, now.bytes)) {
                    note(QStringLiteral("[Config] %1 changed while Tarnwick was editing it and does not read "
                                        "as settings; left it alone")
                             .arg(filePath()));
                    throw ConfigService::ConfigError(now.bytes.isEmpty()
                                                         ? ConfigService::ConfigError::Kind::claudeSettingsChanged
                                                         : ConfigService::ConfigError::Kind::unreadableClaudeSettings);
                }
            }
            if (now == base) {
                return true;
            }
            // The edit is made once more at most: a file that keeps changing is another program's at work,
            // and writing now would drop its latest change.
            if (changedOnce) {
                note(QStringLiteral("[Config] %1 changed again while Tarnwick was editing it; left it alone")
                         .arg(filePath()));
                throw ConfigService::ConfigError(ConfigService::ConfigError::Kind::claudeSettingsChanged);
            }
            changed = std::move(now);
            return false;
        };
        if (removesInstead(settings)) {
            if (unchanged()) {
                remove();
                return true;
            }
        } else {
            prepare(base); // the file may have appeared meanwhile: its first version is the one to keep
            AtomicFile::Options options = writeOptions();
            options.beforeReplace = unchanged;
            if (AtomicFile::write(filePath(), AgentFiles::serialiseJson(settings ? *settings : json::object()),
                                  options) != AtomicFile::Result::abandoned) {
                remember(!base.exists);
                return true;
            }
        }
        note(QStringLiteral("[Config] %1 changed while Tarnwick was editing it; applying the edit to the new "
                            "version")
                 .arg(filePath()));
        base = std::move(*changed);
        settings = parse(base);
        if (!change(settings)) {
            return false;
        }
    }
}

bool ClaudeSettingsFile::looksHalfWritten(bool exists, const QByteArray &bytes) {
    if (!exists) {
        return false;
    }
    if (bytes.isEmpty()) {
        return true;
    }
    if (AgentFiles::isBlank(bytes)) {
        return false; // blank on purpose: no writer leaves only white space on its way
    }
    const std::optional<json> value = AgentFiles::parseJson(bytes, AgentFiles::Numbers::keepText);
    return !value || !value->is_object();
}

} // namespace tarnwick
