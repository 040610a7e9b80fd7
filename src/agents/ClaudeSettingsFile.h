#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

namespace tarnwick {

class DebugLog;

// The careful reader and writer of Claude Code's own settings file, ~/.claude/settings.json, for every part
// of the app that edits a member of it (the telemetry "env" entries, the sound cues' "hooks"). Each edit
// reads the whole file, changes only its own member and writes every other member back with the same value.
//
// Reading is strict: a file that is not a JSON object is never written (ConfigError). Writing makes
// ~/.claude (0700) when it is missing, takes the one-time byte copy settings.json.tarnwick-backup before
// the first write (never replaced afterwards), and replaces the file whole through AtomicFile at 0600,
// pretty-printed with sorted keys. A symbolic link at settings.json stays a link.
class ClaudeSettingsFile {
public:
    // Changes the settings in place. `settings` is empty when there is no file (or a blank one); to write,
    // give it an object and return true; return false to leave the file alone.
    using Change = std::function<bool(std::optional<nlohmann::json> &settings)>;

    ClaudeSettingsFile(QString homeDirectory, DebugLog &log);

    QString folderPath() const; // ~/.claude
    QString filePath() const;   // ~/.claude/settings.json
    QString backupPath() const; // ~/.claude/settings.json.tarnwick-backup

    // The settings object; nothing when no item is there or the file is blank. A number that a double
    // cannot hold exactly is kept as its own text (AgentFiles::Numbers::keepText), so it is written back
    // as it was. Throws
    // ConfigService::ConfigError (unreadableClaudeSettings) for anything but a JSON object, and
    // platform::AtomicFile::Error (Kind::read) for a file that cannot be read.
    std::optional<nlohmann::json> read() const;
    // Writes `settings` whole. Throws platform::AtomicFile::Error, or the JSON writer's error.
    void write(const nlohmann::json &settings) const;

    // One edit: read, change, write. Claude Code may rewrite the file at any moment, so just before the
    // write the file is compared with what was read; when it changed, the new version is read and changed
    // once more, so Claude Code's change is kept too. Returns whether the file was written.
    bool update(const Change &change) const;

private:
    struct Snapshot {
        bool exists = false;
        QByteArray bytes;
        bool operator==(const Snapshot &) const = default;
    };

    Snapshot snapshot() const;
    std::optional<nlohmann::json> parse(const Snapshot &snapshot) const;
    // ~/.claude and the one-time backup, before any write.
    void prepare() const;

    QString homeDirectory_;
    DebugLog &log_;
};

} // namespace tarnwick
