#pragma once

#include <QByteArray>
#include <QString>

#include "platform/AtomicFile.h"
#include "platform/ForeignFileEdit.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <sys/types.h>

namespace tarnwick {

class DebugLog;

// What the app remembers, across runs, of the agents' files and folders it made or edited (the record is
// platform::FileEditRecord, which the shared edit keeps for every file it writes), and the folders it made for
// them: switching something off takes away what switching it on made. Safe from any thread.
class AgentFileRecord {
public:
    using Entry = platform::FileEditRecord::Entry;

    static std::optional<Entry> find(const QString &path) { return platform::FileEditRecord::find(path); }
    // Throws platform::AtomicFile::Error when the record cannot be written.
    static void store(const QString &path, const Entry &entry) { platform::FileEditRecord::store(path, entry); }
    static void forget(const QString &path) { platform::FileEditRecord::forget(path); }
    static QString recordPath() { return platform::FileEditRecord::recordPath(); }

    // Makes `folder` (and missing parents) with `mode` exactly, as AgentFiles::makeFolder does, and remembers
    // it as the app's when it was not there. Throws platform::AtomicFile::Error.
    static void makeFolder(const QString &folder, mode_t mode);
    // Removes `folder` when the app made it and it is empty now (a plain rmdir: it never removes anything
    // inside, and never follows a link). Returns whether it is gone; a folder that is not empty stays, and so
    // does its record. Never throws.
    static bool removeFolderIfMade(const QString &folder);

    // Whether the app's own edit added the container `member` (a top-level key such as "hooks") to the file at
    // `path`, where the file had none: once the app's entries are out of it again and it is empty, such a
    // container goes with them, while one the user had stays, empty or not. Known only from what the app's edits
    // noted, never guessed from the file or its backup.
    static bool addedMember(const QString &path, const QString &member);
    // Notes that an edit of the app's that went through added `member`. Never throws: without the note the
    // container is taken for the user's and stays, never a loss.
    static void noteAddedMember(const QString &path, const QString &member);
    // Forgets it, once an edit of the app's took the container out. Never throws.
    static void forgetAddedMember(const QString &path, const QString &member);

private:
    // The record's key for a member of the file at `path` (no path holds it).
    static QString memberKey(const QString &path, const QString &member);
};

// The careful reader and writer of Claude Code's own settings file, ~/.claude/settings.json, for every part
// of the app that edits a member of it (the telemetry "env" entries, the sound cues' "hooks"). Each edit
// reads the whole file, changes only its own member and writes every other member back with the same value,
// through the shared edit of other programs' files (platform::ForeignFileEdit: never from a version being
// written, re-checked and swapped in, the file's permissions, links and byte-order mark kept).
//
// Reading is strict: a file that is not a JSON object is never written (ConfigError), and neither is one that
// is not a regular file (a FIFO, a device: AtomicFile::Error, Kind::notAFile) or one its owner cannot write
// (AtomicFile::Error, Kind::readOnly). Writing makes ~/.claude (0700) when it is missing, takes the one-time
// byte copy settings.json.tarnwick-backup before the first write of a file the user had (never replaced
// afterwards, never of the app's own version, but an empty file never becomes it and an empty copy does not
// count as one), and replaces the file whole (a new one at 0600), pretty-printed with sorted keys. A symbolic
// link at settings.json stays a link. An edit that leaves nothing in a settings.json the app made removes that
// file (and ~/.claude, when the app made it and nothing else is in it).
class ClaudeSettingsFile {
public:
    // Changes the settings in place. `settings` is empty when there is no file (or a blank one); to write,
    // give it an object and return true; return false to leave the file alone.
    using Change = std::function<bool(std::optional<nlohmann::json> &settings)>;

    // How long an edit waits for a file that another program is writing (see platform::ForeignFileEdit): it is
    // looked at again after each pause, for at most `rereads` pauses of `interval` (`rereadsWhileSaved` while it keeps
    // changing). The pause blocks the calling thread: edits belong on a worker.
    struct Patience {
        int rereads = 50;
        std::chrono::milliseconds interval{50};
        // Empty: sleeps for the interval. Given, the edit counts the time it stands for as passed.
        std::function<void(std::chrono::milliseconds)> pause;
        // While another program keeps saving the file, the edit goes on looking, up to this many pauses in all, and
        // is made as soon as that program pauses.
        int rereadsWhileSaved = 600;
    };

    ClaudeSettingsFile(QString homeDirectory, DebugLog &log);
    // Another settings file of Claude Code's (a repository's .claude/settings.local.json): read and edited the
    // same way, but no backup is taken, nothing is remembered across runs, the file keeps its own permissions (a
    // new one gets 0644), it is never removed, and its folder is made with 0755.
    static ClaudeSettingsFile at(QString filePath, DebugLog &log);
    ClaudeSettingsFile(QString homeDirectory, DebugLog &log, Patience patience);

    QString folderPath() const; // ~/.claude
    QString filePath() const;   // ~/.claude/settings.json
    QString backupPath() const; // ~/.claude/settings.json.tarnwick-backup

    // The settings object; nothing when no item is there or the file is blank. A number that would not be
    // printed back as it stands (one a double cannot hold exactly, or one written in another form, such as
    // 2.5e10 or 1.50) is kept as its own text (AgentFiles::Numbers::keepText), so it is written back as it was;
    // the app reads no number's value from this file. Throws
    // ConfigService::ConfigError (unreadableClaudeSettings) for anything but a JSON object, and
    // platform::AtomicFile::Error for a file that cannot be read (Kind::read) or is not a regular file
    // (Kind::notAFile; a folder is Kind::read).
    std::optional<nlohmann::json> read() const;
    // Writes `settings` whole. Throws platform::AtomicFile::Error (Kind::readOnly for a file its owner cannot
    // write), or the JSON writer's error.
    void write(const nlohmann::json &settings) const;

    // One edit: read, change, write. Nothing locks the file and Claude Code (or an editor) may rewrite it
    // at any moment, so the edit goes through platform::ForeignFileEdit: a file being written is waited for a
    // moment and then left alone (claudeSettingsChanged), as is one that changes twice during the edit; one that
    // changed once is read again and changed once more, so the other program's change is kept too. A file that
    // stays broken is never written (unreadableClaudeSettings).
    // Returns whether the file was written (or removed).
    // `secret`: the change puts the app's service key in the file, which then keeps only its owner's permission
    // bits.
    enum class Content { plain, secret };
    bool update(const Change &change, Content content = Content::plain) const;

    // Forgets what this run saw of the files, as a new run of the app would start (for tests).
    static void forgetThisRun();

private:
    std::optional<nlohmann::json> parse(const platform::ForeignFileEdit::Version &version) const;
    // Whether this edit removes the file instead of writing `settings`: an empty object in a file the app made.
    bool removesInstead(const std::optional<nlohmann::json> &settings) const;
    void note(const QString &message) const;
    platform::ForeignFileEdit edit() const;

    QString homeDirectory_;
    // Set for a file made with at(): its path.
    std::optional<QString> path_;
    DebugLog &log_;
    Patience patience_;
};

} // namespace tarnwick
