#pragma once

#include <QByteArray>
#include <QString>

#include "platform/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <chrono>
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
// the first write (never replaced afterwards, but an empty file never becomes it and an empty copy does
// not count as one), and replaces the file whole at 0600, pretty-printed with sorted keys. A symbolic link
// at settings.json stays a link.
class ClaudeSettingsFile {
public:
    // Changes the settings in place. `settings` is empty when there is no file (or a blank one); to write,
    // give it an object and return true; return false to leave the file alone.
    using Change = std::function<bool(std::optional<nlohmann::json> &settings)>;

    // How long an edit waits for a file that reads as empty or as broken JSON, which is what a file looks
    // like while another program rewrites it in place: it is read again after each pause, up to `rereads`
    // times (about a second in all by default). The pause blocks the calling thread.
    struct Patience {
        int rereads = 20;
        std::chrono::milliseconds interval{50};
        // Empty: sleeps for the interval.
        std::function<void(std::chrono::milliseconds)> pause;
    };

    ClaudeSettingsFile(QString homeDirectory, DebugLog &log);
    // Another settings file of Claude Code's (a repository's .claude/settings.local.json): read and edited the
    // same way, but no backup is taken, the file keeps its own permissions (a new one gets 0644 less the umask)
    // and its folder is made with 0755.
    static ClaudeSettingsFile at(QString filePath, DebugLog &log);
    ClaudeSettingsFile(QString homeDirectory, DebugLog &log, Patience patience);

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

    // One edit: read, change, write. Nothing locks the file and Claude Code (or an editor) may rewrite it
    // at any moment, so:
    // - a file that reads as empty, or as broken JSON, is given a moment (see Patience) before it counts;
    // - the new version is staged in a temporary file and synced first, and the file is compared with what
    //   was read right before the rename. When it changed, the new version is read (again given a moment
    //   while it reads as empty or broken) and changed once more, so the other program's change is kept
    //   too. When it stays empty or broken, nothing is written: ConfigError (claudeSettingsChanged, or
    //   unreadableClaudeSettings).
    // Returns whether the file was written.
    bool update(const Change &change) const;

private:
    struct Snapshot {
        bool exists = false;
        QByteArray bytes;
        bool operator==(const Snapshot &) const = default;
    };

    // What a file looks like while another program rewrites it in place: empty, or not (yet) a JSON
    // object. Neither a missing file nor a blank one (only white space) counts.
    static bool looksHalfWritten(bool exists, const QByteArray &bytes);

    Snapshot snapshot() const;
    // Reads again, pausing in between, while the file reads as empty or as broken JSON; the last
    // snapshot taken.
    Snapshot settled(Snapshot current) const;
    std::optional<nlohmann::json> parse(const Snapshot &snapshot) const;
    // ~/.claude and the one-time backup (of `original`, the version about to be replaced), before any write.
    void prepare(const Snapshot &original) const;

    platform::AtomicFile::Options writeOptions() const;

    QString homeDirectory_;
    // Set for a file made with at(): its path.
    std::optional<QString> path_;
    DebugLog &log_;
    Patience patience_;
};

} // namespace tarnwick
