#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick::devservice {

// The boards as the local service answers them: six made-up builders with fixed figures, and the signed-in
// user placed among them by the figures the caller passes (what the app uploaded), so the Dashboard, the
// Leaderboard and the saver's board fill without anyone else using the service. The reactions the user gives
// are kept in memory only.
class LeaderboardReplies {
public:
    // The user's own figures by metric ("lines_net", "prs", ...); a metric not given counts 0.
    using Figures = std::map<QString, double>;

    // The user id of the signed-in user's rows: the "sub" claim of the service's id tokens.
    static inline const QString yourUserId = QStringLiteral("local-developer");

    // `yourName` names the user's own rows.
    explicit LeaderboardReplies(QString yourName);

    // The boards' metrics, in the boards' order.
    static const QStringList &metrics();

    // GET /v1/leaderboard/daily?metric=<metric>: the day's board with every row placed; none for a metric
    // that has no board.
    std::optional<nlohmann::json> daily(const QString &metric, const Figures &you) const;
    // GET /v1/leaderboard/global/today-ranks (`week` false: the day's figures, percentiles out of 100) and
    // GET /v1/leaderboard/global?period=7d (`week` true: the week's figures, percentiles out of 1).
    nlohmann::json ranks(const Figures &you, bool week) const;
    // GET /v1/leaderboard/personal: the streaks and the bests of "lines", "prs", "commits" and "active_seconds".
    static nlohmann::json personal(qint64 currentStreak, qint64 longestStreak, const Figures &bests);
    // GET /v1/social/kudos/leaderboard?...&metric=<metric>: the builders' reactions, the user's own counted in.
    nlohmann::json reactions(const QString &metric) const;
    // PUT (`give`: the body's "emoji" replaces the user's reaction to the row) or DELETE (takes it back) on
    // /v1/social/kudos/leaderboard. False, changing nothing, when the body is not such a request.
    bool react(const nlohmann::json &body, bool give);

private:
    struct Row {
        QString userId;
        QString name;
        double value = 0;
        bool isYou = false;
    };
    // Every row of the metric's board, best first; the user after the builders they tie with.
    std::vector<Row> board(const QString &metric, const Figures &you, bool week) const;

    QString yourName_;
    std::map<std::pair<QString, QString>, QString> given_; // (metric, row user id) -> emoji
};

} // namespace tarnwick::devservice
