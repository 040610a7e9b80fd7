#include "agents/ClaudeSettingsFile.h"

#include "agents/AgentFiles.h"
#include "agents/ConfigService.h"
#include "platform/AtomicFile.h"
#include "service/DebugLog.h"

#include <sys/stat.h>
#include <utility>

namespace tarnwick {

namespace {

using json = nlohmann::json;
using platform::AtomicFile;

constexpr mode_t folderMode = 0700;
constexpr mode_t fileMode = 0600;

} // namespace

ClaudeSettingsFile::ClaudeSettingsFile(QString homeDirectory, DebugLog &log)
    : homeDirectory_(std::move(homeDirectory))
    , log_(log) {}

QString ClaudeSettingsFile::folderPath() const {
    return homeDirectory_ + QStringLiteral("/.claude");
}

QString ClaudeSettingsFile::filePath() const {
    return folderPath() + QStringLiteral("/settings.json");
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

void ClaudeSettingsFile::prepare() const {
    AgentFiles::makeFolder(folderPath(), folderMode);
    AtomicFile::backupOnce(filePath());
}

void ClaudeSettingsFile::write(const json &settings) const {
    prepare();
    AtomicFile::write(filePath(), AgentFiles::serialiseJson(settings), AtomicFile::Options{.mode = fileMode});
}

bool ClaudeSettingsFile::update(const Change &change) const {
    const Snapshot first = snapshot();
    std::optional<json> settings = parse(first);
    if (!change(settings)) {
        return false;
    }
    prepare();
    QByteArray bytes = AgentFiles::serialiseJson(settings ? *settings : json::object());
    // Nothing locks the file: compare it with what was read as late as possible, just before the replace.
    const Snapshot now = snapshot();
    if (now != first) {
        log_.log(QStringLiteral("[Config] %1 changed while Tarnwick was editing it; applying the edit to the new "
                                "version")
                     .arg(filePath()));
        settings = parse(now);
        if (!change(settings)) {
            return false;
        }
        prepare(); // the file may have appeared meanwhile: its first version is the one to keep
        bytes = AgentFiles::serialiseJson(settings ? *settings : json::object());
    }
    AtomicFile::write(filePath(), bytes, AtomicFile::Options{.mode = fileMode});
    return true;
}

} // namespace tarnwick
