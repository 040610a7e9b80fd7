// Google Benchmark cases of the screen saver's drawn designs at 1920 by 1080: a token-rain frame step with every
// column falling, a rebuild of the rain's 100 strips (at the backing scale 2 of a view without a window), the
// rain's frame composed by rows, a
// whole paint of the dashboard and of the leaderboard with a full snapshot, and the whole per-frame work of each
// design on the stage in a window. The main is DenBench.cpp's.
#include "saver/DashboardStyleView.h"
#include "saver/DrawnStyleView.h"
#include "saver/LeaderboardStyleView.h"
#include "saver/RowCompositor.h"
#include "saver/SaverFonts.h"
#include "saver/SaverGeometry.h"
#include "saver/SaverPalette.h"
#include "saver/SaverStage.h"
#include "saver/TokenRainView.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QQuickRenderControl>
#include <QQuickWindow>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace tarnwick;

const QSizeF screen(1920, 1080);

ScreensaverSnapshot fullSnapshot() {
    ScreensaverSnapshot snapshot;
    snapshot.updatedAt = QDateTime::currentDateTimeUtc();
    snapshot.tokens = 1'284'512;
    snapshot.percentUsed = 64.2;
    snapshot.isRealQuota = true;
    snapshot.plan = QStringLiteral("Pro");
    snapshot.tokensPerMinute = 12'400;
    snapshot.resetsAt = snapshot.updatedAt.addSecs(125 * 60);
    for (int i = 0; i < 7; ++i) {
        snapshot.sevenDay.push_back({QStringLiteral("2026-03-0%1").arg(i + 1), 400'000 + i * 210'000});
    }
    snapshot.sources = std::vector<ScreensaverSnapshot::Source>{{QStringLiteral("Claude Code"), 1'002'000},
                                                                {QStringLiteral("Codex"), 282'512}};
    ScreensaverSnapshot::Leaderboard board;
    board.metric = QStringLiteral("lines shipped");
    board.fetchedAt = snapshot.updatedAt;
    board.yourRank = 12;
    board.yourValue = 1'812;
    board.totalUsers = 3512;
    for (int i = 1; i <= 25; ++i) {
        board.entries.push_back({i, QStringLiteral("shipper-number-%1").arg(i), 9000.0 - i * 300, i == 12});
    }
    snapshot.leaderboard = board;
    return snapshot;
}

void rainTickAllFalling(benchmark::State &state) {
    SaverFonts::registerOnce();
    double now = 100;
    TokenRainView view(
        nullptr, [&now] { return now; }, TokenRain::seededUniform(1));
    view.setSize(screen);
    view.updateSnapshot(fullSnapshot(), 24'000, true);
    // Long enough for every column to be given a fall, then a burst for bright ones too.
    for (int i = 0; i < 60 * 8; ++i) {
        now += 1.0 / 60;
        view.tick();
    }
    view.liveEvent(2400, QStringLiteral("claude"), QStringLiteral("answer"));
    std::size_t falling = 0;
    for (const TokenRain::Column &column : view.rain().columns) {
        falling += column.fall && column.endsAt > now;
    }
    for (auto _ : state) {
        now += 1.0 / 60;
        view.tick();
        benchmark::DoNotOptimize(view.rain().lastTick);
    }
    state.counters["columns"] = double(view.rain().columns.size());
    state.counters["falling"] = double(falling);
}
BENCHMARK(rainTickAllFalling)->Unit(benchmark::kMicrosecond);

void rainRebuild(benchmark::State &state) {
    SaverFonts::registerOnce();
    double now = 100;
    TokenRainView view(
        nullptr, [&now] { return now; }, TokenRain::seededUniform(2));
    bool wide = false;
    double seconds = 0;
    int rebuilds = 0;
    for (auto _ : state) {
        wide = !wide;
        view.setSize(QSizeF(screen.width() + (wide ? 1 : 0), screen.height()));
        seconds += view.rebuildSeconds();
        ++rebuilds;
    }
    state.counters["rebuildMilliseconds"] = seconds / rebuilds * 1e3;
}
BENCHMARK(rainRebuild)->Unit(benchmark::kMillisecond);

// The token rain's frame as the software renderer's row compositor makes it at 1920 by 1080, every column falling
// and a burst of bright strips on show: the background, the dim strips and the bright ones. With `cold`, 32 MB are
// written between two frames, as the display server reads the frame out and leaves little of it in the caches.
void rainRowFrame(benchmark::State &state, bool cold) {
    SaverFonts::registerOnce();
    double now = 100;
    // In a window, so that the strips are painted at its one pixel a point.
    QQuickRenderControl control;
    QQuickWindow window(&control);
    window.setGeometry(QRect(QPoint(), screen.toSize()));
    TokenRainView view(
        window.contentItem(), [&now] { return now; }, TokenRain::seededUniform(3));
    view.setSize(screen);
    if (view.backingScale() != 1) {
        state.SkipWithError("the strips are not painted at one pixel a point");
        return;
    }
    view.updateSnapshot(fullSnapshot(), 24'000, true);
    for (int i = 0; i < 60 * 8; ++i) {
        now += 1.0 / 60;
        view.tick();
        if (i % 30 == 0) {
            view.liveEvent(2400, QStringLiteral("claude"), QStringLiteral("answer"));
        }
    }
    QImage frame(screen.toSize(), QImage::Format_RGB32);
    frame.fill(Qt::black);
    std::vector<char> elsewhere(cold ? 32 << 20 : 0);
    std::size_t bright = 0;
    for (auto _ : state) {
        std::vector<RowCompositor::Layer> layers;
        layers.push_back({nullptr, frame.rect(), {}, qPremultiply(SaverPalette::background.rgba()), true});
        std::vector<RowCompositor::Layer> hot;
        for (std::size_t i = 0; i < view.rain().columns.size(); ++i) {
            const TokenRain::Column &column = view.rain().columns[i];
            const std::optional<QRectF> at = view.stripFrame(i, now);
            if (!at || !column.fall) {
                continue;
            }
            const QImage &strip =
                view.strips(column.fall->length, column.fall->tint)[std::size_t(column.fall->variant)];
            const QPointF corner = SaverGeometry::rect(*at, screen.height()).topLeft();
            const QRect target(QPoint(int(std::lround(corner.x())), int(std::lround(corner.y()))), strip.size());
            (column.fall->tint ? hot : layers).push_back({&strip, target, {}, 0, !column.fall->tint});
        }
        bright = hot.size();
        layers.insert(layers.end(), hot.begin(), hot.end());
        RowCompositor::compose(frame, frame.rect(), layers);
        benchmark::DoNotOptimize(frame.constBits());
        if (cold) {
            state.PauseTiming();
            std::memset(elsewhere.data(), int(bright), elsewhere.size());
            benchmark::DoNotOptimize(elsewhere.data());
            state.ResumeTiming();
        }
    }
    state.counters["brightStrips"] = double(bright);
}
BENCHMARK_CAPTURE(rainRowFrame, warm, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(rainRowFrame, cold, true)->Unit(benchmark::kMicrosecond);

template <typename View> void paintWhole(benchmark::State &state) {
    SaverFonts::registerOnce();
    View view;
    view.setSize(screen);
    view.updateSnapshot(fullSnapshot(), 12'400, true);
    for (int i = 0; i < 7; ++i) {
        view.liveEvent(1000 + i, QStringLiteral("claude"), QStringLiteral("answer"));
    }
    QImage image(screen.toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        view.paint(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(paintWhole<DashboardStyleView>)->Name("dashboardPaint")->Unit(benchmark::kMillisecond);
BENCHMARK(paintWhole<LeaderboardStyleView>)->Name("leaderboardPaint")->Unit(benchmark::kMillisecond);

// One frame of a design as the saver shows it: the stage's tick, then the scene graph's polish and sync, where
// the painted items paint into their textures. The window renders through a render control on the graphics
// layer's null backend (set in the main), so no GPU or display is timed, only our work and Qt's item updates.
// `eventEvery`: one live event every that many frames (60: a busy agent; 1: the frame that takes one).
void stageFrame(benchmark::State &state, ScreensaverStyle style, int eventEvery = 60) {
    SaverFonts::registerOnce();
    QQuickRenderControl control;
    QQuickWindow window(&control);
    window.setGeometry(QRect(QPoint(), screen.toSize()));
    if (!control.initialize()) {
        state.SkipWithError("the render control could not start");
        return;
    }
    SaverStage stage(window.contentItem());
    stage.setSize(screen);
    ScreensaverSnapshot snapshot = fullSnapshot();
    snapshot.style = style;
    stage.showSnapshot(snapshot);
    stage.showRate(24'000, true);
    // A busy agent: one live event a second.
    std::int64_t frames = 0;
    const auto frame = [&] {
        if (++frames % eventEvery == 0) {
            stage.liveEvent(2400, QStringLiteral("claude"), QStringLiteral("answer"));
        }
        stage.tick(1.0 / 60, true);
        control.polishItems();
        control.beginFrame();
        control.sync();
        control.endFrame();
    };
    // Every column of the rain given a fall, the den's pile settled, the first paints made.
    for (int i = 0; i < 60 * 8; ++i) {
        frame();
    }
    const auto *drawn = dynamic_cast<const DrawnStyleView *>(stage.styleView());
    const auto *dashboard = dynamic_cast<const DashboardStyleView *>(drawn);
    // The dashboard's feed paints in an item of its own.
    const auto paintsOf = [&] { return (drawn ? drawn->paints() : 0) + (dashboard ? dashboard->feedPaints() : 0); };
    const int paintsBefore = paintsOf();
    const std::int64_t framesBefore = frames;
    for (auto _ : state) {
        frame();
    }
    if (drawn) {
        state.counters["paintsPerFrame"] = double(paintsOf() - paintsBefore) / double(frames - framesBefore);
    }
}
BENCHMARK_CAPTURE(stageFrame, matrix, ScreensaverStyle::matrix)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stageFrame, den, ScreensaverStyle::den)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stageFrame, dashboard, ScreensaverStyle::dashboard)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(stageFrame, leaderboard, ScreensaverStyle::leaderboard)->Unit(benchmark::kMicrosecond);
// The dashboard's frame that takes a live event and repaints its feed.
BENCHMARK_CAPTURE(stageFrame, dashboardLiveEvent, ScreensaverStyle::dashboard, 1)->Unit(benchmark::kMicrosecond);

} // namespace
