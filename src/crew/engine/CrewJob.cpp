#include "crew/engine/CrewJob.h"

#include "crew/engine/CrewCalendar.h"

#include <algorithm>
#include <limits>

namespace tarnwick {

QString CrewJob::repeatsText(Repeats repeats) {
    switch (repeats) {
    case Repeats::once:
        return QStringLiteral("once");
    case Repeats::daily:
        return QStringLiteral("daily");
    case Repeats::weekdays:
        return QStringLiteral("weekdays");
    case Repeats::weekly:
        return QStringLiteral("weekly");
    case Repeats::monthly:
        return QStringLiteral("monthly");
    }
    return QStringLiteral("once");
}

std::optional<CrewJob::Repeats> CrewJob::repeatsFromText(const QString &text) {
    for (const Repeats repeats : allRepeats) {
        if (repeatsText(repeats) == text) {
            return repeats;
        }
    }
    return std::nullopt;
}

QStringList CrewJob::folders() const {
    QStringList result;
    if (!folder.isEmpty()) {
        result.append(folder);
    }
    if (otherFolders) {
        for (const QString &other : *otherFolders) {
            if (!other.isEmpty()) {
                result.append(other);
            }
        }
    }
    return result;
}

void CrewJob::setFolders(const QStringList &folders) {
    folder = folders.isEmpty() ? QString() : folders.first();
    if (folders.size() < 2) {
        otherFolders.reset();
    } else {
        otherFolders = folders.mid(1);
    }
}

std::vector<double> CrewJob::occurrences(double from, double to, const Calendar &calendar) const {
    return occurrences(from, to, calendar, std::numeric_limits<std::size_t>::max());
}

std::vector<double> CrewJob::occurrences(double from, double to, const Calendar &calendar, std::size_t limit) const {
    std::vector<double> result;
    if (to < from || to < first || limit == 0) {
        return result;
    }
    // The days are walked as wall-clock dates; only an occurrence is placed as a moment.
    const auto anchor = calendar.fields(first);
    auto day = calendar.fields(std::max(first, from));
    const auto last = calendar.fields(to);
    if (!anchor || !day || !last || last->dayBefore(*day)) {
        return result;
    }
    const auto add = [&](const Calendar::Fields &on) {
        const auto due = calendar.date(on.year, on.month, on.day, anchor->hour, anchor->minute, 0);
        if (due && *due >= from && *due <= to && *due >= first) {
            result.push_back(*due);
        }
    };
    for (int examined = 0; examined < maximumDays; ++examined) {
        bool falls = false;
        switch (repeats) {
        case Repeats::once:
            // Only `first`'s own day can hold it, and when the window starts later than that day no day of the
            // window does.
            if (day->sameDay(*anchor)) {
                add(*day);
            }
            return result;
        case Repeats::daily:
            falls = true;
            break;
        case Repeats::weekdays:
            falls = calendar.isWeekend(*day) == false;
            break;
        case Repeats::weekly:
            falls = day->weekday == anchor->weekday;
            break;
        case Repeats::monthly:
            falls = day->day == (day->monthLength > 0 ? std::min(anchor->day, day->monthLength) : anchor->day);
            break;
        }
        if (falls) {
            add(*day);
            if (result.size() >= limit) {
                break;
            }
        }
        day = calendar.followingDay(*day);
        if (!day || last->dayBefore(*day)) {
            break;
        }
    }
    return result;
}

std::optional<double> CrewJob::next(double after, const Calendar &calendar) const {
    const auto end = calendar.addingDays(after, nextDays);
    if (!end) {
        return std::nullopt;
    }
    // Strictly after `after`, rather than from a second later: a moment with a fraction less than a second
    // before an occurrence (07:59:59.5) would otherwise skip it, and the coming-up list, which takes today's
    // occurrences up to now and then the next time after now, would lose it for that moment. An occurrence at
    // `after` itself is the first of at most two found, one a day.
    for (const double found : occurrences(after, *end, calendar, 2)) {
        if (found > after) {
            return found;
        }
    }
    return std::nullopt;
}

QString CrewJob::schedule(const Calendar &calendar) const {
    const QString time = CrewCalendar::dateText(first, QStringLiteral("HH:mm"), calendar);
    switch (repeats) {
    case Repeats::once:
        return QStringLiteral("On %1 at %2")
            .arg(CrewCalendar::dateText(first, QStringLiteral("d MMMM"), calendar), time);
    case Repeats::daily:
        return QStringLiteral("Every day at %1").arg(time);
    case Repeats::weekdays:
        return QStringLiteral("Every weekday at %1").arg(time);
    case Repeats::weekly:
        return QStringLiteral("Every %1 at %2")
            .arg(CrewCalendar::dateText(first, QStringLiteral("EEEE"), calendar), time);
    case Repeats::monthly: {
        const auto day = calendar.dayOfMonth(first);
        return QStringLiteral("On day %1 of every month at %2").arg(day ? QString::number(*day) : QString(), time);
    }
    }
    return QString();
}

} // namespace tarnwick
