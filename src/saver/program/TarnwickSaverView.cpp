/*
 * Ties one stage to the shared watch and to the snapshot file. The constructor loads the snapshot
 * and lays out the stage before it registers with the watch, because registering can turn the view
 * live at once. After that a single timer drives the view: animateOneFrame() runs everySecond()
 * whenever a second has passed, live or still, and steps the stage only while live. The den's rate
 * comes from applySnapshotToDen(), which prefers the watch's log of live events to the snapshot.
 * That log is shared by the views, and whichever view feeds its den prunes it.
 */
#include "TarnwickSaverView.h"

#include "platform/RegularFile.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>

#include <sys/stat.h>

#include <cmath>

namespace tarnwick {

namespace {

constexpr double liveWindow = 600;     // seconds after the newest live event in which the den follows them
// Longer than liveWindow, so the feed is still running when 600 s have passed and can move the den
// from the live events to the snapshot's rate.
constexpr double liveFeedWindow = 661; // the per-second step feeds the den this long after one
constexpr double rateWindow = 60;      // live events counted in the rate
// The snapshot is a few kilobytes; a file far larger is not the app's.
constexpr qint64 snapshotLimit = 4 * 1024 * 1024;

std::optional<TarnwickSaverView::FileTime> modified(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    // Kept as two integers because a double of epoch seconds cannot hold the nanoseconds; the
    // value is only compared for equality.
    return TarnwickSaverView::FileTime{qint64(info.st_mtim.tv_sec), info.st_mtim.tv_nsec};
}

} // namespace

TarnwickSaverView::TarnwickSaverView(ShowingWatch &watch, QQuickItem *host, bool preview, QString snapshotPath,
                                     QObject *parent)
    : QObject(parent)
    , watch_(watch)
    , host_(host)
    , preview_(preview)
    , path_(std::move(snapshotPath))
    , stage_(new SaverStage(host))
    , lastSecond_(watch.environment().now())
    , created_(watch.environment().now()) {
    stage_->setWallClock([this] { return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(now() * 1000))); });
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1000);
    connect(&timer_, &QTimer::timeout, this, &TarnwickSaverView::animateOneFrame);
    connect(host_, &QQuickItem::widthChanged, this, &TarnwickSaverView::fit);
    connect(host_, &QQuickItem::heightChanged, this, &TarnwickSaverView::fit);
    stage_->setSize(host_->size());
    reloadIfChanged();
    resize();
    log(QStringLiteral("init preview=%1 size=%2x%3")
            .arg(preview_ ? QStringLiteral("true") : QStringLiteral("false"))
            .arg(qint64(host_->width()))
            .arg(qint64(host_->height())));
    // Taken again after the loading and layout, and before add(), since the watch ranks views by
    // this time and compares it with the start of the showing.
    created_ = now();
    watch_.add(this);
    watch_.start();
    // start() does its work only for the first view of the process. For a later one it returns at
    // once, and this call is what settles whether the view is live.
    watch_.refreshLiveness();
    timer_.start();
}

TarnwickSaverView::~TarnwickSaverView() {
    watch_.remove(this);
}

double TarnwickSaverView::frameInterval() const {
    // A still view keeps ticking once a second, which everySecond() depends on.
    if (!live_) {
        return 1.0;
    }
    if (!stage_->movesConstantly()) {
        return 0.5;
    }
    // Qt Quick's software renderer paints every frame of a moving design on the processor, the token rain's over
    // the whole screen: at 30 frames a second it costs half of what 60 do, and the strips, which step by whole
    // pixels there, still fall smoothly at their few pixels a frame.
    const QQuickWindow *window = host_->window();
    const QSGRendererInterface *renderer = window != nullptr ? window->rendererInterface() : nullptr;
    const bool software = renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software;
    return software ? 1.0 / 30 : 1.0 / 60;
}

void TarnwickSaverView::resize() {
    stage_->setCompact(watch_.settingsPicker());
    stage_->setSize(host_->size());
    stage_->relayout();
}

void TarnwickSaverView::fit() {
    // Width and height report their changes separately, so one window resize can call this twice.
    // Empty sizes and a size the stage already has are passed over.
    if (host_->width() > 0 && host_->height() > 0 && stage_->size() != host_->size()) {
        log(QStringLiteral("resized %1x%2 to fit its window: %3x%4")
                .arg(qint64(stage_->width()))
                .arg(qint64(stage_->height()))
                .arg(qint64(host_->width()))
                .arg(qint64(host_->height())));
        resize();
    }
}

void TarnwickSaverView::setLive(bool live) {
    if (live == live_) {
        return;
    }
    live_ = live;
    // Rounded to whole milliseconds: 1/60 s makes a 17 ms timer and 1/30 s one of 33 ms.
    timer_.setInterval(int(std::lround(frameInterval() * 1000)));
    // Lets the next live frame that has a window log its presentation again.
    loggedPresentation_ = false;
}

void TarnwickSaverView::liveEvent(qint64 tokens, const QString &source, const QString &kind) {
    stage_->liveEvent(tokens, source, kind);
    // The watch has already logged this event, so the rate worked out here includes it.
    applySnapshotToDen();
}

void TarnwickSaverView::startAnimation() {
    if (preview_) {
        return;
    }
    // The first call in a born-hidden process sets processStarted(), so the 5 s run from that
    // call: with a first call at 100, calls before 105 are ignored and a later one begins a
    // showing.
    if (watch_.bornHidden() && now() - watch_.processStarted() < 5) {
        return;
    }
    watch_.begin(QStringLiteral("startAnimation"));
}

void TarnwickSaverView::animateOneFrame() {
    ++ticks_;
    const double t = now();
    // Goes by the clock and not by a count of ticks, as the timer's interval varies. After a delay
    // of 3 s everySecond() runs once; the missed seconds are not made up.
    if (t - lastSecond_ >= 1.0) {
        lastSecond_ = t;
        everySecond();
    }
    // Placed after the per-second work, so a still view, or one whose screens sleep, goes on
    // following the file and the rate.
    if (!live_ || watch_.screensAsleep()) {
        return;
    }
    if (!loggedPresentation_ && host_->window()) {
        loggedPresentation_ = true;
        const QQuickWindow *window = host_->window();
        const QScreen *screen = window->screen();
        const QSize screenSize = screen ? screen->geometry().size() : QSize(0, 0);
        log(QStringLiteral("presented in %1 at %2x%3 on a %4x%5 screen, screen max %6 fps, interval %7s")
                .arg(QString::fromLatin1(window->metaObject()->className()))
                .arg(qint64(stage_->width()))
                .arg(qint64(stage_->height()))
                .arg(screenSize.width())
                .arg(screenSize.height())
                .arg(screen ? qint64(screen->refreshRate()) : 0)
                .arg(frameInterval(), 0, 'f', 3));
    }
    // The stage is given the nominal interval, not the time measured since the previous tick.
    stage_->tick(frameInterval(), false);
}

void TarnwickSaverView::everySecond() {
    ++seconds_;
    const double t = now();
    if (const std::optional<double> last = watch_.lastLiveEvent(); last && t - *last < liveFeedWindow) {
        applySnapshotToDen();
    }
    if (seconds_ % 5 == 0) {
        reloadIfChanged();
    }
    if (watch_.settingsPicker() != stage_->compact()) {
        log(QStringLiteral("layout: %1")
                .arg(watch_.settingsPicker() ? QStringLiteral("compact (screen-saver settings picker)")
                                             : QStringLiteral("full")));
        resize();
        // Outside a showing the picker also decides which views are live, so a change needs more
        // than the new layout.
        watch_.refreshLiveness();
    }
    // Logged once in the life of a view, at least 10 s into a showing. The CPU time is that of the
    // whole process, all its views together: 1.5 s used in 10 s reads as 15.0%.
    if (live_ && !loggedCost_ && watch_.cpuAtSessionLog() && t - watch_.cpuAtSessionLog()->second >= 10) {
        loggedCost_ = true;
        log(QStringLiteral("design %1").arg(stage_->style().rawValue()));
        const double cpu = watch_.environment().cpuSeconds() - watch_.cpuAtSessionLog()->first;
        const double wall = t - watch_.cpuAtSessionLog()->second;
        log(QStringLiteral("process used %1s CPU in %2s showing (%3%)")
                .arg(cpu, 0, 'f', 2)
                .arg(wall, 0, 'f', 1)
                .arg(cpu / wall * 100, 0, 'f', 1));
        const DenView *den = stage_->den();
        if (den->drawCount() < 1) {
            return;
        }
        log(QStringLiteral("den frame %1 ms over %2 frames at %3x%4")
                .arg(den->drawSeconds() / double(den->drawCount()) * 1000, 0, 'f', 2)
                .arg(den->drawCount())
                .arg(qint64(stage_->width()))
                .arg(qint64(stage_->height())));
    }
    // True once the clock has left the minute the stage was laid out for. Feeding the den here
    // also drops the rate of a snapshot that has gone stale while its file stayed unchanged.
    if (SaverStage::minute(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(t * 1000)))) != stage_->laidOutMinute()) {
        applySnapshotToDen();
        resize();
    }
}

void TarnwickSaverView::reloadIfChanged() {
    const std::optional<FileTime> time = modified(path_);
    // A missing file gives none, and none equals none, so a file that stays missing is handled
    // only once.
    if (fileLooked_ && time == fileModified_) {
        return;
    }
    fileLooked_ = true;
    // Noted before the read, so an unreadable file is reported once for each change and not at
    // every look.
    fileModified_ = time;
    if (!time) {
        snapshot_.reset();
    } else {
        std::optional<ScreensaverSnapshot> decoded;
        if (const std::optional<QByteArray> bytes = platform::RegularFile::bytes(path_, 0, snapshotLimit)) {
            decoded = ScreensaverSnapshot::decode(*bytes);
        }
        if (!decoded) {
            const auto &error = watch_.environment().error;
            const QString line = QStringLiteral("snapshot at %1 could not be read").arg(path_);
            error ? error(line) : log(line);
        }
        // A failed read stores none, so an earlier snapshot is not kept on show in its place.
        snapshot_ = decoded;
    }
    const ScreensaverStyle before = stage_->style();
    stage_->setCompact(watch_.settingsPicker());
    stage_->showSnapshot(snapshot_);
    // Another design may move constantly where the old one did not, or the reverse, so the timer's
    // interval is worked out again.
    if (stage_->style() != before) {
        timer_.setInterval(int(std::lround(frameInterval() * 1000)));
        log(QStringLiteral("design: %1").arg(stage_->style().rawValue()));
    }
    applySnapshotToDen();
}

void TarnwickSaverView::applySnapshotToDen() {
    const double t = now();
    const std::optional<double> last = watch_.lastLiveEvent();
    if (last && t - *last < liveWindow) {
        auto &events = watch_.liveEvents();
        if (!events.empty()) {
            // Saved before the pruning, which may empty the log; lastLiveEvent() then still has an
            // answer.
            watch_.setLastPrunedLiveEvent(events.back().first);
        }
        // At 200, an event from 139 is dropped and one from 140 is kept, being exactly 60 s old.
        while (!events.empty() && t - events.front().first > rateWindow) {
            events.pop_front();
        }
        qint64 sum = 0;
        for (const auto &event : events) {
            sum += event.second;
        }
        // The sum over the last 60 s is already a rate per minute: events of 300 and 500 tokens
        // give 800. Events that add up to 0 tokens give 1, so recent activity still differs from
        // an empty log, which gives 0.
        const double rate = sum != 0 ? double(sum) : (events.empty() ? 0.0 : 1.0);
        stage_->showRate(rate, true);
        return;
    }
    double rate = 0;
    // Without recent live events the snapshot's own rate is used, but only if it is online, not
    // older than staleAfter and above zero; otherwise the den is given 0.
    if (snapshot_ && !snapshot_->isOffline &&
        t - double(snapshot_->updatedAt.toMSecsSinceEpoch()) / 1000 <= SaverStage::staleAfter &&
        snapshot_->tokensPerMinute > 0) {
        rate = snapshot_->tokensPerMinute;
    }
    stage_->showRate(rate, false);
}

} // namespace tarnwick

#include "moc_TarnwickSaverView.cpp"
