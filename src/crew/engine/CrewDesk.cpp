/*
 * Derives one member's desk from the calendar and the direct runs, and turns a quick-start choice
 * into a job. make() first narrows the jobs to the member's, then ties calendar runs to them by
 * job id, while hand-started runs are matched by agent name. The plate, the running flag, the last
 * run and the folders all come from these narrowed lists. CrewQuickStart works the other way:
 * first() computes a due time and job() wraps it in a new CrewJob. Nothing is kept between calls,
 * and the current time is always passed in.
 */
#include "crew/engine/CrewDesk.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

bool ended(CrewRun::State state) {
    return state == CrewRun::State::done || state == CrewRun::State::failed;
}

// The start of the minute that holds `moment` in the calendar's zone.
double startOfMinute(double moment, const Calendar &calendar) {
    // The fraction goes first, then the seconds within the minute: 1000.7 with a seconds field of
    // 40 gives 960. Without fields the result is only cut to the whole second.
    const auto fields = calendar.fields(moment);
    const double whole = std::floor(moment);
    return fields ? whole - fields->second : whole;
}

} // namespace

CrewDesk CrewDesk::make(const QString &member, const CrewCalendarFile &file, const std::vector<CrewDirectRun> &direct,
                        double now, const Calendar &calendar) {
    CrewDesk desk;
    // These pointers, like those in myDirect and myRuns, refer to the caller's lists and hold only
    // during this call; what goes into the desk is copied.
    std::vector<const CrewJob *> mine;
    for (const CrewJob &job : file.jobs) {
        if (job.agent == member) {
            mine.push_back(&job);
        }
    }
    std::vector<const CrewDirectRun *> myDirect;
    for (const CrewDirectRun &run : direct) {
        if (run.agent == member) {
            myDirect.push_back(&run);
        }
    }

    for (const CrewJob *job : mine) {
        if (job->paused) {
            continue;
        }
        if (const auto next = job->next(now, calendar)) {
            desk.plate.push_back({*job, *next});
        }
    }
    // Stable, so jobs due at the same moment keep their order in the calendar.
    std::stable_sort(desk.plate.begin(), desk.plate.end(),
                     [](const PlateEntry &one, const PlateEntry &other) { return one.next < other.next; });

    // A run whose due time has no run key (only an edited file holds one) stands for no occurrence: it is
    // neither running nor the last run, whose report could not be found.
    std::vector<std::pair<const CrewRun *, const CrewJob *>> myRuns;
    for (const CrewRun &run : file.runs) {
        if (!run.key()) {
            continue;
        }
        const auto job =
            std::find_if(mine.begin(), mine.end(), [&](const CrewJob *candidate) { return candidate->id == run.job; });
        // A run whose job is gone from the calendar or belongs to another member finds no match
        // and counts for nothing here.
        if (job != mine.end()) {
            myRuns.emplace_back(&run, *job);
        }
    }

    desk.running = std::any_of(myRuns.begin(), myRuns.end(),
                               [](const auto &pair) { return pair.first->state == CrewRun::State::running; }) ||
                   std::any_of(myDirect.begin(), myDirect.end(),
                               [](const CrewDirectRun *run) { return run->state == CrewRun::State::running; });

    // The calendar's candidates come first, so on equal times a calendar run wins.
    const auto consider = [&desk](Last candidate) {
        if (!desk.last || candidate.finished > desk.last->finished) {
            desk.last = std::move(candidate);
        }
    };
    for (const auto &[run, job] : myRuns) {
        if (ended(run->state)) {
            // A run without a recorded end is ranked by its due time, so one that finished at 1300
            // beats one due at 1200 with no end.
            consider({job->task, run->finished.value_or(run->due), run->state == CrewRun::State::failed,
                      Last::CalendarRun{job->id, run->due}});
        }
    }
    for (const CrewDirectRun *run : myDirect) {
        if (ended(run->state)) {
            consider({run->task, run->finished.value_or(run->started), run->state == CrewRun::State::failed, run->id});
        }
    }

    // One set serves both lists, so the order of the loops below matters: the member's folders are
    // entered first and are then kept out of crewFolders, even when another member uses them too.
    QSet<QString> seen;
    const auto keep = [&seen](QStringList &into, const QString &folder) {
        if (!seen.contains(folder)) {
            seen.insert(folder);
            into.append(folder);
        }
    };
    for (const CrewJob *job : mine) {
        for (const QString &folder : job->folders()) {
            keep(desk.folders, folder);
        }
    }
    // Walks from the end of the list, so folders of later entries come first, after those of the
    // jobs.
    for (auto run = myDirect.rbegin(); run != myDirect.rend(); ++run) {
        keep(desk.folders, (*run)->folder);
    }
    for (const CrewJob &job : file.jobs) {
        if (job.agent != member) {
            for (const QString &folder : job.folders()) {
                keep(desk.crewFolders, folder);
            }
        }
    }
    for (const CrewDirectRun &run : direct) {
        if (run.agent != member) {
            keep(desk.crewFolders, run.folder);
        }
    }
    return desk;
}

// Relies on make() having sorted the plate; the front entry is then the earliest.
std::optional<double> CrewDesk::next() const {
    return plate.empty() ? std::nullopt : std::optional<double>(plate.front().next);
}

std::optional<CrewQuickStart> CrewQuickStart::fromRawValue(const QString &raw) {
    for (const Value value : allCases) {
        // Comparing with rawValue() keeps the spellings in one place. The match is exact, so "Now"
        // gives nothing.
        if (CrewQuickStart(value).rawValue() == raw) {
            return CrewQuickStart(value);
        }
    }
    return std::nullopt;
}

QString CrewQuickStart::rawValue() const {
    switch (value_) {
    case now:
        return QStringLiteral("now");
    case tonight:
        return QStringLiteral("tonight");
    case weekdays:
        return QStringLiteral("weekdays");
    }
    return QStringLiteral("now");
}

// The hours 22 and 9 are written again in first(); change them together, or the label will promise
// another time than the job gets.
QString CrewQuickStart::label() const {
    switch (value_) {
    case now:
        return QStringLiteral("Starting now");
    case tonight:
        return QStringLiteral("Tonight at %1:00").arg(22);
    case weekdays:
        return QStringLiteral("Every weekday at 0%1:00").arg(9);
    }
    return QString();
}

bool CrewQuickStart::offered(double moment, const Calendar &calendar) const {
    if (value_ != tonight) {
        return true;
    }
    const auto fields = calendar.fields(moment);
    // The limit is 1290 minutes after midnight: 21:29 is 1289 and is offered, 21:30 is not. If the
    // calendar gives no fields, tonight is not offered.
    return fields && fields->hour * 60 + fields->minute < 21 * 60 + 30;
}

double CrewQuickStart::first(double moment, const Calendar &calendar) const {
    const double fallback = startOfMinute(moment, calendar);
    switch (value_) {
    case now:
        return fallback;
    case tonight:
        // Not compared with `moment`: at 23:00 this is 22:00 today, already past. offered() is the
        // check that rules out such late choices.
        return calendar.atTime(moment, 22, 0, 0).value_or(fallback);
    case weekdays: {
        const auto today = calendar.atTime(moment, 9, 0, 0);
        if (!today) {
            return fallback;
        }
        // Exactly 09:00 counts as passed and moves to the next day. Only the time is checked, not
        // the day of the week: Friday 10:00 gives Saturday 09:00, and the weekday rule travels in
        // the job's `repeats`.
        if (*today > moment) {
            return *today;
        }
        return calendar.addingDays(*today, 1).value_or(fallback);
    }
    }
    return fallback;
}

CrewJob CrewQuickStart::job(const QString &member, const QString &task, const QString &folder, double moment,
                            const Calendar &calendar) const {
    CrewJob job;
    // Each call makes a new id, so calling twice for one choice gives two separate jobs.
    job.id = QUuid::createUuid();
    job.agent = member;
    job.task = task.trimmed();
    job.folder = folder;
    job.repeats = value_ == weekdays ? CrewJob::Repeats::weekdays : CrewJob::Repeats::once;
    job.first = first(moment, calendar);
    job.paused = false;
    return job;
}

size_t qHash(const CrewQuickStart &choice, size_t seed) noexcept {
    // Equal choices have equal raw values, so the hash agrees with operator==, as QSet and QHash
    // need.
    return ::qHash(choice.rawValue(), seed);
}

} // namespace tarnwick
