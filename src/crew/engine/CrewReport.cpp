/*
 * Puts the crew's state into words for the owner and sorts a member's findings by ruling and by
 * whether a scheduled run reported them. CrewAttention picks its texts by kind, then fills in the
 * name, count or detail it carries. CrewNote stores no totals: each query walks the findings
 * again, so its answer follows the list and the scheduled set as they stand at the call. A finding
 * counts as reported when its line() text is in that set.
 */
#include "crew/engine/CrewReport.h"

namespace tarnwick {

namespace {

// Only 1 takes the singular, so a count of 0 reads "0 tasks".
QString counted(std::int64_t count, const QString &one, const QString &many) {
    return count == 1 ? QStringLiteral("1 ") + one : QString::number(count) + u' ' + many;
}

} // namespace

QString CrewAttention::rawValue(Kind kind) {
    switch (kind) {
    case Kind::guardMissing:
        return QStringLiteral("guardMissing");
    case Kind::charterEdited:
        return QStringLiteral("charterEdited");
    case Kind::findings:
        return QStringLiteral("findings");
    case Kind::decisions:
        return QStringLiteral("decisions");
    case Kind::notebookFull:
        break;
    }
    // notebookFull leaves the switch by break and ends here. With no default in the switch, a
    // compiler can warn when a new Kind has no case; title() and message() are built the same way.
    return QStringLiteral("notebookFull");
}

QString CrewAttention::title() const {
    switch (kind) {
    case Kind::guardMissing:
        return displayName + QStringLiteral("'s guard is gone");
    case Kind::charterEdited:
        return displayName + QStringLiteral("'s profile was edited");
    case Kind::findings:
        return displayName + QStringLiteral(" has ") + counted(count, QStringLiteral("task"), QStringLiteral("tasks")) +
               QStringLiteral(" for you");
    case Kind::decisions:
        return displayName + QStringLiteral(" has ") +
               counted(count, QStringLiteral("decision"), QStringLiteral("decisions")) + QStringLiteral(" for you");
    case Kind::notebookFull:
        break;
    }
    return displayName + QStringLiteral("'s memory is nearly full");
}

QString CrewAttention::message() const {
    switch (kind) {
    case Kind::guardMissing:
        return QStringLiteral("The rule that kept ") + displayName +
               QStringLiteral(" to their own memory is no longer in the profile. Nothing stops writes elsewhere.");
    case Kind::charterEdited:
        return QStringLiteral(
            "It was changed outside Tarnwick. Have a look, then keep the edit or put the old profile back.");
    case Kind::findings:
    case Kind::decisions:
        // Handed on as stored, so an empty detail gives an empty message.
        return detail;
    case Kind::notebookFull:
        break;
    }
    return QStringLiteral("Claude Code reads only the first ") + QString::number(200) +
           QStringLiteral(" lines. Trim it so nothing is forgotten.");
}

QList<CrewFinding> CrewNote::openFindings() const {
    QList<CrewFinding> result;
    for (const CrewFinding &finding : findings) {
        if (finding.status == CrewFinding::Status::open) {
            result.append(finding);
        }
    }
    return result;
}

QList<CrewFinding> CrewNote::tasks() const {
    QList<CrewFinding> result;
    // Only a shortcut: with an empty set the loop would add nothing, but would still build line()
    // for each open finding.
    if (scheduled.isEmpty()) {
        return result;
    }
    for (const CrewFinding &finding : findings) {
        if (finding.status == CrewFinding::Status::open && scheduled.contains(finding.line())) {
            result.append(finding);
        }
    }
    return result;
}

std::int64_t CrewNote::ruledTasks() const {
    std::int64_t count = 0;
    for (const CrewFinding &finding : findings) {
        // The counterpart of the test in tasks(): a reported finding is in one or the other, so
        // the two together cover every reported finding.
        if (finding.status != CrewFinding::Status::open && scheduled.contains(finding.line())) {
            ++count;
        }
    }
    return count;
}

std::pair<std::int64_t, std::int64_t> CrewNote::rulingCounts() const {
    std::int64_t kept = 0;
    std::int64_t ruled = 0;
    for (const CrewFinding &finding : findings) {
        if (finding.status == CrewFinding::Status::kept) {
            ++kept;
        }
        // A kept finding is also a ruled one: one open, one kept and one ruled otherwise give {1,
        // 2}.
        if (finding.status != CrewFinding::Status::open) {
            ++ruled;
        }
    }
    return {kept, ruled};
}

} // namespace tarnwick
