#include "crew/team/LauncherCrewRow.h"

#include "crew/engine/CrewCalendar.h"

namespace tarnwick {

namespace {

// Counts are plain decimal integers, never grouped.
QString count(qint64 value) {
    return QString::number(value);
}

} // namespace

int LauncherCrewRow::crewSize(const std::optional<TeamSnapshot> &snapshot) {
    if (!snapshot || snapshot->members.isEmpty()) {
        return 0;
    }
    return static_cast<int>(snapshot->members.size()) + 1;
}

int LauncherCrewRow::jobsToday(const CrewCalendarFile &file, const Calendar &calendar, double now) {
    const std::vector<CrewCalendar::Day> days = CrewCalendar::days(file, now, now, calendar);
    for (const CrewCalendar::Day &day : days) {
        if (calendar.isSameDay(day.date, now)) {
            return static_cast<int>(day.entries.size());
        }
    }
    return 0;
}

QString LauncherCrewRow::helpLine(const CrewAttention &item) {
    QString what;
    switch (item.kind) {
    case CrewAttention::Kind::guardMissing:
        what = QStringLiteral("the memory rule is gone from the profile");
        break;
    case CrewAttention::Kind::charterEdited:
        what = QStringLiteral("the profile was changed");
        break;
    case CrewAttention::Kind::findings:
        what = QStringLiteral("tasks to rule on");
        break;
    case CrewAttention::Kind::decisions:
        what = QStringLiteral("decisions waiting in the digest");
        break;
    case CrewAttention::Kind::notebookFull:
        what = QStringLiteral("the memory is full");
        break;
    }
    return item.displayName + QStringLiteral(": ") + what;
}

LauncherRowValues LauncherCrewRow::values(const Inputs &inputs) {
    LauncherRowValues row;
    row.title = title();
    row.hot = !inputs.attention.isEmpty();
    row.help = inputs.attention.isEmpty() ? QStringLiteral("Open Agents") : helpLine(inputs.attention.first());
    const qsizetype attention = inputs.attention.size();
    if (!inputs.hasSnapshot && inputs.isRefreshing && attention == 0 && inputs.jobsToday == 0) {
        row.fact = QStringLiteral("Looking");
        row.loading = true;
    } else if (attention == 1) {
        row.fact = QStringLiteral("1 needs a look");
    } else if (attention > 1) {
        row.fact = count(attention) + QStringLiteral(" need a look");
    } else if (inputs.jobsToday == 1) {
        row.fact = QStringLiteral("1 job today");
    } else if (inputs.jobsToday > 1) {
        row.fact = count(inputs.jobsToday) + QStringLiteral(" jobs today");
    } else if (inputs.crewSize > 0) {
        row.fact = count(inputs.crewSize) + QStringLiteral(" agents");
    } else {
        row.fact = QStringLiteral("Hire your first");
    }
    return row;
}

std::optional<CrewAttention> LauncherCrewRow::clicked(const QList<CrewAttention> &attention) {
    if (attention.isEmpty()) {
        return std::nullopt;
    }
    return attention.first();
}

} // namespace tarnwick
