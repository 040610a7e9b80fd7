#pragma once

#include "crew/engine/CrewHistory.h"
#include "crew/engine/CrewInstaller.h"
#include "crew/engine/CrewReport.h"
#include "crew/engine/LineDiff.h"
#include "crew/team/TeamSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace tarnwick {

// Turns what lies on disk about the crew into a report (a note per member and the attention list) and keeps
// the small state file History/state.json of what was already announced, noticed and seen. On each report it
// also refreshes the guard script and stores a new version of every charter and notebook that changed.
//
// A value with no memory between calls: every fact is read from the files each time, so it may run on any
// thread. Each change to state.json reads the file afresh and replaces it whole under one lock for the whole
// process, so the report task's announcements and the owner's marks never undo one another. Nothing throws;
// every failure falls back to a quiet default.
struct CrewKeeper {
    // The contents of state.json.
    struct State {
        QMap<QString, QString> seen; // "<member>/<kind>" → the id of the version the owner last saw
        QSet<QString> announced;     // ids handed out as new
        QSet<QString> noticed;       // ids the owner has looked at

        bool operator==(const State &) const = default;
    };

    // An outside edit of one member file.
    struct Change {
        CrewHistory::Kind kind = CrewHistory::Kind::charter;
        QDateTime since;             // the date of the version the comparison starts from
        QList<LineDiff::Line> lines; // from that version to the newest, not folded

        bool operator==(const Change &) const = default;
    };

    CrewInstaller installer;
    CrewHistory history;

    // The history in <installer's support folder>/History.
    explicit CrewKeeper(CrewInstaller crewInstaller);
    CrewKeeper(CrewInstaller crewInstaller, CrewHistory crewHistory);

    QString stateFile() const;
    // "<member>/<kind>", the key of `State::seen`.
    static QString seenKey(const QString &member, CrewHistory::Kind kind);

    // The report on `members` at `now`. Writes the guard script when stale, new stored versions and a missing
    // baseline copy; never state.json.
    CrewReport report(const QList<TeamMember> &members, const QDateTime &now) const;
    // The items of `attention` not announced before, in list order; records them as announced and forgets the
    // ids that are no longer in the list. Writes nothing when nothing changed.
    QList<CrewAttention> announce(const QList<CrewAttention> &attention) const;
    // The items of `attention` the owner has not looked at yet, in list order.
    QList<CrewAttention> unnoticed(const QList<CrewAttention> &attention) const;
    void markNoticed(const QList<CrewAttention> &items) const;
    // Marks the newest stored charter and notebook of `member` as seen.
    void markSeen(const QString &member) const;

    // The outside edits of the member's file of `kind` since the version last seen according to `seen` (from
    // the oldest stored one when none was seen or the seen one is gone).
    std::optional<Change> change(const QString &member, CrewHistory::Kind kind,
                                 const QMap<QString, QString> &seen) const;
    // The changes since the newest version dated at or before `since` (from the oldest without one).
    std::optional<Change> change(const QString &member, CrewHistory::Kind kind,
                                 const std::optional<QDateTime> &since) const;

    // The state on disk; the empty state when the file is missing, unreadable or not of the expected form.
    State loadState() const;
    // Replaces state.json; a failure leaves the old file.
    void saveState(const State &state) const;
};

} // namespace tarnwick
