#pragma once

#include "crew/engine/Calendar.h"
#include "crew/engine/CrewCalendar.h"
#include "crew/engine/CrewCalendarFile.h"
#include "crew/engine/CrewJob.h"
#include "crew/team/TeamSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

// The rules of the crew's calendar page that its parts share: what the page opens on, the job as written in
// the editor (its draft, first date and schedule), the week's range text, the picked occurrence and the delete
// question. All date arithmetic goes through the calendar given, never the process's zone.
class CrewCalendarView {
public:
    CrewCalendarView() = delete;

    // What the page shows: the week, or the editor for a job (none: a new job).
    struct Mode {
        bool editor = false;
        std::optional<CrewJob> editing;

        static Mode week() { return {}; }
        static Mode editorFor(std::optional<CrewJob> job) { return {true, std::move(job)}; }
        bool operator==(const Mode &) const = default;
    };

    // One occurrence to show under the week.
    struct Pick {
        QUuid job;
        double due = 0;
        bool operator==(const Pick &) const = default;
    };

    // A run's report for the sheet, identified by the run's key.
    struct Report {
        QString id;
        QString title;
        QString subtitle;
        QString text;
    };

    // The job as written in the editor.
    struct Draft {
        std::optional<QString> agent;
        QString task;
        QStringList folders;
        CrewJob::Repeats repeats = CrewJob::Repeats::weekdays;
        // Only its hour and minute count.
        double time = 0;
        // The start of a one-off job's day.
        double day = 0;
        int weekday = 1; // 1 = Monday … 7 = Sunday
        int dayOfMonth = 1;
        bool asksFirst = false;

        // The draft of a job, or of a new job for `agent` (weekdays at 09:00 from today).
        static Draft make(const std::optional<CrewJob> &job, const std::optional<QString> &agent, double now,
                          const Calendar &calendar);
        // The first due date of a job saved from this draft. The repeating kinds pass over a day on which the
        // draft's hour and minute do not exist (a daylight-saving gap), so every later run keeps them; a one-off
        // takes the next time that exists.
        double firstDate(double now, const Calendar &calendar) const;
        bool sameSchedule(const Draft &other, const Calendar &calendar) const;
        // The time control: `hour`:`minute` on the first day from `time`'s own on which it exists, so a time in
        // a daylight-saving gap is kept as chosen rather than moved to the hour after.
        void setTime(int hour, int minute, const Calendar &calendar);
    };

    // The page's state as it opens.
    struct Start {
        Mode mode;
        double shown = 0;
        std::optional<Pick> pick;
        Draft draft;
        std::optional<Draft> baseline;
    };
    // A suggestion of a member (agent id) and a task for a new job.
    using Suggestion = std::pair<QString, QString>;
    static Start start(const CrewCalendarFile &file, const std::optional<TeamSnapshot> &snapshot, double now,
                       const Calendar &calendar, const Mode &mode, const std::optional<Pick> &pick,
                       const std::optional<Suggestion> &suggestion);

    // The time of day h:m on the day of `day` (second 0, a skipped time to the next one that exists, a repeated
    // one the first), or `day` itself when the calendar cannot place it.
    static double timeOfDay(double day, int hour, int minute, const Calendar &calendar);
    // Whether h:m exists on the day of `day` (not skipped by a daylight-saving change).
    static bool timeExists(double day, int hour, int minute, const Calendar &calendar);

    // "3 to 9 March", "28 April to 4 May"; empty without days.
    static QString weekRange(const std::vector<CrewCalendar::Day> &days, const Calendar &calendar);
    // The picked occurrence among the days; a paused job's pick on a shown day stands as upcoming.
    static std::optional<CrewCalendar::Entry> pickedEntry(const std::optional<Pick> &pick,
                                                          const std::vector<CrewCalendar::Day> &days,
                                                          const CrewCalendarFile &file, const Calendar &calendar);
    static QString deleteTitle() { return QStringLiteral("Delete this job?"); }
    static QString deleteMessage(const std::optional<QString> &agent, const std::optional<TeamSnapshot> &snapshot);

    // ---- The editor ----
    // The job the draft stands for: the edited job (its id and pause kept) or a new one. An edited job whose
    // schedule did not change keeps its first date, so its past runs stay where they are.
    static CrewJob draftJob(const Draft &draft, const std::optional<CrewJob> &editing,
                            const std::optional<Draft> &baseline, double now, const Calendar &calendar);
    // A member, a task that is not only white space, and at least one folder.
    static bool canSave(const Draft &draft);
    // Appends each folder the list does not hold yet, in the order given.
    static void addFolders(Draft &draft, const QStringList &folders);
    static void removeFolder(Draft &draft, const QString &folder);
    // Where the folder chooser opens: the parent of the last folder, else the home folder (never the app's own
    // working folder, which means nothing to the user).
    static QString chooserFolder(const Draft &draft, const QString &home);
    static QString chooserTitle() {
        return QStringLiteral("Pick the folders the job is done in. Hold Ctrl to pick several.");
    }

    // ---- Summary and saving ----
    // A part of the plain-words sentence; a placeholder word shows in the secondary colour.
    struct Words {
        QString text;
        bool placeholder = false;
        bool operator==(const Words &) const = default;
    };
    // The member's display name, else "someone".
    static Words who(const std::optional<QString> &agent, const std::optional<TeamSnapshot> &snapshot);
    // The task on one line in quotation marks, cut after 90 characters; else "what you ask".
    static Words what(const QString &task);
    // The folders in words, else "a folder".
    static Words where(const QStringList &folders);
    // The text's lines (every line break, CR LF as one) without the empty ones, joined with single spaces; the
    // week's one-line task and the summary's "what" both go through it.
    static QString joinedLines(const QString &text);

    // ---- The week ----
    static QString doneText(std::optional<qint64> findings);
    // The chip of a status; none for an upcoming occurrence.
    static std::optional<QString> chipText(const CrewCalendar::Status &status);
    static QString statusWord(const CrewCalendar::Status &status);
    static QString newJobHelp(bool hasMembers);
    static QString pickEmptyText(bool hasJobs);
    // "Wren, check the migrations, Monday 3 March at 09:00, due".
    static QString entryLabel(const CrewCalendar::Entry &entry, const QString &name, const Calendar &calendar);
    // "Monday 3 March", with ", today".
    static QString dayLabel(double date, bool isToday, const Calendar &calendar);
    // The schedule, the folders, "Asks you first" and "Paused", joined with " · ".
    static QString scheduleLine(const CrewJob &job, const Calendar &calendar);
    // Whether the picked occurrence can be run now and whether it is running.
    struct PickState {
        bool running = false;
        bool runnable = false;
        // Whether a report is looked for (a done or failed run).
        bool hasReport = false;
    };
    static PickState pickState(const CrewCalendar::Entry &entry, double now, const Calendar &calendar);
    static Report report(const CrewCalendar::Entry &entry, const QString &name, const QString &text,
                         const Calendar &calendar);
    // The job's first three runs from the start of today, within 400 days.
    static std::vector<double> nextThree(const CrewJob &job, double now, const Calendar &calendar);
    // "Today, 09:00", "Tomorrow, 09:00", "Fri 7 Mar, 09:00".
    static QString whenText(double date, double now, const Calendar &calendar);
    static QString passedText() { return QStringLiteral("That time has passed."); }
    // The plain-words sentence, with who, what and where as the card shows them.
    static QString sentence(const CrewJob &job, bool asksFirst, const QString &who, const QString &what,
                            const QString &where, const Calendar &calendar);
    // The week's footer note: the monitor's problem, else the reminder of when jobs start.
    static QString weekNote(const std::optional<QString> &problem);
    static QString saveTitle(bool editing) {
        return editing ? QStringLiteral("Save") : QStringLiteral("Add to the calendar");
    }

    // The page after a save of `job`. A write that failed (`problem` set once the save returned) keeps the
    // editor on that job with the draft as its baseline, so "Save" writes it again instead of adding a copy;
    // otherwise the week of the job's first run from the start of today, with that run picked (nothing picked
    // when it has none within 400 days).
    struct Saved {
        Mode mode;
        double shown = 0;
        std::optional<Pick> pick;
        std::optional<Draft> baseline;
    };
    static Saved afterSave(const CrewJob &job, const std::optional<QString> &problem, const Draft &draft, double shown,
                           const std::optional<Pick> &pick, const std::optional<Draft> &baseline, double now,
                           const Calendar &calendar);

    // Weekday conversions: the calendar counts from Sunday (1), the draft from Monday (1).
    static int draftWeekday(int calendarWeekday) { return ((calendarWeekday + 5) % 7) + 1; }
    static int calendarWeekday(int draftWeekday) { return (draftWeekday % 7) + 1; }
};

} // namespace tarnwick
