// The hire tiles loaded offscreen in both appearances: the arch's portrait, initial and empty form, the tile's
// states, label and keys, the first-job box's copy button and the on-the-crew badge.
#include "../../ui/kit/LanternTestSupport.h"

#include "AccessibleTree.h"
#include "community/CommunityCatalog.h"
#include "crew/views/CrewFaceFiles.h"
#include "ui/kit/BrandFonts.h"
#include "ui/kit/LanternPalette.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

// Builds small QML scenes from inline text, renders them offscreen and reads colours, texts,
// geometry, accessibility data and a few pixels back. A test calls create() for the scene, item()
// to follow an alias from the root to one piece, and part() to find a named child inside it.
// Scenes that need a face first put a path into the shared CommunityFaces table through HeldFace,
// which has to stand before the scene is loaded and last as long as it. The parameterised suite
// covers both appearances; the plain tests compare palette colours with their light values. The
// plugin imports link the QML modules in, so that the import statements in the scenes can find
// them.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_CrewPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_HiringPlugin)

using tarnwick::BrandFonts;
using tarnwick::CommunityFaces;
using tarnwick::CrewFaceFiles;
using tarnwick::LanternPalette;
using tarnwick::Palette;
using namespace tarnwick::test;

namespace {

// The three import lines are put in front of the body, so a scene starts straight with its root
// type, and a line reported in a QML error counts three more than in the text here. The function
// returns a value, which rules out ASSERT inside it; it returns null after the failed EXPECT, and
// each test has to stop on that before it uses the root.
QQuickItem *create(QmlTestEngine &qml, const QByteArray &body, QSize size = {480, 320}) {
    // The cast gives null both when nothing was created and when the root is an object but no
    // Item.
    auto *root = qobject_cast<QQuickItem *>(
        qml.createFromText("import Tarnwick.Kit\nimport Tarnwick.Hiring\nimport QtQuick\n" + body));
    EXPECT_NE(root, nullptr);
    if (root != nullptr) {
        // A scene that loads but renders to a null image fails the test, yet the root is still
        // returned so that the checks after it run too.
        EXPECT_FALSE(qml.render(root, size).isNull());
    }
    return root;
}

// Ids are not reachable from C++, so each scene exposes its pieces as aliases on the root, and
// this reads such a property back as an item. A name the scene doesn't declare gives null, which
// isn't reported here.
QQuickItem *item(QQuickItem *root, const char *alias) {
    return root->property(alias).value<QQuickItem *>();
}

// Qt keeps the interface in its own cache, so callers must not delete it. A null item gives a null
// interface instead of a query.
QAccessibleInterface *accessible(QQuickItem *item) {
    return item != nullptr ? QAccessible::queryAccessibleInterface(item) : nullptr;
}

// Accessible is an attached type, so its name can only be resolved through the imports of a QML
// context; the item's own context supplies them. A name that doesn't resolve reads as an invalid
// value and so as false, the same as an item that isn't ignored.
bool accessibilityIgnored(QQuickItem *item) {
    return QQmlProperty(item, QStringLiteral("Accessible.ignored"), qmlContext(item)).read().toBool();
}

// An object without the property gives an invalid colour, which equals none of the valid colours
// it is compared with.
QColor colourOf(QObject *object, const char *property = "color") {
    return object->property(property).value<QColor>();
}

// A community face held for the test's life, in the library's table of verified faces.
class HeldFace {
public:
    // replace() takes a complete table, so the present one is copied and the new id added to the
    // copy. The path isn't checked, which lets a test register a file that doesn't exist.
    HeldFace(const QString &id, const QString &path)
        : before_(CommunityFaces::shared().paths()) {
        QHash<QString, QString> paths = before_;
        paths.insert(id, path);
        CommunityFaces::shared().replace(paths);
    }
    // Puts back the whole snapshot, so holders must end in the reverse order of their making, as
    // locals in one block do. With two of them the second restores the table that still holds the
    // first's face, then the first restores the original.
    ~HeldFace() { CommunityFaces::shared().replace(before_); }
    // A copy would restore the snapshot a second time, at a moment unrelated to the scene.
    HeldFace(const HeldFace &) = delete;
    HeldFace &operator=(const HeldFace &) = delete;

private:
    // The full table and not just the added id, so that a path already registered under the same
    // id comes back as well.
    QHash<QString, QString> before_;
};

// The parameter is true for the dark appearance and false for the light one.
class HireViews : public ::testing::TestWithParam<bool> {};

} // namespace

// Expected colours are resolved from the palette with the same flag as the appearance. The test
// therefore pins which palette entry each part uses, and a changed shade in the palette doesn't
// break it.
TEST_P(HireViews, EveryPieceLoadsInItsAppearanceColours) {
    const bool dark = GetParam();
    // Declared before the engine and so destroyed after it: the scene lives wholly inside the
    // chosen appearance.
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias arch: arch
    property alias empty: empty
    property alias tile: tile
    property alias job: job
    property alias badge: badge
    HireArch { id: arch; name: "wren"; width: 120; height: 156 }
    HireArch { id: empty; x: 130; empty: true; name: "Someone new"; width: 62; height: 74 }
    HireTile { id: tile; x: 200; name: "Wren"; job: "Reviews every pull request"; selected: true }
    HireFirstJob { id: job; y: 170; width: 400; text: "Ask Wren to review the open pull requests" }
    HireOnCrew { id: badge; y: 230 }
}
)qml");
    ASSERT_NE(root, nullptr);
    QQuickItem *arch = item(root, "arch");
    // Without a face or the empty flag the arch falls back to the accent tint behind its initial.
    EXPECT_EQ(colourOf(part(arch, "hireArchFill")), Palette::accentTint.resolve(dark));
    // The scene says "wren", so the initial is upper-cased on the way.
    EXPECT_EQ(part(arch, "hireArchInitial")->property("text").toString(), QStringLiteral("W"));
    EXPECT_EQ(colourOf(part(arch, "hireArchInitial")), Palette::accentText.resolve(dark));
    QQuickItem *empty = item(root, "empty");
    // The empty arch takes the quiet card colour and not the tint of a nameless or faceless one.
    EXPECT_EQ(colourOf(part(empty, "hireArchFill")), LanternPalette::quietCard.resolve(dark));
    EXPECT_EQ(colourOf(part(empty, "hireArchPlus")), Palette::accentText.resolve(dark));
    QQuickItem *tile = item(root, "tile");
    // The tile is selected in this scene; an unselected one that isn't hovered has a transparent
    // fill.
    EXPECT_EQ(colourOf(part(tile, "hireTileFill")), LanternPalette::page.resolve(dark));
    EXPECT_EQ(colourOf(part(tile, "hireTileCapsule")), Palette::accent.resolve(dark));
    EXPECT_EQ(colourOf(part(tile, "hireTileName")), LanternPalette::ink.resolve(dark));
    EXPECT_EQ(colourOf(part(tile, "hireTileJob")), LanternPalette::secondaryText.resolve(dark));
    QQuickItem *job = item(root, "job");
    EXPECT_EQ(colourOf(part(job, "hireFirstJobBox")), LanternPalette::quietCard.resolve(dark));
    EXPECT_EQ(colourOf(part(job, "hireFirstJobCapsule")), LanternPalette::card.resolve(dark));
    EXPECT_EQ(colourOf(part(job, "hireFirstJobTitle")), LanternPalette::ink.resolve(dark));
    QQuickItem *badge = item(root, "badge");
    // The badge is itself the coloured shape, so its colour is read from the root piece and not
    // from a part.
    EXPECT_EQ(colourOf(badge), Palette::goodTint.resolve(dark));
    EXPECT_EQ(colourOf(part(badge, "hireOnCrewTitle")), Palette::good.resolve(dark));
    EXPECT_EQ(colourOf(part(badge, "hireOnCrewTick")), Palette::good.resolve(dark));
}

// Bool() yields false and then true, so the suite runs once in light and once in dark, with
// appearanceName supplying the suffix of each test name.
INSTANTIATE_TEST_SUITE_P(Appearances, HireViews, ::testing::Bool(), appearanceName);

TEST(HireArchViewTest, TheEmptyArchDrawsThePlusOverADashedArchAndLooksForNoPicture) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString path = data.filePath(QStringLiteral("empty-face.jpg"));
    // A real, decodable picture is registered under the arch's face. Only then does the unchanged
    // decode count show that the empty flag wins over the face, and not that there was nothing to
    // load.
    QImage picture(QSize(60, 80), QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path, "JPEG"));
    HeldFace held(QStringLiteral("emptyface"), path);
    // The counter belongs to the class and may already have moved through other tests in the
    // process, so it is compared with its value from before the scene.
    const int decodes = CrewFaceFiles::decodes();

    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias arch: arch
    HireArch { id: arch; empty: true; face: "community-emptyface"; name: "Someone new"; width: 100; height: 130 }
}
)qml");
    ASSERT_NE(root, nullptr);
    QQuickItem *arch = item(root, "arch");
    EXPECT_EQ(CrewFaceFiles::decodes(), decodes) << "an empty arch asks for no thumbnail";
    EXPECT_EQ(arch->property("source").toString(), QString());
    QQuickItem *plus = part(arch, "hireArchPlus");
    EXPECT_TRUE(plus->isVisible());
    // The path draws a vertical stroke from (12, 5) to (12, 19) and a horizontal one from (5, 12)
    // to (19, 12), which cross at (12, 12).
    EXPECT_EQ(plus->property("pathData").toString(), QStringLiteral("M12 5v14M5 12h14"));
    EXPECT_DOUBLE_EQ(plus->property("size").toDouble(), 34);
    EXPECT_DOUBLE_EQ(plus->property("lineWidth").toDouble(), 2);
    EXPECT_TRUE(part(arch, "hireArchOutline")->isVisible());
    EXPECT_FALSE(part(arch, "hireArchInitial")->isVisible());
    EXPECT_FALSE(part(arch, "hireArchImage")->isVisible());
    // The shadow is looked up as a plain QObject, since its part need not be an Item. Its count is
    // 0 here and 7 once the arch shows a face.
    EXPECT_EQ(part<QObject>(arch, "hireArchShadow")->property("count").toInt(), 0);
    // The tile's button speaks the name, so the arch stays out of the accessibility tree and the
    // name isn't read twice.
    EXPECT_TRUE(accessibilityIgnored(arch));
}

TEST(HireArchViewTest, AFaceIsDecodedAtTheArchsHeightAndCutToTheArch) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString path = data.filePath(QStringLiteral("tall-face.jpg"));
    // Larger both ways than the 124 by 148 pixels the arch asks for, so the picture has to be
    // scaled down.
    QImage picture(QSize(300, 400), QImage::Format_RGB32);
    // Pure blue, so that the pixel checks at the end can tell the picture from the page around it.
    picture.fill(QColor(0, 0, 255));
    ASSERT_TRUE(picture.save(path, "JPEG"));
    HeldFace held(QStringLiteral("tallface"), path);

    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias arch: arch
    HireArch { id: arch; x: 20; y: 20; face: "community-tallface"; name: "Wren"; width: 62; height: 74; displayScale: 2 }
}
)qml");
    ASSERT_NE(root, nullptr);
    QQuickItem *arch = item(root, "arch");
    // The height of 74 times the display scale of 2.
    EXPECT_EQ(arch->property("pixels").toInt(), 148);
    const QString source = arch->property("source").toString();
    EXPECT_TRUE(source.startsWith(QStringLiteral("image://hirearch/"))) << source.toStdString();
    // The source ends in the pixel size of the whole arch, 62 × 2 by 74 × 2. A change of size or
    // scale thus changes the address, and the image loads again.
    EXPECT_TRUE(source.endsWith(QStringLiteral("/124x148"))) << source.toStdString();
    // The cache key joins the path and the pixel height, so a hit under 148 shows at which size
    // the face was decoded.
    EXPECT_FALSE(CrewFaceFiles::cached(CrewFaceFiles::cacheKey(path, 148)).isNull()) << "decoded at 148 pixels";
    QQuickItem *image = part(arch, "hireArchImage");
    EXPECT_TRUE(image->isVisible());
    EXPECT_EQ(QQmlProperty::read(image, QStringLiteral("status")).toInt(), 1); // Image.Ready
    // The implicit size is that of the loaded picture and the width below that of the layout: 124
    // pixels over 62 units, two for each unit at scale 2.
    EXPECT_EQ(image->implicitWidth(), 124);
    EXPECT_EQ(image->implicitHeight(), 148);
    EXPECT_DOUBLE_EQ(image->width(), 62);
    EXPECT_DOUBLE_EQ(image->height(), 74);
    EXPECT_FALSE(part(arch, "hireArchInitial")->isVisible());
    EXPECT_FALSE(part(arch, "hireArchPlus")->isVisible());
    EXPECT_EQ(colourOf(part(arch, "hireArchFill")), LanternPalette::card.resolve(false));
    EXPECT_EQ(part<QObject>(arch, "hireArchShadow")->property("count").toInt(), 7);
    EXPECT_TRUE(accessibilityIgnored(arch));

    // On screen at scale 1: the crown is blue, the corners above the curve show the page.
    const QImage shown = qml.render(root, {120, 120});
    // The arch stands at (20, 20), so the offsets count from its corner: 31 is the middle of its
    // width of 62, and 40 lies a little below half of its height.
    const QColor crown = shown.pixelColor(20 + 31, 20 + 40);
    // The margins of about 16 leave room for what JPEG and scaling do to a pure blue.
    EXPECT_GE(crown.blue(), 240);
    EXPECT_LE(crown.red(), 16);
    EXPECT_GE(shown.pixelColor(20 + 60, 20 + 72).blue(), 240) << "the square foot is covered";
    // Blue alone proves nothing on a light page, where it is high as well. Blue minus red is near
    // 0 for a neutral page and near 255 for the picture.
    EXPECT_LE(shown.pixelColor(20 + 1, 20 + 1).blue() - shown.pixelColor(20 + 1, 20 + 1).red(), 16)
        << "nothing blue above the curve";
}

TEST(HireArchViewTest, AMissingOrUndecodableFaceShowsTheTintedInitial) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString garbage = data.filePath(QStringLiteral("garbage.jpg"));
    {
        // The inner block closes the file, which flushes the bytes to disk before the scene tries
        // to decode them.
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture at all");
    }
    // Two holders stand at once: this one names a path with no file behind it, the next a file
    // that is no picture.
    HeldFace missing(QStringLiteral("missingface"), data.filePath(QStringLiteral("nowhere.jpg")));
    HeldFace broken(QStringLiteral("brokenface"), garbage);

    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias missing: missing
    property alias broken: broken
    property alias nameless: nameless
    property alias unknown: unknown
    HireArch { id: missing; face: "community-missingface"; name: "élodie"; width: 100; height: 130 }
    HireArch { id: broken; x: 110; face: "community-brokenface"; name: "wren"; width: 62; height: 74 }
    HireArch { id: nameless; x: 180; name: ""; width: 62; height: 74 }
    HireArch { id: unknown; x: 250; face: "nobodyhere"; name: "Tom"; width: 62; height: 74 }
}
)qml");
    ASSERT_NE(root, nullptr);
    struct Case {
        const char *alias;
        QString initial;
        double fontSize;
    };
    // The initial's size is 0.42 of the arch's width: 42 at 100 wide and 26.04 at 62. The rows
    // cover a path without a file, bytes that don't decode, an arch with neither face nor name,
    // and a face id that isn't registered. "élodie" shows that letters outside ASCII are
    // upper-cased too.
    for (const Case &c : std::vector<Case>{{"missing", QStringLiteral("É"), 0.42 * 100},
                                           {"broken", QStringLiteral("W"), 0.42 * 62},
                                           {"nameless", QString(), 0.42 * 62},
                                           {"unknown", QStringLiteral("T"), 0.42 * 62}}) {
        SCOPED_TRACE(c.alias);
        QQuickItem *arch = item(root, c.alias);
        // Even the registered faces leave the source empty, so the image is never handed something
        // it can't show.
        EXPECT_EQ(arch->property("source").toString(), QString());
        EXPECT_FALSE(part(arch, "hireArchImage")->isVisible());
        QQuickItem *initial = part(arch, "hireArchInitial");
        EXPECT_EQ(initial->property("text").toString(), c.initial);
        // Both sides go through BrandFonts::sans, so its conversion to points cancels out and only
        // rounding is left to tolerate.
        EXPECT_NEAR(initial->property("font").value<QFont>().pointSizeF(), BrandFonts::sans(c.fontSize).pointSizeF(),
                    1e-9);
        EXPECT_EQ(colourOf(part(arch, "hireArchFill")), Palette::accentTint.resolve(false));
        EXPECT_FALSE(part(arch, "hireArchOutline")->isVisible());
    }
}

TEST(HireTileViewTest, AHiredTileIsFadedAndTaggedAndSaysSo) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias hired: hired
    property alias plain: plain
    HireTile { id: hired; name: "Tom"; job: "Keeps the docs true"; hired: true }
    HireTile { id: plain; x: 120; name: "Wren"; job: "Reviews every pull request" }
}
)qml");
    ASSERT_NE(root, nullptr);
    QQuickItem *hired = item(root, "hired");
    QQuickItem *plain = item(root, "plain");
    EXPECT_DOUBLE_EQ(hired->width(), 104);
    // The fade lies on the arch alone; the name is dimmed by its colour instead.
    EXPECT_DOUBLE_EQ(part(hired, "hireTileArch")->opacity(), 0.6);
    EXPECT_DOUBLE_EQ(part(plain, "hireTileArch")->opacity(), 1);
    EXPECT_DOUBLE_EQ(part(hired, "hireTileArch")->width(), 62);
    EXPECT_DOUBLE_EQ(part(hired, "hireTileArch")->height(), 74);
    EXPECT_EQ(colourOf(part(hired, "hireTileName")), LanternPalette::secondaryText.resolve(false));
    // The tag takes the place of the job line: the hired tile shows the tag without the job, the
    // plain one the job without the tag.
    QQuickItem *tag = part(hired, "hireTileTag");
    EXPECT_TRUE(tag->isVisible());
    EXPECT_EQ(tag->property("text").toString(), QStringLiteral("ON THE CREW"));
    EXPECT_TRUE(tag->property("good").toBool());
    // An item's scale alters only how it is painted, so the tag keeps its full size in the layout.
    EXPECT_DOUBLE_EQ(tag->scale(), 0.9);
    EXPECT_FALSE(part(hired, "hireTileJob")->isVisible());
    EXPECT_FALSE(part(plain, "hireTileTag")->isVisible());
    EXPECT_TRUE(part(plain, "hireTileJob")->isVisible());

    QQuickItem *press = part(hired, "hireTilePress");
    // The job is hidden on a hired tile but is still spoken, followed by the state that a sighted
    // user reads from the tag.
    EXPECT_EQ(accessibleName(press), QStringLiteral("Tom, Keeps the docs true, already on the crew"));
    EXPECT_EQ(accessibleName(part(plain, "hireTilePress")), QStringLiteral("Wren, Reviews every pull request"));
    EXPECT_EQ(accessible(press)->childCount(), 0) << "one label says it all";
}

TEST(HireTileViewTest, TheFillAndCapsuleFollowTheChoiceAndThePointer) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias chosen: chosen
    property alias other: other
    HireTile { id: chosen; name: "Wren"; job: "Reviews"; selected: true }
    HireTile { id: other; x: 150; name: "Tom"; job: "Docs" }
}
)qml");
    ASSERT_NE(root, nullptr);
    QQuickItem *chosen = item(root, "chosen");
    QQuickItem *other = item(root, "other");
    QQuickWindow *window = root->window();
    // The capsule marks the choice by its width, 26 on the chosen tile and 0 on the others.
    EXPECT_EQ(part(chosen, "hireTileCapsule")->width(), 26);
    EXPECT_EQ(part(chosen, "hireTileCapsule")->height(), 3);
    EXPECT_EQ(part(other, "hireTileCapsule")->width(), 0);
    EXPECT_EQ(colourOf(part(other, "hireTileFill")).alpha(), 0);
    EXPECT_TRUE(accessible(part(chosen, "hireTilePress"))->state().selected);
    EXPECT_FALSE(accessible(part(other, "hireTilePress"))->state().selected);
    // Selection a screen reader speaks: a checked choice among the cards.
    EXPECT_EQ(accessible(part(chosen, "hireTilePress"))->role(), QAccessible::RadioButton);
    EXPECT_TRUE(accessible(part(chosen, "hireTilePress"))->state().checked);
    EXPECT_FALSE(accessible(part(other, "hireTilePress"))->state().checked);

    // Hovered: the quiet fill, unless chosen.
    QTest::mouseMove(window, other->mapToScene(QPointF(52, 60)).toPoint());
    // Hovering is waited for and asserted, since the colours below mean nothing until the pointer
    // has been noticed.
    ASSERT_TRUE(waitUntil([&] { return other->property("hovering").toBool(); }));
    EXPECT_EQ(colourOf(part(other, "hireTileFill")), LanternPalette::quietCard.resolve(false));
    QTest::mouseMove(window, chosen->mapToScene(QPointF(52, 60)).toPoint());
    ASSERT_TRUE(waitUntil([&] { return chosen->property("hovering").toBool(); }));
    EXPECT_FALSE(other->property("hovering").toBool());
    // The choice wins over the pointer: a chosen tile keeps the page colour while it is hovered.
    EXPECT_EQ(colourOf(part(chosen, "hireTileFill")), LanternPalette::page.resolve(false));
    EXPECT_EQ(colourOf(part(other, "hireTileFill")).alpha(), 0);
    // The rounded corner is outside the tile.
    QTest::mouseMove(window, other->mapToScene(QPointF(1, 1)).toPoint());
    // The wait is on the tile the pointer leaves. The other tile isn't hovered before the move
    // either, so its own flag couldn't show that the move had been handled.
    ASSERT_TRUE(waitUntil([&] { return !chosen->property("hovering").toBool(); }));
    EXPECT_FALSE(other->property("hovering").toBool());
}

TEST(HireTileViewTest, LongTextsStayOnOneLineAndOutsideTextShowsAsTyped) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias longer: longer
    property alias marked: marked
    HireTile { id: longer; name: "Marguerite-Élodie-Wilhelmina"; job: "Watches the flaky tests overnight and more" }
    HireTile { id: marked; x: 120; name: "<b>x</b>"; job: "<i>y</i>" }
}
)qml");
    ASSERT_NE(root, nullptr);
    QQuickItem *tile = item(root, "longer");
    QQuickItem *name = part(tile, "hireTileName");
    QQuickItem *job = part(tile, "hireTileJob");
    // Long text first shrinks, to 0.85 of its size at the least: 13.5 becomes 11.475 for the name
    // and 11.5 becomes 9.775 for the job. The name is still too long at that size and is cut.
    EXPECT_NEAR(name->property("font").value<QFont>().pointSizeF(), BrandFonts::sans(13.5).pointSizeF() * 0.85, 1e-9);
    EXPECT_NEAR(job->property("font").value<QFont>().pointSizeF(), BrandFonts::sans(11.5).pointSizeF() * 0.85, 1e-9);
    EXPECT_EQ(name->property("lineCount").toInt(), 1);
    EXPECT_EQ(job->property("lineCount").toInt(), 1);
    EXPECT_TRUE(name->property("truncated").toBool());
    EXPECT_LE(name->width(), 92);

    QQuickItem *marked = item(root, "marked");
    for (const char *text : {"hireTileName", "hireTileJob"}) {
        // Names and jobs can come from other people, so markup in them must show as characters and
        // not be rendered.
        EXPECT_EQ(part(marked, text)->property("textFormat").toInt(), 0); // Text.PlainText
    }
    EXPECT_EQ(part(marked, "hireTileName")->property("text").toString(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(accessibleName(part(marked, "hireTilePress")), QStringLiteral("<b>x</b>, <i>y</i>"));
    // The initial is taken from the text as typed, so here it is the opening bracket and not the x
    // inside the tags.
    EXPECT_EQ(part(marked, "hireTileArch")->property("initial").toString(), QStringLiteral("<"));
}

TEST(HireTileViewTest, ATileIsAButtonForTheKeyboardAndThePointer) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property int chosen: 0
    property alias tile: tile
    HireTile { id: tile; name: "Wren"; job: "Reviews"; action: () => chosen++ }
}
)qml");
    ASSERT_NE(root, nullptr);
    QQuickItem *tile = item(root, "tile");
    QQuickItem *press = part(tile, "hireTilePress");
    EXPECT_EQ(accessible(press)->role(), QAccessible::RadioButton) << "one card of several, its selection read out";
    EXPECT_EQ(press->property("depth").toDouble(), 0.97);
    // Key events go to the item with the focus, so the press area gets it first, for the same
    // reason that Tab would give.
    press->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Space);
    QTest::keyClick(root->window(), Qt::Key_Return);
    // Space and Return each ran the action once; a key that fired on both press and release would
    // give more.
    EXPECT_EQ(root->property("chosen").toInt(), 2);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, tile->mapToScene(QPointF(52, 60)).toPoint());
    EXPECT_EQ(root->property("chosen").toInt(), 3);
    // The point lies inside the tile's rectangle but beyond its rounded corner, so the count must
    // stay at 3.
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, tile->mapToScene(QPointF(1, 1)).toPoint());
    EXPECT_EQ(root->property("chosen").toInt(), 3) << "outside the rounded corner";
}

TEST(HireFirstJobViewTest, CopyPutsTheTextOnTheClipboardAndReadsCopied) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias box: box
    property alias longer: longer
    HireFirstJob { id: box; width: 420; text: "Ask Wren to review <b>the</b> open pull requests" }
    HireFirstJob {
        id: longer; y: 80; width: 300
        text: "Ask Wren to review every open pull request in this repository, note what needs a second look, and say which of them can land today without more work"
    }
}
)qml");
    ASSERT_NE(root, nullptr);
    QQuickItem *box = item(root, "box");
    QQuickItem *copy = part(box, "hireFirstJobCopy");
    const QString text = QStringLiteral("Ask Wren to review <b>the</b> open pull requests");
    // The label carries the job itself, so a listener hears what will be copied and not just
    // "Copy".
    EXPECT_EQ(accessibleName(copy), QStringLiteral("Copy ") + text);
    EXPECT_EQ(part(box, "hireFirstJobTitle")->property("text").toString(), QStringLiteral("Copy"));
    EXPECT_DOUBLE_EQ(copy->height(), 26);
    QQuickItem *jobText = part(box, "hireFirstJobText");
    EXPECT_EQ(jobText->property("textFormat").toInt(), 0); // TextEdit.PlainText
    EXPECT_TRUE(jobText->property("readOnly").toBool());
    // family() returns the family that was asked for, so this holds whether or not the font is
    // installed.
    EXPECT_EQ(jobText->property("font").value<QFont>().family(), QStringLiteral("JetBrains Mono"));

    copy->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(root->window(), Qt::Key_Space);
    // Read straight after the key press without a wait: the clipboard is filled during the press
    // itself.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_EQ(part(box, "hireFirstJobTitle")->property("text").toString(), QStringLiteral("Copied"));
    EXPECT_EQ(colourOf(part(box, "hireFirstJobTitle")), Palette::good.resolve(false));
    EXPECT_EQ(colourOf(part(box, "hireFirstJobGlyph")), Palette::good.resolve(false));
    EXPECT_EQ(part(box, "hireFirstJobGlyph")->property("pathData").toString(),
              QStringLiteral("M5 12.5l4.5 4.5L19 7.5"));
    EXPECT_EQ(accessibleName(copy), QStringLiteral("Copied"));
    // The button goes back by itself after a while, and the wait has to outlast the time that
    // "Copied" stays up.
    EXPECT_TRUE(waitUntil([&] { return accessibleName(copy) == QStringLiteral("Copy ") + text; }));
    EXPECT_EQ(colourOf(part(box, "hireFirstJobTitle")), LanternPalette::ink.resolve(false));

    // A long job shows two lines at most.
    QQuickItem *longText = part(item(root, "longer"), "hireFirstJobText");
    const int lines = longText->property("lineCount").toInt();
    // With two lines or fewer the cap on the height would have nothing to cut.
    ASSERT_GT(lines, 2);
    // The text is laid out in full and only the item's height is capped. If five lines were 80
    // high, a line would be 16 and the item 32.
    EXPECT_NEAR(longText->height(), 2 * longText->property("contentHeight").toDouble() / lines, 1e-6);
}

TEST(HireOnCrewViewTest, TheBadgeIsOneElement34High) {
    QmlTestEngine qml;
    QQuickItem *root = create(qml, R"qml(
Item {
    property alias badge: badge
    HireOnCrew { id: badge }
}
)qml");
    ASSERT_NE(root, nullptr);
    QQuickItem *badge = item(root, "badge");
    EXPECT_DOUBLE_EQ(badge->height(), 34);
    // Half of the height of 34, which makes the ends full half circles.
    EXPECT_DOUBLE_EQ(badge->property("radius").toDouble(), 17);
    EXPECT_EQ(part(badge, "hireOnCrewTitle")->property("text").toString(), QStringLiteral("On the crew"));
    QQuickItem *tick = part(badge, "hireOnCrewTick");
    EXPECT_EQ(tick->property("pathData").toString(), QStringLiteral("M5 12.5l4.5 4.5L19 7.5"));
    EXPECT_DOUBLE_EQ(tick->property("lineWidth").toDouble(), 2.4);
    // The badge is as wide as its title plus 47, so a title 80 wide gives a badge of 127.
    EXPECT_DOUBLE_EQ(badge->width(), part(badge, "hireOnCrewTitle")->width() + 13 + 6 + 28);
    EXPECT_EQ(accessibleName(badge), QStringLiteral("On the crew"));
    EXPECT_EQ(accessible(badge)->childCount(), 0);
}
