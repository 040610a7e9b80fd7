#pragma once

#include "crew/team/TeamSnapshot.h"
#include "worktrees/Worktree.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include <optional>
#include <sys/stat.h>

#include <sys/stat.h>

namespace tarnwick {

// Reads Claude Code's agent definitions and the members' notebook indexes. Only reads: it never writes, logs
// or reports an error; whatever cannot be read is left out. Blocking file reads: call it off the main thread.
class TeamScanner {
public:
    TeamScanner() = delete;

    // The front matter of a text: the "key: value" lines between a first line "---" and the next "---" line.
    // Empty when the text has none or it is never closed. No key and no value is empty; a later key wins.
    static QMap<QString, QString> frontMatter(const QString &text);

    // The member defined by one agent file, with zero usage and no notebook; nothing when the file cannot be
    // read, is not UTF-8, has no "name", a name that is not one plain path component, or a name already in
    // `taken` (which the call extends).
    static std::optional<TeamMember> member(const QString &file, QSet<QString> &taken);

    // The members defined in the agents folder, in ascending order of their paths (hidden files and names
    // not ending in ".md" left out).
    static QList<TeamMember> crewMembers(const QString &agentsFolder);

    // The crew as read from the Claude Code folder `root` (Paths::claudeFolder()): crewMembers() of its agents
    // folder, each with attachNotebook(). Members carry zero usage.
    static QList<TeamMember> readCrew(const QString &root);

    // The member with its notebook set when its memory scope is "user" and root/agent-memory/<name>/MEMORY.md
    // can be read; unchanged otherwise.
    static TeamMember attachNotebook(TeamMember member, const QString &root);

    // The facts of one MEMORY.md, or nothing when it cannot be read.
    static std::optional<TeamMember::Notebook> notebook(const QString &file);

    // Whether `name` can stand as one path component: not empty, not "." or "..", without "/" or NUL.
    static bool isPlainFileName(const QString &name);

    // The file's content modification time, or nothing.
    static std::optional<QDateTime> modificationDate(const QString &file);

    // ---- Usage from the subagent transcripts under <Claude Code folder>/projects ----

    // What the readings of transcripts found, kept between scans so that an unchanged file is not read again.
    // Shared by overlapping scans: the lock is held for one lookup or one store, never while a file is read.
    // The agent a transcript's ".meta.json" names.
    struct Agent {
        QString type;
        std::optional<QString> model;
        bool operator==(const Agent &) const = default;
    };

    class Cache {
    public:
        struct Entry {
            QDateTime modified;
            std::int64_t size = 0;
            std::optional<QDateTime> oldest; // the earliest usage line's time, inside the window or not
            std::int64_t tokens = 0;         // counted within the window of that reading
            std::optional<QString> model;    // of the last counted usage line naming one
            // The project read from the file's working folder once it was an agent's newest run, with the
            // project folder it was read for; cleared by every new reading.
            std::optional<QString> project;
            QString projectFolder;

            bool operator==(const Entry &) const = default;
        };

        std::optional<Entry> lookup(const QString &path) const;
        void store(const QString &path, Entry entry);
        std::size_t count() const;

        // A ".meta.json" as last read, with the file's modification time (in nanoseconds) and size then.
        struct Meta {
            std::int64_t modifiedNanoseconds = 0;
            std::int64_t size = 0;
            std::optional<Agent> agent;
            bool operator==(const Meta &) const = default;
        };
        std::optional<Meta> lookupMeta(const QString &path) const;
        void storeMeta(const QString &path, Meta meta);

    private:
        mutable std::mutex lock_;
        QHash<QString, Entry> entries_; // added or replaced, never removed
        QHash<QString, Meta> metas_;    // likewise
    };

    // A fraction from 0 to 1, called on the scanning thread.
    using Progress = std::function<void(double)>;

    // Seven days: the window reaches back this far from the scan time, its start included.
    static constexpr std::int64_t windowSeconds = 604800;

    // The snapshot of the Claude Code folder `home` at `now`: the crew (readCrew()) with each member's usage of
    // the window, ordered by tokens (largest first), then by name. The other tools' worktree roots are those of
    // the folder above `home` (the user's home folder for ~/.claude). Blocks; reports progress on this thread.
    static TeamSnapshot scan(const QString &home, const QDateTime &now, Cache *cache = nullptr,
                             const Progress &progress = {});

    // Agent type -> usage over the transcripts of `projects` modified within the window. With `names`, only
    // those agent types are kept (an empty set answers at once). Progress is measured in transcript bytes and
    // reported from 0 in steps of at least 0.02.
    static QMap<QString, AgentUsage> runs(const QString &projects, const QDateTime &now,
                                          const std::optional<QSet<QString>> &names, Cache *cache,
                                          const Progress &progress, const Worktree::ToolRoots &toolRoots);

    // The agent named by a ".meta.json" description file: its non-empty text "agentType" and text "model".
    static std::optional<Agent> agentType(const QString &metaFile);
    // The same through the cache: a file whose time and size are as last read is not read again.
    static std::optional<Agent> agentType(const QString &metaFile, Cache *cache);
    // The same with the file's status already read.
    static std::optional<Agent> cachedAgentType(const QString &metaFile, const struct stat &info, Cache *cache);

    struct TranscriptUsage {
        std::int64_t tokens = 0;
        std::optional<QString> model;
        bool operator==(const TranscriptUsage &) const = default;
    };
    // Input plus output tokens of the replies at or after `windowStart`, each reply (its lines share a message id)
    // once with the usage of its latest such line (lines without a readable time always count), and the model of
    // the last counted line naming one. Answers from the cache without opening
    // the file while its entry matches `modified` and `size` and holds no usage older than the window.
    static TranscriptUsage usage(const QString &transcript, const QDateTime &modified, std::int64_t size,
                                 const QDateTime &windowStart, Cache *cache);

    // The project to show for a transcript: from the "cwd" of its first line (projectFolder()), else the last
    // "-" piece of its project folder's name.
    static QString folder(const QString &transcript, const QString &projectFolderName,
                          const Worktree::ToolRoots &toolRoots);

    // The name of the project a working folder belongs to: the part before "/.claude/worktrees/" or
    // "/.worktrees/", the main checkout of another tool's worktree, else the folder itself; its last component.
    static QString projectFolder(const QString &path, const Worktree::ToolRoots &toolRoots);

private:
    // member(), with the modification time the folder listing gave (outer nothing: ask the file system).
    static std::optional<TeamMember> readMember(const QString &file, QSet<QString> &taken,
                                                const std::optional<std::optional<QDateTime>> &listedDate);
};

} // namespace tarnwick
