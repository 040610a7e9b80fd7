#pragma once

#include "dashboard/DashboardModels.h"
#include "dashboard/DashboardService.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tarnwick {

// The rules of the Code page's leaderboard row: which board it shows, the message on the flaps, the standing line,
// board steps, the rank moves it records between readings, and the reaction strip's buttons. Pure functions.
namespace LauncherLeaderboard {

using Ranks = QMap<QString, qint64>; // row name -> rank
using Moves = QMap<QString, qint64>; // row name -> places moved up

// "lines_net", "prs", "active_seconds".
const QStringList &boards();
// "Lines", "PRs", "Active".
QString tabLabel(const QString &metric);
// The metric `d` (+1 or −1) boards on from `metric`, wrapping both ways; a metric not in the list counts as the first.
QString stepped(const QString &metric, int d);
// +1 for a drag ending mostly leftward, −1 mostly rightward, 0 for a mostly vertical one.
int dragStep(double tx, double ty);

// "SIGN IN", "READING", "NO SIGNAL", "NOBODY YET", or none when the board has rows to show.
std::optional<QString> message(const DashboardState &state, const QMap<QString, DashboardService::RaceLoad> &nearYou,
                               const QString &metric);
// The line under the board: the standing sentence of a ready board with rows; none otherwise.
std::optional<QString> standing(const QMap<QString, DashboardService::RaceLoad> &nearYou, const QString &metric);

// A board's ranks by name in row order, a repeated name keeping the first row's rank.
Ranks ranksOf(const DashboardRace &race);
// A new reading of every ready board: boards read for the first time or unchanged keep their moves; a changed
// board's moves become the rank differences of the names on both readings.
void record(const QMap<QString, DashboardService::RaceLoad> &nearYou, QMap<QString, Ranks> &lastRanks,
            QMap<QString, Moves> &moves);

// One button of the reaction strip.
struct Reaction {
    QString emoji;
    QString word;
    bool yours = false;
    QString toolTip;              // the word, or "Rocket: yours, press to take it back"
    QString spoken;               // the word, or "Rocket, yours. Take it back"
    std::optional<QString> sends; // what a press sends: none takes the reaction back

    bool operator==(const Reaction &) const = default;
};
std::vector<Reaction> reactions(const std::optional<QString> &mine);
// "React to " and the first word of the name (the whole name when it holds no space).
QString reactTitle(const QString &name);

} // namespace LauncherLeaderboard

} // namespace tarnwick
