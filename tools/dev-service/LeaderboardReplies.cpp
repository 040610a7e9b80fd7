/*
 * Builds each board by putting the caller's figures among six fixed builders and sorting the rows
 * afresh on every call. board() is the shared step: daily() turns its rows into entries, and
 * ranks() runs it once per metric to find the user's place. The user's figures are found by metric
 * name but the builders' by position, so metrics() and the builders' columns must keep the same
 * order. Only the map of given reactions changes after construction: react() edits it and
 * reactions() counts it in.
 */
#include "LeaderboardReplies.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tarnwick::devservice {

namespace {

using Json = nlohmann::json;

// A metric's index in metrics() picks the column: "commits" is at index 2, so the first builder's
// figure is day[2] = 23. A metric added or moved there needs the same change in every row here.
struct Builder {
    const char *userId;
    const char *name;
    // The day's figures in the order of LeaderboardReplies::metrics().
    std::array<double, 6> day;
};

// Made-up builders whose order differs from board to board, so each board reads as its own.
constexpr std::array<Builder, 6> builders{{
    {"local-builder-1", "Morgan Reyes", {1840, 3, 23, 255, 21600, 12}},
    {"local-builder-2", "Priya Natarajan", {1210, 6, 12, 412, 17400, 41}},
    {"local-builder-3", "Tomasz Kowal", {760, 4, 17, 301, 9000, 6}},
    {"local-builder-4", "Ines Duarte", {415, 2, 8, 380, 12600, 27}},
    {"local-builder-5", "Kofi Asante", {230, 1, 5, 190, 5400, 19}},
    {"local-builder-6", "Sam Okafor", {95, 1, 2, 120, 2700, 3}},
}};

// A week holds about five working days; a streak and an efficiency are no sums.
double weekFigure(const QString &metric, double day) {
    // A day of 1840 "lines_net" becomes 9200 for the week, while a "streak" of 12 stays 12.
    return metric == QLatin1String("streak") || metric == QLatin1String("cost_efficiency") ? day : day * 5;
}

std::string utf8(const QString &text) {
    return text.toStdString();
}

// The builders' own reactions on every board.
Json cannedReactions() {
    return Json{{"local-builder-1", {{"🔥", 3}, {"👏", 1}}}, {"local-builder-2", {{"🚀", 2}}}};
}

// A missing key, a value that is no string and an empty string all come back as none, so react()
// needs a single test for each field.
std::optional<QString> text(const Json &body, const char *key) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string() || found->get_ref<const std::string &>().empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(found->get<std::string>());
}

} // namespace

LeaderboardReplies::LeaderboardReplies(QString yourName)
    : yourName_(std::move(yourName)) {}

const QStringList &LeaderboardReplies::metrics() {
    static const QStringList list{QStringLiteral("lines_net"),      QStringLiteral("prs"),
                                  QStringLiteral("commits"),        QStringLiteral("cost_efficiency"),
                                  QStringLiteral("active_seconds"), QStringLiteral("streak")};
    return list;
}

std::vector<LeaderboardReplies::Row> LeaderboardReplies::board(const QString &metric, const Figures &you,
                                                               bool week) const {
    // The metric must be one of metrics(): indexOf() gives -1 for another name, which would index
    // far outside the array. daily() checks it beforehand, and ranks() takes its names from the
    // list itself.
    const qsizetype index = metrics().indexOf(metric);
    std::vector<Row> rows;
    for (const Builder &builder : builders) {
        const double day = builder.day[std::size_t(index)];
        rows.push_back(Row{QString::fromLatin1(builder.userId), QString::fromUtf8(builder.name),
                           week ? weekFigure(metric, day) : day, false});
    }
    const auto own = you.find(metric);
    // The user's figure is used as passed, without weekFigure(), so for a week's board the caller
    // has to pass the week's sum.
    rows.push_back(Row{yourUserId, yourName_, own == you.end() ? 0.0 : own->second, true});
    // The sort must be stable, since the user's row was added last and so stays behind equal
    // builders. A streak of 12 ties with the first builder: 41, 27, 19, 12, then the user at rank
    // 5.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.value > b.value; });
    return rows;
}

std::optional<Json> LeaderboardReplies::daily(const QString &metric, const Figures &you) const {
    if (!metrics().contains(metric)) {
        return std::nullopt;
    }
    const std::vector<Row> rows = board(metric, you, false);
    Json entries = Json::array();
    qint64 yourRank = 0;
    for (std::size_t place = 0; place < rows.size(); ++place) {
        const Row &row = rows[place];
        entries.push_back({{"rank", place + 1},
                           {"name", utf8(row.name)},
                           {"value", row.value},
                           {"is_you", row.isYou},
                           {"user_id", utf8(row.userId)}});
        if (row.isYou) {
            yourRank = qint64(place + 1);
        }
    }
    return Json{{"today", {{"your_rank", yourRank}, {"total_users", rows.size()}, {"entries", entries}}}};
}

Json LeaderboardReplies::ranks(const Figures &you, bool week) const {
    Json list = Json::array();
    for (const QString &metric : metrics()) {
        const std::vector<Row> rows = board(metric, you, week);
        // board() adds the user's row to every board, so the search can't come back empty and
        // `own` is read without a check.
        const auto own = std::find_if(rows.begin(), rows.end(), [](const Row &row) { return row.isYou; });
        const auto rank = qint64(own - rows.begin()) + 1;
        const auto total = qint64(rows.size());
        // The share of the board the user is ahead of.
        const double ahead = double(total - rank) / double(total);
        // Rank 3 of 7 is ahead of 4 rows, 4/7 = 0.5714...: the week sends that fraction, the day
        // round(571.4) / 10 = 57.1. The user's own row counts in the total, so the first place
        // gets 85.7 and not 100.
        list.push_back({{"metric", utf8(metric)},
                        {"value", own->value},
                        {"rank", rank},
                        {"total_users", total},
                        {"percentile", week ? ahead : std::round(ahead * 1000) / 10}});
    }
    return Json{{"metrics", list}};
}

Json LeaderboardReplies::personal(qint64 currentStreak, qint64 longestStreak, const Figures &bests) {
    Json best = Json::object();
    // The bests go by these names, "lines" and not the boards' "lines_net"; one missing from the
    // map is sent as 0.
    for (const char *metric : {"lines", "prs", "commits", "active_seconds"}) {
        const auto found = bests.find(QString::fromLatin1(metric));
        best[metric] = {{"value", found == bests.end() ? 0.0 : found->second}};
    }
    return Json{{"streak", {{"current", currentStreak}, {"longest", longestStreak}}}, {"personal_bests", best}};
}

Json LeaderboardReplies::reactions(const QString &metric) const {
    Json counts = cannedReactions();
    Json mine = Json::object();
    // One emoji is held per metric and row, so "my_reactions" has a single emoji for each row. The
    // builders' own reactions are the same on every metric; the user's show just on the metric
    // they were given on.
    for (const auto &[place, emoji] : given_) {
        if (place.first != metric) {
            continue;
        }
        Json &row = counts[utf8(place.second)];
        row[utf8(emoji)] = row.value(utf8(emoji), 0) + 1;
        mine[utf8(place.second)] = utf8(emoji);
    }
    return Json{{"reactions", counts}, {"my_reactions", mine}};
}

bool LeaderboardReplies::react(const Json &body, bool give) {
    if (!body.is_object()) {
        return false;
    }
    const std::optional<QString> userId = text(body, "to_user_id");
    const std::optional<QString> metric = text(body, "metric");
    const std::optional<QString> emoji = text(body, "emoji");
    // An absent "scope" or "period" is refused too, because an empty optional differs from every
    // text. The emoji is required only for giving, as taking back goes by metric and row alone.
    if (!userId || !metric || !metrics().contains(*metric) || text(body, "scope") != QStringLiteral("global") ||
        text(body, "period") != QStringLiteral("today") || (give && !emoji)) {
        return false;
    }
    if (give) {
        given_[{*metric, *userId}] = *emoji;
    } else {
        // Taking back a reaction that was never given erases nothing and still answers true.
        given_.erase({*metric, *userId});
    }
    return true;
}

} // namespace tarnwick::devservice
