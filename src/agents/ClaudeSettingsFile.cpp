#include "agents/ClaudeSettingsFile.h"

#include "agents/AgentFiles.h"
#include "agents/ConfigService.h"
#include "platform/AtomicFile.h"
#include "service/DebugLog.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace tarnwick {

namespace {

using json = nlohmann::json;
using platform::AtomicFile;

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

} // namespace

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
    std::optional<QByteArray> bytes = AgentFiles::readExisting(filePath());
    if (!bytes) {
        return {};
    }
    return {true, std::move(*bytes)};
}

ClaudeSettingsFile::Snapshot ClaudeSettingsFile::settled(Snapshot current) const {
    for (int reread = 0; reread < patience_.rereads && looksHalfWritten(current.exists, current.bytes); ++reread) {
        if (patience_.pause) {
            patience_.pause(patience_.interval);
        } else {
            std::this_thread::sleep_for(patience_.interval);
        }
        current = snapshot();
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

void ClaudeSettingsFile::prepare(const Snapshot &original) const {
    if (path_) {
        AgentFiles::makeFolder(folderPath(), 0755);
        return;
    }
    AgentFiles::makeFolder(folderPath(), folderMode);
    // An empty file holds nothing to go back to, and may be another program's rewrite caught half-way:
    // the backup is taken from the first version that has content, and an empty copy left earlier makes
    // way for it. Any other backup, once there, is never replaced.
    if (!original.exists || original.bytes.isEmpty()) {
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
    // The copy is made of the bytes that were read, not read again: the file may be rewritten meanwhile.
    // It gets the original's permissions, as a copy would.
    mode_t mode = fileMode;
    if (::stat(QFile::encodeName(filePath()).constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        mode = info.st_mode & 0777;
    }
    AtomicFile::write(backup, original.bytes, AtomicFile::Options{.mode = mode});
}

void ClaudeSettingsFile::write(const json &settings) const {
    prepare(snapshot());
    AtomicFile::write(filePath(), AgentFiles::serialiseJson(settings), writeOptions());
}

bool ClaudeSettingsFile::update(const Change &change) const {
    // A file caught empty or broken may be half-way through someone else's rewrite: give it a moment.
    Snapshot base = settled(snapshot());
    std::optional<json> settings = parse(base);
    if (!change(settings)) {
        return false;
    }
    for (bool changedOnce = false;; changedOnce = true) {
        prepare(base);                   // the file may have appeared meanwhile: its first version is the one to keep
        std::optional<Snapshot> changed; // the version found in the file's place, when the edit is made again
        AtomicFile::Options options = writeOptions();
        // Nothing locks the file: compare it with what was read as late as possible, with the new version
        // already on disk, right before the rename.
        options.beforeReplace = [&]() -> bool {
            Snapshot now = snapshot();
            if (now != base && looksHalfWritten(now.exists, now.bytes)) {
                now = settled(std::move(now));
                if (looksHalfWritten(now.exists, now.bytes)) {
                    log_.log(QStringLiteral("[Config] %1 changed while Tarnwick was editing it and does not read "
                                            "as settings; left it alone")
                                 .arg(filePath()));
                    throw ConfigService::ConfigError(now.bytes.isEmpty()
                                                         ? ConfigService::ConfigError::Kind::claudeSettingsChanged
                                                         : ConfigService::ConfigError::Kind::unreadableClaudeSettings);
                }
            }
            // The edit is made once more at most: a file that keeps changing gets the second version.
            if (now == base || changedOnce) {
                return true;
            }
            changed = std::move(now);
            return false;
        };
        if (AtomicFile::write(filePath(), AgentFiles::serialiseJson(settings ? *settings : json::object()), options) !=
            AtomicFile::Result::abandoned) {
            return true;
        }
        log_.log(QStringLiteral("[Config] %1 changed while Tarnwick was editing it; applying the edit to the new "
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
