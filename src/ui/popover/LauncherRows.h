#pragma once

#include "awake/AwakeHold.h"
#include "awake/AwakeView.h"
#include "crew/engine/Calendar.h"
#include "crew/engine/CrewCalendarFile.h"
#include "crew/engine/CrewReport.h"
#include "crew/team/TeamSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

class DiskMonitor;

// What one launcher row of the Code page shows: LauncherRow's glyph, title, fact, hot and loading looks and its
// tooltip. The three rows below always give a help text of their own.
struct LauncherRowValues {
    QString glyph;
    QString title;
    QString fact;
    bool hot = false;
    bool loading = false;
    QString help;

    bool operator==(const LauncherRowValues &) const = default;
};

// The "Agents" row: the crew's attention first, then today's jobs, then the size of the crew.
struct LauncherCrewRow {
    LauncherCrewRow() = delete;

    struct Inputs {
        QList<CrewAttention> attention;
        bool hasSnapshot = false;
        bool isRefreshing = false;
        int jobsToday = 0;
        int crewSize = 0;
    };

    static QString title() { return QStringLiteral("Agents"); }
    // The members of the snapshot and the user, or 0 without a snapshot or without members.
    static int crewSize(const std::optional<TeamSnapshot> &snapshot);
    // Every scheduled occurrence of the day that holds `now`, whatever became of it. One instant picks the
    // week, the entries' status and the day, so a reading at midnight can never count a day of another week.
    static int jobsToday(const CrewCalendarFile &file, const Calendar &calendar, double now);
    // "<display name>: " and what the item asks for.
    static QString helpLine(const CrewAttention &item);
    static LauncherRowValues values(const Inputs &inputs);
    // What a click hands on: the first attention item, or none.
    static std::optional<CrewAttention> clicked(const QList<CrewAttention> &attention);
};

// The "Awake" row: off, or the Awake headline's figure.
struct LauncherAwakeRow {
    LauncherAwakeRow() = delete;

    static QString title() { return QStringLiteral("Awake"); }
    static LauncherRowValues values(const AwakeHold &hold, const AwakeHeadline &headline);
};

// The "Clean up" row: what agents left on disk and how much of it is safe to clear.
struct LauncherCleanUpRow {
    LauncherCleanUpRow() = delete;

    struct Inputs {
        bool hasItems = false;    // the first leftover scan has finished
        bool hasSnapshot = false; // the first worktree scan has finished
        bool measured = false;    // every item and worktree has a size
        qint64 totalBytes = 0;    // the three piles of the clean-up overview together
        qint64 safeBytes = 0;
        QStringList unchecked;
    };

    static QString title() { return QStringLiteral("Clean up"); }
    static QString waitingHelp() {
        return QStringLiteral("See what your coding agents have left on this computer, and clear what is safe");
    }
    // What the monitor publishes now.
    static Inputs inputs(const DiskMonitor &monitor);
    static LauncherRowValues values(const Inputs &inputs);
};

} // namespace tarnwick
