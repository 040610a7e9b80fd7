// The token rain's numbers panel: the texts and places of its pages, its rotation and dimming as the rain's
// frame step drives them on a driven clock, and when it asks for a repaint.
#include "saver/TokenRainOverlay.h"
#include "saver/Ink.h"
#include "saver/SaverFonts.h"
#include "saver/SaverPalette.h"
#include "saver/SevenDayBurn.h"
#include "saver/TokenRainView.h"

#include "SaverDesignFixture.h"

#include <gtest/gtest.h>

#include <QPropertyAnimation>

using namespace tarnwick;
using namespace tarnwick::test;
using Page = TokenRainOverlay::Page;

namespace {

// At unit 1 the panel is 640 by 250, so the places the tests below expect are the layout's own
// numbers, not scaled.
const QSizeF panel(640, 250);

// The fonts are registered before the layout because the text marks' frames depend on them. The
// wall clock is the fixed testNow(), which keeps the countdown to the reset the same on every run.
std::vector<SaverMark> page(Page which, const std::optional<ScreensaverSnapshot> &snapshot, double rate = 0,
                            bool live = false) {
    SaverFonts::registerOnce();
    return TokenRainOverlay::layout(panel, 1, which, snapshot, rate, live, testNow());
}

QString number(Page which, const ScreensaverSnapshot &snapshot, double rate = 0, bool live = false) {
    return one(page(which, snapshot, rate, live), QStringLiteral("number")).text;
}

QString caption(Page which, const ScreensaverSnapshot &snapshot, double rate = 0, bool live = false) {
    return one(page(which, snapshot, rate, live), QStringLiteral("caption")).text;
}

TEST(TokenRainOverlay, WithoutASnapshotOnlyTheBackgroundAndTheTitleAreDrawn) {
    const std::vector<SaverMark> marks = page(Page::today, std::nullopt);
    // The roles are compared in order, so the background has to come before the title.
    EXPECT_EQ(roles(marks), QStringList({QStringLiteral("background"), QStringLiteral("title")}));
    expectRect(marks[0].frame, QRectF(0, 0, 640, 250), "background");
    EXPECT_DOUBLE_EQ(marks[0].radius, 14);
    EXPECT_EQ(marks[0].color, SaverPalette::background);
    EXPECT_EQ(marks[1].text, QStringLiteral("TARNWICK"));
    EXPECT_NEAR(marks[1].frame.x(), 26, 1e-9);
    // Heights count upward from the panel's lower edge: a top of 226 lies 24 below the upper edge
    // at 250, and a frame's y() is its lower edge.
    EXPECT_NEAR(marks[1].top(), 226, 1e-9);
}

TEST(TokenRainOverlay, ThePagesAndTheirPlaces) {
    const ScreensaverSnapshot snapshot = workingDay();
    const std::vector<SaverMark> marks = page(Page::today, snapshot);
    const SaverMark title = one(marks, QStringLiteral("title"));
    const SaverMark big = one(marks, QStringLiteral("number"));
    EXPECT_EQ(big.text, Ink::tokens(1284512));
    EXPECT_NEAR(big.frame.x(), 22, 1e-9);
    // The lines hang from one another: the number starts 4 below the title's lower edge, and the
    // caption's top is the number's lower edge. A change to the title's height therefore moves
    // everything under it.
    EXPECT_NEAR(big.top(), 226 - 4 - title.frame.height(), 1e-9);
    EXPECT_DOUBLE_EQ(big.font.pointSizeF(), 100 * 0.75);
    EXPECT_EQ(big.font.weight(), QFont::Light);
    const SaverMark words = one(marks, QStringLiteral("caption"));
    EXPECT_EQ(words.text, QStringLiteral("TOKENS TODAY"));
    EXPECT_NEAR(words.top(), big.frame.y(), 1e-9);
    EXPECT_EQ(words.color, SaverPalette::secondary);
    // The legend: three swatches in the trail colours, each followed by its name.
    const std::vector<SaverMark> swatches = withRole(marks, QStringLiteral("swatch"));
    const std::vector<SaverMark> names = withRole(marks, QStringLiteral("legend"));
    // Asserted, not just expected, since the lines below index into both lists.
    ASSERT_EQ(swatches.size(), 3u);
    ASSERT_EQ(names.size(), 3u);
    // The legend's names have their top 14 below the caption. A swatch is 9 square with its top 2
    // below that line, and its name starts at 26 + 9 + 7 = 42.
    const double y = words.frame.y() - 14;
    expectRect(swatches[0].frame, QRectF(26, y - 11, 9, 9), "swatch");
    EXPECT_EQ(swatches[1].color, TokenRain::colours(TokenRain::Tint::tool).trail);
    EXPECT_EQ(names[0].text, QStringLiteral("ANSWERS"));
    EXPECT_EQ(names[1].text, QStringLiteral("TOOL CALLS"));
    EXPECT_EQ(names[2].text, QStringLiteral("EDITS"));
    EXPECT_NEAR(names[0].frame.x(), 42, 1e-9);
    EXPECT_NEAR(names[0].top(), y, 1e-9);
    EXPECT_NEAR(swatches[1].frame.x(), names[0].frame.right() + 26, 1e-9);

    // A rate of exactly 0 has a caption of its own, which leaves out the live mark even when live
    // is true.
    EXPECT_EQ(number(Page::rate, snapshot, 0), QStringLiteral("0"));
    EXPECT_EQ(caption(Page::rate, snapshot, 0, true), QStringLiteral("QUIET RIGHT NOW"));
    // The rate is cut to a whole number, not rounded: 0.5 shows as 0 tokens, yet being above 0 it
    // keeps the ordinary caption.
    EXPECT_EQ(number(Page::rate, snapshot, 0.5), SevenDayBurn::formatTokens(0));
    EXPECT_EQ(caption(Page::rate, snapshot, 0.5), QStringLiteral("TOKENS A MINUTE"));
    EXPECT_EQ(number(Page::rate, snapshot, 12'400.9, true), QStringLiteral("12K"));
    EXPECT_EQ(caption(Page::rate, snapshot, 12'400.9, true), QStringLiteral("TOKENS A MINUTE  \u00B7  LIVE"));

    ScreensaverSnapshot week = snapshot;
    // A negative day counts as nothing instead of lowering the sum: 100 + 0 + 0 + 400 gives 500,
    // where a plain sum would give 480.
    week.sevenDay = {{QStringLiteral("2026-03-01"), 100},
                     {QStringLiteral("2026-03-02"), -20},
                     {QStringLiteral("2026-03-03"), 0},
                     {QStringLiteral("2026-03-04"), 400}};
    EXPECT_EQ(number(Page::week, week), QStringLiteral("500"));
    EXPECT_EQ(caption(Page::week, week), QStringLiteral("TOKENS IN THE LAST 7 DAYS"));
}

TEST(TokenRainOverlay, TheSessionPage) {
    // The percentage is held between 0 and 100 and rounded to the nearest whole number, so 42.5
    // becomes 43.
    const std::pair<double, QString> percents[] = {{-5, QStringLiteral("0%")},
                                                   {0, QStringLiteral("0%")},
                                                   {42.5, QStringLiteral("43%")},
                                                   {100, QStringLiteral("100%")},
                                                   {150, QStringLiteral("100%")}};
    for (const auto &[percent, text] : percents) {
        ScreensaverSnapshot snapshot = workingDay();
        snapshot.percentUsed = percent;
        EXPECT_EQ(number(Page::session, snapshot), text) << percent;
        // A quota that is not real is marked as an estimate by a leading tilde, also at the two
        // limits.
        snapshot.isRealQuota = false;
        EXPECT_EQ(number(Page::session, snapshot), QLatin1Char('~') + text) << percent;
    }

    // Minutes are rounded down, so 59 minutes 59 seconds shows 59M, but a reset still ahead shows
    // at least 1M. One already past leaves no tail, just as a missing reset time does.
    const std::pair<qint64, QString> resets[] = {{125 * 60, QStringLiteral("  \u00B7  RESETS IN 2H 5M")},
                                                 {60 * 60, QStringLiteral("  \u00B7  RESETS IN 1H 0M")},
                                                 {59 * 60 + 59, QStringLiteral("  \u00B7  RESETS IN 59M")},
                                                 {30, QStringLiteral("  \u00B7  RESETS IN 1M")},
                                                 {-30, QString()}};
    for (const auto &[ahead, tail] : resets) {
        ScreensaverSnapshot snapshot = workingDay();
        snapshot.resetsAt = testNow().addSecs(ahead);
        EXPECT_EQ(caption(Page::session, snapshot), QStringLiteral("SESSION USED") + tail) << ahead;
    }
    ScreensaverSnapshot none = workingDay();
    none.resetsAt.reset();
    EXPECT_EQ(caption(Page::session, none), QStringLiteral("SESSION USED"));
}

// Drives a view and its panel on a clock set by hand. The view's clock reads `now` through `this`,
// so a Rain must stay where it was built; `now` is declared before the view and the view before
// the reference to its overlay, because members are initialised in that order.
struct Rain {
    Rain() {
        SaverFonts::registerOnce();
        // 1500 by 900 is the size at which the panel's unit is 1.
        view.setSize(QSizeF(1500, 900));
    }
    // One jump of the clock and a single frame step; the steps between are not played.
    void at(double t) {
        now = t;
        view.tick();
    }
    double now = 1000;
    TokenRainView view{nullptr, [this] { return now; }, TokenRain::seededUniform(1)};
    TokenRainOverlay &overlay = *view.overlay();
};

TEST(TokenRainOverlay, PagesRotateEvery20SecondsAmongThoseAvailable) {
    Rain rain;
    // No snapshot: today alone, yet it still cross-fades.
    rain.at(1019.9);
    EXPECT_EQ(rain.overlay.crossFades(), 0);
    // The limit itself counts: 1020 is 20 seconds after the start at 1000, while 1019.9 was too
    // early.
    rain.at(1020);
    EXPECT_EQ(rain.overlay.page(), Page::today);
    EXPECT_EQ(rain.overlay.crossFades(), 1);
    // The animation runs on Qt's own timer, not on the driven clock, so its duration is read
    // instead of waited for.
    EXPECT_EQ(rain.overlay.crossFadeAnimation()->duration(), 900);

    // Only today and rate.
    ScreensaverSnapshot snapshot = workingDay();
    // With no percentage, no reset time and no days, the session and week pages drop out. The rate
    // page stays, even at a rate of 0.
    snapshot.percentUsed = 0;
    snapshot.resetsAt.reset();
    snapshot.sevenDay.clear();
    EXPECT_EQ(TokenRainOverlay::available(snapshot), std::vector<Page>({Page::today, Page::rate}));
    rain.view.updateSnapshot(snapshot, 0, false);
    rain.at(1040);
    EXPECT_EQ(rain.overlay.page(), Page::rate);
    rain.at(1059);
    EXPECT_EQ(rain.overlay.page(), Page::rate);
    rain.at(1060);
    EXPECT_EQ(rain.overlay.page(), Page::today);
    rain.at(1080);
    EXPECT_EQ(rain.overlay.page(), Page::rate);

    // Everything available: the four in order; a page whose data is gone gives way to today at once.
    rain.view.updateSnapshot(workingDay(), 0, false);
    rain.at(1100);
    EXPECT_EQ(rain.overlay.page(), Page::session);
    rain.at(1120);
    EXPECT_EQ(rain.overlay.page(), Page::week);
    rain.view.updateSnapshot(snapshot, 0, false);
    // Counted after the update, so the check is on the step at 1140 alone: 20 seconds after the
    // last turn, it adds no cross-fade.
    const int fades = rain.overlay.crossFades();
    rain.at(1140);
    EXPECT_EQ(rain.overlay.page(), Page::today);
    EXPECT_EQ(rain.overlay.crossFades(), fades);
}

TEST(TokenRainOverlay, ThePanelDimsWhenIdleAndComesBackOnActivity) {
    Rain rain;
    rain.at(1599);
    EXPECT_DOUBLE_EQ(rain.overlay.brightness, 1);
    // Idle time runs from the start at 1000: 600 seconds halve the brightness and 1800 put it out.
    // `brightness` takes the new level within the step, while the fade towards it lasts 4000 ms.
    rain.at(1600);
    EXPECT_DOUBLE_EQ(rain.overlay.brightness, 0.5);
    EXPECT_EQ(rain.overlay.fadeAnimation()->endValue().toDouble(), 0.5);
    EXPECT_EQ(rain.overlay.fadeAnimation()->duration(), 4000);
    rain.at(2799);
    EXPECT_DOUBLE_EQ(rain.overlay.brightness, 0.5);
    rain.at(2800);
    EXPECT_DOUBLE_EQ(rain.overlay.brightness, 0);
    EXPECT_EQ(rain.overlay.fadeAnimation()->endValue().toDouble(), 0.0);

    // A repeated update does not redraw, yet a positive rate still counts as activity.
    rain.view.updateSnapshot(workingDay(), 0, false);
    // Taken after the first update, which brings in a new snapshot, so that only the repeats are
    // measured.
    const int requests = rain.overlay.repaintRequests();
    rain.view.updateSnapshot(workingDay(), 0, false);
    EXPECT_EQ(rain.overlay.repaintRequests(), requests);
    EXPECT_DOUBLE_EQ(rain.overlay.brightness, 0);
    rain.view.updateSnapshot(workingDay(), 50, false);
    EXPECT_EQ(rain.overlay.repaintRequests(), requests + 1);
    // The clock moves without a frame step, so the update alone has to note the activity and bring
    // the panel back.
    rain.now = 2900;
    rain.view.updateSnapshot(workingDay(), 50, false);
    EXPECT_EQ(rain.overlay.repaintRequests(), requests + 1);
    EXPECT_DOUBLE_EQ(rain.overlay.lastActivity, 2900);
    EXPECT_DOUBLE_EQ(rain.overlay.brightness, 1);
    EXPECT_EQ(rain.overlay.fadeAnimation()->endValue().toDouble(), 1.0);
    EXPECT_EQ(rain.overlay.fadeAnimation()->duration(), 600);
    // 599 seconds after 2900, still short of the 600. Counted from the earlier update at 2800 it
    // would be 699, past the limit.
    rain.at(3499);
    EXPECT_DOUBLE_EQ(rain.overlay.brightness, 1);
    // The rate is what the rain runs on too.
    EXPECT_DOUBLE_EQ(rain.view.rain().rate, 50);
    // The activity has its full value for the rate after a single step; it is not eased in.
    EXPECT_NEAR(rain.view.rain().activity, TokenRain::activityFor(50), 1e-12);
}

} // namespace
