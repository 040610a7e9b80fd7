/*
 * Works out what the launcher's leaderboard row shows and how it moves between boards, from values
 * the caller passes in. message() and standing() look up the same metric in the loads near the
 * user and draw on the rows of its race. record() is the only function that writes to its
 * arguments: it turns each race into ranks through ranksOf(), compares them with the previous ones
 * and leaves both for the next call. The caller must therefore pass the same two maps each time,
 * and cleared maps start the comparison afresh.
 */
#include "dashboard/LauncherLeaderboardRules.h"

#include "dashboard/DashboardDecode.h"

#include <cmath>

namespace tarnwick::LauncherLeaderboard {

const QStringList &boards() {
    static const QStringList list{QStringLiteral("lines_net"), QStringLiteral("prs"), QStringLiteral("active_seconds")};
    return list;
}

QString tabLabel(const QString &metric) {
    if (metric == QLatin1String("active_seconds")) {
        return QStringLiteral("Active");
    }
    return DashboardDecode::shortTitle(metric);
}

QString stepped(const QString &metric, int d) {
    const qsizetype found = boards().indexOf(metric);
    const qsizetype i = found < 0 ? 0 : found;
    const qsizetype n = boards().size();
    // The second modulo is needed because % keeps the sign in C++. From the first of three boards
    // with d = -1, (0 - 1) % 3 is -1, adding 3 gives 2, and the last board is chosen.
    return boards().at(((i + d) % n + n) % n);
}

int dragStep(double tx, double ty) {
    // The negated form also returns 0 for an exact diagonal such as (30, -30) and for NaN, where
    // each comparison is false.
    if (!(std::abs(tx) > std::abs(ty))) {
        return 0;
    }
    return tx < 0 ? +1 : -1;
}

std::optional<QString> message(const DashboardState &state, const QMap<QString, DashboardService::RaceLoad> &nearYou,
                               const QString &metric) {
    if (state.kind() == DashboardState::Kind::signedOut) {
        return QStringLiteral("SIGN IN");
    }
    const auto it = nearYou.constFind(metric);
    // A metric with no entry yet reads the same as one that is loading.
    if (it == nearYou.cend() || it->kind() == DashboardService::RaceLoad::Kind::loading) {
        return QStringLiteral("READING");
    }
    if (it->kind() == DashboardService::RaceLoad::Kind::failed) {
        return QStringLiteral("NO SIGNAL");
    }
    // Only a ready load gets this far, which is why race() is followed without a null check.
    if (it->race()->rows.empty()) {
        return QStringLiteral("NOBODY YET");
    }
    return std::nullopt;
}

std::optional<QString> standing(const QMap<QString, DashboardService::RaceLoad> &nearYou, const QString &metric) {
    const auto it = nearYou.constFind(metric);
    if (it == nearYou.cend() || it->race() == nullptr || it->race()->rows.empty()) {
        return std::nullopt;
    }
    return DashboardDecode::standing(it->race()->rows, metric);
}

Ranks ranksOf(const DashboardRace &race) {
    Ranks out;
    for (const DashboardRace::Row &row : race.rows) {
        // QMap::insert would overwrite an earlier value, so this check is what lets the first row
        // win.
        if (!out.contains(row.name)) {
            out.insert(row.name, row.rank);
        }
    }
    return out;
}

void record(const QMap<QString, DashboardService::RaceLoad> &nearYou, QMap<QString, Ranks> &lastRanks,
            QMap<QString, Moves> &moves) {
    for (auto it = nearYou.cbegin(); it != nearYou.cend(); ++it) {
        // A loading or failed board keeps its last ranks, so the next ready reading is compared
        // with the one before the gap.
        if (it->race() == nullptr) {
            continue;
        }
        const Ranks now = ranksOf(*it->race());
        const auto prev = lastRanks.constFind(it.key());
        // The comparison has to come before the insert below, which replaces the ranks that prev
        // points at.
        if (prev != lastRanks.cend() && *prev != now) {
            Moves changed;
            for (auto n = now.cbegin(); n != now.cend(); ++n) {
                const auto before = prev->constFind(n.key());
                if (before != prev->cend() && *before != n.value()) {
                    // Going from rank 5 to rank 3 records 2, and from 3 to 5 records -2. Names
                    // that are new or kept their rank get no entry, and the whole map replaces the
                    // board's earlier moves.
                    changed.insert(n.key(), *before - n.value());
                }
            }
            moves.insert(it.key(), changed);
        }
        lastRanks.insert(it.key(), now);
    }
}

std::vector<Reaction> reactions(const std::optional<QString> &mine) {
    static const std::pair<const char *, const char *> list[] = {
        {"🔥", "Fire"}, {"👏", "Applause"}, {"🚀", "Rocket"}, {"👍", "Thumbs up"}};
    std::vector<Reaction> out;
    for (const auto &[emoji, word] : list) {
        Reaction r;
        r.emoji = QString::fromUtf8(emoji);
        r.word = QString::fromUtf8(word);
        // An unset optional equals no emoji, so without a reaction no button is marked as yours.
        r.yours = mine == r.emoji;
        r.toolTip = r.yours ? r.word + QStringLiteral(": yours, press to take it back") : r.word;
        r.spoken = r.yours ? r.word + QStringLiteral(", yours. Take it back") : r.word;
        r.sends = r.yours ? std::nullopt : std::optional<QString>(r.emoji);
        out.push_back(r);
    }
    return out;
}

QString reactTitle(const QString &name) {
    // Skipping empty parts keeps leading spaces from yielding an empty first word. A name that is
    // empty or all spaces has no words and is used as it stands.
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return QStringLiteral("React to ") + (words.isEmpty() ? name : words.first());
}

} // namespace tarnwick::LauncherLeaderboard
