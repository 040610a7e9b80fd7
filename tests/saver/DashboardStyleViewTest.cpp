// The dashboard's layout in its unflipped coordinates (the frame, the cards, the ring, the rows, the bars and
// the feed), when it asks for a repaint, and a picture at 1440 by 900 (test-artifacts/saver-dashboard.png).
#include "saver/DashboardStyleView.h"
#include "saver/Ink.h"
#include "saver/SaverFonts.h"
#include "saver/SaverGeometry.h"
#include "saver/SaverPalette.h"

#include "QmlTestEngine.h"
#include "SaverDesignFixture.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Checks the dashboard in two ways: most tests read the list of marks that the view's layout
// returns, looked up by role, while the last two render the view to an image. A Dashboard
// registers the fonts, gives the view a size and a fixed clock, and its show() feeds one snapshot
// in and hands back the marks. Coordinates have y growing upward, so a rectangle's y() is its
// lower edge and a mark's top() its upper one. Feed entries come in through liveEvent and stay in
// the view between updates, so tests that need them add them before asking for marks.
struct Dashboard {
    explicit Dashboard(QSizeF size = QSizeF(1500, 900)) {
        // Must come before any layout, because text marks are measured with these fonts and their
        // frames depend on the result. It runs again for each Dashboard built in the process.
        SaverFonts::registerOnce();
        view.setSize(size);
        // Pins "now" to the same instant the reset test adds its seconds to, so texts such as
        // "resets in 59m" do not depend on when the test runs.
        view.setWallClock([] { return testNow(); });
    }
    // The layout is computed on request from the view's state, so tests using this need no
    // painting. The defaults, rate 0 and not live, describe an idle dashboard.
    std::vector<SaverMark> show(const std::optional<ScreensaverSnapshot> &snapshot, double rate = 0,
                                bool live = false) {
        view.updateSnapshot(snapshot, rate, live);
        return view.layout();
    }
    DashboardStyleView view;
};

TEST(DashboardStyleView, WithoutASnapshotOnlyTheHeadingAndTheHintAreDrawnWhateverTheFeedHolds) {
    Dashboard dashboard;
    // Puts an entry in the feed first, so the test shows that the missing snapshot decides what is
    // drawn and not an empty feed.
    dashboard.view.liveEvent(1200, QStringLiteral("claude"), QStringLiteral("answer"));
    const std::vector<SaverMark> marks = dashboard.show(std::nullopt);
    EXPECT_EQ(roles(marks), QStringList({QStringLiteral("heading"), QStringLiteral("empty")}));
    EXPECT_EQ(marks[0].text, QStringLiteral("TARNWICK"));
    EXPECT_EQ(marks[0].color, SaverPalette::brand);
    // 810 is the upper edge of the content area, 90 + 720; the hint's upper edge lies 40 lower, at
    // 770.
    EXPECT_NEAR(marks[0].top(), 810, 1e-9);
    EXPECT_EQ(marks[1].text, QStringLiteral("Open Tarnwick in the tray and your usage appears here."));
    EXPECT_NEAR(marks[1].top(), 770, 1e-9);
    EXPECT_NEAR(marks[1].frame.x(), 90, 1e-9);
    EXPECT_DOUBLE_EQ(marks[1].font.pointSizeF(), 15 * 0.75); // 15 design points, 15 pixels at 96 dpi
}

TEST(DashboardStyleView, TheGridFollowsTheScaleAndA300By180ViewScalesEverythingByAFifth) {
    // At this size the scale is 1, so the numbers are design points. The area is the content less
    // 50 at the top: 720 - 50 = 670. Three columns with two gaps of 24 give (1320 - 48) / 3 = 424.
    // The upper row takes 0.42 of the area, 281.4, and the lower row the rest: 670 - 24 - 281.4 =
    // 364.6.
    const DashboardStyleView::Frame full = DashboardStyleView::frame(QSizeF(1500, 900));
    expectRect(full.content, QRectF(90, 90, 1320, 720), "content");
    EXPECT_NEAR(full.area.height(), 670, 1e-9);
    EXPECT_NEAR(full.cards[0].width(), 424, 1e-9);
    EXPECT_NEAR(full.cards[0].height(), 281.4, 1e-9);
    EXPECT_NEAR(full.cards[0].top() + full.cards[0].height(), 760, 1e-9); // top edges at the area's top
    EXPECT_NEAR(full.cards[1].x(), 90 + 424 + 24, 1e-9);
    EXPECT_NEAR(full.cards[2].x(), 90 + 2 * (424 + 24), 1e-9);
    EXPECT_NEAR(full.cards[3].height(), 364.6, 1e-9);
    // The week card spans two columns and the gap between them, 2 * 424 + 24 = 872. The feed card
    // then starts at 90 + 872 + 24 = 986, in line with the third column.
    EXPECT_NEAR(full.cards[3].width(), 872, 1e-9);
    EXPECT_NEAR(full.cards[3].y(), 90, 1e-9);
    EXPECT_NEAR(full.cards[4].x(), 986, 1e-9);

    // 300 / 1500 and 180 / 900 are both 0.2, so neither side limits the scale more than the other
    // and each rectangle must shrink by the same factor, margins included.
    const DashboardStyleView::Frame small = DashboardStyleView::frame(QSizeF(300, 180));
    EXPECT_DOUBLE_EQ(small.s, 0.2);
    const auto scaled = [](const QRectF &r) {
        return QRectF(r.x() * 0.2, r.y() * 0.2, r.width() * 0.2, r.height() * 0.2);
    };
    expectRect(small.content, scaled(full.content), "small content");
    for (std::size_t i = 0; i < 5; ++i) {
        expectRect(small.cards[i], scaled(full.cards[i]), "small card");
    }

    Dashboard big;
    Dashboard little(QSizeF(300, 180));
    const std::vector<SaverMark> a = big.show(workingDay(), 12'400, true);
    const std::vector<SaverMark> b = little.show(workingDay(), 12'400, true);
    // Has to stop the test on a mismatch: the loop below pairs the marks by index and would
    // otherwise compare unrelated ones or read past the end of b.
    ASSERT_EQ(roles(a), roles(b));
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Text metrics are hinted, so what stands below or beside a text is scaled within a point and a half.
        const QRectF expected = scaled(a[i].frame);
        EXPECT_NEAR(b[i].frame.x(), expected.x(), 1.5) << a[i].role.toStdString();
        EXPECT_NEAR(b[i].frame.y(), expected.y(), 1.5) << a[i].role.toStdString();
        // A text's width and height are left out on purpose, since hinting keeps them from scaling
        // exactly. Its font size does scale exactly, as do the sizes, radii and line widths of the
        // other shapes.
        if (a[i].kind == SaverMark::Kind::text) {
            EXPECT_NEAR(b[i].font.pointSizeF(), a[i].font.pointSizeF() * 0.2, 1e-9) << a[i].role.toStdString();
        } else {
            EXPECT_NEAR(b[i].frame.width(), expected.width(), 1e-9) << a[i].role.toStdString();
            EXPECT_NEAR(b[i].frame.height(), expected.height(), 1e-9) << a[i].role.toStdString();
            EXPECT_NEAR(b[i].radius, a[i].radius * 0.2, 1e-9);
            EXPECT_NEAR(b[i].lineWidth, a[i].lineWidth * 0.2, 1e-9);
        }
        // Cards and ring do not stand below or beside a text, so their positions must scale
        // exactly too, without the looser tolerance used above.
        if (a[i].role.startsWith(QStringLiteral("card")) || a[i].role.startsWith(QStringLiteral("ring"))) {
            expectRect(b[i].frame, expected, a[i].role.toUtf8().constData());
        }
    }
    EXPECT_EQ(withRole(a, QStringLiteral("card")).size(), 5u);
    EXPECT_EQ(withRole(a, QStringLiteral("card"))[0].color, DashboardStyleView::cardColor);
    EXPECT_NEAR(withRole(a, QStringLiteral("card"))[0].radius, 16, 1e-9);
}

// Text, colour and sweep are derived separately from the percentage. It is clamped to 0 to 100
// first, so 130 gives "100%" and a full turn of -360. Text is rounded, but the colour compares the
// unrounded value with 80: 79.6 reads "80%" and keeps the brand colour, while 80 turns critical.
// One percent is 3.6 degrees, so 80 sweeps 288. A quota that is not real gets a leading "~".
TEST(DashboardStyleView, TheSessionRingAndItsPercentage) {
    struct Case {
        double percent;
        bool real;
        QString text;
        std::optional<QColor> arc; // none: the track alone
        double span;
    };
    const Case cases[] = {
        {-5, true, QStringLiteral("0%"), std::nullopt, 0},
        {0, true, QStringLiteral("0%"), std::nullopt, 0},
        {130, true, QStringLiteral("100%"), SaverPalette::critical, -360},
        {79.6, true, QStringLiteral("80%"), SaverPalette::brand, -3.6 * 79.6},
        {80, true, QStringLiteral("80%"), SaverPalette::critical, -288},
        {42.4, false, QStringLiteral("~42%"), SaverPalette::brand, -3.6 * 42.4},
        {42.5, true, QStringLiteral("43%"), SaverPalette::brand, -3.6 * 42.5},
    };
    for (const Case &c : cases) {
        Dashboard dashboard;
        ScreensaverSnapshot snapshot = workingDay();
        snapshot.percentUsed = c.percent;
        snapshot.isRealQuota = c.real;
        const std::vector<SaverMark> marks = dashboard.show(snapshot);
        EXPECT_EQ(one(marks, QStringLiteral("b.percent")).text, c.text) << c.percent;
        const SaverMark track = one(marks, QStringLiteral("ring.track"));
        EXPECT_EQ(track.color, SaverPalette::track);
        const std::vector<SaverMark> arcs = withRole(marks, QStringLiteral("ring.arc"));
        // At zero or below there must be no arc mark at all: with round caps, an arc of no length
        // could still leave a dot on the track. The assertion also guards the arcs[0] reads below.
        ASSERT_EQ(arcs.size(), c.arc ? 1u : 0u) << c.percent;
        if (c.arc) {
            EXPECT_EQ(arcs[0].color, *c.arc) << c.percent;
            // The arc starts at twelve o'clock and a negative span runs clockwise.
            EXPECT_DOUBLE_EQ(arcs[0].startDegrees, 90);
            EXPECT_NEAR(arcs[0].spanDegrees, c.span, 1e-9);
            EXPECT_TRUE(arcs[0].roundCaps);
            expectRect(arcs[0].frame, track.frame, "arc");
        }
    }

    // The ring's radius and centre in card B, and the text column beside it.
    Dashboard dashboard;
    const std::vector<SaverMark> marks = dashboard.show(workingDay());
    const QRectF b = DashboardStyleView::frame(QSizeF(1500, 900)).cards[1];
    // The radius is bounded by both sides of the card. Here 0.3 * 281.4 = 84.42 is just under 0.2
    // * 424 = 84.8, so the height decides.
    const double r = std::min(0.3 * b.height(), 0.2 * b.width());
    const SaverMark track = one(marks, QStringLiteral("ring.track"));
    // The ring's centre lies at the card's left edge + 34 + r; taking r away again gives the left
    // side of its bounding square.
    expectRect(track.frame, QRectF(b.x() + 34 + r - r, b.center().y() - r, 2 * r, 2 * r), "track");
    EXPECT_NEAR(track.lineWidth, 14, 1e-9);
    const SaverMark heading = one(marks, QStringLiteral("b.heading"));
    // The text column starts 30 to the right of the ring, so it moves with the radius: 538 + 34 +
    // 168.84 + 30 = 770.84.
    EXPECT_NEAR(heading.frame.x(), b.x() + 34 + 2 * r + 30, 1e-9);
    EXPECT_NEAR(heading.top(), b.center().y() + 50, 1e-9);
}

// Minutes are rounded down but never below one: 3599 s gives "59m" and 30 s gives "1m". From 3600
// s on, hours are shown along with the minutes, even when those are 0. A reset exactly now counts
// as past and leaves the line out.
TEST(DashboardStyleView, TheResetLineShowsTheTimeLeftOnlyWhenTheResetIsAhead) {
    struct Case {
        std::optional<qint64> secondsAhead;
        std::optional<QString> line;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {-60, std::nullopt},
        {0, std::nullopt},
        {125 * 60, QStringLiteral("resets in 2h 5m")},
        {60 * 60, QStringLiteral("resets in 1h 0m")},
        {59 * 60 + 59, QStringLiteral("resets in 59m")},
        {30, QStringLiteral("resets in 1m")},
    };
    for (const Case &c : cases) {
        Dashboard dashboard;
        ScreensaverSnapshot snapshot = workingDay();
        snapshot.resetsAt = c.secondsAhead ? std::optional(testNow().addSecs(*c.secondsAhead)) : std::nullopt;
        const std::vector<SaverMark> lines = withRole(dashboard.show(snapshot), QStringLiteral("b.reset"));
        ASSERT_EQ(lines.size(), c.line ? 1u : 0u);
        if (c.line) {
            EXPECT_EQ(lines[0].text, *c.line);
        }
    }
}

TEST(DashboardStyleView, TheRateLineLeadsWithThePlanWhenThereIsOne) {
    Dashboard dashboard;
    EXPECT_EQ(one(dashboard.show(workingDay(), 12'400, true), QStringLiteral("a.rate")).text,
              QStringLiteral("PRO  \u00B7  12K tok/min \u00B7 live"));
    // An empty plan drops the separator along with the name, so the line starts directly with the
    // rate text. show() is called with rate 0 here, hence the quiet wording.
    ScreensaverSnapshot planless = workingDay();
    planless.plan.clear();
    EXPECT_EQ(one(dashboard.show(planless), QStringLiteral("a.rate")).text, QStringLiteral("quiet right now"));
}

TEST(DashboardStyleView, SourcesShowTheirSharesOfTheWholeInAtMostFourRows) {
    using Sources = std::vector<ScreensaverSnapshot::Source>;
    const QRectF c = DashboardStyleView::frame(QSizeF(1500, 900)).cards[2];
    {
        Dashboard dashboard;
        ScreensaverSnapshot snapshot = workingDay();
        // With a total of 0 the shares must come out as 0% and not as a division by zero. Each bar
        // still keeps a width of 6, equal to its height, so a row never loses its bar.
        snapshot.sources = Sources{{QStringLiteral("Claude Code"), 0}, {QStringLiteral("Codex"), 0}};
        const std::vector<SaverMark> marks = dashboard.show(snapshot);
        for (const SaverMark &share : withRole(marks, QStringLiteral("c.share"))) {
            EXPECT_EQ(share.text, QStringLiteral("0%"));
            EXPECT_NEAR(share.frame.right(), c.right() - 26, 1e-9);
        }
        const std::vector<SaverMark> bars = withRole(marks, QStringLiteral("c.bar"));
        ASSERT_EQ(bars.size(), 2u);
        EXPECT_NEAR(bars[0].frame.width(), 6, 1e-9);
        EXPECT_EQ(bars[0].color, SaverPalette::brand);
        EXPECT_EQ(bars[1].color, SaverPalette::bar);
        const SaverMark track = withRole(marks, QStringLiteral("c.track"))[0];
        EXPECT_NEAR(track.frame.width(), c.width() - 52, 1e-9);
        EXPECT_NEAR(track.frame.height(), 6, 1e-9);
    }
    {
        Dashboard dashboard;
        ScreensaverSnapshot snapshot = workingDay();
        // The total is 1000, fifth source included, so each shown row is 100 / 1000 = 10% and the
        // four add up to 40. The rows are the first four in the given order, even though the fifth
        // is the largest.
        snapshot.sources = Sources{{QStringLiteral("a"), 100},
                                   {QStringLiteral("b"), 100},
                                   {QStringLiteral("c"), 100},
                                   {QStringLiteral("d"), 100},
                                   {QStringLiteral("e"), 600}};
        const std::vector<SaverMark> marks = dashboard.show(snapshot);
        const std::vector<SaverMark> shares = withRole(marks, QStringLiteral("c.share"));
        ASSERT_EQ(shares.size(), 4u);
        EXPECT_EQ(withRole(marks, QStringLiteral("c.name")).size(), 4u);
        int sum = 0;
        for (const SaverMark &share : shares) {
            EXPECT_EQ(share.text, QStringLiteral("10%"));
            // chopped(1) takes off the percent sign so that the rest converts to a number.
            sum += share.text.chopped(1).toInt();
        }
        EXPECT_LT(sum, 100);
        const SaverMark track = withRole(marks, QStringLiteral("c.track"))[0];
        // Above the minimum a bar is its share of the track: 0.1 * 372 = 37.2.
        EXPECT_NEAR(withRole(marks, QStringLiteral("c.bar"))[0].frame.width(), track.frame.width() / 10, 1e-9);
    }
    {
        Dashboard dashboard;
        ScreensaverSnapshot snapshot = workingDay();
        snapshot.sources.reset();
        EXPECT_EQ(one(dashboard.show(snapshot), QStringLiteral("c.none")).text,
                  QStringLiteral("No tool activity yet today"));
    }
}

TEST(DashboardStyleView, TheWeekChartScalesToItsPeakWithAMinimumHeight) {
    const QRectF d = DashboardStyleView::frame(QSizeF(1500, 900)).cards[3];
    // The plot area inside the week card: 26 in from each side, 50 up from the bottom for the
    // weekday letters and 72 down from the top for the heading. That makes 820 by 242.6 at (116,
    // 140).
    const QRectF chart(d.x() + 26, d.y() + 50, d.width() - 52, d.height() - 122);
    {
        Dashboard dashboard;
        ScreensaverSnapshot snapshot = workingDay();
        for (auto &day : snapshot.sevenDay) {
            // The pointer difference is the day's index, so the values run 0, -1, -2 and so on. No
            // day is positive: the heading's sum has to stop at 0, and no bar may get a negative
            // height or divide by a peak of 0.
            day.tokens = -int(&day - snapshot.sevenDay.data());
        }
        const std::vector<SaverMark> marks = dashboard.show(snapshot);
        EXPECT_EQ(one(marks, QStringLiteral("d.heading")).text, QStringLiteral("LAST 7 DAYS  \u00B7  0 TOK"));
        const std::vector<SaverMark> bars = withRole(marks, QStringLiteral("d.bar"));
        ASSERT_EQ(bars.size(), 7u);
        // Seven bars share the width left by six gaps of 18: (820 - 108) / 7, about 101.7. Each is
        // 4 high, the minimum, and the last one carries the brand colour.
        const double w = (chart.width() - 6 * 18) / 7;
        for (std::size_t i = 0; i < bars.size(); ++i) {
            expectRect(bars[i].frame, QRectF(chart.x() + double(i) * (w + 18), chart.y(), w, 4), "bar");
            EXPECT_EQ(bars[i].color, i == 6 ? SaverPalette::brand : SaverPalette::bar);
        }
        // The weekday letters, centred under their bars with their lower edge 22 below the chart.
        const std::vector<SaverMark> days = withRole(marks, QStringLiteral("d.day"));
        ASSERT_EQ(days.size(), 7u);
        EXPECT_EQ(days[0].text, QStringLiteral("T")); // 2026-02-26, a Thursday
        EXPECT_NEAR(days[0].frame.y(), chart.y() - 22, 1e-9);
        EXPECT_NEAR(days[0].frame.center().x(), bars[0].frame.center().x(), 1e-9);
    }
    {
        Dashboard dashboard;
        ScreensaverSnapshot snapshot = workingDay();
        // A lone day is its own peak and has no gaps, so its bar fills the whole plot area. A date
        // that cannot be read keeps its letter mark, but with empty text.
        snapshot.sevenDay = {{QStringLiteral("not a day"), 500}};
        const std::vector<SaverMark> marks = dashboard.show(snapshot);
        const SaverMark bar = one(marks, QStringLiteral("d.bar"));
        expectRect(bar.frame, chart, "single bar");
        EXPECT_EQ(bar.color, SaverPalette::brand);
        EXPECT_EQ(one(marks, QStringLiteral("d.day")).text, QString());
        EXPECT_EQ(one(marks, QStringLiteral("d.heading")).text, QStringLiteral("LAST 7 DAYS  \u00B7  500 TOK"));
    }
}

TEST(DashboardStyleView, TheFeedKeepsTheSevenNewestAndDrawsOnlyTheRowsThatFit) {
    Dashboard dashboard;
    DashboardStyleView &view = dashboard.view;
    // Two spellings of one source, to pin the match: only the exact lower-case "codex" is labelled
    // "Codex", and the other two come out as "Claude Code".
    const QStringList sources = {QStringLiteral("codex"), QStringLiteral("Codex"), QStringLiteral("claude")};
    for (int i = 0; i < 8; ++i) {
        view.liveEvent(1000 + i, sources[i % 3], QStringLiteral("tool"));
    }
    // Eight events into seven places: the oldest, 1000, falls out at the back and the newest
    // stands in front. Each event asks for one repaint, the one that pushes an entry out included.
    ASSERT_EQ(view.feed().size(), 7u);
    EXPECT_EQ(view.feed().front().tokens, 1007);
    EXPECT_EQ(view.feed().back().tokens, 1001);
    EXPECT_EQ(view.repaintRequests(), 8);

    const std::vector<SaverMark> marks = dashboard.show(workingDay(), 900, true);
    EXPECT_EQ(one(marks, QStringLiteral("e.heading")).text, QStringLiteral("LIVE"));
    EXPECT_EQ(one(marks, QStringLiteral("e.heading")).color, SaverPalette::brand);
    const std::vector<SaverMark> tools = withRole(marks, QStringLiteral("e.tool"));
    const std::vector<SaverMark> amounts = withRole(marks, QStringLiteral("e.tokens"));
    ASSERT_EQ(tools.size(), 7u);
    // Newest first: 1007 (Codex), 1006 (codex), 1005 (claude), ...
    EXPECT_EQ(tools[0].text, QStringLiteral("Claude Code"));
    EXPECT_EQ(tools[1].text, QStringLiteral("Codex"));
    EXPECT_EQ(tools[2].text, QStringLiteral("Claude Code"));
    EXPECT_EQ(amounts[0].text, QStringLiteral("+") + Ink::tokens(1007));
    EXPECT_EQ(tools[0].color, SaverPalette::text);
    EXPECT_EQ(tools[1].color, SaverPalette::secondary);
    // Rows are 34 apart and run downward from the newest, which alone gets the brighter text
    // colour.
    EXPECT_NEAR(tools[0].top() - tools[1].top(), 34, 1e-9);
    const QRectF e = DashboardStyleView::frame(QSizeF(1500, 900)).cards[4];
    EXPECT_NEAR(amounts[0].frame.right(), e.right() - 26, 1e-9);

    // A short card E: only the rows whose top lies more than 43 s above the card's bottom.
    const QRectF shortE(986, 90, 424, 200);
    // Called with a card of its own, because the frame of a 1500 by 900 view has room for all
    // seven rows. The final false is the live flag, which turns the heading to "WAITING".
    const std::vector<SaverMark> short_ = DashboardStyleView::feedLayout(shortE, 1, view.feed(), false);
    EXPECT_EQ(one(short_, QStringLiteral("e.heading")).text, QStringLiteral("LIVE  \u00B7  WAITING"));
    const std::vector<SaverMark> rows = withRole(short_, QStringLiteral("e.tool"));
    EXPECT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), 7u);
    EXPECT_EQ(withRole(short_, QStringLiteral("e.tokens")).size(), rows.size());
    for (const SaverMark &row : rows) {
        EXPECT_GT(row.top() - 30, shortE.y() + 13);
    }
    // Checks that the layout did not stop too early: one more row, 34 further down, would break
    // the limit of 103 that the rows above keep.
    EXPECT_FALSE(rows.back().top() - 34 - 30 > shortE.y() + 13);

    Dashboard empty;
    EXPECT_EQ(one(empty.show(workingDay()), QStringLiteral("e.empty")).text,
              QStringLiteral("Responses appear here as they land"));
}

// The update is compared by value, and workingDay() builds a new snapshot on each call. The view
// starts out equal to no snapshot, rate 0 and not live, so the first call asks for nothing. After
// that the count goes to 1 for the first snapshot, 2 for the live flag, 3 for the rate and 4 for a
// single extra token.
TEST(DashboardStyleView, AnEqualUpdateDoesNotRepaint) {
    Dashboard dashboard;
    DashboardStyleView &view = dashboard.view;
    view.updateSnapshot(std::nullopt, 0, false);
    EXPECT_EQ(view.repaintRequests(), 0);
    view.updateSnapshot(workingDay(), 100, false);
    view.updateSnapshot(workingDay(), 100, false);
    EXPECT_EQ(view.repaintRequests(), 1);
    view.updateSnapshot(workingDay(), 100, true);
    view.updateSnapshot(workingDay(), 100.5, true);
    ScreensaverSnapshot other = workingDay();
    other.tokens += 1;
    view.updateSnapshot(other, 100.5, true);
    EXPECT_EQ(view.repaintRequests(), 4);
}

TEST(DashboardStyleView, ALiveEventRepaintsOnlyTheFeedAndThePictureIsTheWholeDesign) {
    // Declared before the view so that the view is destroyed first, while the engine still exists.
    QmlTestEngine qml;
    SaverFonts::registerOnce();
    auto view = std::make_unique<DashboardStyleView>();
    view->setWallClock([] { return testNow(); });
    view->updateSnapshot(workingDay(), 12'400, true);
    view->liveEvent(1204, QStringLiteral("claude"), QStringLiteral("answer"));
    ASSERT_FALSE(qml.render(view.get(), QSize(1440, 900)).isNull());
    // Later checks compare with the counts after the first render, so it does not matter how many
    // paints that one took.
    const int paints = view->paints();
    const int feedPaints = view->feedPaints();
    ASSERT_GE(paints, 1);
    ASSERT_GE(feedPaints, 1);
    // An item's position is measured from the top left with y growing downward, so the card has to
    // be flipped within the height of 900 before it can be compared with the feed item.
    const QRectF feed = SaverGeometry::rect(DashboardStyleView::frame(QSizeF(1440, 900)).cards[4], 900);
    const QRectF part(view->feedPart()->position(), view->feedPart()->size());
    EXPECT_TRUE(part.contains(feed));
    // The feed item may be larger than its card but must stay under a fifth of the picture,
    // 259,200 of 1,296,000 pixels; otherwise repainting it alone would save little.
    EXPECT_LT(part.width() * part.height(), 0.2 * 1440 * 900);

    view->liveEvent(312, QStringLiteral("codex"), QStringLiteral("tool"));
    const QImage picture = qml.render(view.get(), QSize(1440, 900));
    EXPECT_EQ(view->paints(), paints);
    EXPECT_EQ(view->feedPaints(), feedPaints + 1);

    // The same as the design's marks painted whole, pixel for pixel.
    QImage whole(QSize(1440, 900), QImage::Format_ARGB32_Premultiplied);
    // The marks do not include the background, so it is filled in first. The layout is read after
    // the second event, so both pictures hold the same feed.
    whole.fill(SaverPalette::background);
    QPainter painter(&whole);
    SaverMarks::paint(painter, view->layout(), 900);
    painter.end();
    // Comparing images takes their format into account, so both are brought to the same one
    // without alpha.
    EXPECT_TRUE(picture.convertToFormat(QImage::Format_RGB32) == whole.convertToFormat(QImage::Format_RGB32));

    // A change of the live flag repaints the feed too; without a snapshot it shows nothing.
    view->updateSnapshot(workingDay(), 12'400, false);
    qml.render(view.get(), QSize(1440, 900));
    // One more than after the "codex" event: the live flag is part of the feed's heading, so the
    // feed item has to follow it.
    EXPECT_EQ(view->feedPaints(), feedPaints + 2);
    view->updateSnapshot(std::nullopt, 0, false);
    EXPECT_FALSE(view->feedPart()->isVisible());
}

TEST(DashboardStyleView, ABusyDashboardForALookByEye) {
    QmlTestEngine qml;
    SaverFonts::registerOnce();
    auto view = std::make_unique<DashboardStyleView>();
    view->setWallClock([] { return testNow(); });
    view->updateSnapshot(workingDay(), 12'400, true);
    view->liveEvent(1204, QStringLiteral("claude"), QStringLiteral("answer"));
    view->liveEvent(312, QStringLiteral("codex"), QStringLiteral("tool"));
    view->liveEvent(2950, QStringLiteral("claude"), QStringLiteral("edit"));
    const QImage picture = qml.render(view.get(), QSize(1440, 900));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(view->paints(), 1);
    // This pixel lies in the outer margin, where no card reaches.
    EXPECT_EQ(picture.pixelColor(2, 2), SaverPalette::background);
    const QRectF a = DashboardStyleView::frame(QSizeF(1440, 900)).cards[0];
    // A point 8 in from the card's lower left corner, flipped into image coordinates. It is still
    // inside the rounded corner: at full scale it lies about 11.3 from the centre of an arc of
    // radius 16.
    EXPECT_EQ(picture.pixelColor(QPointF(a.x() + 8, 900 - a.y() - 8).toPoint()), DashboardStyleView::cardColor);
    // The colour checks above do not stop the test when they fail, so the picture is kept in that
    // case too.
    keepPicture(picture, QStringLiteral("saver-dashboard.png"));
}

} // namespace
