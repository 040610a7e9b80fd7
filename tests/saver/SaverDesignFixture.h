#pragma once

// What the tests of the drawn designs share: finding marks by role, and a snapshot of a realistic working day.
#include "saver/SaverMarks.h"
#include "saver/ScreensaverSnapshot.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QString>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tarnwick::test {

inline std::vector<SaverMark> withRole(const std::vector<SaverMark> &marks, const QString &role) {
    std::vector<SaverMark> found;
    std::copy_if(marks.begin(), marks.end(), std::back_inserter(found),
                 [&role](const SaverMark &mark) { return mark.role == role; });
    return found;
}

// The one mark of a role; a failure (and an empty mark) when there is not exactly one.
inline SaverMark one(const std::vector<SaverMark> &marks, const QString &role) {
    const std::vector<SaverMark> found = withRole(marks, role);
    EXPECT_EQ(found.size(), 1u) << role.toStdString();
    return found.empty() ? SaverMark() : found.front();
}

inline QStringList roles(const std::vector<SaverMark> &marks) {
    QStringList list;
    for (const SaverMark &mark : marks) {
        list << mark.role;
    }
    return list;
}

inline void expectRect(const QRectF &actual, const QRectF &expected, const char *what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9) << what;
}

inline const QDateTime &testNow() {
    static const QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(15, 0), QTimeZone::utc());
    return now;
}

// A busy afternoon: a real quota two thirds used, a week of bars, two tools and a board of five.
inline ScreensaverSnapshot workingDay() {
    ScreensaverSnapshot snapshot;
    snapshot.updatedAt = testNow().addSecs(-30);
    snapshot.tokens = 1'284'512;
    snapshot.percentUsed = 64.2;
    snapshot.isRealQuota = true;
    snapshot.plan = QStringLiteral("Pro");
    snapshot.tokensPerMinute = 12'400;
    snapshot.resetsAt = testNow().addSecs(125 * 60);
    snapshot.sevenDay = {{QStringLiteral("2026-02-26"), 820'000},   {QStringLiteral("2026-02-27"), 1'450'000},
                         {QStringLiteral("2026-02-28"), 310'000},   {QStringLiteral("2026-03-01"), 0},
                         {QStringLiteral("2026-03-02"), 2'100'000}, {QStringLiteral("2026-03-03"), 1'760'000},
                         {QStringLiteral("2026-03-04"), 1'284'512}};
    snapshot.sources = std::vector<ScreensaverSnapshot::Source>{{QStringLiteral("Claude Code"), 1'002'000},
                                                                {QStringLiteral("Codex"), 282'512}};
    ScreensaverSnapshot::Leaderboard board;
    board.metric = QStringLiteral("lines shipped");
    board.fetchedAt = testNow().addSecs(-300);
    board.yourRank = 4;
    board.yourValue = 1'812;
    board.totalUsers = 3512;
    board.entries = {{1, QStringLiteral("harbourlight"), 6'204, false},
                     {2, QStringLiteral("dev42"), 4'980, false},
                     {3, QStringLiteral("mira.k"), 3'016, false},
                     {4, QStringLiteral("sam"), 1'812, true},
                     {5, QStringLiteral("tidewater"), 1'240, false}};
    snapshot.leaderboard = board;
    return snapshot;
}

// Keeps a picture under the build tree for a look by eye.
inline void keepPicture(const QImage &picture, const QString &name) {
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(folder + QLatin1Char('/') + name, "PNG"));
}

} // namespace tarnwick::test
