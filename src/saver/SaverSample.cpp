/*
 * Builds one fixed snapshot around the moment it is given: the text and counts are constants, and
 * only the dates and the style vary with the arguments and the system's time zone.
 */
#include "saver/SaverSample.h"

#include <QTimeZone>

namespace tarnwick {

ScreensaverSnapshot SaverSample::snapshot(ScreensaverStyle style, const QDateTime &now) {
    ScreensaverSnapshot sample;
    sample.version = 1;
    sample.updatedAt = now.addSecs(-20);
    sample.tokens = 482316;
    sample.percentUsed = 41;
    sample.isRealQuota = true;
    sample.plan = QStringLiteral("Max 5x");
    sample.isOffline = false;
    sample.tokensPerMinute = tokensPerMinute;
    // 8010 s is 2h 13m 30s, and SaverStage::resetText() drops the seconds, so the text stays at 2h
    // 13m for a clock up to 30 s later.
    sample.resetsAt = now.addSecs(8010);
    constexpr std::array<qint64, 7> days = {1310000, 2620000, 1770000, 3390000, 2430000, 540000, 2180000};
    const QDateTime local = now.toTimeZone(QTimeZone::systemTimeZone());
    for (int i = 0; i < 7; ++i) {
        sample.sevenDay.push_back(
            {local.addSecs(qint64(i - 6) * 86400).toString(QStringLiteral("yyyy-MM-dd")), days[size_t(i)]});
    }
    sample.style = style;
    // The two sources add up to `tokens` above: 390676 + 91640 = 482316.
    sample.sources = std::vector<ScreensaverSnapshot::Source>{{QStringLiteral("Claude Code"), 390676},
                                                              {QStringLiteral("Codex"), 91640}};
    ScreensaverSnapshot::Leaderboard board;
    board.metric = QStringLiteral("lines shipped");
    board.fetchedAt = now;
    board.yourRank = 3;
    board.yourValue = 3561;
    board.totalUsers = 48;
    const struct {
        qint64 rank;
        const char *name;
        double value;
    } rows[] = {{1, "ferris", 4812},   {2, "tidepool", 3977}, {3, "you", 3561},   {4, "brine", 2940},
                {5, "nautilus", 2210}, {6, "coral", 1785},    {7, "pebble", 1402}};
    // The flagged row, rank 3, must carry the same rank and value as yourRank and yourValue above.
    for (const auto &row : rows) {
        board.entries.push_back({row.rank, QString::fromLatin1(row.name), row.value, row.rank == 3});
    }
    sample.leaderboard = board;
    return sample;
}

} // namespace tarnwick
