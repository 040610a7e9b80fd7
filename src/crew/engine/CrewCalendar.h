#pragma once

#include "crew/engine/Calendar.h"
#include "crew/engine/CrewCalendarFile.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace tarnwick {

// The queries over the crew calendar: what is due now, what each occurrence became, the days of a week and the
// few entries that come up next; and the one date formatting of the crew pages. Pure functions of their
// arguments; dates are seconds since 1970-01-01T00:00:00Z.
class CrewCalendar {
public:
    CrewCalendar() = delete;

    // One occurrence that is due and has no run yet.
    struct DueRun {
        CrewJob job;
        double due = 0;
        bool operator==(const DueRun &) const = default;
    };

    // What became of one occurrence.
    struct Status {
        enum class Kind { done, failed, upcoming, due, running, missed };
        Kind kind = Kind::upcoming;
        std::optional<qint64> findings; // done: the run's count
        QString message;                // failed: the run's note, or "It did not finish."

        static Status done(std::optional<qint64> findings) { return {Kind::done, findings, {}}; }
        static Status failed(const QString &message) { return {Kind::failed, std::nullopt, message}; }
        static Status upcoming() { return {Kind::upcoming, std::nullopt, {}}; }
        static Status due() { return {Kind::due, std::nullopt, {}}; }
        static Status running() { return {Kind::running, std::nullopt, {}}; }
        static Status missed() { return {Kind::missed, std::nullopt, {}}; }

        bool operator==(const Status &) const = default;
    };

    // One occurrence with its status; identified by its run key.
    struct Entry {
        CrewJob job;
        double due = 0;
        Status status;

        QString id() const { return CrewRun::key(job.id, due).value_or(QString()); }
        bool operator==(const Entry &) const = default;
    };

    // One day of a week: its start and its entries by due time.
    struct Day {
        double date = 0;
        std::vector<Entry> entries;
        bool operator==(const Day &) const = default;
    };

    // `date` written with a UTS #35 pattern ("HH:mm", "d MMMM", "EEEE") in en_GB, in the calendar and its zone.
    static QString dateText(double date, const QString &format, const Calendar &calendar);

    // The occurrences from the start of today to `now` (included) of every job that is not paused and that no
    // run of the calendar stands for yet: jobs in file order, each one's dates ascending. An earlier day's
    // occurrence that never got a run is never due again.
    static std::vector<DueRun> dueRuns(const CrewCalendarFile &file, double now, const Calendar &calendar);

    // The seven days, Monday first whatever the calendar's own first weekday, of the week that holds
    // `weekDate`, each with the entries of every job (paused ones too, less their upcoming and due ones).
    // Empty when the calendar cannot place the week; a day it cannot compute is left out.
    static std::vector<Day> days(const CrewCalendarFile &file, double weekDate, double now, const Calendar &calendar);

    // At most `limit` entries, earliest first: today's due and running occurrences of every job that is not
    // paused, and each such job's next time after `now`.
    static std::vector<Entry> entries(const CrewCalendarFile &file, double now, const Calendar &calendar,
                                      std::size_t limit);

    // The status rule for one occurrence of `job` at `due`, given the run recorded for it (if any); nothing
    // when the occurrence has no entry (a paused job's upcoming and due ones).
    static std::optional<Status> status(const CrewJob &job, double due, const CrewRun *run, double now,
                                        const Calendar &calendar);
};

} // namespace tarnwick
