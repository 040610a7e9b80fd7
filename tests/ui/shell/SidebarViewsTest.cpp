// The sidebar's components loaded offscreen: the feature row, rail button, page row and list with the window's
// gliding pill, the pager and its arrows, the Awake and clean-up page lists and footers; their colours, hover,
// clicks, keys and accessible names. A picture of all of them is kept under the build tree
// (test-artifacts/shell-sidebar-light.png and -dark.png) for a look by eye.
#include "../kit/LanternTestSupport.h"
#include "SidebarFakes.h"

#include "AppShellEntriesForTests.h"

#include "AccessibleTree.h"
#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "disk/DiskPlace.h"
#include "disk/DiskSidebarFooterModel.h"
#include "platform/Clock.h"
#include "ui/kit/GlyphCatalog.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SVGPath.h"
#include "ui/shell/ShellPlace.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QColor>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QtQml/QQmlExtensionPlugin>

#include <cmath>

// Drives the sidebar through its public QML surface: a test creates a component from a resource
// URL or inline QML, places it in a window with show(), sends mouse or key events, then reads back
// properties of parts found by object name. The order matters, because the pointer helpers need
// the item's window and laid-out geometry, and both exist only after show(). State flows in
// through initial properties or through fake models, and comes back through signal spies, counters
// and the monitor's list of refreshes. Appearance tests run once light and once dark and compare
// with palette colours resolved for that same mode.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)

using tarnwick::AwakeModel;
using tarnwick::AwakePlace;
using tarnwick::AwakePower;
using tarnwick::AwakeView;
using tarnwick::DiskPlace;
using tarnwick::DiskSidebarFooterModel;
using tarnwick::DiskView;
using tarnwick::GlyphCatalog;
using tarnwick::LanternPalette;
using tarnwick::Palette;
using tarnwick::ShellPlace;
using tarnwick::platform::ManualClock;
using tarnwick::test::FakeDiskMonitor;
using namespace tarnwick::test;

namespace {

// Components are addressed by resource path, so they can be found only while the modules imported
// above are linked in. A path that does not load shows up in the tests as a null item at the
// ASSERT_NE after create().
const QUrl featureRowUrl(QStringLiteral("qrc:/Tarnwick/Shell/ShellFeatureRow.qml"));
const QUrl railButtonUrl(QStringLiteral("qrc:/Tarnwick/Shell/ShellRailButton.qml"));
const QUrl pageRowUrl(QStringLiteral("qrc:/Tarnwick/Shell/ShellPageRow.qml"));
const QUrl pagesUrl(QStringLiteral("qrc:/Tarnwick/Shell/ShellPages.qml"));
const QUrl pagerUrl(QStringLiteral("qrc:/Tarnwick/Shell/ShellPager.qml"));
const QUrl awakeFooterUrl(QStringLiteral("qrc:/Tarnwick/Awake/AwakeSidebarFooter.qml"));
const QUrl diskFooterUrl(QStringLiteral("qrc:/Tarnwick/Disk/DiskSidebarFooter.qml"));

// Must stay wider than the 200 pixels used by the long-title test, otherwise nothing is cut short
// and the check for truncation fails.
const QString longTitle = QStringLiteral("A page title far longer than any sidebar is wide, on one line only");

// Records a failure for a null object but still returns, with an invalid colour, so the caller's
// comparison runs on without dereferencing null. ASSERT_NE cannot be used here: it returns without
// a value, which a function with a result does not allow.
QColor colourOf(QObject *object, const char *property = "color") {
    EXPECT_NE(object, nullptr);
    return object == nullptr ? QColor() : object->property(property).value<QColor>();
}

// Transparent in any form reads as Qt::transparent.
QColor fillOf(QObject *object) {
    // QColor compares the colour channels even at zero alpha, so a fully transparent white would
    // differ from Qt::transparent, which is transparent black. Folding all zero-alpha colours into
    // one value lets the tables say just "transparent".
    const QColor colour = colourOf(object);
    return colour.alpha() == 0 ? QColor(Qt::transparent) : colour;
}

// Scene coordinates are what QTest's mouse functions expect for a window, so the item's own centre
// is mapped first. An item 220 by 34 at the window's origin gives (110, 17).
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A move to the same place as the last one is dropped: step beside it first.
void moveTo(QQuickItem *item, QPoint point) {
    // The detour is one pixel right and down, so it usually stays on the same item. Events are
    // processed at the end because hover properties are read straight after this returns.
    QTest::mouseMove(item->window(), point + QPoint(1, 1));
    QTest::mouseMove(item->window(), point);
    QCoreApplication::processEvents();
}

// Shows `item` `width` wide at its own height in a window with room below it, where the pointer can go to
// leave it.
bool show(QmlTestEngine &qml, QQuickItem *item, double width, int room = 40) {
    // The height is taken before rendering and rounded up, so a fractional height is not cut off.
    // With the default room, a row 34 high gets a window 74 high. Content that grows during the
    // first drawing is not in this number, so such an item needs a larger `room`.
    const double height = std::ceil(item->implicitHeight());
    const bool shown = !qml.render(item, QSize(static_cast<int>(width), static_cast<int>(height) + room)).isNull();
    // Set after rendering, so the item ends up with its own size and not that of the whole window.
    // Without this the strip below could belong to the item, and moving the pointer there would
    // not end the hover.
    item->setWidth(width);
    item->setHeight(height);
    QCoreApplication::processEvents();
    return shown;
}

// Twenty pixels under the item is the middle of the default 40-pixel strip: for a 34-high item at
// the top of its window that is y 54 of 74. A smaller `room` than about 20 in show() would put
// this point outside the window.
QPoint below(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() + 20)).toPoint();
}

// Selected as a screen reader hears it: every sidebar entry is a page tab, checked while it is the current one.
bool accessibleSelected(QQuickItem *item) {
    // Checked and selected are expected to agree, so a caller that compares the returned value
    // covers both states at once. The expectations inside do not stop the test; they name the role
    // or state that is off and the result is still returned.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(item);
    if (face == nullptr) {
        return false;
    }
    EXPECT_EQ(face->role(), QAccessible::PageTab) << item->objectName().toStdString();
    EXPECT_TRUE(face->state().checkable);
    EXPECT_EQ(face->state().checked, face->state().selected);
    return face->state().selected;
}

// Builds the list of maps that the page list takes as its `rows`. At most one entry is selected:
// titles of three pages with `selected` 1 mark the second, and an index outside the list, such as
// -1, marks none.
QVariantList rowList(const QStringList &titles, int selected) {
    QVariantList rows;
    for (int i = 0; i < titles.size(); ++i) {
        rows.append(QVariantMap{{QStringLiteral("title"), titles[i]}, {QStringLiteral("selected"), i == selected}});
    }
    return rows;
}

// The rows of a page list, in order (the Repeater's items, which have no object parent).
QList<QQuickItem *> rowsOf(QQuickItem *list) {
    QList<QQuickItem *> rows;
    // Walks the visual tree, since findChildren() follows object parents and would miss these
    // items. A std::function is used so the lambda can call itself by name. It does not look
    // inside a row once found, only inside other items.
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        for (QQuickItem *child : item->childItems()) {
            if (child->objectName() == QStringLiteral("shellPageRow")) {
                rows.append(child);
            } else {
                walk(child);
            }
        }
    };
    walk(list);
    // Sorting by scene position makes index 0 the topmost row whatever order the child items are
    // kept in. The rows must have been laid out by then: while they all sit at the same y, their
    // order in the result means nothing.
    std::sort(rows.begin(), rows.end(),
              [](QQuickItem *a, QQuickItem *b) { return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y(); });
    return rows;
}

// The parameter is true for dark and false for light. Tests pass it both to AppearanceScope, which
// sets the mode the QML draws in, and to resolve(), which gives the expected colour; using
// different values for the two would compare colours of different modes.
class ShellAppearance : public ::testing::TestWithParam<bool> {};

} // namespace

// The features come from the same registration the app's shell entries use, so a key that is
// dropped there fails here by name. A glyph has to give a non-empty outline that parses to its end
// and yields at least one segment.
TEST(ShellSymbols, EveryFeatureSymbolAndBothChevronsHaveAPathThatParses) {
    tarnwick::ShellRegistry registry;
    tarnwick::test::registerTheAppsShellEntries(registry);
    for (const char *key :
         {"dashboard", "leaderboard", "awake", "cleanUp", "crew", "aws", "screensaver", "sounds", "settings"}) {
        // Fatal on purpose: the next line dereferences the looked-up feature, which must not
        // happen when the key is not registered.
        ASSERT_TRUE(registry.feature(QString::fromLatin1(key))) << key;
        const tarnwick::ShellRegistry::Feature feature = *registry.feature(QString::fromLatin1(key));
        const QString path = feature.glyph.outline();
        EXPECT_FALSE(path.isEmpty()) << key;
        const tarnwick::SVGPath::Result parsed = tarnwick::SVGPath::parse(path);
        EXPECT_TRUE(parsed.complete && !parsed.segments.empty()) << key;
    }
    for (const char *name : {"chevron.left", "chevron.right"}) {
        const tarnwick::SVGPath::Result parsed =
            tarnwick::SVGPath::parse(GlyphCatalog::symbol(QString::fromLatin1(name)));
        EXPECT_TRUE(parsed.complete && !parsed.segments.empty()) << name;
    }
    // An unknown name gives an empty outline and no error, which is why the loops above look for
    // real content and do not rely on the lookup itself to fail.
    EXPECT_TRUE(GlyphCatalog::symbol(QStringLiteral("no.such.symbol")).isEmpty());
}

TEST_P(ShellAppearance, FeatureRowFillsOnlyUnderThePointerAndShowsOpenByIconAndWeight) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // Fill and icon vary independently: hover alone decides the fill, open alone decides icon
    // colour and bold. The fourth case proves it, since an open row under the pointer has the
    // hover fill together with the accent icon, and no selected fill.
    const struct {
        const char *name;
        bool open;
        bool hover;
        QColor fill;
        QColor icon;
        bool bold;
    } cases[] = {
        {"rest", false, false, QColor(Qt::transparent), Palette::secondaryText.resolve(dark), false},
        {"hovered", false, true, LanternPalette::pageHover.resolve(dark), Palette::secondaryText.resolve(dark), false},
        {"open", true, false, QColor(Qt::transparent), Palette::accent.resolve(dark), true},
        {"open and hovered", true, true, LanternPalette::pageHover.resolve(dark), Palette::accent.resolve(dark), true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // A new engine and row for each case, so that neither hover nor clicks carry over from the
        // one before.
        QmlTestEngine qml;
        int clicks = 0;
        auto *row = qobject_cast<QQuickItem *>(qml.create(
            featureRowUrl, {{QStringLiteral("title"), QStringLiteral("Clean up")},
                            {QStringLiteral("glyph"), tarnwick::Glyph::symbol("internaldrive").toVariantMap()},
                            {QStringLiteral("open"), test.open}}));
        ASSERT_NE(row, nullptr);
        QObject::connect(row, SIGNAL(clicked()), row, SLOT(deleteLater())); // never fires before the check below
        QSignalSpy clicked(row, SIGNAL(clicked()));
        ASSERT_TRUE(show(qml, row, 220));
        // show() has just set the height to the rounded-up implicit height, so this checks the
        // size the row asks for, not one the test chose.
        EXPECT_DOUBLE_EQ(row->height(), 34);
        moveTo(row, test.hover ? centreOf(row) : below(row));
        EXPECT_EQ(row->property("hovering").toBool(), test.hover);
        EXPECT_EQ(fillOf(part<QObject>(row, "shellFeatureRowFill")), test.fill);
        EXPECT_EQ(colourOf(part<QObject>(row, "shellFeatureRowIcon")), test.icon);
        QQuickItem *title = part(row, "shellFeatureRowTitle");
        // Comparing the test for Bold with the expected flag checks both directions: an open row
        // must be bold, and a closed one may have any weight except bold.
        EXPECT_EQ(title->property("font").value<QFont>().weight() == QFont::Bold, test.bold);
        EXPECT_EQ(colourOf(title), LanternPalette::ink.resolve(dark));
        EXPECT_EQ(accessibleName(row), QStringLiteral("Clean up"));
        EXPECT_EQ(accessibleSelected(row), test.open);
        EXPECT_EQ(clicked.count(), clicks);
        QObject::disconnect(row, SIGNAL(clicked()), row, SLOT(deleteLater()));
        // The empty end of the row takes the click too.
        QTest::mouseClick(row->window(), Qt::LeftButton, {}, row->mapToScene(QPointF(row->width() - 4, 17)).toPoint());
        EXPECT_EQ(clicked.count(), ++clicks);
    }
}

TEST_P(ShellAppearance, RailButtonKeepsTheSelectedFillUnderThePointer) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // Unlike the feature row, an open rail button has a fill of its own, and that wins over hover.
    // Compare the last two cases: both expect the selected colour, so moving the pointer onto an
    // open button must change nothing in its fill.
    const struct {
        const char *name;
        bool open;
        bool hover;
        QColor fill;
        QColor icon;
    } cases[] = {
        {"rest", false, false, QColor(Qt::transparent), Palette::secondaryText.resolve(dark)},
        {"hovered", false, true, LanternPalette::pageHover.resolve(dark), Palette::secondaryText.resolve(dark)},
        {"open", true, false, LanternPalette::selected.resolve(dark), Palette::accent.resolve(dark)},
        {"open and hovered", true, true, LanternPalette::selected.resolve(dark), Palette::accent.resolve(dark)},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QmlTestEngine qml;
        auto *button = qobject_cast<QQuickItem *>(qml.create(
            railButtonUrl, {{QStringLiteral("title"), QStringLiteral("Infra costs")},
                            {QStringLiteral("glyph"), tarnwick::Glyph::symbol("dollarsign.circle").toVariantMap()},
                            {QStringLiteral("open"), test.open}}));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(show(qml, button, 40));
        EXPECT_DOUBLE_EQ(button->height(), 36);
        moveTo(button, test.hover ? centreOf(button) : below(button));
        EXPECT_EQ(button->property("hovering").toBool(), test.hover);
        EXPECT_EQ(fillOf(part<QObject>(button, "shellRailButtonFill")), test.fill);
        EXPECT_EQ(colourOf(part<QObject>(button, "shellRailButtonIcon")), test.icon);
        EXPECT_EQ(accessibleName(button), QStringLiteral("Infra costs"));
        EXPECT_EQ(accessibleSelected(button), test.open);
        // The title has to arrive in two places, the accessible name and the tool tip's text. The
        // tip is an object held in a property of the button, hence the extra step to reach its
        // text.
        EXPECT_EQ(button->property("toolTip").value<QObject *>()->property("text").toString(),
                  QStringLiteral("Infra costs"));
        EXPECT_DOUBLE_EQ(button->property("depth").toDouble(), 0.94);
    }
}

TEST_P(ShellAppearance, PageRowShowsThePillOrItsOwnFillWhenSelectedAndNeverTheHoverColour) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // No pill is handed to the row here, so a selected one has to paint its own fill. `background`
    // is the row's own word for what it shows; the fourth word, "pill", appears in the gliding
    // test, where a shared pill does the painting.
    const struct {
        const char *name;
        bool selected;
        bool hover;
        const char *background;
        QColor text;
        bool semibold;
    } cases[] = {
        {"rest", false, false, "none", LanternPalette::secondaryText.resolve(dark), false},
        {"hovered", false, true, "hover", LanternPalette::secondaryText.resolve(dark), false},
        {"selected", true, false, "fill", LanternPalette::ink.resolve(dark), true},
        {"selected and hovered", true, true, "fill", LanternPalette::ink.resolve(dark), true},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QmlTestEngine qml;
        auto *row =
            qobject_cast<QQuickItem *>(qml.create(pageRowUrl, {{QStringLiteral("title"), QStringLiteral("Timer")},
                                                               {QStringLiteral("selected"), test.selected}}));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(show(qml, row, 220));
        EXPECT_DOUBLE_EQ(row->height(), 30);
        moveTo(row, test.hover ? centreOf(row) : below(row));
        EXPECT_EQ(row->property("background").toString(), QString::fromLatin1(test.background));
        QQuickItem *fill = part(row, "shellPageRowFill");
        // Turns the expected word into the colour that must be seen, so the word and the drawn
        // result are checked separately. A row that reported "fill" but painted the hover colour
        // would pass the check above and fail here.
        const QColor expected = QString::fromLatin1(test.background) == QStringLiteral("fill")
                                    ? LanternPalette::selected.resolve(dark)
                                    : (QString::fromLatin1(test.background) == QStringLiteral("hover")
                                           ? LanternPalette::pageHover.resolve(dark)
                                           : QColor(Qt::transparent));
        // A hidden fill counts as transparent whatever colour it still holds, so the row is free
        // to hide the rectangle or to clear its colour when there is nothing to show.
        EXPECT_EQ(fill->isVisible() ? fillOf(fill) : QColor(Qt::transparent), expected);
        QQuickItem *title = part(row, "shellPageRowTitle");
        EXPECT_EQ(colourOf(title), test.text);
        EXPECT_EQ(title->property("font").value<QFont>().weight() == QFont::DemiBold, test.semibold);
        // Measured in the title's parent, not in the window. Any change to the row's indent has to
        // be made here as well.
        EXPECT_DOUBLE_EQ(title->x(), 37);
        EXPECT_EQ(accessibleName(row), QStringLiteral("Timer"));
        EXPECT_EQ(accessibleSelected(row), test.selected);
    }
}

TEST(ShellComponents, LongTitlesStayOnOneLine) {
    QmlTestEngine qml;
    // The heights are those the components have with short titles, 34 for the feature row and 30
    // for the page row as in the tests above. A title that wrapped would raise the implicit height
    // even if the line count were misread.
    const struct {
        QUrl url;
        const char *title;
        double height;
    } cases[] = {
        {featureRowUrl, "shellFeatureRowTitle", 34},
        {pageRowUrl, "shellPageRowTitle", 30},
        {pagerUrl, "shellPagerTitle", 36},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.title);
        auto *item = qobject_cast<QQuickItem *>(qml.create(test.url, {{QStringLiteral("title"), longTitle}}));
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(show(qml, item, 200));
        QQuickItem *title = part(item, test.title);
        EXPECT_EQ(title->property("lineCount").toInt(), 1);
        EXPECT_TRUE(title->property("truncated").toBool());
        // The title's right edge, mapped into the component, must stay within the 200 pixels it
        // was given. Truncation alone would not show this, because a text can be shortened and
        // still stick out when its own width is too large.
        EXPECT_LE(title->mapToItem(item, QPointF(title->width(), 0)).x(), 200);
        EXPECT_DOUBLE_EQ(item->implicitHeight(), test.height);
    }
}

TEST(ShellPages, RowsInOrderChosenByClickOrKeyAndAnEmptyListTakesOnlyItsPadding) {
    QmlTestEngine qml;
    auto *empty = qobject_cast<QQuickItem *>(qml.create(pagesUrl));
    ASSERT_NE(empty, nullptr);
    // Two pixels above and eight below the rows, with nothing between: an empty list is 10 high,
    // not zero.
    EXPECT_DOUBLE_EQ(empty->implicitHeight(), 2 + 8);
    EXPECT_TRUE(rowsOf(empty).isEmpty());

    auto *list = qobject_cast<QQuickItem *>(
        qml.create(pagesUrl, {{QStringLiteral("rows"), rowList({"Overview", "Sessions", "Agents"}, 1)}}));
    ASSERT_NE(list, nullptr);
    // The rows are laid out when the list is first drawn: room for them below.
    ASSERT_TRUE(show(qml, list, 220, 140));
    // Three rows of 30 with two gaps of 1 between them, plus the padding: 2 + 90 + 2 + 8 = 102.
    // The gaps number one fewer than the rows.
    EXPECT_DOUBLE_EQ(list->implicitHeight(), 2 + 3 * 30 + 2 * 1 + 8);
    const QList<QQuickItem *> rows = rowsOf(list);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_DOUBLE_EQ(rows[0]->mapToItem(list, QPointF()).y(), 2);
    // The first row starts after the top padding at 2; the second follows its 30 pixels and the
    // 1-pixel gap, 2 + 30 + 1 = 33.
    EXPECT_DOUBLE_EQ(rows[1]->mapToItem(list, QPointF()).y(), 33);
    EXPECT_EQ(accessibleName(rows[2]), QStringLiteral("Agents"));
    EXPECT_TRUE(accessibleSelected(rows[1]));

    // The signal is declared in QML, so there is no C++ member to point to and the spy has to be
    // attached by its text signature.
    QSignalSpy chosen(list, SIGNAL(chosen(int)));
    QTest::mouseClick(list->window(), Qt::LeftButton, {}, centreOf(rows[2]));
    ASSERT_EQ(chosen.count(), 1);
    // takeFirst() also empties the spy, so the count of 2 further down covers the two key presses
    // alone and not this click. The argument is the row's index from zero: the third row gives 2.
    EXPECT_EQ(chosen.takeFirst().at(0).toInt(), 2);

    // Tab reaches every row in order; Space and Return choose the focused one.
    list->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(list->window()));
    for (QQuickItem *row : rows) {
        QTest::keyClick(list->window(), Qt::Key_Tab);
        EXPECT_TRUE(row->hasActiveFocus()) << accessibleName(row).toStdString();
    }
    // The loop left the focus on the last row, so both keys must report index 2. Neither press may
    // move the focus, or the second would name another row.
    QTest::keyClick(list->window(), Qt::Key_Space);
    QTest::keyClick(list->window(), Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 2);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 2);
    EXPECT_EQ(chosen.at(1).at(0).toInt(), 2);
}

TEST(ShellPager, AnArrowWithoutAPageIsDimmedInertAndShowsNoHoverCircle) {
    // Whether a page exists is told to the pager by a function or null for each side. The four
    // cases cover all combinations, so one arrow's state cannot leak into the other without a
    // failure.
    const struct {
        const char *name;
        bool hasPrevious;
        bool hasNext;
    } cases[] = {{"first page", false, true},
                 {"last page", true, false},
                 {"only page", false, false},
                 {"in between", true, true}};
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QmlTestEngine qml;
        // A host item is needed because the arrows take JavaScript functions, which are easiest to
        // supply from QML. Each function adds one to its own counter on the host, and C++ reads
        // the counters afterwards. The pager sits at (10, 10), so the points used below must be
        // mapped to the scene.
        auto *host = qobject_cast<QQuickItem *>(qml.createFromText(
            QByteArrayLiteral(R"(
import QtQuick
import Tarnwick.Shell
Item {
    property bool hasPrevious
    property bool hasNext
    property int previousCount: 0
    property int nextCount: 0
    implicitWidth: 240
    implicitHeight: 80
    ShellPager {
        objectName: "pager"
        x: 10; y: 10
        title: "Timer"
        previous: parent.hasPrevious ? (() => parent.previousCount += 1) : null
        next: parent.hasNext ? (() => parent.nextCount += 1) : null
    }
}
)"),
            {{QStringLiteral("hasPrevious"), test.hasPrevious}, {QStringLiteral("hasNext"), test.hasNext}}));
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(show(qml, host, 240));
        host->window()->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(host->window()));
        QQuickItem *pager = part(host, "pager");
        // Ties each arrow to its shortcut and counter: Ctrl with the left bracket goes back, with
        // the right bracket forward. Qt maps ControlModifier to the Command key on macOS.
        const struct {
            const char *arrow;
            bool enabled;
            Qt::Key key;
            const char *counter;
            const char *name;
        } arrows[] = {{"shellPagerPrevious", test.hasPrevious, Qt::Key_BracketLeft, "previousCount", "Previous page"},
                      {"shellPagerNext", test.hasNext, Qt::Key_BracketRight, "nextCount", "Next page"}};
        for (const auto &arrow : arrows) {
            SCOPED_TRACE(arrow.arrow);
            QQuickItem *button = part(pager, arrow.arrow);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(accessibleName(button), QString::fromLatin1(arrow.name));
            EXPECT_EQ(button->property("toolTip").value<QObject *>()->property("text").toString(),
                      QString::fromLatin1(arrow.name));
            EXPECT_EQ(button->isEnabled(), arrow.enabled);
            // The circle's parent is the face that holds the arrow's drawing. Dimming is expected
            // there, so that it covers everything on the face and not just the circle.
            QQuickItem *face = part(button, "shellPagerArrowCircle")->parentItem();
            EXPECT_DOUBLE_EQ(face->opacity(), arrow.enabled ? 1.0 : 0.3);
            moveTo(button, centreOf(button));
            // This test sets no appearance of its own and expects the light colours, hence
            // resolve(false). A disabled arrow must stay transparent even though the pointer was
            // just moved onto it.
            EXPECT_EQ(fillOf(part<QObject>(button, "shellPagerArrowCircle")),
                      arrow.enabled ? LanternPalette::pageHover.resolve(false) : QColor(Qt::transparent));
            QTest::mouseClick(host->window(), Qt::LeftButton, {}, centreOf(button));
            QTest::keyClick(host->window(), arrow.key, Qt::ControlModifier);
            // One click and one shortcut make 2 for an enabled arrow; a disabled one must ignore
            // both and stay at 0. A count of 1 would mean that just one of the two ways works.
            EXPECT_EQ(host->property(arrow.counter).toInt(), arrow.enabled ? 2 : 0);
        }
        QQuickItem *title = part(pager, "shellPagerTitle");
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Timer"));
        EXPECT_EQ(title->property("font").value<QFont>().weight(), QFont::DemiBold);
    }
}

TEST(ShellPager, ANewTitleCrossFadesFromTheOldOneUnlessMotionIsReduced) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        // Created before the engine and the pager, so the setting already holds when the component
        // is loaded. It lasts until the end of this round of the loop.
        ReduceMotionScope motion(reduce);
        QmlTestEngine qml;
        auto *pager =
            qobject_cast<QQuickItem *>(qml.create(pagerUrl, {{QStringLiteral("title"), QStringLiteral("Timer")}}));
        ASSERT_NE(pager, nullptr);
        ASSERT_TRUE(show(qml, pager, 240));
        QQuickItem *fading = part(pager, "shellPagerFadingTitle");
        QQuickItem *title = part(pager, "shellPagerTitle");
        QObject *fade = pager->property("titleFade").value<QObject *>();
        ASSERT_NE(fade, nullptr);
        EXPECT_FALSE(fading->isVisible());

        pager->setProperty("title", QStringLiteral("Apps"));
        // Checked in both rounds right after the property is set, with no events processed
        // between: the new text must be in place at once, and only the old one's disappearance may
        // take time.
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Apps"));
        EXPECT_EQ(fade->property("running").toBool(), !reduce);
        if (!reduce) {
            // The frames come from the event loop, which has not run yet: the old title still shows in full.
            EXPECT_EQ(fading->property("text").toString(), QStringLiteral("Timer"));
            EXPECT_DOUBLE_EQ(fading->opacity(), 1.0);
            // Waits for the animation to stop by itself, up to ten seconds for a slow machine,
            // instead of sleeping for its length. The two checks after this block then hold for
            // both rounds: old title hidden, new one fully opaque.
            EXPECT_TRUE(waitUntil([&] { return !fade->property("running").toBool(); }, std::chrono::seconds(10)));
        }
        EXPECT_FALSE(fading->isVisible());
        EXPECT_DOUBLE_EQ(title->opacity(), 1.0);
    }
}

TEST(ShellPill, GlidesAcrossTheHeadingAndLeavesOneSelectedRow) {
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced motion" : "motion");
        ReduceMotionScope motion(reduce);
        QmlTestEngine qml;
        // The host closes the loop a real window would: a click makes the pages emit `chosen`, the
        // handler stores the new place, and the pages read it back and give the pill a new target.
        // The pill is a sibling of the pages and not a child of either list, so it can cross from
        // one to the other. Declared first, it is painted beneath the rows unless a z value
        // changes that.
        auto *host = qobject_cast<QQuickItem *>(qml.createFromText(
            QByteArrayLiteral(R"(
import QtQuick
import Tarnwick.Disk
import Tarnwick.Shell
Item {
    id: host
    property var place
    implicitWidth: 220
    implicitHeight: pages.implicitHeight
    ShellPill { id: pill; objectName: "pill" }
    DiskSidebarPages {
        id: pages
        objectName: "pages"
        width: host.width
        place: host.place
        pill: pill
        onChosen: (chosen) => host.place = chosen
    }
}
)"),
            {{QStringLiteral("place"), QVariant::fromValue(DiskPlace::of(DiskView::Page::history()))}}));
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(show(qml, host, 220));
        QQuickItem *pill = part(host, "pill");
        QQuickItem *leftovers = part(host, "diskSidebarLeftovers");
        QQuickItem *speed = part(host, "diskSidebarSpeed");
        QQuickItem *heading = part(host, "diskSidebarHeading");
        const QList<QQuickItem *> first = rowsOf(leftovers);
        const QList<QQuickItem *> second = rowsOf(speed);
        ASSERT_EQ(first.size(), 8);
        ASSERT_EQ(second.size(), 3);
        // The last of the 8 rows above the heading and the middle one of the 3 below it. The pair
        // is chosen so that a move between them has to leave one list and enter the other.
        QQuickItem *history = first[7];
        QQuickItem *backups = second[1];
        EXPECT_EQ(pill->property("target").value<QQuickItem *>(), history);
        EXPECT_EQ(history->property("background").toString(), QStringLiteral("pill"));
        // The pill's y is in the host's coordinates and the row's is in its own list's, so the row
        // is mapped to the host before the two are compared.
        EXPECT_DOUBLE_EQ(pill->y(), history->mapToItem(host, QPointF()).y());
        EXPECT_EQ(colourOf(pill), LanternPalette::selected.resolve(false));
        EXPECT_EQ(accessibleName(heading), QStringLiteral("Keep it fast"));

        QTest::mouseClick(host->window(), Qt::LeftButton, {}, centreOf(backups));
        EXPECT_EQ(host->property("place").value<ShellPlace>(), DiskPlace::of(DiskView::Page::backups()));
        EXPECT_EQ(pill->property("target").value<QQuickItem *>(), backups);
        // Counts over both lists together, because the row left behind and the row just chosen
        // live in different ones. With a pill present no row may report "fill" either, otherwise
        // two highlights would show during the glide.
        int selectedRows = 0;
        for (QQuickItem *row : first + second) {
            selectedRows += row->property("selected").toBool() ? 1 : 0;
            EXPECT_NE(row->property("background").toString(), QStringLiteral("fill"));
        }
        EXPECT_EQ(selectedRows, 1);
        const double start = history->mapToItem(host, QPointF()).y();
        const double target = backups->mapToItem(host, QPointF()).y();
        // The heading lies between the two rows, so the pill's straight way passes over it.
        const double headingY = heading->mapToItem(host, QPointF()).y();
        EXPECT_LT(start, headingY);
        EXPECT_LT(headingY + heading->height(), target);
        QObject *glide = pill->property("glideY").value<QObject *>();
        ASSERT_NE(glide, nullptr);
        // With reduced motion the pill has to be at its target as soon as the click returns, with
        // no animation running. The other branch must still find it at the old row, which shows
        // that it travels and does not jump.
        if (reduce) {
            EXPECT_DOUBLE_EQ(pill->y(), target);
            EXPECT_FALSE(glide->property("running").toBool());
        } else {
            // The glide has started from the old row (the frames come from the event loop, not yet run).
            EXPECT_TRUE(glide->property("running").toBool());
            EXPECT_DOUBLE_EQ(pill->y(), start);
            EXPECT_TRUE(waitUntil([&] { return pill->y() == target; }, std::chrono::seconds(10)));
        }
        EXPECT_DOUBLE_EQ(pill->height(), 30);
    }
}

TEST_P(ShellAppearance, AwakeFooterBarFollowsTheBattery) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // The cases sit on the edges. On battery 20% is red and 21% is teal, while 5% on power stays
    // teal, so the colour depends on both charge and supply. A reading of 140 is shown as it is,
    // but the bar stops at its full width. The default value reads as on power with a full
    // battery.
    const struct {
        AwakePower power;
        const char *power_;
        const char *battery;
        double fill;
        QColor colour;
    } cases[] = {
        {AwakePower{}, "On power", "100%", 1.0, Palette::teal.resolve(dark)},
        {AwakePower{false, 20, false}, "On battery", "20%", 0.2, Palette::danger.resolve(dark)},
        {AwakePower{false, 21, false}, "On battery", "21%", 0.21, Palette::teal.resolve(dark)},
        {AwakePower{true, 5, false}, "On power", "5%", 0.05, Palette::teal.resolve(dark)},
        {AwakePower{true, 140, false}, "On power", "140%", 1.0, Palette::teal.resolve(dark)},
        {AwakePower{false, 0, false}, "On battery", "0%", 0.0, Palette::danger.resolve(dark)},
    };
    // One footer serves all the cases, unlike the tests above with a new engine each time. Every
    // setPower() therefore has to reach the existing texts and bar through the model's change
    // notice.
    QmlTestEngine qml;
    AwakeModel awake;
    auto *footer = qobject_cast<QQuickItem *>(
        qml.create(awakeFooterUrl, {{QStringLiteral("awake"), QVariant::fromValue<QObject *>(&awake)}}));
    ASSERT_NE(footer, nullptr);
    ASSERT_TRUE(show(qml, footer, 220));
    for (const auto &test : cases) {
        SCOPED_TRACE(test.battery);
        awake.setPower(test.power);
        QCoreApplication::processEvents();
        EXPECT_EQ(part(footer, "awakeFooterPower")->property("text").toString(), QString::fromLatin1(test.power_));
        QQuickItem *battery = part(footer, "awakeFooterBattery");
        EXPECT_EQ(battery->property("text").toString(), QString::fromLatin1(test.battery));
        EXPECT_EQ(colourOf(battery), Palette::secondaryText.resolve(dark));
        QQuickItem *track = part(footer, "awakeFooterTrack");
        QQuickItem *fill = part(footer, "awakeFooterFill");
        EXPECT_DOUBLE_EQ(track->width(), 200);
        EXPECT_DOUBLE_EQ(track->height(), 4);
        EXPECT_EQ(colourOf(track), LanternPalette::rule.resolve(dark));
        // The bar is a share of the 200-pixel track: 20% gives 40 pixels and 21% gives 42. A small
        // tolerance absorbs rounding in the multiplication. At 0% the fill must also be hidden,
        // not just have no width.
        EXPECT_NEAR(fill->width(), 200 * test.fill, 1e-9);
        EXPECT_EQ(fill->isVisible(), test.fill > 0);
        EXPECT_EQ(colourOf(fill), test.colour);
        // The whole footer reads as one phrase, supply first and charge second, for example "On
        // battery, 20%".
        EXPECT_EQ(accessibleName(footer),
                  QString::fromLatin1(test.power_) + QStringLiteral(", ") + QString::fromLatin1(test.battery));
    }
}

TEST(DiskSidebarFooterView, BusyDimsTheButtonAndIdleChecksAgainOnce) {
    QmlTestEngine qml;
    FakeDiskMonitor monitor;
    auto *footer = qobject_cast<QQuickItem *>(
        qml.create(diskFooterUrl, {{QStringLiteral("monitor"), QVariant::fromValue<QObject *>(&monitor)}}));
    ASSERT_NE(footer, nullptr);
    ASSERT_TRUE(show(qml, footer, 220));
    QQuickItem *button = part(footer, "diskFooterCheckAgain");
    QQuickItem *status = part(footer, "diskFooterStatus");
    QQuickItem *dots = part(footer, "diskFooterDots");
    EXPECT_EQ(accessibleName(button), QStringLiteral("Check again"));

    // Idle, never scanned: no text, an active button; a click asks for one full refresh.
    EXPECT_EQ(status->property("text").toString(), QString());
    EXPECT_FALSE(dots->isVisible());
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(footer->window(), Qt::LeftButton, {}, centreOf(button));
    // Comparing the whole list checks the number of requests and their argument together: one
    // click, one entry, value 0.0.
    EXPECT_EQ(monitor.refreshes, std::vector<double>{0.0});

    // Busy: the dots and the line, the button at 35 % and deaf to clicks.
    monitor.publish(true, QStringLiteral("Looking"), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dots->isVisible());
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Looking"));
    EXPECT_FALSE(button->isEnabled());
    // The button's own opacity is not what changes; the value is read from the first child of its
    // press face, so the inner structure of that face matters to this check.
    EXPECT_DOUBLE_EQ(part(button, "lanternPressFace")->childItems().first()->opacity(), 0.35);
    QTest::mouseClick(footer->window(), Qt::LeftButton, {}, centreOf(button));
    // Still the one request from the idle click; the click on the disabled button added none.
    EXPECT_EQ(monitor.refreshes.size(), 1u);

    // Idle after a scan: "Checked " and the age, told by the footer's clock.
    ManualClock clock(QDateTime(QDate(2025, 3, 3), QTime(10, 0), QTimeZone::utc()));
    auto *model = qobject_cast<DiskSidebarFooterModel *>(footer->property("model").value<QObject *>());
    ASSERT_NE(model, nullptr);
    model->setClock(&clock);
    model->setTimeZone(QTimeZone::utc());
    // 120 seconds before the fixed 10:00 is 09:58, which the footer must show as "2m ago". The
    // clock and zone are set before this, so the text is worked out from them.
    monitor.publish(false, std::nullopt, clock.now().addSecs(-120));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dots->isVisible());
    EXPECT_EQ(status->property("text").toString(), QStringLiteral("Checked 2m ago"));
    EXPECT_TRUE(button->isEnabled());
}

TEST_P(ShellAppearance, DrawsEveryComponentAndKeepsAPicture) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    // No animation may be under way when the picture is taken, or its pixels would depend on
    // timing.
    ReduceMotionScope still(true);
    QmlTestEngine qml;
    AwakeModel awake(true);
    awake.setPower(AwakePower{false, 20, false});
    FakeDiskMonitor monitor;
    monitor.publish(true, QStringLiteral("Measuring"), std::nullopt);
    // Puts the components side by side in states that show the most: a red battery bar at 20%, a
    // busy clean-up footer, one open feature row and one open rail button. The Awake pages get the
    // pill, while the clean-up pages have none and paint their own selected fill, so both kinds of
    // selection are in the picture. The pagers cover both arrows, next alone and previous alone.
    auto *page = qobject_cast<QQuickItem *>(qml.createFromText(
        QByteArrayLiteral(R"(
import QtQuick
import Tarnwick.Awake
import Tarnwick.Disk
import Tarnwick.Kit
import Tarnwick.Shell
Rectangle {
    id: page
    property QtObject awake
    property QtObject monitor
    property var awakePlace
    property var diskPlace
    implicitWidth: 560
    implicitHeight: 960
    color: LanternPalette.page
    Row {
        x: 12; y: 12
        spacing: 16
        Item {
            id: sidebar
            width: 240
            height: 936
            ShellPill { id: pill }
            Column {
                width: sidebar.width
                ShellFeatureRow { width: parent.width; title: "Dashboard"; glyph: ({box: 24, outline: Glyphs.symbol("chart.bar")}) }
                ShellFeatureRow { width: parent.width; title: "Awake"; glyph: ({box: 24, outline: Glyphs.symbol("moon")}); open: true }
                AwakeSidebarPages {
                    width: parent.width
                    awake: page.awake
                    place: page.awakePlace
                    pill: pill
                }
                ShellFeatureRow { width: parent.width; title: "Clean up"; glyph: ({box: 24, outline: Glyphs.symbol("internaldrive")}) }
                DiskSidebarPages { width: parent.width; place: page.diskPlace }
                AwakeSidebarFooter { width: parent.width; awake: page.awake }
                Item { width: 1; height: 12 }
                DiskSidebarFooter { width: parent.width; monitor: page.monitor }
            }
        }
        Column {
            spacing: 4
            Repeater {
                model: ["chart.bar", "trophy", "moon", "internaldrive", "person.2", "dollarsign.circle", "display",
                        "speaker.wave.2", "gearshape"]
                ShellRailButton {
                    required property string modelData
                    required property int index
                    title: modelData
                    glyph: ({box: 24, outline: Glyphs.symbol(modelData)})
                    open: index === 2
                }
            }
        }
        Column {
            spacing: 16
            ShellPager { title: "Timer"; previous: () => {}; next: () => {} }
            ShellPager { title: "Overview"; next: () => {} }
            ShellPager { title: "Log"; previous: () => {} }
        }
    }
}
)"),
        {{QStringLiteral("awake"), QVariant::fromValue<QObject *>(&awake)},
         {QStringLiteral("monitor"), QVariant::fromValue<QObject *>(&monitor)},
         {QStringLiteral("awakePlace"), QVariant::fromValue(AwakePlace::of(AwakeView::Page::timer))},
         {QStringLiteral("diskPlace"), QVariant::fromValue(DiskPlace::of(DiskView::Page::backups()))}}));
    ASSERT_NE(page, nullptr);
    const QSize size(static_cast<int>(page->implicitWidth()), static_cast<int>(page->implicitHeight()));
    const QImage picture = qml.render(page, size);
    ASSERT_FALSE(picture.isNull());
    // TARNWICK_BINARY_DIR has to be defined by the build as a string literal, since it is joined
    // to the folder name at compile time. mkpath() creates missing parents and also succeeds when
    // the folder is already there.
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file =
        folder + (dark ? QStringLiteral("/shell-sidebar-dark.png") : QStringLiteral("/shell-sidebar-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();
    // Pixel (2, 2) lies in the 12-pixel margin around the content, so it must show the bare page
    // colour of the current mode. The colour count after it rules out a picture that has the right
    // background and nothing on it.
    EXPECT_EQ(picture.pixelColor(2, 2), LanternPalette::page.resolve(dark));
    EXPECT_GT(distinctColours(picture, 256), 32);

    // Every control is reached with Tab and has a name.
    page->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->window()));
    QSet<QQuickItem *> reached;
    // Stops at the first item seen before, when Tab has gone round. The limit of 60 is above the
    // 35 controls expected, so it ends the loop if the focus never came back to a known item.
    // Raise it if the page ever holds that many controls, or the count below would fall short.
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(page->window(), Qt::Key_Tab);
        QQuickItem *focused = page->window()->activeFocusItem();
        ASSERT_NE(focused, nullptr);
        if (reached.contains(focused)) {
            break;
        }
        reached.insert(focused);
        EXPECT_FALSE(accessibleName(focused).isEmpty()) << focused->objectName().toStdString();
    }
    // 3 feature rows, 8 Awake pages, 8 + 3 clean-up pages, the check-again button (inert while busy, so not
    // reached), 9 rail buttons and the 4 working pager arrows.
    EXPECT_EQ(reached.size(), 3 + 8 + 11 + 9 + 4);
}

// Bool() supplies false and then true, so each TEST_P above runs once light and once dark, with
// appearanceName giving the two runs their names.
INSTANTIATE_TEST_SUITE_P(Appearances, ShellAppearance, ::testing::Bool(), appearanceName);
