#pragma once

#include "crew/engine/Calendar.h"
#include "crew/engine/CrewCalendarFile.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace tarnwick {

// One crew member's view of the job calendar, computed afresh whenever the member's row is drawn: the jobs on
// the member's plate with their next times, whether the member is running now, the last finished run and the
// folders of the member and of the rest of the crew. A plain value; dates are seconds since 1970.
struct CrewDesk {
    struct PlateEntry {
        CrewJob job;
        double next = 0;
        bool operator==(const PlateEntry &) const = default;
    };

    struct Last {
        // A calendar run: its job and due time, which give its run key.
        struct CalendarRun {
            QUuid job;
            double due = 0;
            bool operator==(const CalendarRun &) const = default;
        };
        // Where the run is recorded, so that its report can be found: a calendar run, or a hand-started run's id.
        using Source = std::variant<CalendarRun, QUuid>;

        QString task;
        double finished = 0; // the end, or the due time (calendar) or start (hand-started) when none was recorded
        bool failed = false;
        Source source;

        bool operator==(const Last &) const = default;
    };

    std::vector<PlateEntry> plate; // unpaused jobs that come due again, earliest first
    bool running = false;
    std::optional<Last> last;
    QStringList folders;     // the member's, each once
    QStringList crewFolders; // the other members', less the member's own, each once

    bool operator==(const CrewDesk &) const = default;

    // The desk of the member whose agent name is `member`.
    static CrewDesk make(const QString &member, const CrewCalendarFile &file, const std::vector<CrewDirectRun> &direct,
                         double now, const Calendar &calendar);

    // The time of the first plate entry.
    std::optional<double> next() const;
};

// The "when" choices of a member's assign box: start now, tonight at 22:00, or every weekday at 09:00.
class CrewQuickStart {
public:
    enum Value { now, tonight, weekdays };
    static constexpr std::array<Value, 3> allCases{now, tonight, weekdays};

    CrewQuickStart(Value value)
        : value_(value) {}
    // "now", "tonight", "weekdays"; nothing for any other text.
    static std::optional<CrewQuickStart> fromRawValue(const QString &raw);

    Value value() const { return value_; }
    QString rawValue() const;
    // Shown once the choice is given: "Starting now", "Tonight at 22:00", "Every weekday at 09:00".
    QString label() const;
    // Whether the choice may be offered at `moment`: tonight only before 21:30.
    bool offered(double moment, const Calendar &calendar) const;

    // The first due time of the job that the choice stands for, made at `moment`: the start of the current
    // minute (now), 22:00 today (tonight), 09:00 today or, once that has passed, tomorrow (weekdays). A time
    // the calendar cannot find falls back on the start of the current minute.
    double first(double moment, const Calendar &calendar) const;
    // The job given for the choice: a new id, the task without surrounding white space, the folder, one-off
    // for now and tonight, weekdays for weekdays. (When the assign box can start a run by hand, "now" starts
    // one instead of giving a job.)
    CrewJob job(const QString &member, const QString &task, const QString &folder, double moment,
                const Calendar &calendar) const;

    bool operator==(const CrewQuickStart &) const = default;

private:
    Value value_;
};

size_t qHash(const CrewQuickStart &choice, size_t seed = 0) noexcept;

} // namespace tarnwick
