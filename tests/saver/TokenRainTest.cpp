// The token rain: the grid and the strip images per size, bursts, the activity, streaming and the idle rain on
// a seeded random source and a driven clock, where each column's strip and count are, and a picture at 1440 by
// 900 (test-artifacts/saver-token-rain.png).
#include "saver/TokenRain.h"
#include "saver/SaverFonts.h"
#include "saver/SaverGeometry.h"
#include "saver/SaverPalette.h"
#include "saver/TokenRainOverlay.h"
#include "saver/TokenRainView.h"

#include "QmlTestEngine.h"
#include "SaverDesignFixture.h"

#include <gtest/gtest.h>

#include <QPropertyAnimation>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;
using Tint = TokenRain::Tint;

namespace {

// A rain of 125 columns (3000 by 1000) on a seeded source, its columns all free at `now`.
TokenRain freshRain(double now = 100) {
    TokenRain rain;
    rain.uniform = TokenRain::seededUniform(7);
    EXPECT_TRUE(rain.resize(QSizeF(3000, 1000), now - 10));
    return rain;
}

int bright(const TokenRain &rain, double now) {
    return rain.busyBright(now);
}

TEST(TokenRain, TheGridAndTheStripsFollowTheSize) {
    EXPECT_DOUBLE_EQ(TokenRain::glyphFor(QSizeF(100, 100)), 10);
    EXPECT_DOUBLE_EQ(TokenRain::glyphFor(QSizeF(3000, 1000)), 24);
    EXPECT_DOUBLE_EQ(TokenRain::glyphFor(QSizeF(1920, 1080)), 26);
    EXPECT_DOUBLE_EQ(TokenRain::padFor(24), 11);
    EXPECT_DOUBLE_EQ(TokenRain::padFor(26), 12);
    EXPECT_EQ(TokenRain::stripPixels(28, 24, 2, false), QSize(48, 1344));
    EXPECT_EQ(TokenRain::stripPixels(28, 24, 2, true), QSize(92, 1344));
    EXPECT_EQ(TokenRain::stripPixels(28, 26, 2, true), QSize(100, 1456));

    SaverFonts::registerOnce();
    double now = 50;
    TokenRainView view(
        nullptr, [&now] { return now; }, TokenRain::seededUniform(3));
    view.setSize(QSizeF(100, 100));
    EXPECT_DOUBLE_EQ(view.rain().glyph, 10);
    EXPECT_EQ(view.rain().columns.size(), 10u);

    view.setSize(QSizeF(3000, 1000));
    const TokenRain &rain = view.rain();
    EXPECT_DOUBLE_EQ(rain.glyph, 24);
    ASSERT_EQ(rain.columns.size(), 125u);
    EXPECT_DOUBLE_EQ(rain.columns[124].x, 24 * 124);
    for (const TokenRain::Column &column : rain.columns) {
        EXPECT_GE(column.endsAt, now);
        EXPECT_LE(column.endsAt, now + 3);
        EXPECT_FALSE(column.fall);
    }
    // Without a window the strips are made at scale 2: 5 lengths × 4 kinds × 5 variants.
    EXPECT_DOUBLE_EQ(view.backingScale(), 2);
    int images = 0;
    for (int length : TokenRain::lengths) {
        images += int(view.strips(length).size());
        for (Tint tint : TokenRain::tints) {
            images += int(view.strips(length, tint).size());
        }
    }
    EXPECT_EQ(images, 100);
    EXPECT_EQ(view.strips(28)[0].size(), QSize(48, 1344));
    EXPECT_EQ(view.strips(28, Tint::edit)[4].size(), QSize(92, 1344));
    EXPECT_EQ(view.strips(6)[0].size(), QSize(48, 288));
    EXPECT_TRUE(view.strips(7).empty());
    // The glow of a bright strip reaches into its margins; the glyphs themselves stay inside the cell.
    const QImage hot = view.strips(10, Tint::answer)[0];
    int glow = 0;
    for (int y = 0; y < hot.height(); ++y) {
        for (int x = 0; x < 11 * 2; ++x) {
            glow += qAlpha(hot.pixel(x, y)) > 0;
        }
    }
    EXPECT_GT(glow, 100);
    // Every pixel of a dim strip is opaque, its glyphs already over the view's background, never lighter than
    // its head glyph's colour there; its corners are the background itself.
    const QImage dim = view.strips(10)[0];
    const QColor background = SaverPalette::background;
    const QColor headColour = QColor::fromRgbF(0.66f, 0.64f, 0.62f);
    const auto over = [&](int glyphChannel, int backgroundChannel) {
        return backgroundChannel + (glyphChannel - backgroundChannel) * 0.63;
    };
    int ink = 0;
    for (int y = 0; y < dim.height(); ++y) {
        for (int x = 0; x < dim.width(); ++x) {
            const QRgb pixel = dim.pixel(x, y);
            ink += pixel != background.rgb();
            EXPECT_EQ(qAlpha(pixel), 255);
            EXPECT_GE(qRed(pixel), background.red());
            EXPECT_LE(qRed(pixel), over(headColour.red(), background.red()) + 1);
            EXPECT_LE(qGreen(pixel), over(headColour.green(), background.green()) + 1);
            EXPECT_LE(qBlue(pixel), over(headColour.blue(), background.blue()) + 1);
        }
    }
    EXPECT_GT(ink, 200);
    EXPECT_EQ(dim.pixel(0, 0), background.rgb());
    EXPECT_EQ(dim.pixel(dim.width() - 1, dim.height() - 1), background.rgb());

    // The panel: (90, 80) and 640 by 250, times the scale, from the lower left; its unit is the scale.
    const double s = 1000.0 / 900;
    TokenRainOverlay *overlay = view.overlay();
    EXPECT_DOUBLE_EQ(overlay->unit(), s);
    EXPECT_NEAR(overlay->x(), 90 * s, 1e-9);
    EXPECT_NEAR(overlay->y(), 1000 - 330 * s, 1e-9);
    EXPECT_NEAR(overlay->width(), 640 * s, 1e-9);
    EXPECT_NEAR(overlay->height(), 250 * s, 1e-9);
    // Stacked: the dim strips (the view's own nodes), the panel, then the bright strips.
    ASSERT_EQ(view.childItems().size(), 2);
    EXPECT_EQ(view.childItems()[0], overlay);
}

TEST(TokenRain, TheSameSizeOrAMoveKeepsTheColumnsAndANewSizeReplacesThem) {
    SaverFonts::registerOnce();
    double now = 50;
    TokenRainView view(
        nullptr, [&now] { return now; }, TokenRain::seededUniform(5));
    view.setSize(QSizeF(600, 400));
    now = 60;
    view.tick();
    const std::vector<TokenRain::Column> before = view.rain().columns;
    const QImage strip = view.strips(10)[0];
    ASSERT_EQ(view.rain().rebuilds, 1);

    view.setSize(QSizeF(600, 400));
    view.setPosition(QPointF(3, -2));
    view.setSize(QSizeF(0, 400));
    view.setSize(QSizeF(600, 0));
    EXPECT_EQ(view.rain().rebuilds, 1);
    EXPECT_EQ(view.strips(10)[0].cacheKey(), strip.cacheKey());
    // A size without area leaves the grid as it was.
    ASSERT_EQ(view.rain().columns.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(view.rain().columns[i].endsAt, before[i].endsAt);
    }
    view.setSize(QSizeF(601, 400));
    EXPECT_EQ(view.rain().rebuilds, 2);
    EXPECT_NE(view.strips(10)[0].cacheKey(), strip.cacheKey());
    for (const TokenRain::Column &column : view.rain().columns) {
        EXPECT_FALSE(column.fall);
    }
}

TEST(TokenRain, AViewNarrowerThanOneCellHasNoColumnsYetPlacesItsPanel) {
    SaverFonts::registerOnce();
    double now = 50;
    TokenRainView view(
        nullptr, [&now] { return now; }, TokenRain::seededUniform(9));
    view.setSize(QSizeF(9, 900));
    EXPECT_TRUE(view.rain().columns.empty());
    EXPECT_DOUBLE_EQ(view.rain().glyph, 10);
    view.liveEvent(500, QStringLiteral("claude"), QStringLiteral("edit"));
    view.updateSnapshot(std::nullopt, 5000, true);
    now = 60;
    view.tick();
    EXPECT_EQ(view.rain().falls, 0);
    EXPECT_EQ(view.rain().lastTint, Tint::answer);
    EXPECT_DOUBLE_EQ(view.overlay()->unit(), 0.006);
    EXPECT_NEAR(view.overlay()->width(), 640 * 0.006, 1e-9);
}

TEST(TokenRain, ABurstLightsOneColumnPer150TokensAtMostSixteen) {
    struct Case {
        qint64 tokens;
        int columns;
    };
    const Case cases[] = {{-20, 1}, {0, 1}, {1, 1}, {150, 1}, {151, 2}, {2399, 16}, {2400, 16}, {1'000'000, 16}};
    for (const Case &c : cases) {
        EXPECT_EQ(TokenRain::burstCount(c.tokens, 0), c.columns) << c.tokens;
        TokenRain rain = freshRain();
        rain.burst(c.tokens, QStringLiteral("answer"), 100);
        EXPECT_EQ(bright(rain, 100), c.columns) << c.tokens;
        // The count hangs under the first strip only; the later ones start 0.09 s apart.
        int labelled = 0;
        for (const TokenRain::Column &column : rain.columns) {
            if (column.fall && column.fall->label) {
                ++labelled;
                EXPECT_EQ(*column.fall->label, c.tokens);
                EXPECT_LE(column.fall->start, 100.05);
            }
            if (column.tint) {
                EXPECT_DOUBLE_EQ(column.fall->duration, (1000 + column.fall->length * 24) / (24.0 * 9));
                EXPECT_TRUE(column.fall->length == 10 || column.fall->length == 14 || column.fall->length == 20);
            }
        }
        EXPECT_EQ(labelled, 1) << c.tokens;
    }
    EXPECT_EQ(TokenRain::burstCount(2400, 30), 10);
    EXPECT_EQ(TokenRain::burstCount(2400, 40), 1);
    EXPECT_EQ(TokenRain::burstCount(2400, 55), 1);

    // With 40 bright columns busy an event still lights one.
    TokenRain rain = freshRain();
    for (std::size_t i = 0; i < 40; ++i) {
        rain.fall(rain.columns[i * 3], 10, Tint::tool, 0, std::nullopt, 100);
    }
    ASSERT_EQ(bright(rain, 100), 40);
    rain.burst(5000, QStringLiteral("edit"), 100);
    EXPECT_EQ(bright(rain, 100), 41);

    // No columns: nothing happens, not even the tint.
    TokenRain empty;
    empty.burst(500, QStringLiteral("edit"), 1);
    EXPECT_EQ(empty.lastTint, Tint::answer);
}

TEST(TokenRain, LabelsTintsAndActivity) {
    EXPECT_EQ(TokenRain::labelText(999), QStringLiteral("+999"));
    EXPECT_EQ(TokenRain::labelText(1000), QStringLiteral("+1.0K"));
    EXPECT_EQ(TokenRain::labelText(1234), QStringLiteral("+1.2K"));
    EXPECT_EQ(TokenRain::labelText(25'000), QStringLiteral("+25.0K"));

    const std::pair<QString, Tint> kinds[] = {
        {QStringLiteral("tool"), Tint::tool},     {QStringLiteral("edit"), Tint::edit},
        {QStringLiteral("answer"), Tint::answer}, {QString(), Tint::answer},
        {QStringLiteral("Tool"), Tint::answer},   {QStringLiteral("thinking"), Tint::answer}};
    for (const auto &[kind, tint] : kinds) {
        EXPECT_EQ(TokenRain::tintFor(kind), tint) << kind.toStdString();
        TokenRain rain = freshRain();
        rain.burst(10, kind, 100);
        EXPECT_EQ(rain.lastTint, tint);
        for (const TokenRain::Column &column : rain.columns) {
            if (column.tint) {
                EXPECT_EQ(*column.tint, tint);
            }
        }
    }
    EXPECT_EQ(TokenRain::colours(Tint::edit).trail, QColor::fromRgbF(0.18f, 0.78f, 0.94f));
    EXPECT_EQ(TokenRain::colours(Tint::answer).head, QColor::fromRgbF(1.0f, 0.97f, 0.93f));

    const std::pair<double, double> rates[] = {{-5, 0},        {0, 0},      {0.5, 0.2325}, {10, 0.2325},
                                               {1000, 0.6975}, {20'000, 1}, {90'000, 1}};
    for (const auto &[rate, activity] : rates) {
        EXPECT_NEAR(TokenRain::activityFor(rate), activity, 5e-5) << rate;
    }
}

TEST(TokenRain, StreamingGivesOneStripPer400TokensWhileLive) {
    // No dim strips exist, so the idle rain leaves the columns free for the streaming strips.
    const auto brightOnly = [](int, std::optional<Tint> tint) { return tint ? 5 : 0; };
    {
        TokenRain rain = freshRain();
        rain.imagesOf = brightOnly;
        rain.setRate(24'000, true);
        rain.lastTint = Tint::tool;
        double now = 100;
        rain.tick(now);
        EXPECT_DOUBLE_EQ(rain.streamCredit, 0); // no previous tick
        rain.tick(now += 1.0 / 60);
        EXPECT_NEAR(rain.streamCredit, 1.0 / 60, 1e-12);
        for (int i = 0; i < 599; ++i) {
            rain.tick(now += 1.0 / 60);
        }
        // Ten seconds: ten strips, in the last tint, 10 or 14 long.
        EXPECT_NEAR(double(rain.falls), 10, 1);
        int seen = 0;
        for (const TokenRain::Column &column : rain.columns) {
            if (column.fall) {
                ++seen;
                EXPECT_EQ(*column.tint, Tint::tool);
                EXPECT_TRUE(column.fall->length == 10 || column.fall->length == 14);
                EXPECT_FALSE(column.fall->label);
            }
        }
        EXPECT_EQ(seen, rain.falls);
    }
    {
        // A gap longer than half a second counts as half a second.
        TokenRain rain = freshRain();
        rain.imagesOf = brightOnly;
        rain.setRate(1200, true);
        rain.tick(100);
        rain.tick(105);
        EXPECT_NEAR(rain.streamCredit, 1200.0 / 60 / 400 * 0.5, 1e-12);
        // Not live, or a rate of 0: the credit returns to 0 and nothing streams.
        rain.setRate(1200, false);
        rain.tick(105.1);
        EXPECT_DOUBLE_EQ(rain.streamCredit, 0);
        rain.setRate(0, true);
        rain.tick(105.2);
        EXPECT_DOUBLE_EQ(rain.streamCredit, 0);
        EXPECT_EQ(rain.falls, 0);
    }
    {
        // Forty bright columns busy: the credit is spent, yet no strip starts.
        TokenRain rain = freshRain();
        rain.imagesOf = brightOnly;
        for (std::size_t i = 0; i < 40; ++i) {
            rain.fall(rain.columns[i], 20, Tint::answer, 0, std::nullopt, 100);
        }
        rain.setRate(10'000'000, true);
        rain.tick(100);
        rain.tick(100.01);
        EXPECT_EQ(rain.falls, 40);
        EXPECT_EQ(bright(rain, 100.01), 40);
        EXPECT_LT(rain.streamCredit, 4.2);
    }
}

TEST(TokenRain, TheIdleRainGivesEveryFreeColumnADimFallAfterAWaitThatFollowsTheActivity) {
    for (const double rate : {0.0, 20'000.0}) {
        TokenRain rain = freshRain();
        rain.setRate(rate, false);
        rain.tick(100);
        const double wait = (1 - rain.activity) * 5 + 1;
        for (const TokenRain::Column &column : rain.columns) {
            ASSERT_TRUE(column.fall);
            EXPECT_FALSE(column.tint);
            EXPECT_GE(column.fall->start, 100);
            EXPECT_LE(column.fall->start, 100 + wait);
            const double h = column.fall->length * 24;
            const double speed = (1000 + h) / column.fall->duration;
            EXPECT_GE(speed, 24 * 3 * (0.5 + 0.5 * rain.activity) - 1e-9);
            EXPECT_LE(speed, 24 * 8 * (0.5 + 0.5 * rain.activity) + 1e-9);
            EXPECT_DOUBLE_EQ(column.endsAt, column.fall->start + column.fall->duration);
        }
    }
    // A fall waits above the top edge, then moves linearly down to just below the bottom edge.
    TokenRain::Fall fall;
    fall.length = 10;
    fall.start = 10;
    fall.duration = 4;
    EXPECT_DOUBLE_EQ(TokenRain::fallY(fall, 1000, 24, 9), 1000);
    EXPECT_DOUBLE_EQ(TokenRain::fallY(fall, 1000, 24, 11), 1000 - 1240 / 4.0);
    EXPECT_DOUBLE_EQ(TokenRain::fallY(fall, 1000, 24, 14), -240);
    EXPECT_DOUBLE_EQ(TokenRain::fallY(fall, 1000, 24, 20), -240);
}

TEST(TokenRain, TheViewPlacesEachStripAndItsCountFromItsFall) {
    SaverFonts::registerOnce();
    double now = 100;
    TokenRainView view(
        nullptr, [&now] { return now; }, TokenRain::seededUniform(11));
    view.setSize(QSizeF(3000, 1000));
    view.liveEvent(1234, QStringLiteral("claude"), QStringLiteral("edit"));
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < view.rain().columns.size(); ++i) {
        if (view.rain().columns[i].fall && view.rain().columns[i].fall->label) {
            first = i;
        }
    }
    ASSERT_TRUE(first);
    const TokenRain::Column &column = view.rain().columns[*first];
    EXPECT_FALSE(view.stripFrame(*first, column.fall->start)); // above the top edge, out of sight
    const double at = column.fall->start + column.fall->duration / 2;
    const std::optional<QRectF> strip = view.stripFrame(*first, at);
    ASSERT_TRUE(strip);
    const double h = column.fall->length * 24;
    expectRect(*strip, QRectF(column.x - 11, 1000 - (1000 + h) / 2, 24 + 22, h), "strip");
    const std::optional<QRectF> label = view.labelFrame(*first, at);
    ASSERT_TRUE(label);
    const double f = 0.62 * 24;
    expectRect(*label, QRectF(column.x - 48, strip->y() - 1.6 * f, 120, 1.4 * f), "label");
    EXPECT_FALSE(view.stripFrame(*first, column.endsAt));

    // A live event brings a dimmed panel back at once.
    TokenRainOverlay *overlay = view.overlay();
    overlay->brightness = 0;
    view.liveEvent(10, QStringLiteral("codex"), QStringLiteral("tool"));
    EXPECT_DOUBLE_EQ(overlay->brightness, 1);
    EXPECT_DOUBLE_EQ(overlay->lastActivity, 100);
    EXPECT_EQ(overlay->fadeAnimation()->endValue().toDouble(), 1.0);
    EXPECT_EQ(overlay->fadeAnimation()->duration(), 600);
}

// Shown scaled, as the app's previews show it, the strips are painted again at the pixels they take on the
// screen once the scale has held from one step to the next; a scale that keeps changing paints nothing.
TEST(TokenRain, ShownScaledTheStripsArePaintedAtTheScreensPixelsOnceTheScaleHolds) {
    QmlTestEngine qml;
    SaverFonts::registerOnce();
    double now = 1000;
    QQuickItem scaler;
    scaler.setTransformOrigin(QQuickItem::TopLeft);
    scaler.setScale(0.5);
    TokenRainView view(
        &scaler, [&now] { return now; }, TokenRain::seededUniform(11));
    view.setSize(QSizeF(1440, 900));
    ASSERT_FALSE(qml.render(&scaler, QSize(720, 450)).isNull());
    const double dpr = view.window()->effectiveDevicePixelRatio();
    const double glyph = view.rain().glyph;
    EXPECT_DOUBLE_EQ(view.backingScale(), 2) << "painted before it had a window";

    // A scale that changes at every step is not followed.
    for (const double scale : {0.45, 0.46, 0.47}) {
        scaler.setScale(scale);
        now += 1.0 / 15;
        view.tick();
        EXPECT_DOUBLE_EQ(view.backingScale(), 2) << scale;
    }
    now += 1.0 / 15;
    view.tick();
    EXPECT_NEAR(view.backingScale(), 0.47 * dpr, 1e-9);
    EXPECT_EQ(view.strips(28)[0].size(), TokenRain::stripPixels(28, glyph, 0.47 * dpr, false));
    EXPECT_EQ(view.strips(28, Tint::tool)[0].size(), TokenRain::stripPixels(28, glyph, 0.47 * dpr, true));

    // The rain goes on at that scale and draws inside the view only.
    view.updateSnapshot(workingDay(), 12'400, true);
    for (int i = 0; i < 15 * 6; ++i) {
        now += 1.0 / 15;
        view.tick();
    }
    view.liveEvent(2400, QStringLiteral("claude"), QStringLiteral("answer"));
    for (int i = 0; i < 15; ++i) {
        now += 1.0 / 15;
        view.tick();
    }
    EXPECT_NEAR(view.backingScale(), 0.47 * dpr, 1e-9);
    const QImage picture = qml.render(&scaler, QSize(720, 450)).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(picture.isNull());
    const QRect inside = QRectF(0, 0, 1440 * 0.47 * dpr, 900 * 0.47 * dpr).toAlignedRect();
    int inked = 0;
    int outside = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const bool plain = picture.pixelColor(x, y) == SaverPalette::background;
            if (inside.adjusted(0, 0, -1, -1).contains(x, y)) {
                inked += !plain;
            } else if (!inside.adjusted(-1, -1, 1, 1).contains(x, y)) {
                outside += picture.pixel(x, y) != picture.pixel(picture.width() - 1, picture.height() - 1);
            }
        }
    }
    EXPECT_GT(inked, 2000);
    EXPECT_EQ(outside, 0) << "nothing is drawn outside the view";
}

// A rain on a seeded source after eight seconds of streaming and three bursts, shown in `qml` at 1440 by 900
// inside a parent item, at `offset` from its corner.
struct SettledRain {
    explicit SettledRain(QmlTestEngine &qml, QPointF offset = {}) {
        SaverFonts::registerOnce();
        parent.setSize(QSizeF(1440, 900));
        view = std::make_unique<TokenRainView>(
            &parent, [this] { return now; }, TokenRain::seededUniform(2026));
        view->setPosition(offset);
        view->setSize(QSizeF(1440, 900) - QSizeF(offset.x(), offset.y()));
        qml.render(&parent, QSize(1440, 900));
        view->overlay()->setWallClock([] { return testNow(); });
        view->updateSnapshot(workingDay(), 12'400, true);
        // Let the rain settle for a while, then a few bursts.
        for (int i = 0; i < 60 * 8; ++i) {
            now += 1.0 / 60;
            view->tick();
        }
        view->liveEvent(2400, QStringLiteral("claude"), QStringLiteral("answer"));
        view->liveEvent(900, QStringLiteral("claude"), QStringLiteral("tool"));
        view->liveEvent(600, QStringLiteral("codex"), QStringLiteral("edit"));
        for (int i = 0; i < 60; ++i) {
            now += 1.0 / 60;
            view->tick();
        }
    }

    // The columns whose bright strip crosses the numbers panel now, by three glyphs or more.
    std::vector<std::size_t> brightOverPanel() const {
        std::vector<std::size_t> found;
        const QRectF panel(view->overlay()->position(), view->overlay()->size());
        for (std::size_t i = 0; i < view->rain().columns.size(); ++i) {
            const auto &fall = view->rain().columns[i].fall;
            const std::optional<QRectF> frame = view->stripFrame(i, now);
            if (fall && fall->tint && frame &&
                SaverGeometry::rect(*frame, view->height()).intersected(panel).height() >= 3 * view->rain().glyph) {
                found.push_back(i);
            }
        }
        return found;
    }

    // Of the pixels where a bright strip over the panel is nearly opaque, how many `picture` shows in the strip's
    // own colour, within what the little of the panel seen through it may add (the strip in front of the
    // panel), and how many it shows otherwise.
    std::pair<int, int> opaqueStripPixelsOverPanel(const QImage &picture) const {
        int shown = 0;
        int hidden = 0;
        const QRectF panel(view->overlay()->mapToItem(&parent, QPointF(0, 0)), view->overlay()->size());
        for (const std::size_t i : brightOverPanel()) {
            const TokenRain::Fall &fall = *view->rain().columns[i].fall;
            const QImage &image = view->strips(fall.length, fall.tint)[std::size_t(fall.variant)];
            const QRectF frame = SaverGeometry::rect(*view->stripFrame(i, now), view->height());
            const QPoint corner = view->mapToItem(&parent, frame.topLeft()).toPoint();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QPoint at = corner + QPoint(x, y);
                    const QRgb a = image.pixel(x, y);
                    if (qAlpha(a) < 160 || !panel.contains(at) || !picture.rect().contains(at)) {
                        continue;
                    }
                    const QRgb b = picture.pixel(at);
                    const int through = 255 - qAlpha(a) + 2;
                    const bool same = std::abs(qRed(a) - qRed(b)) <= through &&
                                      std::abs(qGreen(a) - qGreen(b)) <= through &&
                                      std::abs(qBlue(a) - qBlue(b)) <= through;
                    (same ? shown : hidden) += 1;
                }
            }
        }
        return {shown, hidden};
    }

    double now = 1000;
    QQuickItem parent;
    std::unique_ptr<TokenRainView> view;
};

TEST(TokenRain, ARainForALookByEye) {
    QmlTestEngine qml;
    SettledRain settled(qml);
    const QImage picture = qml.render(&settled.parent, QSize(1440, 900));
    ASSERT_FALSE(picture.isNull());
    EXPECT_DOUBLE_EQ(settled.view->backingScale(), picture.devicePixelRatio());
    int inked = 0;
    for (int y = 0; y < picture.height(); y += 4) {
        for (int x = 0; x < picture.width(); x += 4) {
            inked += picture.pixelColor(x, y) != SaverPalette::background;
        }
    }
    EXPECT_GT(inked, 1000);
    keepPicture(picture, QStringLiteral("saver-token-rain.png"));
}

// On the software renderer the rain's layers are composed row by row into the frame where the view stands on
// whole pixels; the painter, drawing the same strips, the panel between them and the counts, gives the same
// picture, also where bright strips cross the panel. A view at a fraction of a pixel, whose edges the painter
// blends, is left to the painter.
TEST(TokenRain, TheFrameComposedByRowsIsThePaintersFrame) {
    const struct {
        QPointF offset;
        bool byRows;
    } cases[] = {{{0, 0}, true}, {{3, 2}, true}, {{3.5, 2.25}, false}};
    for (const auto &each : cases) {
        QmlTestEngine qml;
        SettledRain settled(qml, each.offset);
        // More bursts until one crosses the panel: the seed decides when.
        for (int i = 0; i < 1200 && settled.brightOverPanel().empty(); ++i) {
            settled.now += 1.0 / 60;
            settled.view->tick();
            if (i % 30 == 0) {
                settled.view->liveEvent(2400, QStringLiteral("claude"), QStringLiteral("tool"));
            }
        }
        ASSERT_FALSE(settled.brightOverPanel().empty());
        const int before = settled.view->rowFrames();
        const QImage rows = qml.render(&settled.parent, QSize(1440, 900)).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(settled.view->rowFrames() > before, each.byRows) << each.offset.x() << "," << each.offset.y();
        // Bright strips pass in front of the panel.
        const auto [shown, hidden] = settled.opaqueStripPixelsOverPanel(rows);
        EXPECT_GT(shown, 0);
        EXPECT_EQ(hidden, 0);
        settled.view->setComposeByRows(false);
        const int painted = settled.view->rowFrames();
        const QImage painter = qml.render(&settled.parent, QSize(1440, 900)).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(settled.view->rowFrames(), painted) << "drawn by the painter";
        ASSERT_EQ(rows.size(), painter.size());
        int largest = 0;
        int differing = 0;
        for (int y = 0; y < rows.height(); ++y) {
            for (int x = 0; x < rows.width(); ++x) {
                const QRgb a = rows.pixel(x, y);
                const QRgb b = painter.pixel(x, y);
                if (a != b) {
                    ++differing;
                    for (int shift : {0, 8, 16}) {
                        largest = std::max(largest, std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)));
                    }
                }
            }
        }
        EXPECT_LE(largest, 1) << each.offset.x() << "," << each.offset.y() << ": " << differing << " pixels differ";
    }
}

} // namespace
