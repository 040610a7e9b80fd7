#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tarnwick {

// The records the service's boards travel in through the app. Plain values kept in memory only: never stored,
// never sent. A metric is named by the service's lower-case identifier ("lines_net", "prs", ...), compared as a
// whole string, case-sensitively.

// One metric's rank of the user on a global board.
struct DashboardRank {
    QString metric;
    double value = 0;      // the user's value on the metric (lines, count, seconds, ...)
    qint64 rank = 0;       // the user's place, 1 = first
    qint64 totalUsers = 0; // how many users are on the board
    double percentile = 0; // the share of the board the user is ahead of: 1 the top, 0 the bottom

    bool operator==(const DashboardRank &) const = default;

    // "Lines Shipped", "PRs Merged", ...; another identifier with each "_" a space and each word capitalized.
    static QString title(const QString &metric);
};

// One daily race board of one metric (the holder knows which).
struct DashboardRace {
    struct Row {
        qint64 rank = 0;
        QString name;
        double value = 0;
        bool isYou = false;
        QString userId; // empty when the reply gave none

        bool operator==(const Row &) const = default;
    };

    std::optional<qint64> yourRank; // absent when the user has no place on it
    std::vector<Row> rows;          // in the order to show them

    bool operator==(const DashboardRace &) const = default;
};

// The user's streak and personal bests.
struct DashboardPersonal {
    qint64 currentStreak = 0; // days
    qint64 longestStreak = 0; // days
    double bestLines = 0;
    double bestPRs = 0;
    double bestCommits = 0;
    double bestActiveSeconds = 0;

    bool operator==(const DashboardPersonal &) const = default;
};

// Everything one board load brings.
struct DashboardBoards {
    std::vector<DashboardRank> todayRanks;     // in the reply's order
    std::optional<DashboardRace> race;         // today's race on "lines_net", cut for display; absent when it failed
    std::vector<DashboardRank> weekRanks;      // sorted by the metric order
    std::optional<DashboardPersonal> personal; // absent when that part failed

    bool operator==(const DashboardBoards &) const = default;

    // The user's headline rank: the best placed of today's ranks (places of 0 or below passed over; the larger
    // percentile, then the earlier one, between equal places), else one made from the race when it places the
    // user and lists the user's row, else none.
    std::optional<DashboardRank> bestRank() const;
};

// What the boards part of the dashboard shows.
class DashboardState {
public:
    enum class Kind {
        ready,       // boards loaded
        loading,     // nothing loaded yet
        signedOut,   // not signed in to the service here
        unavailable, // reading the boards failed and none were loaded before
    };

    DashboardState() = default;
    static DashboardState ready(DashboardBoards boards) { return DashboardState(Kind::ready, std::move(boards)); }
    static DashboardState loading() { return DashboardState(Kind::loading, {}); }
    static DashboardState signedOut() { return DashboardState(Kind::signedOut, {}); }
    static DashboardState unavailable() { return DashboardState(Kind::unavailable, {}); }

    Kind kind() const { return kind_; }
    // The boards of a `ready` state; none otherwise.
    const DashboardBoards *boards() const { return kind_ == Kind::ready ? &boards_ : nullptr; }

    // The same case and, for `ready`, equal boards.
    bool operator==(const DashboardState &) const = default;

private:
    DashboardState(Kind kind, DashboardBoards boards)
        : kind_(kind)
        , boards_(std::move(boards)) {}

    Kind kind_ = Kind::loading;
    DashboardBoards boards_; // empty unless ready
};

// The kudos reactions on one race board (one metric, today, global scope).
struct BoardReactions {
    QMap<QString, QMap<QString, qint64>> counts; // row user id -> emoji -> how many gave it
    QMap<QString, QString> mine;                 // row user id -> the emoji the user gave that row

    bool operator==(const BoardReactions &) const = default;

    // A new value with the user's reaction on the row of `userId` changed to `emoji` (none: taken away): the
    // user's old emoji on that row loses one (dropped below 1), the new one gains one, and a row with no emoji
    // left leaves `counts`. Choosing the emoji already given takes one away and gives it back.
    BoardReactions toggling(const std::optional<QString> &emoji, const QString &userId) const;
};

} // namespace tarnwick
