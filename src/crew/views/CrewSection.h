#pragma once

#include "crew/engine/Calendar.h"
#include "crew/engine/CrewCalendar.h"
#include "crew/engine/CrewCalendarFile.h"
#include "crew/engine/CrewCalendarStore.h"
#include "crew/engine/CrewKeeper.h"
#include "crew/engine/CrewReport.h"
#include "crew/engine/CrewRun.h"
#include "crew/team/TeamSnapshot.h"
#include "crew/views/CrewPage.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

namespace tarnwick {

// The rules of the crew section of the shell window: what each crew page is made with, the "Today" overview's
// lines, portraits and buttons, and today's plan. Pure functions of the crew's current values (the team
// snapshot and report, the calendar file and its runs started by hand), so that every rebuild works them out
// afresh. Dates are seconds since 1970.
class CrewSection {
public:
    CrewSection() = delete;

    // ---- Pages ------------------------------------------------------------------------------------------------

    // An agent name as one plain path component: not empty, not "." or "..", without "/" (or a NUL).
    static bool isPlainAgentName(const QString &agent);
    // The first member of the snapshot with that agent name; none without a snapshot.
    static std::optional<TeamMember> member(const std::optional<TeamSnapshot> &snapshot, const QString &agent);
    // The persona's name of that member, else the agent name made readable.
    static QString name(const std::optional<TeamSnapshot> &snapshot, const QString &agent);
    // Whether the page, once shown, asks the team for a rescan when its snapshot is older than 60 s. The update
    // page does only while it waits for the member (`memberListed` false).
    static bool refreshesOnAppearance(const CrewPage &page, bool memberListed);

    // How the job calendar page starts.
    struct Pick {
        QUuid job;
        double due = 0;
        bool operator==(const Pick &) const = default;
    };
    struct Opening {
        bool editor = false; // the job editor on a new job; otherwise the week
        std::optional<Pick> pick;
        bool operator==(const Opening &) const = default;
    };
    struct CalendarStart {
        Opening opening;
        // The new job's member and task (the assign page).
        std::optional<QString> member;
        std::optional<QString> task;
        bool operator==(const CalendarStart &) const = default;
    };
    // For the calendar, assign and run pages; `opening` is the overview's hand-over (the calendar page only).
    static CalendarStart calendarStart(const CrewPage &page, const std::optional<Opening> &opening);

    // The page of a member's outside edits.
    struct Changes {
        QString name;
        std::optional<QString> face;
        QList<CrewKeeper::Change> changes;
        std::optional<CrewAttention::Kind> attention;
    };
    // The warning the changes page shows: the kind of the member's first item that is about its charter being
    // changed (its guard gone or an outside edit). Waiting findings, decisions and a full notebook are not.
    static std::optional<CrewAttention::Kind> changesWarning(const CrewReport &report, const QString &agent);
    // Without a keeper there are no changes; "state.json" is read through the keeper.
    static Changes changes(const QString &agent, const CrewReport &report, const std::optional<CrewKeeper> &keeper);

    // The report of a run started by hand.
    struct Report {
        QString id;
        QString title;
        QString subtitle;
        QString text;
        bool operator==(const Report &) const = default;
    };
    static Report report(const QString &agent, const QUuid &run, const std::optional<TeamSnapshot> &snapshot,
                         const std::vector<CrewDirectRun> &direct, const CrewCalendarStore &store, double now,
                         const Calendar &calendar);
    static QString noReportText() { return QStringLiteral("There is no report for this run."); }

    // A member's file page.
    struct File {
        std::optional<TeamMember> member;
        QString name;
        std::optional<QString> face;
        QStringList folders;
    };
    static File file(const QString &agent, const std::optional<TeamSnapshot> &snapshot,
                     const CrewCalendarFile &calendar);
    // The task of a hand-started recheck in `folder`.
    static QString recheckTask(const QString &folder);

    // The agent file the submit page offers: the member's, else ~/.claude/agents/<agent>.md under `home`;
    // empty (no file) for an agent name that is not one plain component.
    static QString submitCharter(const QString &agent, const std::optional<TeamSnapshot> &snapshot,
                                 const QString &home);
    static QString readingCrewText() { return QStringLiteral("Reading the crew"); }

    // ---- Overview ---------------------------------------------------------------------------------------------

    // The current day's entries of the week that holds `now`, in the day's order.
    static std::vector<CrewCalendar::Entry> todayEntries(const CrewCalendarFile &file, double now,
                                                         const Calendar &calendar);

    struct Lines {
        QString top;
        QString accent;
        bool operator==(const Lines &) const = default;
    };
    static Lines crewStatus(const std::vector<CrewCalendar::Entry> &today, const std::optional<TeamSnapshot> &snapshot,
                            const CrewCalendarFile &file, double now, const Calendar &calendar);

    struct Portrait {
        QString name;
        std::optional<QString> face;
        double height = 120;
        bool operator==(const Portrait &) const = default;
    };
    // At most three; the one of a single portrait, and the second of several, stand 140 high.
    static std::vector<Portrait> archFaces(const std::vector<CrewCalendar::Entry> &today,
                                           const std::optional<TeamSnapshot> &snapshot);
    // The thumbnail pixels of an arch `height` high at `scale`, halves away from zero.
    static int archPixels(double height, double scale);
    static constexpr double archWidth = 92;
    // The arch's initial for a missing face.
    static QString archInitial(const QString &name);

    struct Button {
        QString title;
        bool primary = true;
        bool busy = false;
        enum class Action { hire, newJob, digest } action = Action::hire;
        bool operator==(const Button &) const = default;
    };
    // None while there is no snapshot.
    static std::vector<Button> sceneActions(bool loading, bool noCrew, bool hasKeeper, bool preparingDigest);

    // ---- Today's plan -----------------------------------------------------------------------------------------

    // The active entries first, at most three, then by due time.
    static std::vector<CrewCalendar::Entry> planEntries(const std::vector<CrewCalendar::Entry> &today);
    // A task on one line: its lines without the empty ones, joined by single spaces.
    static QString oneLine(const QString &task);

    struct PlanCard {
        QString title;
        QString caption;
        QString word;
        bool good = false;
        bool quiet = false;
        QString name;
        std::optional<QString> face;
        Pick pick;
        bool operator==(const PlanCard &) const = default;
    };
    static PlanCard planCard(const CrewCalendar::Entry &entry, const std::vector<CrewCalendar::Entry> &plan,
                             const QList<TeamMember> &members, const Calendar &calendar);

    struct EmptyCard {
        QString title;
        QString caption;
        // "NEW JOB", or empty for no tag.
        QString tag;
        // The newcomer's face, else the clock illustration.
        bool newcomer = false;
        // Opens the hire page; otherwise the job editor on a new job.
        bool hires = false;
        bool operator==(const EmptyCard &) const = default;
    };
    static EmptyCard emptyPlanCard(bool noCrew, const std::optional<TeamSnapshot> &snapshot,
                                   const CrewCalendarFile &file, double now, const Calendar &calendar);
    static QString nextJobCaption(const CrewCalendar::Entry &entry, const std::optional<TeamSnapshot> &snapshot,
                                  const Calendar &calendar);
    static QString readingRunsText() { return QStringLiteral("Reading this week’s runs"); }

    static QString newcomerName() { return QStringLiteral("Someone new"); }
    static QString newcomerFace() { return QStringLiteral("newcomer"); }

private:
    static std::optional<CrewCalendar::Entry> nextComing(const CrewCalendarFile &file, double now,
                                                         const Calendar &calendar);
};

} // namespace tarnwick
