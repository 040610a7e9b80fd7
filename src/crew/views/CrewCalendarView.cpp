#include "crew/views/CrewCalendarView.h"

#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/engine/CrewJobRunner.h"
#include "crew/engine/CrewRun.h"
#include "crew/team/CrewText.h"

#include <QFileInfo>

namespace tarnwick {

using Repeats = CrewJob::Repeats;

double CrewCalendarView::timeOfDay(double day, int hour, int minute, const Calendar &calendar) {
    return calendar.atTime(day, hour, minute, 0).value_or(day);
}

bool CrewCalendarView::timeExists(double day, int hour, int minute, const Calendar &calendar) {
    const auto at = calendar.atTime(day, hour, minute, 0);
    if (!at) {
        return false;
    }
    const auto fields = calendar.fields(*at);
    return fields && fields->hour == hour && fields->minute == minute;
}

CrewCalendarView::Draft CrewCalendarView::Draft::make(const std::optional<CrewJob> &job,
                                                      const std::optional<QString> &agent, double now,
                                                      const Calendar &calendar) {
    Draft draft;
    if (job) {
        draft.agent = job->agent;
        draft.task = job->task;
        draft.folders = job->folders();
        draft.repeats = job->repeats;
        draft.time = job->first;
        draft.day = calendar.startOfDay(job->first).value_or(job->first);
        draft.asksFirst = job->asksFirst.value_or(false);
    } else {
        draft.agent = agent;
        draft.repeats = Repeats::weekdays;
        draft.day = calendar.startOfDay(now).value_or(now);
        draft.time = timeOfDay(draft.day, 9, 0, calendar);
        draft.asksFirst = false;
    }
    if (const auto fields = calendar.fields(draft.time)) {
        draft.weekday = draftWeekday(fields->weekday);
        draft.dayOfMonth = fields->day;
    }
    return draft;
}

void CrewCalendarView::Draft::setTime(int hour, int minute, const Calendar &calendar) {
    const double start = calendar.startOfDay(time).value_or(time);
    for (int n = 0; n < CrewJob::maximumDays; ++n) {
        const auto onDay = calendar.addingDays(start, n);
        if (!onDay) {
            break;
        }
        if (timeExists(*onDay, hour, minute, calendar)) {
            time = timeOfDay(*onDay, hour, minute, calendar);
            return;
        }
    }
    time = timeOfDay(start, hour, minute, calendar);
}

double CrewCalendarView::Draft::firstDate(double now, const Calendar &calendar) const {
    const auto fields = calendar.fields(time);
    const int hour = fields ? fields->hour : 0;
    const int minute = fields ? fields->minute : 0;
    const double today = calendar.startOfDay(now).value_or(now);
    if (repeats == Repeats::once) {
        return timeOfDay(calendar.startOfDay(day).value_or(day), hour, minute, calendar);
    }
    for (int n = 0; n < CrewJob::maximumDays; ++n) {
        const auto onDay = calendar.addingDays(today, n);
        if (!onDay) {
            break;
        }
        // A day whose clocks skip h:m would move this and every later run to another hour: not a first day.
        if (!timeExists(*onDay, hour, minute, calendar)) {
            continue;
        }
        const double candidate = timeOfDay(*onDay, hour, minute, calendar);
        if (candidate < now) {
            continue;
        }
        if (repeats == Repeats::daily || repeats == Repeats::weekdays) {
            return candidate;
        }
        const auto on = calendar.fields(*onDay);
        if (!on) {
            continue;
        }
        if (repeats == Repeats::weekly ? on->weekday == calendarWeekday(weekday) : on->day == dayOfMonth) {
            return candidate;
        }
    }
    return timeOfDay(today, hour, minute, calendar);
}

bool CrewCalendarView::Draft::sameSchedule(const Draft &other, const Calendar &calendar) const {
    if (repeats != other.repeats || calendar.hour(time) != calendar.hour(other.time) ||
        calendar.minute(time) != calendar.minute(other.time)) {
        return false;
    }
    switch (repeats) {
    case Repeats::once:
        return calendar.isSameDay(day, other.day);
    case Repeats::daily:
    case Repeats::weekdays:
        return true;
    case Repeats::weekly:
        return weekday == other.weekday;
    case Repeats::monthly:
        return dayOfMonth == other.dayOfMonth;
    }
    return false;
}

CrewCalendarView::Start CrewCalendarView::start(const CrewCalendarFile &file,
                                                const std::optional<TeamSnapshot> &snapshot, double now,
                                                const Calendar &calendar, const Mode &mode,
                                                const std::optional<Pick> &pick,
                                                const std::optional<Suggestion> &suggestion) {
    Start start;
    start.mode = mode;
    start.shown = now;
    const std::optional<CrewJob> editing = mode.editor ? mode.editing : std::nullopt;
    std::optional<QString> agent;
    if (!editing) {
        if (suggestion) {
            agent = suggestion->first;
        } else if (snapshot && !snapshot->members.isEmpty()) {
            agent = snapshot->members.first().name;
        }
    }
    start.draft = Draft::make(editing, agent, now, calendar);
    if (!editing && suggestion) {
        start.draft.task = suggestion->second;
    }
    if (editing) {
        start.baseline = start.draft;
    }
    if (pick) {
        start.pick = pick;
        start.shown = pick->due;
        return start;
    }
    for (const CrewCalendar::Day &day : CrewCalendar::days(file, now, now, calendar)) {
        if (!calendar.isSameDay(day.date, now)) {
            continue;
        }
        const CrewCalendar::Entry *initial = nullptr;
        for (const CrewCalendar::Entry &entry : day.entries) {
            if (entry.status.kind == CrewCalendar::Status::Kind::due) {
                initial = &entry;
                break;
            }
        }
        if (!initial && !day.entries.empty()) {
            initial = &day.entries.front();
        }
        if (initial) {
            start.pick = Pick{initial->job.id, initial->due};
        }
        break;
    }
    return start;
}

QString CrewCalendarView::weekRange(const std::vector<CrewCalendar::Day> &days, const Calendar &calendar) {
    if (days.empty()) {
        return {};
    }
    const double first = days.front().date;
    const double last = days.back().date;
    const auto a = calendar.fields(first);
    const auto b = calendar.fields(last);
    const bool sameMonth = a && b && a->year == b->year && a->month == b->month;
    return CrewCalendar::dateText(first, sameMonth ? QStringLiteral("d") : QStringLiteral("d MMMM"), calendar) +
           QStringLiteral(" to ") + CrewCalendar::dateText(last, QStringLiteral("d MMMM"), calendar);
}

std::optional<CrewCalendar::Entry> CrewCalendarView::pickedEntry(const std::optional<Pick> &pick,
                                                                 const std::vector<CrewCalendar::Day> &days,
                                                                 const CrewCalendarFile &file,
                                                                 const Calendar &calendar) {
    if (!pick) {
        return std::nullopt;
    }
    const auto key = CrewRun::key(pick->job, pick->due);
    for (const CrewCalendar::Day &day : days) {
        for (const CrewCalendar::Entry &entry : day.entries) {
            if (key && entry.id() == *key) {
                return entry;
            }
        }
    }
    for (const CrewJob &job : file.jobs) {
        if (job.id != pick->job) {
            continue;
        }
        if (!job.paused) {
            return std::nullopt;
        }
        for (const CrewCalendar::Day &day : days) {
            if (calendar.isSameDay(day.date, pick->due)) {
                return CrewCalendar::Entry{job, pick->due, CrewCalendar::Status::upcoming()};
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QString CrewCalendarView::deleteMessage(const std::optional<QString> &agent,
                                        const std::optional<TeamSnapshot> &snapshot) {
    const QString name =
        agent ? CrewCalendarMonitor::display(*agent, snapshot ? snapshot->members : QList<TeamMember>{}).name
              : QStringLiteral("They");
    return name + QStringLiteral(" will no longer be asked to do it, and its past runs leave the calendar.");
}

CrewJob CrewCalendarView::draftJob(const Draft &draft, const std::optional<CrewJob> &editing,
                                   const std::optional<Draft> &baseline, double now, const Calendar &calendar) {
    CrewJob job;
    if (editing) {
        job.id = editing->id;
        job.paused = editing->paused;
    } else {
        job.id = QUuid::createUuid();
    }
    job.first = editing && baseline && draft.sameSchedule(*baseline, calendar) ? editing->first
                                                                               : draft.firstDate(now, calendar);
    job.agent = draft.agent.value_or(QString());
    job.task = crewtext::trimWhiteSpace(draft.task);
    job.setFolders(draft.folders);
    job.repeats = draft.repeats;
    job.asksFirst = draft.asksFirst ? std::optional(true) : std::nullopt;
    return job;
}

bool CrewCalendarView::canSave(const Draft &draft) {
    return draft.agent.has_value() && !crewtext::trimWhiteSpace(draft.task).isEmpty() && !draft.folders.isEmpty();
}

void CrewCalendarView::addFolders(Draft &draft, const QStringList &folders) {
    for (const QString &folder : folders) {
        if (!draft.folders.contains(folder)) {
            draft.folders.append(folder);
        }
    }
}

void CrewCalendarView::removeFolder(Draft &draft, const QString &folder) {
    draft.folders.removeAll(folder);
}

QString CrewCalendarView::chooserFolder(const Draft &draft, const QString &home) {
    if (draft.folders.isEmpty()) {
        return home;
    }
    return QFileInfo(draft.folders.last()).path();
}

std::vector<double> CrewCalendarView::nextThree(const CrewJob &job, double now, const Calendar &calendar) {
    const double start = calendar.startOfDay(now).value_or(now);
    const double end = calendar.addingDays(now, CrewJob::maximumDays).value_or(now);
    std::vector<double> dates = job.occurrences(start, end, calendar);
    if (dates.size() > 3) {
        dates.resize(3);
    }
    return dates;
}

QString CrewCalendarView::whenText(double date, double now, const Calendar &calendar) {
    const QString time = CrewCalendar::dateText(date, QStringLiteral("HH:mm"), calendar);
    if (calendar.isSameDay(date, now)) {
        return QStringLiteral("Today, ") + time;
    }
    if (const auto tomorrow = calendar.addingDays(now, 1); tomorrow && calendar.isSameDay(date, *tomorrow)) {
        return QStringLiteral("Tomorrow, ") + time;
    }
    return CrewCalendar::dateText(date, QStringLiteral("EEE d MMM"), calendar) + QStringLiteral(", ") + time;
}

QString CrewCalendarView::sentence(const CrewJob &job, bool asksFirst, const QString &who, const QString &what,
                                   const QString &where, const Calendar &calendar) {
    const QString schedule = job.schedule(calendar);
    if (asksFirst) {
        return schedule + QStringLiteral(", you are reminded to send ") + who + QStringLiteral(" off on: ") + what +
               QStringLiteral(" in ") + where + u'.';
    }
    return schedule + QStringLiteral(", ") + who + QStringLiteral(" gets to work on: ") + what +
           QStringLiteral(" in ") + where + u'.';
}

QString CrewCalendarView::weekNote(const std::optional<QString> &problem) {
    return problem.value_or(
        QStringLiteral("Jobs start when their time comes, if your computer is awake and Tarnwick is running."));
}

CrewCalendarView::Saved CrewCalendarView::afterSave(const CrewJob &job, const std::optional<QString> &problem,
                                                    const Draft &draft, double shown, const std::optional<Pick> &pick,
                                                    const std::optional<Draft> &baseline, double now,
                                                    const Calendar &calendar) {
    if (problem) {
        // The job is only in memory: stay on it, so the next "Save" writes this job rather than a copy.
        return {Mode::editorFor(job), shown, pick, draft};
    }
    Saved saved{Mode::week(), shown, std::nullopt, baseline};
    const double start = calendar.startOfDay(now).value_or(now);
    const double end = calendar.addingDays(start, CrewJob::maximumDays).value_or(start);
    const std::vector<double> dates = job.occurrences(start, end, calendar);
    if (!dates.empty()) {
        saved.shown = dates.front();
        saved.pick = Pick{job.id, dates.front()};
    }
    return saved;
}

QString CrewCalendarView::joinedLines(const QString &text) {
    QStringList lines = crewtext::splitLines(text, true, crewtext::Feeds::breakLines);
    lines.removeAll(QString());
    return lines.join(u' ');
}

CrewCalendarView::Words CrewCalendarView::who(const std::optional<QString> &agent,
                                              const std::optional<TeamSnapshot> &snapshot) {
    if (!agent) {
        return {QStringLiteral("someone"), true};
    }
    return {CrewCalendarMonitor::display(*agent, snapshot ? snapshot->members : QList<TeamMember>{}).name, false};
}

CrewCalendarView::Words CrewCalendarView::what(const QString &task) {
    QString text = crewtext::trimWhiteSpace(task);
    if (crewtext::characterCount(text) > 90) {
        text = crewtext::trimSpacesAndTabs(crewtext::firstCharacters(text, 90)) + QStringLiteral("…");
    }
    const QString line = joinedLines(text);
    if (line.isEmpty()) {
        return {QStringLiteral("what you ask"), true};
    }
    return {QStringLiteral("“") + line + QStringLiteral("”"), false};
}

CrewCalendarView::Words CrewCalendarView::where(const QStringList &folders) {
    if (folders.isEmpty()) {
        return {QStringLiteral("a folder"), true};
    }
    return {CrewJobRunner::describeFolders(folders), false};
}

QString CrewCalendarView::doneText(std::optional<qint64> findings) {
    if (!findings) {
        return QStringLiteral("Done");
    }
    if (*findings == 0) {
        return QStringLiteral("Nothing found");
    }
    if (*findings == 1) {
        return QStringLiteral("1 finding");
    }
    return QString::number(*findings) + QStringLiteral(" findings");
}

std::optional<QString> CrewCalendarView::chipText(const CrewCalendar::Status &status) {
    using Kind = CrewCalendar::Status::Kind;
    switch (status.kind) {
    case Kind::done:
        return doneText(status.findings);
    case Kind::failed:
        return QStringLiteral("Did not finish");
    case Kind::upcoming:
        return std::nullopt;
    case Kind::due:
        return QStringLiteral("Due");
    case Kind::running:
        return QStringLiteral("Running…");
    case Kind::missed:
        return QStringLiteral("Not run");
    }
    return std::nullopt;
}

QString CrewCalendarView::statusWord(const CrewCalendar::Status &status) {
    if (status.kind == CrewCalendar::Status::Kind::upcoming) {
        return QStringLiteral("coming up");
    }
    if (status.kind == CrewCalendar::Status::Kind::running) {
        return QStringLiteral("running");
    }
    return chipText(status).value_or(QString()).toLower();
}

QString CrewCalendarView::newJobHelp(bool hasMembers) {
    return hasMembers ? QStringLiteral("Add a job for one of your crew.")
                      : QStringLiteral("Hire someone for the crew first.");
}

QString CrewCalendarView::pickEmptyText(bool hasJobs) {
    return hasJobs ? QStringLiteral("Pick a job to see it.")
                   : QStringLiteral("Nothing on the calendar yet. Add a job for one of your crew.");
}

QString CrewCalendarView::entryLabel(const CrewCalendar::Entry &entry, const QString &name, const Calendar &calendar) {
    return name + QStringLiteral(", ") + joinedLines(entry.job.task) + QStringLiteral(", ") +
           CrewCalendar::dateText(entry.due, QStringLiteral("EEEE d MMMM"), calendar) + QStringLiteral(" at ") +
           CrewCalendar::dateText(entry.due, QStringLiteral("HH:mm"), calendar) + QStringLiteral(", ") +
           statusWord(entry.status);
}

QString CrewCalendarView::dayLabel(double date, bool isToday, const Calendar &calendar) {
    return CrewCalendar::dateText(date, QStringLiteral("EEEE d MMMM"), calendar) +
           (isToday ? QStringLiteral(", today") : QString());
}

QString CrewCalendarView::scheduleLine(const CrewJob &job, const Calendar &calendar) {
    QStringList parts{job.schedule(calendar)};
    const QString folders = CrewJobRunner::describeFolders(job.folders());
    if (!folders.isEmpty()) {
        parts << folders;
    }
    if (job.asksFirst.value_or(false)) {
        parts << QStringLiteral("Asks you first");
    }
    if (job.paused) {
        parts << QStringLiteral("Paused");
    }
    return parts.join(QStringLiteral(" · "));
}

CrewCalendarView::PickState CrewCalendarView::pickState(const CrewCalendar::Entry &entry, double now,
                                                        const Calendar &calendar) {
    using Kind = CrewCalendar::Status::Kind;
    if (entry.status.kind == Kind::running) {
        return {true, false, false};
    }
    const bool today = calendar.isSameDay(entry.due, now);
    switch (entry.status.kind) {
    case Kind::done:
    case Kind::failed:
        return {false, today, true};
    case Kind::upcoming:
    case Kind::due:
        return {false, today, false};
    case Kind::missed:
        return {false, true, false};
    case Kind::running:
        break;
    }
    return {};
}

CrewCalendarView::Report CrewCalendarView::report(const CrewCalendar::Entry &entry, const QString &name,
                                                  const QString &text, const Calendar &calendar) {
    return {entry.id(), name + QStringLiteral("’s report"),
            CrewCalendar::dateText(entry.due, QStringLiteral("EEEE d MMMM"), calendar) + QStringLiteral(", ") +
                CrewCalendar::dateText(entry.due, QStringLiteral("HH:mm"), calendar) + QStringLiteral(" · ") +
                QFileInfo(entry.job.folder).fileName(),
            text};
}

} // namespace tarnwick
