#pragma once

#include "ui/shell/ShellPlace.h"

namespace tarnwick {

// The shell window's places of the boards: the dashboard and the leaderboard, one page each.
struct DashboardPlace {
    static QString dashboardKey() { return QStringLiteral("dashboard"); }
    static QString leaderboardKey() { return QStringLiteral("leaderboard"); }
    static ShellPlace dashboard() { return ShellPlace(dashboardKey()); }
    static ShellPlace leaderboard() { return ShellPlace(leaderboardKey()); }
};

} // namespace tarnwick
