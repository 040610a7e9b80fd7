// The leaderboard's layout in its unflipped coordinates (the frame, the rows and their bars, the user's panel,
// the mascot), its texts, when it asks for a repaint, and a picture at 1440 by 900
// (test-artifacts/saver-leaderboard.png).
#include "saver/LeaderboardStyleView.h"
#include "saver/Ink.h"
#include "saver/SaverFonts.h"
#include "saver/SaverPalette.h"

#include "QmlTestEngine.h"
#include "SaverDesignFixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;
using Entry = ScreensaverSnapshot::Leaderboard::Entry;

namespace {

// Feeds snapshots to the leaderboard view and checks the marks its layout returns, by role,
// without painting. Positions are worked out by hand for 1500 by 900, where y grows upwards, so a
// mark's top() is its larger y and lower rows have smaller ones. The helper registers the fonts
// and sets the size before a layout is asked for, since text heights feed into the positions.
// Other tests count the repaint requests, and the last one paints a whole picture.
struct Board {
    explicit Board(QSizeF size = QSizeF(1500, 900), const SaverAssets &assets = SaverAssets())
        : view(nullptr, assets) {
        SaverFonts::registerOnce();
        view.setSize(size);
    }
    std::vector<SaverMark> show(const std::optional<ScreensaverSnapshot> &snapshot, double rate = 0,
                                bool live = false) {
        // The snapshot goes in first, because layout() works from what the view holds.
        view.updateSnapshot(snapshot, rate, live);
        return view.layout();
    }
    LeaderboardStyleView view;
};

ScreensaverSnapshot withBoard(std::optional<qint64> rank, std::optional<double> value, std::vector<Entry> entries) {
    ScreensaverSnapshot snapshot = workingDay();
    // Reached without a check, so this relies on workingDay() coming with a leaderboard; the
    // fields not set here, such as the metric, keep its values.
    snapshot.leaderboard->yourRank = rank;
    snapshot.leaderboard->yourValue = value;
    snapshot.leaderboard->entries = std::move(entries);
    return snapshot;
}

TEST(LeaderboardStyleView, TheFrameAndTheMascotScale) {
    const LeaderboardStyleView::Frame f = LeaderboardStyleView::frame(QSizeF(1500, 900));
    expectRect(f.content, QRectF(100, 100, 1300, 700), "content");
    // 728 is 0.56 of the content's 1300. The panel starts 90 further right, at 100 + 728 + 90 =
    // 918, and takes the remaining 482.
    EXPECT_NEAR(f.listWidth, 728, 1e-9);
    expectRect(f.panel, QRectF(918, 100, 482, 640), "panel");
    // The scale moves in steps, not in proportion: 1 gives 2, 1.2 gives 2.5, and 0.2 gives 0,
    // which leaves nothing to draw.
    EXPECT_DOUBLE_EQ(LeaderboardStyleView::mascotScale(0.2), 0);
    EXPECT_DOUBLE_EQ(LeaderboardStyleView::mascotScale(1.2), 2.5);
    EXPECT_DOUBLE_EQ(LeaderboardStyleView::mascotScale(1), 2);

    // At 1920 by 1080 the sprite is drawn at 2.5 points a pixel, its right edge on the content's, its bottom 30 s
    // below it.
    Board board(QSizeF(1920, 1080));
    // The expected frame is computed from the sprite's own size, so without a sprite the check
    // would mean nothing.
    ASSERT_FALSE(board.view.pemble().isNull());
    const SaverMark mascot = one(board.show(workingDay()), QStringLiteral("mascot"));
    // The design scale s is the smaller of 1920 / 1500 = 1.28 and 1080 / 900 = 1.2, so 30 s is the
    // 36 below.
    const LeaderboardStyleView::Frame big = LeaderboardStyleView::frame(QSizeF(1920, 1080));
    const QSize pixels = board.view.pemble().size();
    expectRect(mascot.frame,
               QRectF(big.content.right() - pixels.width() * 2.5, big.content.y() - 36, pixels.width() * 2.5,
                      pixels.height() * 2.5),
               "mascot");

    // 300 by 180 is a scale of 0.2: the mark is still listed, but with an empty frame.
    Board small(QSizeF(300, 180));
    EXPECT_TRUE(one(small.show(workingDay()), QStringLiteral("mascot")).frame.isEmpty());

    // A folder without files stands for missing assets. Here the mark itself is absent, unlike at
    // the small size above.
    const QTemporaryDir empty;
    Board bare(QSizeF(1500, 900), SaverAssets(empty.path()));
    EXPECT_TRUE(bare.view.pemble().isNull());
    EXPECT_TRUE(withRole(bare.show(workingDay()), QStringLiteral("mascot")).empty());
}

TEST(LeaderboardStyleView, WithoutABoardOrWithNoEntriesTheWaitingStateIsShown) {
    Board board;
    const std::vector<SaverMark> none = board.show(std::nullopt);
    EXPECT_EQ(roles(none),
              QStringList({QStringLiteral("heading"), QStringLiteral("waiting"), QStringLiteral("waiting.hint")}));
    EXPECT_EQ(none[0].text, QStringLiteral("TARNWICK  \u00B7  TODAY  \u00B7  LINES SHIPPED"));
    // The content's upper edge: its y of 100 plus its height of 700.
    EXPECT_NEAR(none[0].top(), 800, 1e-9);
    EXPECT_EQ(none[1].text, QStringLiteral("Today's board appears after Tarnwick's next update."));
    // Depends on the heading's measured height, so the font's metrics are not written into the
    // test.
    EXPECT_NEAR(none[1].top(), 800 - none[0].frame.height() - 34, 1e-9);
    EXPECT_EQ(none[1].font.weight(), QFont::Light);
    EXPECT_NEAR(none[2].top(), none[1].top() - 50, 1e-9);
    EXPECT_EQ(none[2].text, QStringLiteral("It needs you signed in to Tarnwick in the tray."));

    ScreensaverSnapshot noBoard = workingDay();
    noBoard.leaderboard.reset();
    EXPECT_EQ(board.show(noBoard).size(), 3u);

    // A rank and a value are not enough: with no entries there are no rows to show, so the waiting
    // state stays.
    ScreensaverSnapshot rankOnly = withBoard(7, 100, {});
    // The metric's name goes into the heading in capitals, even while waiting.
    rankOnly.leaderboard->metric = QStringLiteral("Lines net");
    const std::vector<SaverMark> waiting = board.show(rankOnly);
    EXPECT_EQ(waiting.size(), 3u);
    EXPECT_EQ(waiting[0].text, QStringLiteral("TARNWICK  \u00B7  TODAY  \u00B7  LINES NET"));
}

TEST(LeaderboardStyleView, TheGoalLine) {
    // The ranks leave gaps at 2, 4 and 5, so that a user can have or lack a neighbour exactly one
    // place above.
    const std::vector<Entry> entries = {{1, QStringLiteral("harbourlight"), 900.5, false},
                                        {3, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"), 500.7, false},
                                        {6, QStringLiteral("me"), 500, true}};
    struct Case {
        std::optional<qint64> rank;
        std::optional<double> value;
        QString goal;
        QString figure;
    };
    // The goal needs both a rank and a value, then an entry ranked one higher. Rank 2 with 400.2
    // finds rank 1 at 900.5, and the gap of 500.3 shows as 500. Rank 4 finds 500.7 against 500,
    // which shows as 0. Rank 5 finds no rank 4 and falls back to the board's size.
    const Case cases[] = {
        {1, std::nullopt, QStringLiteral("Ship some code to get on today's board"), QStringLiteral("#1")},
        {std::nullopt, 10, QStringLiteral("Ship some code to get on today's board"), QStringLiteral("\u2014")},
        {1, 900.5, QStringLiteral("Top of the board today"), QStringLiteral("#1")},
        {4, 500, QStringLiteral("0 lines to pass ABCDEFGHIJKLMNOPQR"), QStringLiteral("#4")},
        {2, 400.2, QStringLiteral("500 lines to pass harbourlight"), QStringLiteral("#2")},
        {5, 10, QStringLiteral("of 3512 today"), QStringLiteral("#5")},
    };
    for (const Case &c : cases) {
        Board board;
        const std::vector<SaverMark> marks = board.show(withBoard(c.rank, c.value, entries));
        EXPECT_EQ(one(marks, QStringLiteral("panel.goal")).text, c.goal);
        EXPECT_EQ(one(marks, QStringLiteral("panel.rank")).text, c.figure);
    }

    // The panel's column, top down.
    Board board;
    const std::vector<SaverMark> marks = board.show(workingDay(), 12'400, true);
    const SaverMark heading = one(marks, QStringLiteral("panel.heading"));
    EXPECT_NEAR(heading.frame.x(), 918, 1e-9);
    // The panel reaches up to 100 + 640 = 740, and the heading hangs 10 below that.
    EXPECT_NEAR(heading.top(), 730, 1e-9);
    const SaverMark figure = one(marks, QStringLiteral("panel.rank"));
    // Each mark hangs from the bottom edge of the one above (its frame's y), so a change of height
    // or gap moves everything below it.
    EXPECT_NEAR(figure.top(), heading.frame.y() - 4, 1e-9);
    EXPECT_DOUBLE_EQ(figure.font.pointSizeF(), 170 * 0.75);
    EXPECT_EQ(figure.font.weight(), QFont::Light);
    const SaverMark goal = one(marks, QStringLiteral("panel.goal"));
    EXPECT_NEAR(goal.top(), figure.frame.y() - 6, 1e-9);
    // Built with Ink::tokens because the digit grouping follows the locale the tests run in.
    EXPECT_EQ(goal.text, Ink::tokens(1204) + QStringLiteral(" lines to pass mira.k"));
    const SaverMark tokensHeading = one(marks, QStringLiteral("panel.tokensHeading"));
    EXPECT_NEAR(tokensHeading.top(), goal.frame.y() - 40, 1e-9);
    EXPECT_EQ(one(marks, QStringLiteral("panel.tokens")).text, Ink::tokens(1284512));
    EXPECT_EQ(one(marks, QStringLiteral("panel.rate")).text, QStringLiteral("12K tok/min \u00B7 live"));
}

TEST(LeaderboardStyleView, RowsShareTheHeightAndNamesAreCutToEighteenCharacters) {
    // Combining marks, a flag and a skin-toned emoji are one character each.
    const QString name =
        QStringLiteral("e\u0301\U0001F1E9\U0001F1EA\U0001F44D\U0001F3FD") + QStringLiteral("abcdefghijklmnopqrstu");
    Board board;
    // The values are all 0 or less, which tests the bars where no value could serve as a peak to
    // divide by.
    const std::vector<SaverMark> marks = board.show(withBoard(
        2, 0, {{1, name, -3, false}, {2, QStringLiteral("whoever"), 0, true}, {3, QStringLiteral("z"), -0.5, false}}));
    const std::vector<SaverMark> names = withRole(marks, QStringLiteral("row.name"));
    ASSERT_EQ(names.size(), 3u);
    // Three marked characters and fifteen letters make the eighteen; counting code units would cut
    // much earlier.
    EXPECT_EQ(names[0].text,
              QStringLiteral("e\u0301\U0001F1E9\U0001F1EA\U0001F44D\U0001F3FD") + QStringLiteral("abcdefghijklmno"));
    // The user's own entry shows this word in place of its name, in a heavier weight.
    EXPECT_EQ(names[1].text, QStringLiteral("you"));
    EXPECT_EQ(names[1].font.weight(), QFont::Medium);
    EXPECT_EQ(names[2].font.weight(), QFont::Normal);
    const std::vector<SaverMark> values = withRole(marks, QStringLiteral("row.value"));
    EXPECT_EQ(values[0].text, QStringLiteral("-3"));
    // -0.5 loses its fraction and must not keep a minus sign.
    EXPECT_EQ(values[2].text, QStringLiteral("0"));
    // All values 0 or less: peak 1, every bar at its minimum width.
    const std::vector<SaverMark> bars = withRole(marks, QStringLiteral("row.bar"));
    ASSERT_EQ(bars.size(), 3u);
    for (const SaverMark &bar : bars) {
        EXPECT_NEAR(bar.frame.width(), 6, 1e-9);
    }
    EXPECT_EQ(bars[1].color, SaverPalette::brand);
    EXPECT_EQ(bars[0].color, SaverPalette::bar);
    const SaverMark highlight = one(marks, QStringLiteral("row.highlight"));
    const std::vector<SaverMark> tracks = withRole(marks, QStringLiteral("row.track"));
    // Three rows of 64 under the heading, 56 high; the highlight 14 wider on each side.
    const double first = 800 - one(marks, QStringLiteral("heading")).frame.height() - 34;
    // The user is in the second row, so its bottom is 2 × 64 = 128 below the first row's upper
    // edge; the 56 leave a gap of 8 between rows.
    expectRect(highlight.frame, QRectF(100 - 14, first - 128, 728 + 28, 56), "highlight");
    // The track is 6 thick and centred in the row: half of 56 is 28, less half the thickness.
    expectRect(tracks[0].frame, QRectF(100 + 290, first - 64 + 28 - 3, 728 - 440, 6), "track");
    const std::vector<SaverMark> ranks = withRole(marks, QStringLiteral("row.rank"));
    EXPECT_EQ(ranks[0].text, QStringLiteral("1"));
    EXPECT_NEAR(ranks[0].top(), first - 64 + 28 + 11, 1e-9);
    EXPECT_NEAR(names[0].top(), ranks[0].top() + 2, 1e-9);
    EXPECT_NEAR(names[0].frame.x(), 156, 1e-9);
    // The values end at the list's right edge, 100 + 728.
    EXPECT_NEAR(values[0].frame.right(), 828, 1e-9);

    // Forty entries: the pitch shrinks so that the rows fill the list down to the content's bottom.
    std::vector<Entry> forty;
    for (int i = 1; i <= 40; ++i) {
        forty.push_back({i, QStringLiteral("user%1").arg(i), 1000.0 - i * 10, i == 17});
    }
    Board crowded;
    const std::vector<SaverMark> rows = withRole(crowded.show(withBoard(17, 830, forty)), QStringLiteral("row.track"));
    ASSERT_EQ(rows.size(), 40u);
    // At most 700 / 40 = 17.5, far under the usual 64. The first row's edge from the other board
    // holds here too, as size and heading are the same.
    const double pitch = (first - 100) / 40;
    EXPECT_LT(pitch, 64);
    EXPECT_NEAR(rows[0].frame.center().y(), first - pitch + (pitch - 8) / 2, 1e-9);
    // The last row's bottom sits on the content's bottom at 100, and the gap of 8 is taken from
    // the top of each pitch.
    EXPECT_NEAR(rows[39].frame.center().y(), 100 + (pitch - 8) / 2, 1e-9);
    const std::vector<SaverMark> longest = withRole(crowded.view.layout(), QStringLiteral("row.bar"));
    EXPECT_NEAR(longest[0].frame.width(), rows[0].frame.width(), 1e-9);
    // Bars are shares of the peak: the first entry has 990 and fills its track, and the fortieth
    // has 1000 - 400 = 600.
    EXPECT_NEAR(longest[39].frame.width(), 600.0 / 990 * rows[0].frame.width(), 1e-9);
}

TEST(LeaderboardStyleView, RepaintsOnlyForAChangeAndIgnoresLiveEvents) {
    Board board;
    LeaderboardStyleView &view = board.view;
    // An update that equals the view's starting state is no change, so nothing is asked for.
    view.updateSnapshot(std::nullopt, 0, false);
    view.liveEvent(500, QStringLiteral("claude"), QStringLiteral("answer"));
    EXPECT_EQ(view.repaintRequests(), 0);
    view.updateSnapshot(workingDay(), 10, false);
    // The same values again: the count below must stay at one.
    view.updateSnapshot(workingDay(), 10, false);
    EXPECT_EQ(view.repaintRequests(), 1);
    // Only the live flag differs, yet it alters the rate's text, so it has to count as a change.
    view.updateSnapshot(workingDay(), 10, true);
    EXPECT_EQ(view.repaintRequests(), 2);
}

TEST(LeaderboardStyleView, ABoardForALookByEye) {
    QmlTestEngine qml;
    SaverFonts::registerOnce();
    // Made after the engine, so it is destroyed before it.
    auto view = std::make_unique<LeaderboardStyleView>();
    view->updateSnapshot(workingDay(), 12'400, true);
    const QImage picture = qml.render(view.get(), QSize(1440, 900));
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(view->paints(), 1);
    // A pixel near the corner lies outside the content, where nothing but the background is
    // painted.
    EXPECT_EQ(picture.pixelColor(2, 2), SaverPalette::background);
    keepPicture(picture, QStringLiteral("saver-leaderboard.png"));
}

} // namespace
