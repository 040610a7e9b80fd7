#pragma once

#include <QByteArray>
#include <QString>

#include "platform/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace tarnwick {

class DebugLog;

// What the app remembers, across runs, of the agents' files and folders it made or edited: the size and
// modification time a file had right after the app's last write of it, whether the app made the file, and
// whether it made a folder. An edit tells by it the app's own last version from the user's, and switching
// something off takes away what switching it on made. Kept in the app's support folder
// (agent-file-edits.json), keyed by path; a record that cannot be read or written is treated as none (and
// logged by the callers that care). Safe from any thread.
class AgentFileRecord {
public:
    struct Entry {
        qint64 size = 0;
        qint64 modifiedNanoseconds = 0;
        bool madeByApp = false;

        bool operator==(const Entry &) const = default;
    };

    static std::optional<Entry> find(const QString &path);
    // Throws platform::AtomicFile::Error when the record cannot be written.
    static void store(const QString &path, const Entry &entry);
    static void forget(const QString &path);
    // The record's own file: <application support>/agent-file-edits.json.
    static QString recordPath();

    // Makes `folder` (and missing parents) with `mode` exactly, as AgentFiles::makeFolder does, and remembers
    // it as the app's when it was not there. Throws platform::AtomicFile::Error.
    static void makeFolder(const QString &folder, mode_t mode);
    // Removes `folder` when the app made it and it is empty now (a plain rmdir: it never removes anything
    // inside, and never follows a link). Returns whether it is gone; a folder that is not empty stays, and so
    // does its record. Never throws.
    static bool removeFolderIfMade(const QString &folder);
};

// The careful reader and writer of Claude Code's own settings file, ~/.claude/settings.json, for every part
// of the app that edits a member of it (the telemetry "env" entries, the sound cues' "hooks"). Each edit
// reads the whole file, changes only its own member and writes every other member back with the same value.
//
// Reading is strict: a file that is not a JSON object is never written (ConfigError), and neither is one that
// is not a regular file (a FIFO, a device: AtomicFile::Error, Kind::notAFile) or one its owner cannot write
// (AtomicFile::Error, Kind::readOnly). Writing makes ~/.claude (0700) when it is missing, takes the one-time
// byte copy settings.json.tarnwick-backup before the first write of a file the user had (never replaced
// afterwards, never of the app's own version, but an empty file never becomes it and an empty copy does not
// count as one), and replaces the file whole at 0600, pretty-printed with sorted keys. A symbolic link at
// settings.json stays a link. An edit that leaves nothing in a settings.json the app made removes that file
// (and ~/.claude, when the app made it and nothing else is in it).
class ClaudeSettingsFile {
public:
    // Changes the settings in place. `settings` is empty when there is no file (or a blank one); to write,
    // give it an object and return true; return false to leave the file alone.
    using Change = std::function<bool(std::optional<nlohmann::json> &settings)>;

    // How long an edit waits for a file that reads as empty or as broken JSON, which is what a file looks
    // like while another program rewrites it in place: it is read again after each pause, as long as its
    // size or modification time keeps changing from one look to the next, up to `rereads` times. A file that
    // stays as it is is taken as it is after one pause. The pause blocks the calling thread: edits that may
    // wait belong on a worker.
    struct Patience {
        int rereads = 20;
        std::chrono::milliseconds interval{50};
        // Empty: sleeps for the interval.
        std::function<void(std::chrono::milliseconds)> pause;
    };

    ClaudeSettingsFile(QString homeDirectory, DebugLog &log);
    // Another settings file of Claude Code's (a repository's .claude/settings.local.json): read and edited the
    // same way, but no backup is taken, nothing is remembered across runs, the file keeps its own permissions (a
    // new one gets 0644 less the umask), it is never removed, and its folder is made with 0755.
    static ClaudeSettingsFile at(QString filePath, DebugLog &log);
    ClaudeSettingsFile(QString homeDirectory, DebugLog &log, Patience patience);

    QString folderPath() const; // ~/.claude
    QString filePath() const;   // ~/.claude/settings.json
    QString backupPath() const; // ~/.claude/settings.json.tarnwick-backup

    // The settings object; nothing when no item is there or the file is blank. A number that a double
    // cannot hold exactly is kept as its own text (AgentFiles::Numbers::keepText), so it is written back
    // as it was. Throws
    // ConfigService::ConfigError (unreadableClaudeSettings) for anything but a JSON object, and
    // platform::AtomicFile::Error for a file that cannot be read (Kind::read) or is not a regular file
    // (Kind::notAFile; a folder is Kind::read).
    std::optional<nlohmann::json> read() const;
    // Writes `settings` whole. Throws platform::AtomicFile::Error (Kind::readOnly for a file its owner cannot
    // write), or the JSON writer's error.
    void write(const nlohmann::json &settings) const;

    // One edit: read, change, write. Nothing locks the file and Claude Code (or an editor) may rewrite it
    // at any moment, so:
    // - a file that reads as empty, or as broken JSON, is given a moment while it keeps changing (Patience);
    // - a file that reads empty after it was seen with content (earlier in this run, or at the app's last
    //   edit of it) is another program's rewrite caught half-way: nothing is written (claudeSettingsChanged);
    // - the new version is staged in a temporary file and synced first, and the file is compared with what
    //   was read right before the rename. When it changed, the new version is read (again given a moment
    //   while it reads as empty or broken) and changed once more, so the other program's change is kept
    //   too. When it changes a second time, or stays empty or broken, nothing is written: ConfigError
    //   (claudeSettingsChanged, or unreadableClaudeSettings).
    // Returns whether the file was written (or removed).
    bool update(const Change &change) const;

    // Forgets what this run saw of the files, as a new run of the app would start (for tests).
    static void forgetThisRun();

private:
    // What tells one version of a file from the next without reading it.
    struct Stamp {
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = -1;
        qint64 modifiedNanoseconds = 0;
        qint64 changedNanoseconds = 0;
        bool operator==(const Stamp &) const = default;
    };
    struct Snapshot {
        bool exists = false;
        QByteArray bytes;
        Stamp stamp; // not part of the comparison: the same bytes are the same version
        bool operator==(const Snapshot &other) const { return exists == other.exists && bytes == other.bytes; }
    };

    // What a file looks like while another program rewrites it in place: empty, or not (yet) a JSON
    // object. Neither a missing file nor a blank one (only white space) counts.
    static bool looksHalfWritten(bool exists, const QByteArray &bytes);

    Snapshot snapshot() const;
    // Reads again, pausing in between, while the file reads as empty or as broken JSON and is still
    // changing; the last snapshot taken.
    Snapshot settled(Snapshot current) const;
    std::optional<nlohmann::json> parse(const Snapshot &snapshot) const;
    // Throws claudeSettingsChanged for an empty file that had content before.
    void refuseEmptyAfterContent(const Snapshot &snapshot) const;
    // Throws AtomicFile::Error (readOnly) when the file is there and its owner cannot write it.
    void refuseReadOnly() const;
    // ~/.claude and the one-time backup (of `original`, the version about to be replaced), before any write.
    void prepare(const Snapshot &original) const;
    // Whether `snapshot` is the version the app wrote last (by the record).
    bool isOwnLastVersion(const Snapshot &snapshot) const;
    // Notes the file as it is after the app's write; `made`: the write created it.
    void remember(bool made) const;
    // Whether this edit removes the file instead of writing `settings`: an empty object in a file the app made.
    bool removesInstead(const std::optional<nlohmann::json> &settings) const;
    // Removes the file the app made, and ~/.claude when the app made it and it is empty now.
    void remove() const;
    void note(const QString &message) const;

    platform::AtomicFile::Options writeOptions() const;

    QString homeDirectory_;
    // Set for a file made with at(): its path.
    std::optional<QString> path_;
    DebugLog &log_;
    Patience patience_;
};

} // namespace tarnwick
