/*
 * Answers what is due, done or coming up by matching the times a job's schedule yields with the
 * runs on record, the link being a key made of job id and due time. days() and entries() index the
 * runs once and put past and present occurrences through statusOf(), which holds the status rule;
 * dueRuns() needs only to know whether a key is taken. Nothing is kept between calls, so queries
 * that should agree with each other need the same `now` and the same calendar.
 */
#include "crew/engine/CrewCalendar.h"

#include <QHash>
#include <QSet>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace tarnwick {

namespace {

// The runs of the calendar by run key; of two runs with one key the later in the list wins. Runs without a run
// key stand for no occurrence.
QHash<QString, const CrewRun *> runsByKey(const CrewCalendarFile &file) {
    // The values point into `file.runs`, so the table is good only while the file lives and that
    // vector is not changed.
    QHash<QString, const CrewRun *> runs;
    runs.reserve(static_cast<qsizetype>(file.runs.size()));
    for (const CrewRun &run : file.runs) {
        if (const auto key = run.key()) {
            runs.insert(*key, &run);
        }
    }
    return runs;
}

// When no key can be made, the occurrence is treated like one without a run, and its status
// follows from the time alone.
const CrewRun *find(const QHash<QString, const CrewRun *> &runs, const CrewJob &job, double due) {
    const auto key = CrewRun::key(job.id, due);
    return key ? runs.value(*key, nullptr) : nullptr;
}

// Stable, so occurrences with the same due time stay in the order they were added: two jobs both
// due at 09:00 keep their order from the file.
void sortByDue(std::vector<CrewCalendar::Entry> &entries) {
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const CrewCalendar::Entry &one, const CrewCalendar::Entry &other) { return one.due < other.due; });
}

// The status rule, with the fields of `now` worked out once per query.
std::optional<CrewCalendar::Status> statusOf(const CrewJob &job, double due, const CrewRun *run, double now,
                                             const std::optional<Calendar::Fields> &today, const Calendar &calendar) {
    using Status = CrewCalendar::Status;
    // A lambda, so that the day of `due` is worked out only in the cases that need it. If either
    // day cannot be computed the answer is no, and the occurrence counts as missed.
    const auto onToday = [&] {
        const auto day = calendar.fields(due);
        return today && day && day->sameDay(*today);
    };
    Status result;
    if (run == nullptr) {
        // With no run and `now` at Wednesday 10:00, Wednesday 12:00 is upcoming, Wednesday 09:00
        // is due and Tuesday 09:00 is missed. An occurrence at exactly `now` is already due.
        if (due > now) {
            result = Status::upcoming();
        } else {
            result = onToday() ? Status::due() : Status::missed();
        }
    } else {
        switch (run->state) {
        case CrewRun::State::waiting:
            // A waiting run is judged by its day alone, without a look at the hour; once that day
            // is over it has been missed.
            result = onToday() ? Status::due() : Status::missed();
            break;
        case CrewRun::State::running:
            result = Status::running();
            break;
        case CrewRun::State::done:
            result = Status::done(run->findings);
            break;
        case CrewRun::State::failed:
            result = Status::failed(run->note.value_or(QStringLiteral("It did not finish.")));
            break;
        }
    }
    // Applied last, so that pausing a job hides what it would still do but leaves its done,
    // failed, running and missed occurrences in view.
    if (job.paused && (result.kind == Status::Kind::upcoming || result.kind == Status::Kind::due)) {
        return std::nullopt;
    }
    return result;
}

} // namespace

QString CrewCalendar::dateText(double date, const QString &format, const Calendar &calendar) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString pattern(reinterpret_cast<const UChar *>(format.utf16()),
                                     static_cast<int32_t>(format.size()));
    icu::SimpleDateFormat formatter(pattern, icu::Locale("en_GB"), status);
    if (U_FAILURE(status)) {
        return QString();
    }
    // setCalendar() replaces the formatter's calendar with a copy, zone included, so the zone has
    // to be set after it.
    formatter.setCalendar(calendar.icuCalendar());
    formatter.setTimeZone(calendar.icuCalendar().getTimeZone());
    icu::UnicodeString text;
    // Dates here are in seconds and ICU counts milliseconds.
    formatter.format(date * 1000.0, text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

std::vector<CrewCalendar::DueRun> CrewCalendar::dueRuns(const CrewCalendarFile &file, double now,
                                                        const Calendar &calendar) {
    std::vector<DueRun> result;
    const auto start = calendar.startOfDay(now);
    if (!start) {
        return result;
    }
    // Any run takes its key, whatever its state: an occurrence that failed or is still waiting is
    // not handed out a second time.
    QSet<QString> keys;
    keys.reserve(static_cast<qsizetype>(file.runs.size()));
    for (const CrewRun &run : file.runs) {
        if (const auto key = run.key()) {
            keys.insert(*key);
        }
    }
    for (const CrewJob &job : file.jobs) {
        if (job.paused) {
            continue;
        }
        for (const double due : job.occurrences(*start, now, calendar)) {
            const auto key = CrewRun::key(job.id, due);
            // An occurrence without a key is passed over, because no recorded run could ever be
            // matched to it and it would come back as due in every query.
            if (key && !keys.contains(*key)) {
                result.push_back({job, due});
            }
        }
    }
    return result;
}

std::optional<CrewCalendar::Status> CrewCalendar::status(const CrewJob &job, double due, const CrewRun *run, double now,
                                                         const Calendar &calendar) {
    return statusOf(job, due, run, now, calendar.fields(now), calendar);
}

std::vector<CrewCalendar::Day> CrewCalendar::days(const CrewCalendarFile &file, double weekDate, double now,
                                                  const Calendar &calendar) {
    std::vector<Day> result;
    const auto weekStart = calendar.withFirstWeekday(Calendar::monday).startOfWeek(weekDate);
    if (!weekStart) {
        return result;
    }
    const auto runs = runsByKey(file);
    const auto today = calendar.fields(now);
    for (int index = 0; index < 7; ++index) {
        // Each day is reached by calendar days from the start of the week and then moved to its
        // own start, because a day on which the clocks change does not last 86400 seconds.
        const auto shifted = calendar.addingDays(*weekStart, index);
        const auto dayStart = shifted ? calendar.startOfDay(*shifted) : std::nullopt;
        const auto following = dayStart ? calendar.addingDays(*dayStart, 1) : std::nullopt;
        const auto nextStart = following ? calendar.startOfDay(*following) : std::nullopt;
        if (!dayStart || !nextStart) {
            continue;
        }
        // occurrences() includes both ends of its range. Stopping a second early keeps a job due
        // at midnight out of the day before: for a day from 0 to 86400 the range is 0 to 86399,
        // and 86400 belongs to the next day.
        const double dayEnd = *nextStart - 1;
        Day day{*dayStart, {}};
        for (const CrewJob &job : file.jobs) {
            for (const double due : job.occurrences(*dayStart, dayEnd, calendar)) {
                if (const auto found = statusOf(job, due, find(runs, job, due), now, today, calendar)) {
                    day.entries.push_back({job, due, *found});
                }
            }
        }
        sortByDue(day.entries);
        result.push_back(std::move(day));
    }
    return result;
}

std::vector<CrewCalendar::Entry> CrewCalendar::entries(const CrewCalendarFile &file, double now,
                                                       const Calendar &calendar, std::size_t limit) {
    std::vector<Entry> result;
    const auto today = calendar.startOfDay(now);
    const auto todayFields = calendar.fields(now);
    const auto runs = runsByKey(file);
    for (const CrewJob &job : file.jobs) {
        if (job.paused) {
            continue;
        }
        // If the start of today cannot be found, the jobs still contribute their next times below.
        if (today) {
            for (const double due : job.occurrences(*today, now, calendar)) {
                const auto found = statusOf(job, due, find(runs, job, due), now, todayFields, calendar);
                // Today's finished, failed and missed occurrences are dropped, since this list is
                // about what still needs doing.
                if (found && (found->kind == Status::Kind::due || found->kind == Status::Kind::running)) {
                    result.push_back({job, due, *found});
                }
            }
        }
        // Looks past `now` while the loop above stops at it, so one occurrence cannot be listed
        // twice. Each job adds a single upcoming entry, however often it repeats.
        if (const auto next = job.next(now, calendar)) {
            result.push_back({job, *next, Status::upcoming()});
        }
    }
    // Sorting comes before the cut: the entries were gathered job by job, and cutting first would
    // drop later jobs instead of later times.
    sortByDue(result);
    if (result.size() > limit) {
        result.resize(limit);
    }
    return result;
}

} // namespace tarnwick
