// The hire tiles' rules: the arch's shape and the portrait cut to it, the tile's measures and label, the copy
// button's texts and timers, and the headline line count with its cache.
#include "RunTask.h"

#include "crew/hiring/HireFirstJobModel.h"
#include "crew/hiring/HireTiles.h"
#include "ui/kit/SVGPath.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>

#include <cmath>
#include <vector>

using tarnwick::HireFirstJobModel;
using tarnwick::HireTiles;
using namespace std::chrono_literals;

namespace {

// Timers the test fires by hand.
struct ManualTimers {
    // Kept in the order they were started, and an entry stays after it is fired, so a test can
    // pick a timer by index and check its delay before or after running it. Nothing here waits:
    // the delay is only recorded.
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> started;
    // The function handed out captures this object by pointer, so the ManualTimers must stay in
    // place and outlive any model that may still start a timer through it. The tests declare it
    // before the model for that reason.
    HireFirstJobModel::After starter() {
        return [this](std::chrono::milliseconds delay, std::function<void()> then) {
            started.emplace_back(delay, std::move(then));
        };
    }
};

} // namespace

TEST(HireTilesTest, TheArchHasARoundTopAndSquareFoot) {
    const QPainterPath arch = HireTiles::archPath(QSizeF(62, 74));
    EXPECT_EQ(arch.boundingRect(), QRectF(0, 0, 62, 74));
    struct Case {
        QPointF point;
        bool inside;
    };
    // At width 62 the top is a half circle of radius 31 round (31, 31). The point (2, 2) is 29
    // away on both axes, about 41 from that centre, so it falls outside, while (0.5, 31) is 30.5
    // away and just inside. Below y = 31 the sides run straight down to the foot at 74, which
    // leaves 74.5 out.
    const std::vector<Case> cases{
        {{31, 0.5}, true},    // the crown
        {{2, 2}, false},      // outside the rounded top corner
        {{60, 2}, false},     //
        {{0.5, 31}, true},    // where the curve meets the side
        {{0.5, 73.5}, true},  // the square foot
        {{61.5, 73.5}, true}, //
        {{31, 74.5}, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(arch.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
    }
    // Inset for a line drawn just inside the edge; a flat arch keeps its corners within its height.
    EXPECT_EQ(HireTiles::archPath(QSizeF(62, 74), 0.75).boundingRect(), QRectF(0.75, 0.75, 60.5, 72.5));
    // Half of this width is 50, more than the height of 20, so a full half circle cannot fit. The
    // outline must still fill exactly the size asked for and not run below the foot.
    const QPainterPath flat = HireTiles::archPath(QSizeF(100, 20));
    EXPECT_EQ(flat.boundingRect(), QRectF(0, 0, 100, 20));
    EXPECT_TRUE(flat.contains(QPointF(50, 10)));
    // With no area left the result is an empty path, not one turned inside out. An inset counts on
    // both sides: a width of 2 less 1 on the left and 1 on the right is 0. The path data follows
    // the same rule with an empty string.
    EXPECT_TRUE(HireTiles::archPath(QSizeF(0, 74)).isEmpty());
    EXPECT_TRUE(HireTiles::archPath(QSizeF(2, 74), 1).isEmpty());
    EXPECT_TRUE(HireTiles::archPathData(62, -1).isEmpty());
}

// The arch exists in two forms, a painter path and SVG path data, and both must change together.
// The data is parsed back and compared with the path, with a small tolerance on the bounds since
// its numbers have been through text.
TEST(HireTilesTest, TheArchsPathDataDrawsTheSameShape) {
    for (const QSizeF size : {QSizeF(62, 74), QSizeF(120, 156), QSizeF(100, 20)}) {
        for (const double inset : {0.0, 0.75}) {
            const QString data = HireTiles::archPathData(size.width(), size.height(), inset);
            const QPainterPath drawn = tarnwick::SVGPath::parsePath(data);
            const QPainterPath expected = HireTiles::archPath(size, inset);
            SCOPED_TRACE(data.toStdString());
            EXPECT_TRUE(tarnwick::SVGPath::parse(data).complete);
            EXPECT_NEAR(drawn.boundingRect().top(), expected.boundingRect().top(), 1e-6);
            EXPECT_NEAR(drawn.boundingRect().width(), expected.boundingRect().width(), 1e-6);
            EXPECT_NEAR(drawn.boundingRect().height(), expected.boundingRect().height(), 1e-6);
            // Equal bounds alone would let a different curve pass, so points across the whole area
            // are compared too. The half unit keeps the samples off whole-number edges such as x =
            // 0, where being inside could hang on rounding; with the 0.75 inset the first column,
            // at 0.5, lies outside both shapes.
            for (double y = 0; y < size.height(); y += 3) {
                for (double x = 0; x < size.width(); x += 3) {
                    const QPointF point(x + 0.5, y + 0.5);
                    EXPECT_EQ(drawn.contains(point), expected.contains(point)) << x << "," << y;
                }
            }
        }
    }
}

TEST(HireTilesTest, ThePortraitIsDecodedAtTheArchsHeightInPixels) {
    struct Case {
        double height;
        double scale;
        int pixels;
    };
    // Height times scale, rounded to the nearest pixel with halves going up: 30.25 at 2 is 60.5
    // and gives 61, 0.25 at 2 gives 1, 0.2 at 2 is 0.4 and gives 0. A negative height gives 0,
    // never a negative size.
    const std::vector<Case> cases{{74, 2, 148}, {74, 1, 74}, {156, 1.5, 234}, {30.25, 2, 61},
                                  {0.25, 2, 1}, {0.2, 2, 0}, {-5, 2, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(HireTiles::portraitPixels(c.height, c.scale), c.pixels) << c.height << " at " << c.scale;
    }
}

TEST(HireTilesTest, ThePortraitFillsTheArchAndIsCutToIt) {
    // A wide picture, blue on the left and red on the right: filling a tall arch shows its middle.
    QImage wide(QSize(200, 100), QImage::Format_RGB32);
    wide.fill(Qt::blue);
    for (int y = 0; y < 100; ++y) {
        for (int x = 100; x < 200; ++x) {
            wide.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    // To fill 124 by 148 the picture grows by 1.48 to 296 by 148, and 86 columns go from each
    // side. The colour border, at 100 before, lands at 148 - 86 = 62, the middle of the arch, so
    // the left foot is blue and the right foot red. A stretched picture would pass these colour
    // checks as well, since its border also falls in the middle.
    const QImage arch = HireTiles::arched(wide, QSize(124, 148));
    ASSERT_EQ(arch.size(), QSize(124, 148));
    EXPECT_EQ(qAlpha(arch.pixel(1, 1)), 0) << "cut off above the curve";
    EXPECT_EQ(qAlpha(arch.pixel(122, 1)), 0);
    EXPECT_EQ(arch.pixel(0, 147), qRgb(0, 0, 255)) << "the square foot is covered";
    EXPECT_EQ(arch.pixel(123, 147), qRgb(255, 0, 0));
    EXPECT_EQ(arch.pixel(50, 3), qRgb(0, 0, 255)) << "filled up to the curve";
    // A null picture or a size without area gives a null image, which callers can test for.
    EXPECT_TRUE(HireTiles::arched(QImage(), QSize(10, 10)).isNull());
    EXPECT_TRUE(HireTiles::arched(wide, QSize(0, 10)).isNull());
}

TEST(HireTilesTest, TheShadowIsSoftenedOverANinthOfTheWidth) {
    // The width over nine, rounded, and at least 1: 62 / 9 is 6.9 and gives 7, 120 / 9 is 13.3 and
    // gives 13, 2 / 9 would round to 0 and is raised to 1. A width that is not a number also ends
    // at 1.
    EXPECT_EQ(HireTiles::shadowRings(62), 7);
    EXPECT_EQ(HireTiles::shadowRings(120), 13);
    EXPECT_EQ(HireTiles::shadowRings(2), 1);
    EXPECT_EQ(HireTiles::shadowRings(std::nan("")), 1);
}

TEST(HireTilesTest, TheTilesFillFollowsTheChoiceBeforeTheHover) {
    const QColor selected(0xF4EFE8);
    const QColor hover(0xFBF8F4);
    struct Case {
        bool selected;
        bool hovering;
        QColor fill;
        double capsule;
    };
    // The first row is the one that settles the order: chosen and hovered together still shows the
    // chosen fill. The capsule depends on the choice alone, so hovering never brings it out.
    const std::vector<Case> cases{
        {true, true, selected, 26},
        {true, false, selected, 26},
        {false, true, hover, 0},
        {false, false, QColor(Qt::transparent), 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HireTiles::tileFill(c.selected, c.hovering, selected, hover), c.fill)
            << c.selected << "/" << c.hovering;
        EXPECT_EQ(HireTiles::capsuleWidth(c.selected), c.capsule);
    }
    EXPECT_EQ(HireTiles::tileFill(false, false, selected, hover).alpha(), 0);
}

TEST(HireTilesTest, TheTilesLabelSaysWhoWhatAndWhetherHired) {
    EXPECT_EQ(HireTiles::tileLabel(QStringLiteral("Wren"), QStringLiteral("Reviews pull requests"), false),
              QStringLiteral("Wren, Reviews pull requests"));
    EXPECT_EQ(HireTiles::tileLabel(QStringLiteral("Wren"), QStringLiteral("Reviews pull requests"), true),
              QStringLiteral("Wren, Reviews pull requests, already on the crew"));
    // Empty parts are not dropped: the separator stays even with nothing on either side.
    EXPECT_EQ(HireTiles::tileLabel(QString(), QString(), false), QStringLiteral(", "));
    EXPECT_DOUBLE_EQ(HireTiles::archOpacity(true), 0.6);
    EXPECT_DOUBLE_EQ(HireTiles::archOpacity(false), 1);
}

TEST(HireTilesTest, CopyReadsCopyThenCopied) {
    EXPECT_EQ(HireTiles::copyTitle(false), QStringLiteral("Copy"));
    EXPECT_EQ(HireTiles::copyTitle(true), QStringLiteral("Copied"));
    EXPECT_EQ(HireTiles::copyAccessibleName(QStringLiteral("Ask Wren"), false), QStringLiteral("Copy Ask Wren"));
    // Once copied, the spoken name is the state alone, without the text, so it matches the visible
    // title.
    EXPECT_EQ(HireTiles::copyAccessibleName(QStringLiteral("Ask Wren"), true), QStringLiteral("Copied"));
    EXPECT_EQ(HireTiles::copyGlyph(true), QStringLiteral("M5 12.5l4.5 4.5L19 7.5"));
    EXPECT_EQ(HireTiles::copyGlyph(false),
              QStringLiteral("M9 10.5A1.5 1.5 0 0 1 10.5 9h7A1.5 1.5 0 0 1 19 10.5v7a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 1.5 "
                             "0 0 1 9 17.5ZM5 14.5v-8A1.5 1.5 0 0 1 6.5 5h8"));
}

TEST(HireFirstJobModelTest, EveryCopyHasItsOwnTimerAndTheFirstToEndTurnsItBack) {
    ManualTimers timers;
    HireFirstJobModel model(timers.starter());
    model.setText(QStringLiteral("Ask Wren to review the open pull requests"));
    QSignalSpy copied(&model, &HireFirstJobModel::copiedChanged);
    // Puts a different text on the clipboard first, so the comparison after the copy can pass only
    // if copy() wrote to it.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    model.copy();
    EXPECT_TRUE(model.copied());
    EXPECT_EQ(model.copyTitle(), QStringLiteral("Copied"));
    EXPECT_EQ(model.accessibleName(), QStringLiteral("Copied"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), model.text());
    const QMimeData *held = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(held, nullptr);
    // Plain text is the sole format offered, so a paste cannot bring any styling along.
    EXPECT_EQ(held->formats(), QStringList{QStringLiteral("text/plain")});

    QGuiApplication::clipboard()->setText(QStringLiteral("changed meanwhile"));
    model.copy(); // within the time: copies again and starts a second timer
    EXPECT_EQ(QGuiApplication::clipboard()->text(), model.text());
    ASSERT_EQ(timers.started.size(), 2u);
    EXPECT_EQ(timers.started[0].first, 1500ms);
    EXPECT_EQ(timers.started[1].first, 1500ms);
    EXPECT_EQ(copied.size(), 1) << "still copied, no second change";

    // A second copy does not extend the first: with copies at 0 and 1000 ms, the title turns back
    // at 1500 ms, not at 2500.
    timers.started[0].second();
    EXPECT_FALSE(model.copied()) << "the first timer ends it";
    EXPECT_EQ(model.copyTitle(), QStringLiteral("Copy"));
    EXPECT_EQ(model.accessibleName(), QStringLiteral("Copy Ask Wren to review the open pull requests"));
    // The later timer finds the state already off and must not signal again: the total of 2 is one
    // change on and one change off.
    timers.started[1].second();
    EXPECT_FALSE(model.copied());
    EXPECT_EQ(copied.size(), 2);
}

TEST(HireFirstJobModelTest, ATimerOutlivingTheBoxDoesNothing) {
    ManualTimers timers;
    {
        // The model dies at the end of this block while its callback lives on in the list outside.
        // Firing it afterwards must not reach into the destroyed model; the check is simply that
        // the call returns. No text was set, and copy() still starts its timer.
        HireFirstJobModel model(timers.starter());
        model.copy();
    }
    ASSERT_EQ(timers.started.size(), 1u);
    timers.started[0].second();
}

TEST(HireFirstJobModelTest, TheRealTimerEndsCopied) {
    HireFirstJobModel model;
    model.setText(QStringLiteral("Ask Tom to check the docs"));
    model.copy();
    EXPECT_TRUE(model.copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Ask Tom to check the docs"));
    // The wait depends on the event loop and on real time, so the limit is far above the 1500 ms
    // delay.
    EXPECT_TRUE(tarnwick::test::waitUntil([&] { return !model.copied(); }, std::chrono::seconds(10)));
}

TEST(HeadlineLineCountTest, CountsTheLinesOfAHeadlineOnceEach) {
    // An empty headline still counts as one line, not zero.
    EXPECT_EQ(tarnwick::headlineLineCount(QString()), 1);
    EXPECT_EQ(tarnwick::headlineLineCount(QStringLiteral("Wren.")), 1);
    EXPECT_EQ(tarnwick::headlineLineCount(QStringLiteral("“I read every change twice.”")), 2);
    const QString quote = QStringLiteral("“Every pull request deserves a second look.”");
    EXPECT_EQ(tarnwick::headlineLineCount(quote), 3);
    // Read only after the quote has been counted once, and compared as a difference: the counter
    // belongs to the process, so its absolute value depends on what ran before.
    const int measured = tarnwick::headlineMeasureCount();
    EXPECT_EQ(tarnwick::headlineLineCount(quote), 3);
    EXPECT_EQ(tarnwick::headlineLineCount(QString()), 1);
    EXPECT_EQ(tarnwick::headlineMeasureCount(), measured) << "asked again, nothing is measured";
    // A text new to this process each time the test runs (the measures are kept for the process's life).
    static int runs = 0;
    // The growing number keeps the text new when the test is repeated in one process; a fixed text
    // would be found in the cache the second time and the count below would not rise.
    EXPECT_EQ(tarnwick::headlineLineCount(QStringLiteral("A fresh line %1").arg(++runs)), 1);
    EXPECT_EQ(tarnwick::headlineMeasureCount(), measured + 1);
}
