#pragma once

#include "crew/engine/CrewDigest.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewReport.h"
#include "crew/team/TeamSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace tarnwick {

// The texts and rules of the crew's review pages (the outside edits of a member, the digest), kept apart from
// the views so that they can be checked without drawing.
namespace CrewReviewTexts {

// `names` joined as the locale `localeName` (an ICU or Qt locale name) writes a list, "Wren and Bram",
// "Wren, Bram and Ivy"; the C and POSIX locales write English as en_GB does.
QString joinedNames(const QStringList &names, const QString &localeName);
// The same in the user's locale.
QString joinedNames(const QStringList &names);

// The outside edits page.
struct ChangesWarning {
    QString text;
    bool danger = false; // the guard's red, else the accent
};
// "Charter and notebook" without changes, else when the earliest stored copy was made: "From " and its age in
// minutes or hours ("From 3h ago"), or "Since " and its day ("Since yesterday", "Since Saturday").
QString changesSubtitle(const QList<CrewKeeper::Change> &changes, const QDateTime &now, const QTimeZone &zone);
// Only a missing guard and an outside charter edit ask for a decision about the charter.
std::optional<ChangesWarning> changesWarning(std::optional<CrewAttention::Kind> attention, const QString &name);
// Whether "Put the old charter back" shows: exactly when there is a warning.
bool offersRestore(std::optional<CrewAttention::Kind> attention);
// The primary button keeps the edit after an outside charter edit and leaves the page otherwise.
bool primaryKeeps(std::optional<CrewAttention::Kind> attention);
QString changeTitle(CrewHistory::Kind kind);
// "Charter: 3 lines added, 1 removed".
QString changeLabel(CrewHistory::Kind kind, qsizetype added, qsizetype removed);

// The digest page.
// Every member's display name in crew order; none without a snapshot.
QStringList crewNames(const std::optional<TeamSnapshot> &snapshot);
// "Written by Aurelia, chief of staff, when you ask" without a digest, else "By Aurelia · written 2h ago",
// with " · covers " and the covered names when any are.
QString digestSubtitle(const std::optional<CrewDigest> &digest, const QStringList &covered, const QDateTime &now,
                       const QTimeZone &zone, const QString &localeName);
// The members the digest leaves out win over its age; empty for none.
QString staleNote(const std::optional<CrewDigest> &digest, const QStringList &crew, const QDateTime &now,
                  const QString &localeName);
// "Decisions, all made", "1 decision for you", "3 decisions for you".
QString decisionsHeading(qsizetype open);
// "Writing…" while a digest is written, else "Ask for a digest" or "Write a new one".
QString askTitle(bool hasDigest, bool preparing);

} // namespace CrewReviewTexts

} // namespace tarnwick
