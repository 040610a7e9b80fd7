/*
 * Turns the day's figures and the state of the boards into what the dashboard's tiles show and
 * say. For the streak and best-day tiles, personal() first finds the user's figures in the boards;
 * the text and row builders work from those, and the tile functions add titles, notes and page
 * paths. The content functions choose between real content, a waiting or quiet view and the
 * boards' own note, using the same helpers, so that choice and the spoken summary rest on the same
 * data. Nothing is kept between calls.
 */
#include "dashboard/DashboardView.h"

#include "awake/AwakeText.h"
#include "dashboard/DashboardDecode.h"
#include "saver/SevenDayBurn.h"

#include <QStringList>

#include <algorithm>

namespace tarnwick {

namespace {

const QString linesNet = QStringLiteral("lines_net");
// bestRows stores this key in a row and valueText compares against it to choose the duration
// format, so both must use the same string.
const QString activeSeconds = QStringLiteral("active_seconds");

} // namespace

QString DashboardView::Tile::spokenName() const {
    return summary ? title + QStringLiteral(": ") + *summary : title;
}

QString DashboardView::costText(double usd) {
    // Cents are dropped from 100 dollars up. The test looks at the unrounded amount, so 99.5 gives
    // "$99.50", 100.4 gives "$100" and 99.996 still takes the first format and gives "$100.00".
    return usd >= 100 ? QString::asprintf("$%.0f", usd) : QString::asprintf("$%.2f", usd);
}

QString DashboardView::durationText(double seconds) {
    return DashboardDecode::hoursMinutes(seconds)
        .replace(QStringLiteral(" h"), QStringLiteral("h"))
        .replace(QStringLiteral(" m"), QStringLiteral("m"));
}

QString DashboardView::valueText(double value, const QString &metric) {
    // Only active time carries its units. Other metrics are bare numbers here, unlike
    // DashboardDecode::valueText, which adds a noun such as "PRs".
    return metric == activeSeconds ? durationText(value) : DashboardDecode::grouped(value);
}

QString DashboardView::countWord(qint64 count, const QString &singular, const QString &plural) {
    return count == 1 ? singular : plural;
}

const DashboardPersonal *DashboardView::personal(const DashboardState &state) {
    const DashboardBoards *boards = state.boards();
    // The pointer leads into the boards held by the state, so it must not be kept longer than they
    // are. Null covers both a state without boards and boards without personal figures.
    return boards != nullptr && boards->personal ? &*boards->personal : nullptr;
}

QString DashboardView::todaySpoken(const DashboardToday &today) {
    // Says more than figures() shows: sessions, commits and cost efficiency are added, and the
    // active time keeps its spaced form, "2 h 5 m".
    QStringList parts{
        SevenDayBurn::formatTokens(today.tokens) + QStringLiteral(" tokens"),
        costText(today.costUsd) + QStringLiteral(" cost"),
        DashboardDecode::hoursMinutes(today.activeSeconds) + QStringLiteral(" active"),
        AwakeText::count(today.prs, QStringLiteral("PR merged"), QStringLiteral("PRs merged")),
        AwakeText::count(today.sessions, QStringLiteral("session"), QStringLiteral("sessions")),
        AwakeText::count(today.commits, QStringLiteral("commit"), QStringLiteral("commits")),
    };
    // Left out altogether when there are no tokens or no cost, so the sentence does not end in an
    // empty part.
    if (const std::optional<QString> efficiency = DashboardDecode::costEfficiency(today)) {
        parts.append(*efficiency);
    }
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> DashboardView::streakSpoken(const DashboardState &state) {
    const DashboardPersonal *bests = personal(state);
    if (bests == nullptr) {
        return std::nullopt;
    }
    // A streak of 3 with a record of 7 ends in ", record 7. 5 more days to beat your record."
    return AwakeText::count(bests->currentStreak, QStringLiteral("day"), QStringLiteral("days")) +
           QStringLiteral(", record ") + QString::number(bests->longestStreak) + QStringLiteral(". ") +
           DashboardDecode::streakSummary(bests->currentStreak, bests->longestStreak);
}

std::vector<DashboardView::BestDayRow> DashboardView::bestRows(const DashboardState &state,
                                                               const std::optional<DashboardToday> &today) {
    const DashboardPersonal *bests = personal(state);
    if (bests == nullptr) {
        return {};
    }
    // Without figures for today the rows compare zeros with the bests, so they still appear before
    // the day's figures arrive.
    const DashboardToday figures = today.value_or(DashboardToday{});
    const BestDayRow candidates[] = {
        {QStringLiteral("Lines"), double(figures.linesNet), bests->bestLines, linesNet},
        {QStringLiteral("PRs"), double(figures.prs), bests->bestPRs, QStringLiteral("prs")},
        {QStringLiteral("Active time"), figures.activeSeconds, bests->bestActiveSeconds, activeSeconds},
    };
    std::vector<BestDayRow> rows;
    for (const BestDayRow &row : candidates) {
        // A metric without a best yet is dropped, which keeps texts like "0 of 0" out. If all
        // three are dropped, bestSpoken gives nothing and bestContent turns quiet.
        if (row.best > 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::optional<QString> DashboardView::bestSpoken(const std::vector<BestDayRow> &rows) {
    if (rows.empty()) {
        return std::nullopt;
    }
    QStringList parts;
    for (const BestDayRow &row : rows) {
        parts.append(row.label + QLatin1Char(' ') + valueText(row.today, row.metric) + QStringLiteral(" of ") +
                     valueText(row.best, row.metric));
    }
    return parts.join(QStringLiteral(", "));
}

DashboardView::BestRowView DashboardView::bestRowView(const BestDayRow &row) {
    // The share is for the bar and stays between 0 and 1, while beaten compares the raw values:
    // 150 against 100 gives a full bar and a new best. A negative net of lines gives an empty bar,
    // and equalling the best does not count as beating it.
    const double share = row.best > 0 ? std::clamp(row.today / row.best, 0.0, 1.0) : 0.0;
    return {row.label, valueText(row.today, row.metric), valueText(row.best, row.metric), share, row.today > row.best,
            row.metric};
}

DashboardView::Tile DashboardView::todayTile(const std::optional<DashboardToday> &today, bool awaitingFirstPoll) {
    Tile tile{QStringLiteral("Today\u2019s numbers"), std::nullopt, std::nullopt, QStringLiteral("/dashboard")};
    // With neither figures nor a first poll to wait for, the summary stays unset and the tile is
    // read as its title alone.
    if (today) {
        tile.summary = todaySpoken(*today);
    } else if (awaitingFirstPoll) {
        tile.summary = QStringLiteral("loading");
    }
    return tile;
}

DashboardView::Tile DashboardView::streakTile(const DashboardState &state) {
    Tile tile{QStringLiteral("Streak"), std::nullopt, streakSpoken(state), QStringLiteral("/achievements")};
    // A record of 0 gets no note, though the spoken summary still mentions it.
    if (const DashboardPersonal *bests = personal(state); bests != nullptr && bests->longestStreak >= 1) {
        tile.note = QStringLiteral("record ") + QString::number(bests->longestStreak);
    }
    // "loading" only fills a gap: a summary built from personal figures is kept. In the other
    // states a missing summary stays missing.
    if (!tile.summary && state.kind() == DashboardState::Kind::loading) {
        tile.summary = QStringLiteral("loading");
    }
    return tile;
}

DashboardView::Tile DashboardView::bestTile(const DashboardState &state, const std::optional<DashboardToday> &today) {
    Tile tile{QStringLiteral("Against your best day"), std::nullopt, bestSpoken(bestRows(state, today)),
              QStringLiteral("/achievements")};
    if (!tile.summary && state.kind() == DashboardState::Kind::loading) {
        tile.summary = QStringLiteral("loading");
    }
    return tile;
}

DashboardView::TodayContent DashboardView::todayContent(const std::optional<DashboardToday> &today,
                                                        bool awaitingFirstPoll) {
    // Figures win over the waiting flag, in the same order as todayTile, so the view and its
    // spoken summary agree.
    if (today) {
        return TodayContent::figures;
    }
    return awaitingFirstPoll ? TodayContent::waiting : TodayContent::quiet;
}

DashboardView::StreakContent DashboardView::streakContent(const DashboardState &state) {
    // Until the boards are ready the tile leaves the explanation to their note. Quiet means
    // something else: the boards are there but hold no personal figures.
    if (state.kind() != DashboardState::Kind::ready) {
        return StreakContent::boardsQuiet;
    }
    return personal(state) != nullptr ? StreakContent::streak : StreakContent::quiet;
}

DashboardView::BestContent DashboardView::bestContent(const DashboardState &state,
                                                      const std::optional<DashboardToday> &today) {
    if (state.kind() != DashboardState::Kind::ready) {
        return BestContent::boardsQuiet;
    }
    // Builds the rows just to see whether any survive the filter, so the choice can't differ from
    // what bestRows returns for the same input.
    return bestRows(state, today).empty() ? BestContent::quiet : BestContent::rows;
}

std::vector<DashboardView::Figure> DashboardView::figures(const DashboardToday &today) {
    // Value and label stay apart so that they can be styled separately. The label of the last
    // figure follows its count: 1 gives "PR merged", 0 and 2 give "PRs merged".
    return {
        {SevenDayBurn::formatTokens(today.tokens), QStringLiteral("tokens")},
        {costText(today.costUsd), QStringLiteral("cost")},
        {durationText(today.activeSeconds), QStringLiteral("active")},
        {DashboardDecode::grouped(double(today.prs)),
         countWord(today.prs, QStringLiteral("PR merged"), QStringLiteral("PRs merged"))},
    };
}

} // namespace tarnwick
