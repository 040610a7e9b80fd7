#pragma once

#include "app/statusbar/LauncherRowModel.h"
#include "crew/engine/Calendar.h"
#include "crew/engine/CrewCalendarFile.h"
#include "crew/engine/CrewReport.h"
#include "crew/team/TeamSnapshot.h"
#include "ui/kit/Glyph.h"
#include "ui/kit/GlyphPaths.h"

#include <QList>
#include <QString>
#include <optional>

namespace tarnwick {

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
    // The icon it is registered with, a launcher glyph.
    static Glyph glyph() { return Glyph::line(GlyphPaths::agents, GlyphPaths::launcherBox); }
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

} // namespace tarnwick
