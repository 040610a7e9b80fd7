#include "usage/LiveActivityWatcher.h"

#include "RunTask.h"
#include "TempHome.h"
#include "platform/Clock.h"

#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using tarnwick::LiveActivityWatcher;
using tarnwick::platform::ManualClock;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

// The engine's watcher hands the tails of recent logs over one log per event-loop turn, so priming many
// large logs never blocks the main thread in one long step.
TEST(AwakeWatcherPriming, RecentTailsArriveLogByLogOverEventLoopTurns) {
    TempHome home;
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    for (const QString &name : names) {
        home.write(QStringLiteral(".claude/projects/-p-%1/s.jsonl").arg(name),
                   QByteArrayLiteral("{\"n\":1}\n{\"n\":2}\n"));
    }
    ManualClock clock(QDateTime::currentDateTimeUtc());
    QStringList delivered;
    int turnsSeen = 0;
    int sameTurn = 0;
    bool markerPending = false;
    LiveActivityWatcher watcher(
        LiveActivityWatcher::defaultRoots(), clock,
        [&](const QString &path, const QList<QByteArray> &lines, const std::optional<QDateTime> &date) {
            EXPECT_EQ(lines.size(), 2);
            EXPECT_TRUE(date.has_value());
            delivered.append(path);
            if (markerPending)
                ++sameTurn; // the marker set after the previous log has not run yet: no turn in between
            // A zero timer made now fires before any the watcher makes after this call returns.
            markerPending = true;
            auto *marker = new QTimer(&watcher);
            marker->setSingleShot(true);
            marker->setInterval(0);
            QObject::connect(marker, &QTimer::timeout, marker, [&, marker] {
                markerPending = false;
                ++turnsSeen;
                marker->deleteLater();
            });
            marker->start();
        },
        LiveActivityWatcher::keepAwakePrimeTail);
    QSignalSpy started(&watcher, &LiveActivityWatcher::watchingStarted);
    QSignalSpy primed(&watcher, &LiveActivityWatcher::primed);
    watcher.start();
    EXPECT_TRUE(watcher.isPriming());
    ASSERT_TRUE(waitUntil([&] { return started.count() > 0; }));
    EXPECT_EQ(primed.count(), 1);
    EXPECT_FALSE(watcher.isPriming());
    ASSERT_EQ(delivered.size(), 3);
    EXPECT_EQ(sameTurn, 0);
    QStringList sorted = delivered;
    sorted.sort();
    EXPECT_EQ(sorted.size(), 3);
    EXPECT_TRUE(waitUntil([&] { return turnsSeen == 3; }));
}
