#pragma once

#include "crew/team/TeamSnapshot.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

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

private:
    // member(), with the modification time the folder listing gave (outer nothing: ask the file system).
    static std::optional<TeamMember> readMember(const QString &file, QSet<QString> &taken,
                                                const std::optional<std::optional<QDateTime>> &listedDate);
};

} // namespace tarnwick
