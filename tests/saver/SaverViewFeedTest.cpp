// The saver program's view with a driven clock: the den's rate from live events and from the snapshot, and
// the snapshot file's reload by its modification time.
#include "saver/program/TarnwickSaverView.h"

#include "FifoWatchdog.h"
#include "SaverDesignFixture.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Drives a TarnwickSaverView without a desktop or a real clock. The environment's lambdas read and
// write this object's own fields, so a test sets `now`, `marker` and the file, steps the view,
// then looks at `lines`, `errors` and the den's scene. They capture `this`, so a Feed must stay
// where it was built. `view` is declared last and so destroyed first, while the watch and host it
// was given still exist.
struct Feed {
    Feed() {
        ShowingEnvironment environment;
        environment.now = [this] { return now; };
        environment.screens = [] { return 1; };
        environment.engineRunning = [] { return false; };
        environment.settingsPicker = [] { return false; };
        environment.secondsSinceInput = [] { return 1000.0; };
        environment.stopMarkerModified = [this] { return marker; };
        environment.cpuSeconds = [] { return 0.0; };
        environment.log = [this](const QString &line) { lines << line; };
        environment.error = [this](const QString &line) { errors << line; };
        watch = std::make_unique<ShowingWatch>(environment);
        host.setSize(QSizeF(1440, 900));
        path = folder.filePath(QStringLiteral("snapshot.json"));
    }
    // Gives the file an explicit whole-second modification time, so whether the view sees a change
    // depends on the test's number and not on how fast the test runs. The ASSERT macros need a
    // void function, and a failure returns only from this helper.
    void write(const QByteArray &bytes, qint64 mtime) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // Closing flushes QFile's buffer. A flush after utimensat would replace the chosen time
        // with the current one.
        file.close();
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    }
    // The view loads the file while it is being constructed, so a test that wants a snapshot from
    // the start calls write() first. The timer is stopped so that only secondsUntil() runs the
    // per-second step.
    void make() {
        view = std::make_unique<TarnwickSaverView>(*watch, &host, false, path);
        view->stopTimer();
    }
    // Runs the per-second step until `until` on the clock.
    void secondsUntil(double until) {
        // The clock moves before the step, so the last step sees `until` itself. From start to
        // start + 60 that makes 60 steps; a time already reached makes none.
        while (now < until) {
            now += 1;
            view->everySecond();
        }
    }
    double rate() const { return view->stage()->den()->scene().tokensPerMinute; }
    bool live() const { return view->stage()->den()->scene().liveMode; }

    // Starts at testNow(), the moment denDay() stamps on its snapshot, so that snapshot is 0 s old
    // when a test begins.
    double now = double(testNow().toSecsSinceEpoch());
    std::optional<double> marker;
    QStringList lines;
    QStringList errors;
    std::unique_ptr<ShowingWatch> watch;
    QQuickItem host;
    QTemporaryDir folder;
    QString path;
    std::unique_ptr<TarnwickSaverView> view;
};

ScreensaverSnapshot denDay() {
    ScreensaverSnapshot snapshot = workingDay();
    snapshot.style = ScreensaverStyle::den;
    snapshot.updatedAt = testNow();
    // A rate no live event in these tests produces, so reading 2500 proves the value came from the
    // snapshot.
    snapshot.tokensPerMinute = 2500;
    return snapshot;
}

TEST(SaverViewFeed, AZeroTokenEventGivesOneThenNothingWhileLiveThenTheSnapshotsRate) {
    Feed feed;
    feed.write(denDay().encoded(), 100);
    feed.make();
    ASSERT_TRUE(feed.view->isLive());
    EXPECT_EQ(feed.rate(), 2500);
    EXPECT_FALSE(feed.live());

    const double start = feed.now;
    // Zero tokens still count as a sign of life: the rate becomes 1.0 at once, with no step in
    // between.
    feed.watch->liveEvent({0, QStringLiteral("claude"), QStringLiteral("answer")});
    EXPECT_EQ(feed.rate(), 1.0);
    EXPECT_TRUE(feed.live());
    feed.secondsUntil(start + 60);
    EXPECT_EQ(feed.rate(), 1.0);
    // The event still counts at an age of 60 s and no longer at 61 s. Live mode outlasts it, so
    // the rate is 0 and not the snapshot's 2500.
    feed.secondsUntil(start + 61);
    EXPECT_EQ(feed.rate(), 0);
    EXPECT_TRUE(feed.live());
    feed.secondsUntil(start + 599);
    EXPECT_TRUE(feed.live());
    // From 600 s on the snapshot's rate, fed every second until 661 s. The snapshot is stale by then.
    ScreensaverSnapshot fresh = denDay();
    // Stamped 590 s after the start, this snapshot is only 10 s old when live mode ends at 600 s.
    // Its new file time, 200 instead of 100, is what makes reloadIfChanged() read it.
    fresh.updatedAt = QDateTime::fromSecsSinceEpoch(qint64(start + 590));
    feed.write(fresh.encoded(), 200);
    feed.view->reloadIfChanged();
    feed.secondsUntil(start + 600);
    EXPECT_FALSE(feed.live());
    EXPECT_EQ(feed.rate(), 2500);
}

TEST(SaverViewFeed, OfflineOrStaleSnapshotsGiveNoRate) {
    struct Case {
        bool offline;
        qint64 age;
        double tokensPerMinute;
        double rate;
    };
    // The age limit is inclusive: 2700 s still gives 2500, 2701 s gives 0. Being offline gives 0
    // even at age 0, and a negative rate of -4 is shown as 0.
    const Case cases[] = {{false, 2700, 2500, 2500}, {false, 2701, 2500, 0}, {true, 0, 2500, 0}, {false, 0, -4, 0}};
    for (const Case &c : cases) {
        // A new Feed for each case brings its own folder, clock and view, so no earlier snapshot
        // or file time carries over.
        Feed feed;
        ScreensaverSnapshot snapshot = denDay();
        snapshot.isOffline = c.offline;
        snapshot.tokensPerMinute = c.tokensPerMinute;
        snapshot.updatedAt = testNow().addSecs(-c.age);
        feed.write(snapshot.encoded(), 100);
        feed.make();
        EXPECT_EQ(feed.rate(), c.rate) << c.age;
    }
}

TEST(SaverViewFeed, TheFileIsReadWhenItsTimeChangesAndACorruptOneLogsOncePerTime) {
    Feed feed;
    feed.make(); // no file: no snapshot, no error, and the empty state that sends the user to the app
    EXPECT_FALSE(feed.view->snapshot());
    EXPECT_TRUE(feed.errors.isEmpty());
    EXPECT_EQ(feed.view->stage()->style(), ScreensaverStyle::den);
    EXPECT_EQ(feed.view->stage()->styleView(), nullptr);
    EXPECT_TRUE(roles(feed.view->stage()->marks()).contains(QStringLiteral("empty.title")));

    ScreensaverSnapshot dashboard = denDay();
    // The empty stage already reports den, so the file starts as dashboard to make the later move
    // to den a real change of design. The count of 1 covers the whole log, which shows that the
    // empty state did not log a den design.
    dashboard.style = ScreensaverStyle::dashboard;
    feed.write(dashboard.encoded(), 90);
    feed.secondsUntil(feed.now + 5);
    ASSERT_TRUE(feed.view->snapshot());
    EXPECT_EQ(feed.view->stage()->style(), ScreensaverStyle::dashboard);
    feed.write(denDay().encoded(), 100);
    feed.secondsUntil(feed.now + 5);
    ASSERT_TRUE(feed.view->snapshot());
    EXPECT_EQ(feed.view->stage()->style(), ScreensaverStyle::den);
    EXPECT_EQ(feed.lines.count(QStringLiteral("design: den")), 1);

    // A rewrite that keeps the time is not seen.
    ScreensaverSnapshot other = denDay();
    // A token count unlike denDay()'s tells which version of the file the view holds.
    other.tokens = 7;
    feed.write(other.encoded(), 100);
    feed.secondsUntil(feed.now + 5);
    EXPECT_EQ(feed.view->snapshot()->tokens, denDay().tokens);

    // The time counts to the nanosecond.
    const struct timespec times[2] = {{100, 5}, {100, 5}};
    // The bytes with 7 tokens are already on disk. Only the nanoseconds go from 0 to 5, and that
    // alone brings the second read.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(feed.path).constData(), times, 0), 0);
    feed.secondsUntil(feed.now + 5);
    EXPECT_EQ(feed.view->snapshot()->tokens, 7);

    feed.write("{ not json", 300);
    // Fifteen steps over one unchanged time give a single error, so a failed read is not repeated
    // until the time changes. The earlier good snapshot is dropped, not kept.
    feed.secondsUntil(feed.now + 15);
    EXPECT_EQ(feed.errors, QStringList({QStringLiteral("snapshot at %1 could not be read").arg(feed.path)}));
    EXPECT_FALSE(feed.view->snapshot());
    feed.write("{ still not json", 301);
    feed.secondsUntil(feed.now + 5);
    EXPECT_EQ(feed.errors.size(), 2);

    feed.write(denDay().encoded(), 302);
    feed.secondsUntil(feed.now + 5);
    ASSERT_TRUE(feed.view->snapshot());
    // Marks the end of the log so far, so the last check looks only at lines added after the file
    // was removed.
    const qsizetype lines = feed.lines.size();
    ASSERT_TRUE(QFile::remove(feed.path));
    feed.secondsUntil(feed.now + 5);
    EXPECT_FALSE(feed.view->snapshot());
    EXPECT_TRUE(roles(feed.view->stage()->marks()).contains(QStringLiteral("empty.title")));
    EXPECT_EQ(feed.errors.size(), 2);
    EXPECT_FALSE(feed.lines.mid(lines).join(QLatin1Char('\n')).contains(QStringLiteral("snapshot")));
}

TEST(SaverViewFeed, AFifoAtTheSnapshotIsNotWaitedOnAndReadsAsUnreadable) {
    Feed feed;
    ASSERT_EQ(::mkfifo(QFile::encodeName(feed.path).constData(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, which would hang the
    // saver. The watchdog has to exist before make(), because the constructor already reads the
    // path.
    FifoWatchdog watchdog({feed.path});
    feed.make();
    EXPECT_TRUE(watchdog.finish()) << "the FIFO was opened as a file";
    EXPECT_FALSE(feed.view->snapshot());
    EXPECT_EQ(feed.errors, QStringList({QStringLiteral("snapshot at %1 could not be read").arg(feed.path)}));
}

TEST(SaverViewFeed, TheFrameIntervalFollowsLivenessAndTheDesign) {
    Feed feed;
    ScreensaverSnapshot snapshot = denDay();
    snapshot.style = ScreensaverStyle::dashboard;
    feed.write(snapshot.encoded(), 100);
    feed.make();
    EXPECT_EQ(feed.view->frameInterval(), 0.5);
    // Ending the showing slows the dashboard from a frame every 0.5 s to one every 1.0 s. The
    // matrix file is then loaded while nothing is showing, and begin() brings the design's own
    // rate, 1/60 s.
    feed.watch->end(QStringLiteral("ActiveChanged(false)"));
    EXPECT_EQ(feed.view->frameInterval(), 1.0);
    snapshot.style = ScreensaverStyle::matrix;
    feed.write(snapshot.encoded(), 200);
    feed.view->reloadIfChanged();
    feed.watch->begin(QStringLiteral("ActiveChanged(true)"));
    EXPECT_NEAR(feed.view->frameInterval(), 1.0 / 60, 1e-12);
}

// Where the window is drawn by Qt Quick's software renderer (as the tests' windows are), a design that moves all
// the time is drawn at half the rate.
TEST(SaverViewFeed, OnTheSoftwareRendererAMovingDesignRunsAtThirtyFrames) {
    // Declared before the Feed so that it outlives the host item placed in it. setParentItem()
    // sets only the visual parent, so the window does not delete the host.
    QQuickWindow window;
    Feed feed;
    feed.host.setParentItem(window.contentItem());
    ASSERT_NE(window.rendererInterface(), nullptr);
    ASSERT_EQ(window.rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    ScreensaverSnapshot snapshot = denDay();
    snapshot.style = ScreensaverStyle::matrix;
    feed.write(snapshot.encoded(), 100);
    feed.make();
    EXPECT_NEAR(feed.view->frameInterval(), 1.0 / 30, 1e-12);
    // The dashboard already draws only twice a second, so the software renderer leaves its 0.5 s
    // alone, as it does the 1.0 s after the end.
    snapshot.style = ScreensaverStyle::dashboard;
    feed.write(snapshot.encoded(), 200);
    feed.view->reloadIfChanged();
    EXPECT_EQ(feed.view->frameInterval(), 0.5);
    feed.watch->end(QStringLiteral("ActiveChanged(false)"));
    EXPECT_EQ(feed.view->frameInterval(), 1.0);
}

TEST(SaverViewFeed, ABornHiddenProcessBeginsOnlyOnARealStart) {
    Feed feed;
    // A stop marker 2 s before the clock makes the process count as born hidden. It is set before
    // make(), which logs the decision.
    feed.marker = feed.now - 2;
    feed.make();
    EXPECT_TRUE(feed.lines.contains(QStringLiteral("born hidden, staying still")));
    feed.view->startAnimation();
    EXPECT_FALSE(feed.watch->showing());
    EXPECT_FALSE(feed.view->isLive());
    EXPECT_EQ(feed.view->frameInterval(), 1.0);
    feed.now += 5; // five seconds after the first start the host's start counts again
    feed.view->startAnimation();
    EXPECT_TRUE(feed.watch->showing());
    EXPECT_TRUE(feed.lines.contains(QStringLiteral("showing (startAnimation)")));
    EXPECT_TRUE(feed.view->isLive());

    // A preview never begins a showing.
    Feed preview;
    preview.marker = preview.now - 2;
    // Built by hand because make() always passes false for the preview flag. With the same recent
    // marker the preview is live, yet startAnimation() leaves the watch not showing.
    preview.view = std::make_unique<TarnwickSaverView>(*preview.watch, &preview.host, true, preview.path);
    preview.view->startAnimation();
    EXPECT_FALSE(preview.watch->showing());
    EXPECT_TRUE(preview.view->isLive());
}

} // namespace
