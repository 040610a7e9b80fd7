#pragma once

#include "crew/engine/CrewFinding.h"
#include "crew/engine/CrewNotebook.h"
#include "crew/team/TeamSnapshot.h"
#include "crew/views/CrewFileKind.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// The rules of a member's file view: which file each tab shows, the tabs offered, the header's second line,
// the texts of a missing or loading file, and the two look-ups that turn a finding into a file and a project
// folder on this computer. Everything reads the crew's small files synchronously, every time, without a cache.
class CrewFileView {
public:
    CrewFileView() = delete;

    // agent-memory/<agent>/ledger.md beside the agents folder that holds the member's agent file.
    static QString ledgerPath(const TeamMember &member);
    // The file the kind shows, or none (a member who left, a member without a notebook).
    static std::optional<QString> shownFile(const std::optional<TeamMember> &member, CrewFileKind kind);
    // The tabs, in the order ledger, charter, notebook: the ledger when shown or on disk, the profile always,
    // the notebook only while it is shown. A member who left: the shown kind alone.
    static QList<CrewFileKind> offeredKinds(const std::optional<TeamMember> &member, CrewFileKind shown);
    // The line under the name: the persona's title, else the agent name made readable; none when it would
    // repeat `name` or the member left.
    static std::optional<QString> secondLine(const std::optional<TeamMember> &member, const QString &name);

    static int openCount(const QList<CrewFinding> &findings);
    // A tab's accessible name: its title, with ", <n> open" for a ledger tab with open findings.
    static QString tabLabel(CrewFileKind kind, int openCount);
    static QString missingText(CrewFileKind kind, const QString &name);
    static QString loadingText(CrewFileKind kind);

    // A file's text when it is a regular, readable UTF-8 file; a folder, FIFO or device counts as missing.
    static std::optional<QString> readText(const QString &path);

    struct Loaded {
        std::optional<QString> raw;
        bool missing = false;
        QList<CrewFinding> findings;
        // The 1-based ledger.md line of each finding (every line counted, CR LF as one break).
        QList<int> findingLines;
        CrewNotebook notebook;
    };
    // Reads the ledger (for every kind, so the tab's count is current) and the shown file.
    static Loaded load(const std::optional<TeamMember> &member, CrewFileKind kind);
    // The findings of a ledger text with their line numbers.
    static QList<CrewFinding> parseLedger(const QString &text, QList<int> *lines);

    // project-places.json of the crew support folder; a missing or broken file gives none.
    static QHash<QString, QString> places(const QString &supportDirectory);

    // The file a finding names: its place (less a trailing ":<digits>") under the project's stored folder,
    // then under each of `folders` (the folder itself when named after the project, else its sibling of that
    // name). A place that is empty, "-", absolute or steps up, and a project that is not one plain name, give
    // none; the first candidate that is an existing file wins.
    static std::optional<QString> locate(const CrewFinding &finding, const QStringList &folders,
                                         const QHash<QString, QString> &places);
    // The project's folder: the stored one when it is a folder, else the first folder found as above.
    static std::optional<QString> project(const CrewFinding &finding, const QStringList &folders,
                                          const QHash<QString, QString> &places);
};

} // namespace tarnwick
