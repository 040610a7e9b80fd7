// The board components on their own, offscreen: the tile (its spoken name, header order, accessory, hover), the
// figure's runs and shrinking, the quiet notes, the week art's labels, hover and heights, the streak cells, the
// rows' bars, the podium and the star.
#include "../ui/kit/LanternTestSupport.h"

#include "AccessibleTree.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QDate>
#include <QQuickItem>
#include <QTest>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Answers an empty string when the object has no accessible interface, so a missing description
// shows up as a failed comparison instead of a crash.
QString accessibleDescription(QObject *object) {
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    return interface != nullptr ? interface->text(QAccessible::Description) : QString();
}

// Works in scene coordinates and rounds to whole pixels, because the mouse functions of QTest take
// a point in the window.
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The point is in window coordinates; the item only serves to find the window. The first move
// lands one pixel away, so the second is a real change of position even if the pointer already
// rests at the point.
void moveTo(QQuickItem *item, QPoint point) {
    QTest::mouseMove(item->window(), point + QPoint(1, 1));
    QTest::mouseMove(item->window(), point);
    QCoreApplication::processEvents();
}

// Walks the tree depth first and lists a match before the matches inside it. Siblings keep the
// order of childItems(), and the tests below rely on this when they use an index as the day or
// cell number. The root itself is not tested against the name, and it must not be null.
QList<QQuickItem *> named(QQuickItem *root, const char *objectName) {
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == QLatin1String(objectName)) {
            found.append(child);
        }
        found.append(named(child, objectName));
    }
    return found;
}

// A null object gives an invalid colour, so a part that was not found fails the comparison instead
// of being dereferenced.
QColor colourOf(QObject *object, const char *property = "color") {
    return object == nullptr ? QColor() : object->property(property).value<QColor>();
}

// Put in front of each inline QML text below, which therefore starts directly with its root item.
const QByteArray imports = "import Tarnwick.Dashboard\nimport Tarnwick.Kit\nimport QtQuick\n";

} // namespace

TEST(DashboardTileView, SpokenNameHeaderOrderAccessoryAndHover) {
    QmlTestEngine qml;
    // The first tile has neither tag, note, summary nor accessory, and the second has them all, so
    // one scene covers both forms. Both report to the root: openWeb adds the path to `opened`, and
    // the accessory counts its own clicks. push() changes the array in place without a change
    // signal, which is enough here because the test reads the property directly.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(imports + R"(
Item {
    width: 400; height: 300
    property var opened: []
    property int accessoryClicks: 0
    DashboardTile {
        objectName: "plain"; width: 300; height: 120; title: "Streak"; path: "/achievements"
        openWeb: path => parent.opened.push(path)
    }
    DashboardTile {
        objectName: "full"; y: 150; width: 300; height: 120; title: "Day"; tag: "NEW"; note: "record 12"
        summary: "loading"; path: "/dashboard"
        openWeb: path => parent.opened.push(path)
        accessory: Rectangle {
            objectName: "accessory"; width: 16; height: 16
            MouseArea { anchors.fill: parent; onClicked: accessoryClicks += 1 }
        }
        content: DashboardQuiet { text: "A note" }
    }
})"));
    ASSERT_NE(root, nullptr);
    // Rendering comes before any lookup of positions or sizes, since the checks below need a
    // window and a finished layout.
    qml.render(root, QSize(400, 300));
    QQuickItem *plain = part(root, "plain");
    QQuickItem *full = part(root, "full");
    EXPECT_EQ(accessibleName(part(plain, "dashboardTilePress")), QStringLiteral("Streak"));
    // The summary follows the title after a colon. The tag "NEW" and the note "record 12" are
    // shown in the header but are not part of the spoken name.
    EXPECT_EQ(accessibleName(part(full, "dashboardTilePress")), QStringLiteral("Day: loading"));
    EXPECT_EQ(accessibleDescription(part(full, "dashboardTilePress")), QStringLiteral("Opens its page on the web"));

    // Title, space, tag, note along the header; a header of at least 24 under an accessory.
    QQuickItem *title = part(full, "dashboardTileTitle");
    QQuickItem *tag = part(full, "dashboardTileTag");
    QQuickItem *note = part(full, "dashboardTileNote");
    // The positions are mapped to the scene so that they can be compared even if the three parts
    // have different parents.
    const double titleX = title->mapToScene({0, 0}).x();
    const double tagX = tag->mapToScene({0, 0}).x();
    const double noteX = note->mapToScene({0, 0}).x();
    // Asks for a gap of at least 4 between the end of the title and the tag; the 0.01 absorbs
    // rounding in the layout. Between tag and note it is enough that they do not overlap.
    EXPECT_LT(titleX + title->width() + 4, tagX + 0.01);
    EXPECT_LT(tagX + tag->width(), noteX + 0.01);
    // The accessory is only 16 high, so the 24 comes from the header's own minimum. The plain tile
    // shows that the minimum does not apply without an accessory.
    EXPECT_GE(part(full, "dashboardTileHeader")->height(), 24);
    EXPECT_LT(part(plain, "dashboardTileHeader")->height(), 24);

    // A click on the accessory stays with it; one on the card opens its page.
    QTest::mouseClick(root->window(), Qt::LeftButton, Qt::NoModifier, centreOf(part(full, "accessory")));
    EXPECT_EQ(root->property("accessoryClicks").toInt(), 1);
    // Checked before the card itself is clicked, since an accessory click that also reached the
    // card would already have left a path here.
    EXPECT_TRUE(root->property("opened").toList().isEmpty());
    QTest::mouseClick(root->window(), Qt::LeftButton, Qt::NoModifier, centreOf(plain));
    // Comparing the whole list proves that one click opened the page once, with the tile's own
    // path.
    EXPECT_EQ(root->property("opened").toStringList(), QStringList{QStringLiteral("/achievements")});

    // Hover switches the border and the shadow at once.
    QQuickItem *face = part(plain, "dashboardTileFace");
    // The click above left the pointer on the tile. x = 395 lies right of both tiles, which end at
    // 300, so this move ends the hover before the resting colours are read.
    moveTo(plain, QPoint(395, 140));
    EXPECT_FALSE(plain->property("hovering").toBool());
    // The border is a grouped property, so it is fetched as an object first and its colour is read
    // from that.
    EXPECT_EQ(face->property("border").value<QObject *>()->property("color").value<QColor>(),
              LanternPalette::cardBorder.resolve(false));
    moveTo(plain, centreOf(plain));
    EXPECT_TRUE(plain->property("hovering").toBool());
    EXPECT_EQ(face->property("border").value<QObject *>()->property("color").value<QColor>(),
              LanternPalette::cardBorderHover.resolve(false));
    // Read right after the move with no waiting, so a shadow that faded in would fail here. The
    // count must drop back to 0 on leaving, so a tile at rest carries no shadow pieces.
    EXPECT_EQ(part(face, "dashboardTileShadow")->property("count").toInt(), 9);
    moveTo(plain, QPoint(395, 140));
    EXPECT_EQ(part(face, "dashboardTileShadow")->property("count").toInt(), 0);
}

TEST(DashboardFigureView, FigureRunsLargeOthersSmallAndAShrinkThatStops) {
    QmlTestEngine qml;
    // The first figure fits its 200 easily. The second puts eight characters into a width of 20,
    // far too narrow even after shrinking, which brings the scale down to its lower limit.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(imports + R"(
Item {
    width: 400; height: 200
    DashboardFigure { objectName: "count"; width: 200; value: "12.5K"; label: "tokens" }
    DashboardFigure { objectName: "narrow"; y: 80; width: 20; value: "$1234567"; label: "cost" }
})"));
    ASSERT_NE(root, nullptr);
    qml.render(root, QSize(400, 200));
    QQuickItem *count = part(root, "count");
    EXPECT_EQ(accessibleName(count), QStringLiteral("12.5K tokens"));
    const QList<QQuickItem *> runs = part(count, "dashboardFigureRuns")->childItems();
    QStringList texts;
    QList<double> sizes;
    for (QQuickItem *run : runs) {
        // The children of the row may include items that show no text, so those without a text
        // property are passed over. Texts and sizes are appended together and share an index.
        if (run->property("text").isValid()) {
            texts.append(run->property("text").toString());
            sizes.append(run->property("font").value<QFont>().pointSizeF());
        }
    }
    // "12.5K" is split where the number ends, which lets the unit be set in a smaller size than
    // the figure.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("12.5"), QStringLiteral("K")}));
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_DOUBLE_EQ(count->property("valueScale").toDouble(), 1);
    // Too wide: shrinks to 55 % and is cut, on one line.
    QQuickItem *narrow = part(root, "narrow");
    EXPECT_DOUBLE_EQ(narrow->property("valueScale").toDouble(), 0.55);
    // At the smallest scale the text is still wider than the item, so clipping has to keep it from
    // running over its neighbours.
    EXPECT_TRUE(part(narrow, "dashboardFigureValue")->clip());
}

TEST(DashboardQuietViews, BoardsQuietByState) {
    QmlTestEngine qml;
    // The same `signedOut` text is given to each of the four boards, so a difference in what they
    // show can only come from `boardsState`. The last note is there for wrapping alone.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(imports + R"(
Column {
    width: 300
    DashboardBoardsQuiet { objectName: "unavailable"; width: 300; boardsState: "unavailable"; signedOut: "On the web." }
    DashboardBoardsQuiet { objectName: "ready"; width: 300; boardsState: "ready"; signedOut: "On the web." }
    DashboardBoardsQuiet { objectName: "signedOut"; width: 300; boardsState: "signedOut"; signedOut: "On the web." }
    DashboardBoardsQuiet { objectName: "loading"; width: 300; boardsState: "loading"; signedOut: "On the web." }
    DashboardQuiet {
        objectName: "long"; width: 120
        text: "A long quiet note that cannot fit on one line of a narrow tile and so wraps."
    }
})"));
    ASSERT_NE(root, nullptr);
    qml.render(root, QSize(300, 400));
    EXPECT_EQ(part(part(root, "unavailable"), "dashboardQuiet")->property("text").toString(),
              QStringLiteral("The board is out of reach just now. Open it on the web."));
    // A board that is ready but quiet uses the same sentence as the signed-out one; only the
    // unavailable state has wording of its own.
    EXPECT_EQ(part(part(root, "ready"), "dashboardQuiet")->property("text").toString(), QStringLiteral("On the web."));
    EXPECT_EQ(part(part(root, "signedOut"), "dashboardQuiet")->property("text").toString(),
              QStringLiteral("On the web."));
    QQuickItem *loader = part(part(root, "loading"), "dashboardBoardsQuietLoader");
    EXPECT_TRUE(loader->isVisible());
    EXPECT_EQ(loader->property("label").toString(), QStringLiteral("Reading the board"));
    QQuickItem *longNote = part(root, "long");
    EXPECT_GT(longNote->property("lineCount").toInt(), 1);
    // The item has to grow with its wrapped lines, otherwise the lower ones would be cut off or
    // run into whatever follows.
    EXPECT_GE(longNote->height(), longNote->property("contentHeight").toDouble());
}

TEST(DashboardWeekArtView, HoverLabelsLettersAndHeights) {
    // Has to stand before the component is created, so that the bars take their final heights
    // without an animation to wait for.
    ReduceMotionScope still(true);
    QmlTestEngine qml;
    // The component is given no date of its own to treat as today, so the days have to be built
    // around the real one.
    const QDate today = QDate::currentDate();
    QVariantList days;
    // Chosen so that the special days differ: the peak is at index 1, the empty day at 4 and today
    // at 6. They add up to 175, the total passed in below.
    const qint64 tokens[] = {10, 50, 20, 30, 0, 40, 25};
    for (int i = 0; i < 7; ++i) {
        // i - 6 makes index 0 the day six days ago and index 6 today.
        days.append(QVariantMap{{QStringLiteral("date"), today.addDays(i - 6).toString(Qt::ISODate)},
                                {QStringLiteral("tokens"), tokens[i]}});
    }
    auto *art =
        qobject_cast<QQuickItem *>(qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Dashboard/DashboardWeekArt.qml")),
                                              {{QStringLiteral("days"), days}, {QStringLiteral("total"), 175}}));
    ASSERT_NE(art, nullptr);
    qml.render(art, QSize(260, 200));
    // Bars that have not grown are drawn at the flat height, so the heights mean nothing until
    // this flag is set.
    ASSERT_TRUE(waitUntil([art] { return art->property("grown").toBool(); }, std::chrono::seconds(5)));
    QCoreApplication::processEvents();
    EXPECT_EQ(accessibleName(art), QStringLiteral("Tokens per day, last seven days, 175 in all"));

    // The four lists run in day order, so the same index means the same day in each of them.
    const QList<QQuickItem *> bars = named(art, "dashboardWeekArtBar");
    const QList<QQuickItem *> values = named(art, "dashboardWeekArtValue");
    const QList<QQuickItem *> letters = named(art, "dashboardWeekArtLetter");
    const QList<QQuickItem *> barSlots = named(art, "dashboardWeekArtSlot");
    ASSERT_EQ(bars.size(), 7);
    ASSERT_EQ(barSlots.size(), 7);
    EXPECT_DOUBLE_EQ(bars[1]->height(), 104) << "the peak, at once under reduced motion";
    EXPECT_DOUBLE_EQ(bars[4]->height(), 1.5) << "a day without tokens";
    EXPECT_EQ(colourOf(bars[6]), Palette::accent.resolve(false)) << "today's bar";
    // Day 0 is neither today nor hovered, so it shows the ordinary colour of a bar.
    EXPECT_EQ(colourOf(bars[0]), LanternPalette::card.resolve(false));
    // Today's bar and the peak carry labels.
    EXPECT_EQ(values[6]->opacity(), 1);
    EXPECT_EQ(values[1]->opacity(), 1);
    // Labels are hidden by opacity, so the item for an unlabelled day still exists and can be read
    // here.
    EXPECT_EQ(values[0]->opacity(), 0);

    // Hovering bar 2 then bar 3: bar 2's late exit leaves bar 3 hovered; today loses its label, not its colour.
    QObject *model = art->property("model").value<QObject *>();
    // The model is called directly instead of through the mouse, because this fixes the order of
    // events: the second bar is entered before the first is left.
    QMetaObject::invokeMethod(model, "enter", Q_ARG(int, 2));
    QMetaObject::invokeMethod(model, "enter", Q_ARG(int, 3));
    QMetaObject::invokeMethod(model, "leave", Q_ARG(int, 2));
    EXPECT_EQ(model->property("hovered").toInt(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(values[3]->opacity(), 1);
    // Today at 25 is not the peak, so its label gives way to the hovered one.
    EXPECT_EQ(values[6]->opacity(), 0);
    EXPECT_TRUE(letters[3]->property("font").value<QFont>().bold());
    EXPECT_TRUE(letters[6]->property("font").value<QFont>().bold()) << "today's letter stays bold";
    EXPECT_FALSE(letters[2]->property("font").value<QFont>().bold());
    EXPECT_EQ(colourOf(letters[3]), LanternPalette::secondaryText.resolve(false)) << "hover does not colour it";
    // Today's letter keeps its accent even while another day is hovered; bold marks both days, but
    // colour marks today alone.
    EXPECT_EQ(colourOf(letters[6]), Palette::accentText.resolve(false));
    QMetaObject::invokeMethod(model, "leave", Q_ARG(int, 3));
    // On the QML side -1 stands for no hovered bar, where the C++ functions use an empty optional.
    EXPECT_EQ(model->property("hovered").toInt(), -1);

    // No days: nothing shown, no space taken.
    art->setProperty("days", QVariantList{});
    // Emptying the days of a living component checks that it reacts to the change, not just that
    // it starts out empty.
    EXPECT_FALSE(art->isVisible());
    EXPECT_DOUBLE_EQ(art->implicitHeight(), 0);
}

TEST(DashboardRowViews, StreakCellsAndTheRowsBars) {
    QmlTestEngine qml;
    // Values at the edges are used on purpose: a share and a fraction of 0 to reach the smallest
    // widths, and a streak of 30 out of 100 to get a record cell and a rounded number of filled
    // cells.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(imports + R"(
Column {
    width: 400
    DashboardStreakBar { objectName: "streak"; width: 400; current: 30; longest: 100 }
    DashboardBestRow { objectName: "stub"; width: 200; label: "Lines"; today: "0"; best: "4"; share: 0 }
    DashboardBestRow { objectName: "beaten"; width: 200; label: "Lines"; today: "10"; best: "4"; share: 1; beaten: true }
    DashboardRaceRow { objectName: "race"; width: 300; rank: 2; name: "Ada"; value: 0; fraction: 0; metric: "prs" }
    DashboardRankRow { objectName: "rank"; width: 200; metric: "prs"; rank: 1; percentile: 0.97; detail: "4 PRs" }
})"));
    ASSERT_NE(root, nullptr);
    qml.render(root, QSize(400, 300));

    const QList<QQuickItem *> cells = named(part(root, "streak"), "dashboardStreakCell");
    ASSERT_EQ(cells.size(), 45);
    int accent = 0;
    for (QQuickItem *cell : cells) {
        accent += colourOf(cell) == Palette::accent.resolve(false) ? 1 : 0;
    }
    // 45 x 30 / 100 = 13.5, which rounds to 14 filled cells.
    EXPECT_EQ(accent, 14);
    // The record cell has a transparent fill and is drawn by its border alone, so it does not
    // count among the accent cells above.
    EXPECT_EQ(colourOf(cells[44]).alpha(), 0) << "the record cell is empty";
    EXPECT_DOUBLE_EQ(cells[44]->property("border").value<QObject *>()->property("width").toDouble(), 1.5);

    EXPECT_DOUBLE_EQ(part(part(root, "stub"), "dashboardBestRowFill")->width(), 4);
    EXPECT_EQ(part(part(root, "stub"), "dashboardBestRowBest")->property("text").toString(), QStringLiteral("of 4"));
    // A beaten record replaces "of 4" altogether, in the text here and in the spoken name below.
    EXPECT_EQ(part(part(root, "beaten"), "dashboardBestRowBest")->property("text").toString(),
              QStringLiteral("new best"));
    EXPECT_EQ(colourOf(part(part(root, "beaten"), "dashboardBestRowBest")), Palette::accentText.resolve(false));
    EXPECT_EQ(accessibleName(part(root, "beaten")), QStringLiteral("Lines: 10, a new best"));
    EXPECT_DOUBLE_EQ(part(part(root, "race"), "dashboardRaceRowBar")->width(), 6);
    // The metric key "prs" is turned into a readable unit, and the place is spoken before the
    // name.
    EXPECT_EQ(accessibleName(part(root, "race")), QStringLiteral("2, Ada, 0 PRs"));
    // The fill is measured against the row's width: 0.97 x 200 = 194. The tolerance covers
    // floating-point error.
    EXPECT_NEAR(part(part(root, "rank"), "dashboardRankRowFill")->width(), 0.97 * 200, 1e-9);
    EXPECT_EQ(accessibleName(part(root, "rank")), QStringLiteral("PRs Merged: number 1, 4 PRs"));
}

TEST(DashboardPodiumView, StepsStarAndMarker) {
    QmlTestEngine qml;
    // The first podium leaves `rank` unset, which is the state of a user without a place; the
    // other two cover a place on the steps and one beyond them.
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(imports + R"(
Row {
    spacing: 20
    DashboardPodium { objectName: "none" }
    DashboardPodium { objectName: "first"; rank: 1 }
    DashboardPodium { objectName: "seventh"; rank: 7 }
})"));
    ASSERT_NE(root, nullptr);
    qml.render(root, QSize(600, 200));
    // Collects the heights of the steps that have a visible fill. The three steps differ in
    // height, so a height is enough to tell which one is filled.
    const auto filledSteps = [](QQuickItem *podium) {
        QList<double> heights;
        for (QQuickItem *block : named(podium, "dashboardPodiumBlock")) {
            if (colourOf(block).alpha() > 0) {
                heights.append(block->height());
            }
        }
        return heights;
    };
    // The star stands over the first place's step only.
    const auto starOf = [](QQuickItem *podium) -> QQuickItem * {
        // Looks through every star item, since a hidden one may exist beside the visible one, and
        // answers null when none is shown. EXPECT is used inside because the ASSERT macros return
        // without a value and so cannot be used in a function that returns one.
        QQuickItem *shown = nullptr;
        for (QQuickItem *star : named(podium, "dashboardPodiumStar")) {
            if (star->isVisible()) {
                EXPECT_EQ(shown, nullptr) << "one star";
                shown = star;
            }
        }
        return shown;
    };
    QQuickItem *none = part(root, "none");
    EXPECT_TRUE(filledSteps(none).isEmpty());
    ASSERT_NE(starOf(none), nullptr);
    // Without a place the star is still drawn, but unlit.
    EXPECT_FALSE(starOf(none)->property("lit").toBool());
    EXPECT_FALSE(part(none, "dashboardPodiumMarker")->isVisible());
    QList<double> heights;
    for (QQuickItem *block : named(none, "dashboardPodiumBlock")) {
        heights.append(block->height());
    }
    // The steps stand in podium order from left to right: second place at 68, first at 96, third
    // at 48.
    EXPECT_EQ(heights, (QList<double>{68, 96, 48}));

    QQuickItem *first = part(root, "first");
    EXPECT_EQ(filledSteps(first), QList<double>{96});
    ASSERT_NE(starOf(first), nullptr);
    EXPECT_TRUE(starOf(first)->property("lit").toBool());

    QQuickItem *seventh = part(root, "seventh");
    // Place 7 fills no step; the marker with its number stands in for it.
    EXPECT_TRUE(filledSteps(seventh).isEmpty());
    EXPECT_TRUE(part(seventh, "dashboardPodiumMarker")->isVisible());
    EXPECT_EQ(part(seventh, "dashboardPodiumMarkerText")->property("text").toString(), QStringLiteral("#7"));
}
