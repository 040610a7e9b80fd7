// The stage: which layout a size gets, which design a snapshot brings, the den's caption and feed, and the
// frame's figures (count, plan, session bar, countdown, age line) read from its marks.
#include "saver/SaverStage.h"
#include "saver/DashboardStyleView.h"
#include "saver/SaverFonts.h"
#include "saver/SaverPalette.h"
#include "saver/TokenRainView.h"

#include "SaverDesignFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The stage reads the time through a lambda that captures this, so a Stage must stay where it was
// built, neither copied nor moved. The clock is set before the size because the size triggers the
// first layout, which already uses the time.
struct Stage {
    explicit Stage(QSizeF size = QSizeF(1440, 900)) {
        stage.setWallClock([this] { return now; });
        stage.setSize(size);
    }
    ScreensaverSnapshot denSnapshot() const {
        ScreensaverSnapshot snapshot = workingDay();
        snapshot.style = ScreensaverStyle::den;
        return snapshot;
    }
    std::vector<SaverMark> show(const ScreensaverSnapshot &snapshot) {
        stage.showSnapshot(snapshot);
        return stage.marks();
    }
    // Declared before stage, so it outlives the clock function that reads it; tests change it to
    // move the time without waiting.
    QDateTime now = testNow();
    SaverStage stage;
};

TEST(SaverStage, TheLayoutIsCompactBelow600WideAndWideFromARatioOf145) {
    struct Case {
        QSizeF size;
        bool compact;
        qreal unit; // the den's unit
    };
    // The three sizes take three different layouts. 599 is under the compact limit, with unit 600
    // / 900 = 0.667. 600 by 600 has a ratio of 1, below 1.45, and takes min(600 / 1278.4, 0.663) =
    // 0.469. 1450 by 1000 takes min(0.88, 1.11) = 0.88.
    const Case cases[] = {
        {{599, 600}, true, 600.0 / 900},
        {{600, 600}, false, std::min(600 / (890 + 760 * (460.0 / 900)), 0.84 * 600 / 760)},
        // Exactly 1.45: the wide layout, its text column 110 units in from the left.
        {{1450, 1000}, false, std::min(0.88 * 1450 / 1450, 1000.0 / 900)},
    };
    for (const Case &c : cases) {
        Stage s(c.size);
        EXPECT_EQ(s.stage.currentLayout().compact, c.compact) << c.size.width();
        EXPECT_NEAR(s.stage.den()->unit(), c.unit, 1e-9) << c.size.width();
        EXPECT_EQ(s.stage.den()->showsCaption(), !c.compact);
        EXPECT_EQ(s.stage.laidOutMinute(), SaverStage::minute(testNow()));
    }
    Stage wide({1450, 1000});
    const qreal s = 0.88;
    const double m = double(SaverStage::minute(testNow()));
    EXPECT_NEAR(wide.stage.currentLayout().statsLeft, 110 * s + 30 * s * std::sin(m / 7), 1e-9);

    // The owner's compact flag wins over a large size.
    Stage thumbnail({1440, 900});
    // Without the flag 1440 by 900 has a ratio of 1.6 and would be wide; compact leaves the
    // wordmark and the count as the marks.
    thumbnail.stage.setCompact(true);
    thumbnail.stage.relayout();
    EXPECT_TRUE(thumbnail.stage.currentLayout().compact);
    thumbnail.stage.showSnapshot(thumbnail.denSnapshot());
    EXPECT_EQ(roles(thumbnail.stage.marks()), QStringList({QStringLiteral("wordmark"), QStringLiteral("tokens")}));
}

TEST(SaverStage, AnEmptySizeKeepsTheLastLayout) {
    Stage s;
    const SaverStage::Layout before = s.stage.currentLayout();
    // The clock moves on by an hour so that a layout done in spite of the zero width would show as
    // a later minute.
    s.now = testNow().addSecs(3600);
    s.stage.setSize(QSizeF(0, 900));
    EXPECT_EQ(s.stage.laidOutMinute(), SaverStage::minute(testNow()));
    EXPECT_EQ(s.stage.currentLayout().den, before.den);
}

TEST(SaverStage, TheBurnInShiftFollowsTheMinute) {
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    // Minute 0 has no sideways shift, 11 puts the cosine's angle at 1, and 44 is about one full
    // turn of the sideways sine, 2 pi times 7. The last is over 25 years after the reference,
    // where present-day dates lie.
    for (const qint64 m : {qint64(0), qint64(11), qint64(44), qint64(13'500'000)}) {
        Stage s;
        s.now = reference.addSecs(m * 60 + 59);
        s.stage.relayout();
        ASSERT_EQ(s.stage.laidOutMinute(), m);
        const qreal unit = std::min(0.88 * 1440 / 1450, 1.0);
        const double md = double(m);
        EXPECT_NEAR(s.stage.currentLayout().statsLeft, 110 * unit + 30 * unit * std::sin(md / 7), 1e-9) << m;
        // At minute 0 the unit is 0.88 * 1440 / 1450 = 0.874 and the cosine is 1, so the top is
        // 450 + 349 * 0.874, about 755. A sideways turn lasts about 44 minutes and a vertical one
        // about 69, so the two drift out of step.
        EXPECT_NEAR(s.stage.currentLayout().statsTop, 450 + 325 * unit + 24 * unit * std::cos(md / 11), 1e-9) << m;
        // The den frame is whole points.
        const QRectF den = s.stage.currentLayout().den;
        EXPECT_EQ(den.x(), std::floor(den.x()));
        EXPECT_EQ(den.width(), std::round(den.width()));
    }
    // A design view moves by 24 and 18 design units.
    Stage rain;
    rain.now = reference.addSecs(11 * 60);
    ScreensaverSnapshot noStyle = workingDay();
    noStyle.style.reset();
    rain.stage.showSnapshot(noStyle);
    const qreal s = 1440.0 / 1500;
    QQuickItem *item = rain.stage.styleView()->item();
    // The scale is min(0.96, 1) and sin(11 / 7) is almost 1, so the shift is 23.04 and the item
    // starts at 23. Its right edge at 1463.04 rounds up to 1464, which gives the width of 1441
    // checked next.
    EXPECT_EQ(item->x(), std::floor(24 * s * std::sin(11.0 / 7)));
    EXPECT_EQ(item->size(), QSizeF(1441, 900 + 1));           // rounded outward from a fractional shift
    EXPECT_EQ(SaverStage::minute(reference.addSecs(-30)), 0); // truncated toward zero
}

TEST(SaverStage, ASnapshotBringsItsDesignAndTheSameDesignKeepsTheView) {
    Stage s;
    EXPECT_EQ(s.stage.style(), ScreensaverStyle::den);
    EXPECT_EQ(s.stage.styleView(), nullptr);

    // A snapshot that names no design: the token rain.
    ScreensaverSnapshot noStyle = workingDay();
    noStyle.style.reset();
    s.stage.showSnapshot(noStyle);
    EXPECT_EQ(s.stage.style(), ScreensaverStyle::matrix);
    ASSERT_NE(dynamic_cast<TokenRainView *>(s.stage.styleView()), nullptr);
    EXPECT_FALSE(s.stage.den()->isVisible());
    EXPECT_TRUE(s.stage.movesConstantly());
    // The marks describe the stage's own den frame; a design view draws for itself, so the list is
    // empty while the rain is up.
    EXPECT_TRUE(s.stage.marks().empty());

    SaverStyleView *rain = s.stage.styleView();
    s.stage.showSnapshot(noStyle);
    // The same pointer shows that the view was kept, so a new snapshot of the same design does not
    // start the rain afresh.
    EXPECT_EQ(s.stage.styleView(), rain);

    ScreensaverSnapshot dashboard = workingDay();
    dashboard.style = ScreensaverStyle::dashboard;
    s.stage.showSnapshot(dashboard);
    ASSERT_NE(dynamic_cast<DashboardStyleView *>(s.stage.styleView()), nullptr);
    EXPECT_FALSE(s.stage.movesConstantly());
    // A new design view gets its snapshot with the next rate.
    auto *drawn = dynamic_cast<DashboardStyleView *>(s.stage.styleView());
    EXPECT_FALSE(drawn->snapshot().has_value());
    s.stage.showRate(300, true);
    EXPECT_EQ(drawn->snapshot(), dashboard);

    s.stage.showSnapshot(s.denSnapshot());
    EXPECT_EQ(s.stage.styleView(), nullptr);
    EXPECT_TRUE(s.stage.den()->isVisible());
    EXPECT_TRUE(s.stage.movesConstantly());
    EXPECT_EQ(s.stage.childItems().size(), 1);
}

TEST(SaverStage, TheSessionBarAndItsPercentage) {
    struct Case {
        double percent;
        bool real;
        QString label;
        std::optional<QColor> fill; // none: no fill
        double width;               // of the fill, in units
    };
    // The share is clamped to 0 to 100, and a tilde marks one that is not a real quota. The label
    // is rounded, but the colour is chosen from the exact share: 79.6 reads 80% and stays brand,
    // while 80 turns critical. A share of 0.5 would be 2.3 units wide and is widened to 6.
    const Case cases[] = {
        {-5, false, QStringLiteral("~0%"), std::nullopt, 0},
        {-5, true, QStringLiteral("0%"), std::nullopt, 0},
        {150, true, QStringLiteral("100%"), SaverPalette::critical, 460},
        {79.6, true, QStringLiteral("80%"), SaverPalette::brand, 460 * 0.796},
        {80, true, QStringLiteral("80%"), SaverPalette::critical, 460 * 0.8},
        {0.5, true, QStringLiteral("1%"), SaverPalette::brand, 6}, // a small share is still a round dot
    };
    for (const Case &c : cases) {
        Stage s;
        ScreensaverSnapshot snapshot = s.denSnapshot();
        snapshot.percentUsed = c.percent;
        snapshot.isRealQuota = c.real;
        const std::vector<SaverMark> marks = s.show(snapshot);
        const qreal u = s.stage.currentLayout().unit;
        EXPECT_EQ(one(marks, QStringLiteral("percent")).text, c.label) << c.percent;
        const std::vector<SaverMark> fill = withRole(marks, QStringLiteral("session.fill"));
        ASSERT_EQ(fill.size(), c.fill ? 1u : 0u) << c.percent;
        if (c.fill) {
            EXPECT_EQ(fill[0].color, *c.fill) << c.percent;
            EXPECT_NEAR(fill[0].frame.width(), c.width * u, 1e-9) << c.percent;
        }
        EXPECT_NEAR(one(marks, QStringLiteral("session.track")).frame.width(), 460 * u, 1e-9);
    }
}

TEST(SaverStage, ThePlanLineAndTheResetCountdown) {
    Stage s;
    ScreensaverSnapshot snapshot = s.denSnapshot();
    snapshot.plan.clear();
    EXPECT_EQ(one(s.show(snapshot), QStringLiteral("plan")).text, QStringLiteral("TOKENS"));
    snapshot.plan = QStringLiteral("Max 5x");
    EXPECT_EQ(one(s.show(snapshot), QStringLiteral("plan")).text, QStringLiteral("TOKENS  ·  MAX 5X"));

    // Seconds are cut off, not rounded, but a remainder under a minute still reads 1m: 8010 s is 2
    // h 13 min 30 s and reads 2h 13m. Hours go on past a day, so 100000 s reads 27h 46m.
    const std::pair<qint64, const char *> resets[] = {{30, "resets in 1m"},
                                                      {3599, "resets in 59m"},
                                                      {3600, "resets in 1h 0m"},
                                                      {8010, "resets in 2h 13m"},
                                                      {100000, "resets in 27h 46m"}};
    for (const auto &[secs, text] : resets) {
        EXPECT_EQ(SaverStage::resetText(testNow().addSecs(secs), testNow()), QString::fromUtf8(text)) << secs;
    }
    EXPECT_EQ(SaverStage::resetText(testNow(), testNow()), std::nullopt);
    EXPECT_EQ(SaverStage::resetText(std::nullopt, testNow()), std::nullopt);
    snapshot.resetsAt = testNow().addSecs(-10);
    EXPECT_TRUE(withRole(s.show(snapshot), QStringLiteral("reset")).empty());
}

TEST(SaverStage, TheAgeLineWithTheOfflinePrefixAndTheStaleNote) {
    // Ages are in seconds. Up to 2700 the data is fresh and an offline stage gets the prefix;
    // beyond that the question takes its place. Units are cut off and days begin at 48 hours: 2879
    // minutes reads 47h, 2880 reads 2d. A negative age, from a snapshot dated ahead of the clock,
    // reads as just now.
    const std::tuple<double, bool, const char *> cases[] = {
        {59, false, "updated just now"},
        {60, false, "updated 1m ago"},
        {44 * 60, false, "updated 44m ago"},
        {59 * 60, false, "updated 59m ago  ·  is Tarnwick running?"},
        {-30, false, "updated just now"},
        {30 * 60, true, "offline  ·  updated 30m ago"},
        {180 * 60, true, "updated 3h ago  ·  is Tarnwick running?"},
        {2700, true, "offline  ·  updated 45m ago"}, // exactly 2700 s is fresh
        {2701, false, "updated 45m ago  ·  is Tarnwick running?"},
        {2879 * 60, false, "updated 47h ago  ·  is Tarnwick running?"},
        {2880 * 60, true, "updated 2d ago  ·  is Tarnwick running?"}, // stale wins over offline
    };
    for (const auto &[age, offline, text] : cases) {
        EXPECT_EQ(SaverStage::footerText(age, offline), QString::fromUtf8(text)) << age;
    }

    Stage s;
    ScreensaverSnapshot snapshot = s.denSnapshot();
    snapshot.updatedAt = testNow().addSecs(-2701);
    std::vector<SaverMark> marks = s.show(snapshot);
    // The count is dimmed from the same limit as the note: 2701 s old is stale, 2700 is not.
    EXPECT_EQ(one(marks, QStringLiteral("tokens")).color, SaverPalette::secondary);
    snapshot.updatedAt = testNow().addSecs(-2700);
    marks = s.show(snapshot);
    EXPECT_EQ(one(marks, QStringLiteral("tokens")).color, SaverPalette::text);
}

TEST(SaverStage, TheEmptyStateAndTheSevenDays) {
    Stage s;
    s.stage.showSnapshot(s.denSnapshot());
    s.stage.showSnapshot(std::nullopt); // the empty state ...
    s.stage.showSnapshot(s.denSnapshot());
    ScreensaverSnapshot snapshot = s.denSnapshot();
    std::vector<SaverMark> marks = s.show(snapshot);
    EXPECT_EQ(withRole(marks, QStringLiteral("days.bar")).size(), 7u);
    EXPECT_EQ(withRole(marks, QStringLiteral("days.bar")).back().color, SaverPalette::brand);
    EXPECT_EQ(withRole(marks, QStringLiteral("days.bar"))[0].color, SaverPalette::bar);
    EXPECT_EQ(one(marks, QStringLiteral("days.total")).text, QStringLiteral("7.7M tok"));

    // No positive day: no chart, the footer 64 units under the bar.
    snapshot.sevenDay = {{QStringLiteral("2026-03-03"), -40}, {QStringLiteral("2026-03-04"), 0}};
    marks = s.show(snapshot);
    const qreal u = s.stage.currentLayout().unit;
    EXPECT_TRUE(withRole(marks, QStringLiteral("days.bar")).empty());
    // y grows upward in the marks, so being under the bar means subtracting from its lower edge.
    EXPECT_NEAR(one(marks, QStringLiteral("footer")).top(),
                one(marks, QStringLiteral("session.track")).frame.y() - 64 * u, 1e-9);
    // A negative day counts as 0 and draws a stub.
    snapshot.sevenDay = {{QStringLiteral("2026-03-03"), -40}, {QStringLiteral("2026-03-04"), 900}};
    marks = s.show(snapshot);
    // The -40 adds nothing, so the total is 900 and not 860. The stub is 3 units high, and 4 March
    // 2026 is a Wednesday, hence the W.
    EXPECT_EQ(one(marks, QStringLiteral("days.total")).text, QStringLiteral("900 tok"));
    EXPECT_NEAR(withRole(marks, QStringLiteral("days.bar"))[0].frame.height(), 3 * u, 1e-9);
    EXPECT_EQ(withRole(marks, QStringLiteral("days.letter"))[1].text, QStringLiteral("W"));
}

TEST(SaverStage, WithoutASnapshotTheFrameSendsTheUserToTheApp) {
    Stage s;
    const std::vector<SaverMark> marks = s.stage.marks();
    EXPECT_EQ(roles(marks), QStringList({QStringLiteral("wordmark"), QStringLiteral("empty.title"),
                                         QStringLiteral("empty.hint"), QStringLiteral("empty.hint")}));
    EXPECT_EQ(marks[0].text, QStringLiteral("TARNWICK"));
    EXPECT_EQ(marks[1].text, QStringLiteral("Nothing to show yet"));
    EXPECT_EQ(marks[3].text, QStringLiteral("and your usage appears here."));
    Stage small({400, 300});
    EXPECT_EQ(roles(small.stage.marks()), QStringList({QStringLiteral("wordmark")}));

    // Whatever design was on screen, a snapshot that goes away leaves the empty state, not a design of its own.
    for (const ScreensaverStyle style : ScreensaverStyle::allCases()) {
        SCOPED_TRACE(style.rawValue().toStdString());
        Stage gone;
        ScreensaverSnapshot snapshot = workingDay();
        snapshot.style = style;
        gone.stage.showSnapshot(snapshot);
        gone.stage.showSnapshot(std::nullopt);
        // The missing snapshot puts the stage back on the den design and drops the design view, so
        // the frame has the same marks as a stage that never had a snapshot.
        EXPECT_EQ(gone.stage.style(), ScreensaverStyle::den);
        EXPECT_EQ(gone.stage.styleView(), nullptr);
        EXPECT_TRUE(gone.stage.den()->isVisible());
        EXPECT_EQ(roles(gone.stage.marks()), roles(marks));
    }
}

TEST(SaverStage, ATooWideCountShrinksToTheColumn) {
    Stage s;
    ScreensaverSnapshot snapshot = s.denSnapshot();
    snapshot.tokens = std::numeric_limits<qint64>::max();
    const SaverMark count = one(s.show(snapshot), QStringLiteral("tokens"));
    const qreal u = s.stage.currentLayout().unit;
    // The largest qint64 has 19 digits, so the text is scaled down to the column of 760 units;
    // font sizes do not scale to an exact width, hence the 3 percent leeway. A short count is not
    // stretched to fill the column.
    EXPECT_NEAR(count.frame.width(), 760 * u, 760 * u * 0.03);
    snapshot.tokens = 42;
    EXPECT_LT(one(s.show(snapshot), QStringLiteral("tokens")).frame.width(), 760 * u * 0.5);
}

TEST(SaverStage, TheDensCaptionAndItsFeed) {
    // With both flags false there is no caption; the first adds LIVE, and the second alone shows
    // the rate without it. Rates round to thousands, 1500 to 2K and 10400 to 10K, and zero or
    // not-a-number reads as quiet.
    EXPECT_EQ(SaverStage::caption(1500, false, false), QString());
    EXPECT_EQ(SaverStage::caption(1500, true, false), QStringLiteral("2K TOK/MIN  ·  LIVE"));
    EXPECT_EQ(SaverStage::caption(10400, true, true), QStringLiteral("10K TOK/MIN  ·  LIVE"));
    EXPECT_EQ(SaverStage::caption(10400, false, true), QStringLiteral("10K TOK/MIN"));
    EXPECT_EQ(SaverStage::caption(0, true, true), QStringLiteral("QUIET RIGHT NOW"));
    EXPECT_EQ(SaverStage::caption(std::nan(""), true, false), QStringLiteral("QUIET RIGHT NOW"));

    Stage s;
    s.stage.showRate(1500, true);
    EXPECT_EQ(s.stage.den()->caption(), QStringLiteral("2K TOK/MIN  ·  LIVE"));
    EXPECT_TRUE(s.stage.den()->scene().liveMode);
    EXPECT_EQ(s.stage.den()->scene().tokensPerMinute, 1500);

    // An idle scene is neither stepped nor rendered.
    s.stage.showRate(0, true);
    // The checks after this need the scene at rest: the zero rate has ended the animation, so a
    // tick must add neither a draw nor scene time.
    ASSERT_FALSE(s.stage.den()->scene().isAnimating());
    const qint64 renders = s.stage.den()->drawCount();
    const double time = s.stage.den()->scene().time;
    s.stage.tick(1.0 / 15, true);
    EXPECT_EQ(s.stage.den()->drawCount(), renders);
    EXPECT_EQ(s.stage.den()->scene().time, time);

    // A live event drops one shell whatever its count, and the frame steps it.
    s.stage.liveEvent(0, QStringLiteral("codex"), QStringLiteral("edit"));
    // The event carries 0 tokens and still adds a shell, which sets the scene animating again, so
    // the next tick draws exactly once.
    EXPECT_EQ(s.stage.den()->scene().falling.size(), 1u);
    ASSERT_TRUE(s.stage.den()->scene().isAnimating());
    s.stage.tick(1.0 / 15, false);
    EXPECT_EQ(s.stage.den()->drawCount(), renders + 1);
}

} // namespace
