// The update-required screen: its texts, the message as plain text, the buttons and their signals, the
// colours of both appearances with hover, the layout, and a picture of each appearance kept under the build
// tree (test-artifacts/popover-block-light.png and -dark.png) for a look by eye.
#include "../kit/LanternTestSupport.h"

#include "ui/kit/Palette.h"
#include "ui/popover/BlockPopoverModel.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFont>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cmath>

// Loads the real view from its QML resource and checks it from outside: texts, colours, signals
// and geometry are read by property name off pieces that part() looks up. Most tests begin with
// showBlockView, which creates the view, renders it and parks the pointer in the corner, so the
// hover state starts at rest. Expected colours come from Palette, resolved for the appearance that
// an AppearanceScope holds while the view lives. One test leaves QML aside and checks
// BlockPopoverModel directly. The plugin imports link statically built QML modules into the test
// program.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_PopoverPlugin)

using tarnwick::Palette;
using namespace tarnwick::test;

namespace {

// A qrc path names a file compiled into the program, so loading does not depend on the directory
// the test runs from.
const QUrl blockViewUrl(QStringLiteral("qrc:/Tarnwick/Popover/BlockPopoverView.qml"));

// Rounds up, so a fractional size does not cut off the last row or column: 320 by 200.25 becomes
// 320 by 201.
QSize implicitSizeOf(QQuickItem *item) {
    return QSize(static_cast<int>(std::ceil(item->implicitWidth())),
                 static_cast<int>(std::ceil(item->implicitHeight())));
}

// Creates the view with `message` and shows it at its own size; the pointer starts in the top-left corner.
QQuickItem *showBlockView(QmlTestEngine &qml, const QString &message) {
    // The cast gives null both when nothing was created and when the root object is not a
    // QQuickItem, so one check covers both.
    auto *view = qobject_cast<QQuickItem *>(qml.create(blockViewUrl, {{QStringLiteral("message"), message}}));
    if (view == nullptr) {
        // ADD_FAILURE records the failure without leaving the function, and ASSERT macros cannot
        // be used where a value is returned. Callers therefore have to check for null themselves
        // before going on.
        ADD_FAILURE() << "the view did not load";
        return nullptr;
    }
    // Comes before the mouse moves, which are sent to view->window() and so need the view to be in
    // a window.
    EXPECT_FALSE(qml.render(view, implicitSizeOf(view)).isNull());
    // Two different points, so at least one of them is a real change of position wherever the
    // pointer stood before.
    QTest::mouseMove(view->window(), QPoint(2, 1));
    QTest::mouseMove(view->window(), QPoint(1, 1));
    return view;
}

// Scene coordinates are what the QTest mouse calls on the window take. An item 100 by 44 at (20,
// 180) gives (70, 202).
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// A property that does not exist reads as an invalid colour, so a wrong name shows up as a failed
// comparison. The object itself must not be null.
QColor colourOf(QObject *object, const char *property = "color") {
    return object->property(property).value<QColor>();
}

// Boxes of items with different parents become comparable once they are in scene coordinates.
// Nothing is rounded here, which is why some layout checks allow half a pixel.
QRectF sceneRectOf(QQuickItem *item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Reads the font through the meta-object, so the private Qt Quick text classes are not needed. The
// item must not be null.
QFont fontOf(QObject *text) {
    return text->property("font").value<QFont>();
}

// The parameter is true for the dark appearance and false for the light one.
class BlockPopoverAppearance : public ::testing::TestWithParam<bool> {};

} // namespace

// Saves the picture before checking any of its pixels, so a wrong colour still leaves a file to
// look at. The pixel checks then go from the background to the accent fill to the glyph.
TEST_P(BlockPopoverAppearance, LoadsDrawsAndKeepsAPicture) {
    const bool dark = GetParam();
    // Declared before the engine, so the view is created under this appearance and, as locals are
    // destroyed in reverse order, is gone before the appearance goes back.
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    QQuickItem *view = showBlockView(qml, QStringLiteral("Tarnwick 1.2 is no longer supported. Download the new "
                                                         "version to keep your agents in sight."));
    ASSERT_NE(view, nullptr);
    const QImage picture = qml.render(view, implicitSizeOf(view));
    ASSERT_FALSE(picture.isNull());

    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    // mkpath creates missing parent folders and also succeeds when the folder is already there, so
    // repeated runs pass.
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file =
        folder + (dark ? QStringLiteral("/popover-block-dark.png") : QStringLiteral("/popover-block-light.png"));
    EXPECT_TRUE(picture.save(file, "PNG")) << file.toStdString();

    // The surface colour behind everything, and the glyph, the texts and both buttons drawn over it.
    const QColor surface = Palette::surface.resolve(dark);
    // Two opposite corners, a little way in from the edge, show that the surface reaches across
    // the whole picture. For a picture 320 wide the second point is at x = 317.
    EXPECT_EQ(picture.pixelColor(2, 2), surface);
    EXPECT_EQ(picture.pixelColor(picture.width() - 3, picture.height() - 3), surface);
    // A blank or half-drawn picture has a handful of colours; the smoothed edges of text and
    // shapes bring in many more.
    EXPECT_GT(distinctColours(picture, 32), 16);
    QQuickItem *download = part(view, "downloadButton");
    ASSERT_NE(download, nullptr);
    const QRectF fill = sceneRectOf(download);
    // Left of the label, inside the capsule: the accent fill.
    const QPoint inFill(static_cast<int>(fill.left() + 6), static_cast<int>(fill.center().y()));
    // Scene positions are logical, picture positions are device pixels. At a ratio of 2, the point
    // (176, 202) is read at (352, 404).
    EXPECT_EQ(picture.pixelColor(inFill * picture.devicePixelRatio()), Palette::accent.resolve(dark));
    // The glyph's stroke: some of its pixels are the danger colour.
    QQuickItem *glyph = part(view, "warningGlyph");
    ASSERT_NE(glyph, nullptr);
    // toAlignedRect grows the box outwards to whole pixels. QRect's right and bottom are the last
    // pixels inside (left 145 and width 30 give right 174), so the loops run up to and including
    // them.
    const QRect glyphRect = sceneRectOf(glyph).toAlignedRect();
    const QColor danger = Palette::danger.resolve(dark);
    int dangerPixels = 0;
    for (int y = glyphRect.top(); y <= glyphRect.bottom(); ++y) {
        for (int x = glyphRect.left(); x <= glyphRect.right(); ++x) {
            // The match is exact, so edge pixels blended with the surface do not count. That is
            // why the bound is as low as 20 in a glyph 30 by 30, which has 900 pixels.
            dangerPixels += picture.pixelColor(x, y) == danger ? 1 : 0;
        }
    }
    EXPECT_GT(dangerPixels, 20);
}

// Takes each button from rest to hover and back. The title colour and the border width are checked
// again during the hover, which is what shows that the fill alone changes.
TEST_P(BlockPopoverAppearance, ColoursFollowTheKitAndHoverChangesOnlyTheFill) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    QmlTestEngine qml;
    QQuickItem *view = showBlockView(qml, QStringLiteral("Please update."));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(colourOf(view), Palette::surface.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(view, "titleText")), Palette::ink.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(view, "messageText")), Palette::secondaryText.resolve(dark));
    EXPECT_EQ(colourOf(part<QObject>(view, "warningShape")), Palette::danger.resolve(dark));

    // What one button should look like, with its colours already resolved for the appearance under
    // test.
    struct ButtonCase {
        const char *name;
        QColor rest;
        QColor hover;
        QColor text;
        // 0 means no outline; the border's colour is then left unchecked, as nothing of it is
        // drawn.
        int borderWidth;
    };
    // At rest the quit button has the same fill as the surface behind it, so its one-pixel border
    // is what sets it apart.
    const ButtonCase buttons[] = {
        {"downloadButton", Palette::accent.resolve(dark), Palette::accentHover.resolve(dark),
         Palette::onAccent.resolve(dark), 0},
        {"quitButton", Palette::surface.resolve(dark), Palette::controlHover.resolve(dark), Palette::ink.resolve(dark),
         1},
    };
    for (const ButtonCase &button : buttons) {
        // Adds the button's name to any failure inside this pass of the loop.
        SCOPED_TRACE(button.name);
        QQuickItem *pill = part(view, button.name);
        ASSERT_NE(pill, nullptr);
        QObject *fill = part<QObject>(pill, "pillFill");
        QObject *title = part<QObject>(pill, "pillTitle");
        ASSERT_NE(fill, nullptr);
        ASSERT_NE(title, nullptr);
        // In QML the border is a grouped property, an object of its own, so its width and colour
        // are read from that object and not from the fill.
        auto *border = fill->property("border").value<QObject *>();
        ASSERT_NE(border, nullptr);
        EXPECT_EQ(border->property("width").toInt(), button.borderWidth);
        if (button.borderWidth > 0) {
            EXPECT_EQ(colourOf(border), Palette::border.resolve(dark));
        }
        EXPECT_EQ(colourOf(fill), button.rest);
        EXPECT_EQ(colourOf(title), button.text);

        QTest::mouseMove(view->window(), centreOf(pill));
        // Hover is delivered through events, so it is waited for. The ten seconds are an upper
        // limit, and the test stops here on a timeout because the colours below mean nothing
        // without the hover.
        ASSERT_TRUE(waitUntil([&] { return pill->property("hovering").toBool(); }, std::chrono::seconds(10)));
        // Compared as soon as hovering turns true, so a fill that faded in gradually would fail
        // here with an in-between colour.
        EXPECT_EQ(colourOf(fill), button.hover);
        EXPECT_EQ(colourOf(title), button.text);
        EXPECT_EQ(border->property("width").toInt(), button.borderWidth);

        // Brings the pointer back to the corner, so that the next button also starts at rest.
        QTest::mouseMove(view->window(), QPoint(1, 1));
        ASSERT_TRUE(waitUntil([&] { return !pill->property("hovering").toBool(); }, std::chrono::seconds(10)));
        EXPECT_EQ(colourOf(fill), button.rest);
    }
}

// Bool() supplies false and true, so both tests of the suite run once in light and once in dark.
INSTANTIATE_TEST_SUITE_P(LightAndDark, BlockPopoverAppearance, ::testing::Bool(), appearanceName);

// Keeps one view alive through light, dark and light again. The item pointers are fetched once and
// reused, so it is the existing items that must recolour, not newly made ones.
TEST(BlockPopoverView, RecoloursWhenTheAppearanceChangesWhileShown) {
    AppearanceScope light(false);
    QmlTestEngine qml;
    QQuickItem *view = showBlockView(qml, QString());
    ASSERT_NE(view, nullptr);
    QObject *downloadFill = part<QObject>(part(view, "downloadButton"), "pillFill");
    QObject *quitTitle = part<QObject>(part(view, "quitButton"), "pillTitle");
    ASSERT_NE(downloadFill, nullptr);
    ASSERT_NE(quitTitle, nullptr);
    EXPECT_EQ(colourOf(view), Palette::surface.resolve(false));
    {
        // The inner scope overrides the light one until the closing brace. The colours are read
        // straight after it with no waiting, so the bindings have to update at once.
        AppearanceScope dark(true);
        EXPECT_EQ(colourOf(view), Palette::surface.resolve(true));
        EXPECT_EQ(colourOf(part<QObject>(view, "titleText")), Palette::ink.resolve(true));
        EXPECT_EQ(colourOf(part<QObject>(view, "messageText")), Palette::secondaryText.resolve(true));
        EXPECT_EQ(colourOf(part<QObject>(view, "warningShape")), Palette::danger.resolve(true));
        EXPECT_EQ(colourOf(downloadFill), Palette::accent.resolve(true));
        EXPECT_EQ(colourOf(quitTitle), Palette::ink.resolve(true));
    }
    // The dark scope has ended by now; the shared appearance must read light again before the
    // colours are compared.
    ASSERT_TRUE(waitUntil([] { return !tarnwick::Appearance::shared().dark(); }, std::chrono::seconds(5)));
    EXPECT_EQ(colourOf(view), Palette::surface.resolve(false));
    EXPECT_EQ(colourOf(downloadFill), Palette::accent.resolve(false));
}

// Covers both forms of shownMessage: the static one, which takes the message as an argument, and
// the member one, which uses the message stored by setMessage.
TEST(BlockPopoverModel, ShowsTheMessageOrTheFixedSentenceAndAnnouncesOnlyChanges) {
    using tarnwick::BlockPopoverModel;
    EXPECT_EQ(BlockPopoverModel::shownMessage(QString()), QStringLiteral("This version is no longer supported."));
    EXPECT_EQ(BlockPopoverModel::shownMessage(QStringLiteral(" ")), QStringLiteral(" ")) << "blank is not empty";
    EXPECT_EQ(BlockPopoverModel::title(), QStringLiteral("Update required"));
    EXPECT_EQ(BlockPopoverModel::quitTitle(), QStringLiteral("Quit Tarnwick"));
    EXPECT_EQ(BlockPopoverModel::downloadTitle(), QStringLiteral("Download Now"));

    BlockPopoverModel model;
    // Connected before the first setMessage, so that its signal is counted too.
    QSignalSpy changed(&model, &BlockPopoverModel::messageChanged);
    model.setMessage(QStringLiteral("Update to 2.0."));
    model.setMessage(QStringLiteral("Update to 2.0."));
    // Two calls with the same text give one signal: the second changes nothing and stays silent.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.shownMessage(), QStringLiteral("Update to 2.0."));
    // Clearing a message that was set brings the fixed sentence back, just as for a model that
    // never had one.
    model.setMessage(QString());
    EXPECT_EQ(model.shownMessage(), QStringLiteral("This version is no longer supported."));
}

// First gives each message to a new view at creation, then changes the message of one live view,
// so both the initial value and later updates are covered.
TEST(BlockPopoverView, ShowsItsTextsAndTheMessageOrTheFixedSentence) {
    struct MessageCase {
        QString message;
        QString shown;
    };
    const MessageCase cases[] = {
        {QString(), QStringLiteral("This version is no longer supported.")},
        // Blank is not empty: it is shown as it came.
        {QStringLiteral("   "), QStringLiteral("   ")},
        {QStringLiteral("Update to 2.0 to continue."), QStringLiteral("Update to 2.0 to continue.")},
        {QStringLiteral("Ünïcode — «quotes» ✓"), QStringLiteral("Ünïcode — «quotes» ✓")},
    };
    for (const MessageCase &messageCase : cases) {
        SCOPED_TRACE(messageCase.message.toStdString());
        // A new engine and view for each case, so no text can be left over from the case before.
        QmlTestEngine qml;
        QQuickItem *view = showBlockView(qml, messageCase.message);
        ASSERT_NE(view, nullptr);
        QObject *title = part<QObject>(view, "titleText");
        QObject *message = part<QObject>(view, "messageText");
        ASSERT_NE(title, nullptr);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Update required"));
        EXPECT_EQ(message->property("text").toString(), messageCase.shown);
        // Both buttons contain a piece called "pillTitle", so the search starts at the button and
        // not at the view, where the name would fit either.
        EXPECT_EQ(part<QObject>(part(view, "downloadButton"), "pillTitle")->property("text").toString(),
                  QStringLiteral("Download Now"));
        EXPECT_EQ(part<QObject>(part(view, "quitButton"), "pillTitle")->property("text").toString(),
                  QStringLiteral("Quit Tarnwick"));
        EXPECT_TRUE(part(view, "warningGlyph")->isVisible());
    }
    // The message follows the property.
    QmlTestEngine qml;
    QQuickItem *view = showBlockView(qml, QStringLiteral("first"));
    ASSERT_NE(view, nullptr);
    view->setProperty("message", QStringLiteral("second"));
    // Read directly after setProperty, without running the event loop: the text has to follow the
    // property immediately.
    EXPECT_EQ(part<QObject>(view, "messageText")->property("text").toString(), QStringLiteral("second"));
    view->setProperty("message", QString());
    EXPECT_EQ(part<QObject>(view, "messageText")->property("text").toString(),
              QStringLiteral("This version is no longer supported."));
}

// Checks the format setting and, independently of it, the laid-out width, which shows that the
// tags really take up room on the screen.
TEST(BlockPopoverView, ShowsTheMessageAsPlainTextWithItsTagsLiterally) {
    QmlTestEngine qml;
    QQuickItem *view = showBlockView(qml, QStringLiteral("<b>x</b>"));
    ASSERT_NE(view, nullptr);
    auto *message = part(view, "messageText");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->property("textFormat").toInt(), 0 /* Text.PlainText */);
    EXPECT_EQ(message->property("text").toString(), QStringLiteral("<b>x</b>"));
    // The text property returns the string as it was set, whatever the format, so it cannot tell
    // markup from literal tags. The width can.
    const double tagged = message->property("contentWidth").toDouble();

    // A second engine keeps the first view alive, as it is used again below.
    QmlTestEngine other;
    QQuickItem *plain = showBlockView(other, QStringLiteral("x"));
    ASSERT_NE(plain, nullptr);
    // The literal text has eight characters against one here, so a factor of four leaves ample
    // room for narrow letters, while a single bold x would stay far below it.
    const double bare = part(plain, "messageText")->property("contentWidth").toDouble();
    // Eight characters laid out, not one bold x.
    EXPECT_GT(tagged, 4 * bare);
    // The other texts are plain too.
    for (const char *name : {"titleText"}) {
        EXPECT_EQ(part(view, name)->property("textFormat").toInt(), 0) << name;
    }
    for (const char *name : {"downloadButton", "quitButton"}) {
        EXPECT_EQ(part(part(view, name), "pillTitle")->property("textFormat").toInt(), 0) << name;
    }
}

// Clicks the centre of one button and expects one signal from it and none from the other, then
// clicks two spots that must leave both counts as they were.
TEST(BlockPopoverView, EachButtonEmitsItsOwnSignal) {
    // The signal counts expected after the one click that hits; they must still hold after the two
    // misses.
    struct ClickCase {
        const char *button;
        int downloads;
        int quits;
    };
    for (const ClickCase &click : {ClickCase{"downloadButton", 1, 0}, ClickCase{"quitButton", 0, 1}}) {
        SCOPED_TRACE(click.button);
        QmlTestEngine qml;
        QQuickItem *view = showBlockView(qml, QStringLiteral("Please update."));
        ASSERT_NE(view, nullptr);
        // These signals are declared in QML and have no C++ member to point to, so the spies use
        // the string form.
        QSignalSpy downloads(view, SIGNAL(download()));
        QSignalSpy quits(view, SIGNAL(quit()));
        QQuickItem *button = part(view, click.button);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(view->window(), Qt::LeftButton, {}, centreOf(button));
        EXPECT_EQ(downloads.count(), click.downloads);
        EXPECT_EQ(quits.count(), click.quits);
        // A click just outside the capsule's rounded end, inside its bounding box, is no click.
        const QRectF box = sceneRectOf(button);
        // The corner lies outside the curve: with a height of 44 and a radius of 22, a point 1 in
        // and 1 down is 21 by 21 from the arc's centre, about 29.7 away.
        QTest::mouseClick(view->window(), Qt::LeftButton, {}, QPoint(qRound(box.left() + 1), qRound(box.top() + 1)));
        // And a click on the background is none either.
        QTest::mouseClick(view->window(), Qt::LeftButton, {}, QPoint(3, 3));
        EXPECT_EQ(downloads.count(), click.downloads);
        EXPECT_EQ(quits.count(), click.quits);
    }
}

// Tries both keys in three situations: with the focus as the view sets it, with the focus on the
// quit button, and with the view hidden.
TEST(BlockPopoverView, ReturnAndEnterPressDownloadNow) {
    // Return is the key of the main block and Enter that of the number pad; Qt reports them as
    // different keys.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        QmlTestEngine qml;
        QQuickItem *view = showBlockView(qml, QStringLiteral("Please update."));
        ASSERT_NE(view, nullptr);
        view->window()->requestActivate();
        // Activation is asynchronous, and key handling depends on the active focus, so the test
        // waits and gives up if the window does not become active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(view->window()));
        // The counts run on through this pass: downloads stays at 1 after the first key press, and
        // quits goes from 0 to 1 with the second.
        QSignalSpy downloads(view, SIGNAL(download()));
        QSignalSpy quits(view, SIGNAL(quit()));
        QTest::keyClick(view->window(), key);
        EXPECT_EQ(downloads.count(), 1);
        EXPECT_EQ(quits.count(), 0);
        // With the focus on "Quit Tarnwick", Return is that button's: it quits, and downloads nothing.
        part(view, "quitButton")->forceActiveFocus();
        QTest::keyClick(view->window(), key);
        EXPECT_EQ(downloads.count(), 1);
        EXPECT_EQ(quits.count(), 1);
        // A hidden view takes no keys.
        view->setVisible(false);
        QTest::keyClick(view->window(), key);
        EXPECT_EQ(downloads.count(), 1);
    }
}

// Works out the expected width from the titles' own sizes, because text is measured differently
// from one font setup to another, and then checks the column from top to bottom against it.
TEST(BlockPopoverView, IsLaidOutAsAColumnWithTwoEqualCapsules) {
    QmlTestEngine qml;
    QQuickItem *view = showBlockView(qml, QStringLiteral("Please update."));
    ASSERT_NE(view, nullptr);

    QQuickItem *glyph = part(view, "warningGlyph");
    QQuickItem *title = part(view, "titleText");
    QQuickItem *message = part(view, "messageText");
    QQuickItem *quit = part(view, "quitButton");
    QQuickItem *download = part(view, "downloadButton");
    // The pieces are dereferenced from here on, so a missing one has to stop the test first.
    for (QQuickItem *item : {glyph, title, message, quit, download}) {
        ASSERT_NE(item, nullptr);
    }
    QQuickItem *quitTitle = part(quit, "pillTitle");
    QQuickItem *downloadTitle = part(download, "pillTitle");
    ASSERT_NE(quitTitle, nullptr);
    ASSERT_NE(downloadTitle, nullptr);

    // 320 wide, or as wide as two equal buttons with their titles and padding need.
    const double widest = std::ceil(std::max(quitTitle->implicitWidth(), downloadTitle->implicitWidth())) + 24;
    // 40 is the two side margins of 20, 8 the gap, and the 24 above is 12 of padding on both sides
    // of a title. Titles 100 wide need 40 + 8 + 248 = 296, so 320 holds; titles 130 wide need 356,
    // and the view grows.
    const double width = std::max(320.0, 40 + 8 + 2 * widest);
    EXPECT_DOUBLE_EQ(view->implicitWidth(), width);
    EXPECT_GE(view->implicitHeight(), 200);
    const double centre = width / 2;

    const QRectF glyphBox = sceneRectOf(glyph);
    const QRectF titleBox = sceneRectOf(title);
    const QRectF messageBox = sceneRectOf(message);
    const QRectF quitBox = sceneRectOf(quit);
    const QRectF downloadBox = sceneRectOf(download);

    // The glyph, 30 square, centred 24 below the top.
    EXPECT_DOUBLE_EQ(glyphBox.width(), 30);
    EXPECT_DOUBLE_EQ(glyphBox.height(), 30);
    EXPECT_DOUBLE_EQ(glyphBox.top(), 24);
    // Half a pixel of tolerance, here and below, where centring or text sizes can give fractional
    // positions.
    EXPECT_NEAR(glyphBox.center().x(), centre, 0.5);
    // 12 after the glyph, 8 after the title, 18 after the message.
    EXPECT_NEAR(titleBox.top() - glyphBox.bottom(), 12, 0.5);
    EXPECT_NEAR(titleBox.center().x(), centre, 0.5);
    EXPECT_NEAR(messageBox.top() - titleBox.bottom(), 8, 0.5);
    EXPECT_NEAR(quitBox.top() - messageBox.bottom(), 18, 0.5);
    // The message at most 280 wide, centred.
    EXPECT_LE(messageBox.width(), 280);
    EXPECT_NEAR(messageBox.center().x(), centre, 0.5);
    EXPECT_EQ(message->property("horizontalAlignment").toInt(), Qt::AlignHCenter);
    // Quit on the left, Download on the right, each 44 high and half the row, 8 apart, 20 from the sides.
    EXPECT_DOUBLE_EQ(quitBox.height(), 44);
    EXPECT_DOUBLE_EQ(downloadBox.height(), 44);
    EXPECT_DOUBLE_EQ(quitBox.left(), 20);
    EXPECT_DOUBLE_EQ(downloadBox.right(), width - 20);
    EXPECT_DOUBLE_EQ(downloadBox.left() - quitBox.right(), 8);
    EXPECT_DOUBLE_EQ(quitBox.width(), downloadBox.width());
    EXPECT_DOUBLE_EQ(quitBox.top(), downloadBox.top());
    // Each title whole, inside its capsule.
    for (QQuickItem *label : {quitTitle, downloadTitle}) {
        // An elided title could fit its capsule too, so being untruncated is checked separately
        // from the position.
        EXPECT_FALSE(label->property("truncated").toBool());
        const QRectF box = sceneRectOf(label);
        const QRectF button = sceneRectOf(label == quitTitle ? quit : download);
        // The 12 of padding less the half pixel of tolerance.
        EXPECT_GE(box.left(), button.left() + 11.5);
        EXPECT_LE(box.right(), button.right() - 11.5);
    }
    // Full capsules, 20 above the bottom.
    EXPECT_DOUBLE_EQ(part(quit, "pillFill")->property("radius").toDouble(), 22);
    // Half of the 44 height, which makes the ends full half circles.
    EXPECT_DOUBLE_EQ(part(download, "pillFill")->property("radius").toDouble(), 22);
    // 20 below the buttons, or more where the 200 minimum height is taller than the content.
    const double below = view->implicitHeight() - quitBox.bottom();
    // Above the minimum, the content sets the height and the bottom margin is 20. At the minimum,
    // spare room collects under the buttons: if they end at 170, 30 is left below them, which the
    // second branch accepts.
    if (view->implicitHeight() > 200.5) {
        EXPECT_NEAR(below, 20, 0.5);
    } else {
        EXPECT_DOUBLE_EQ(view->implicitHeight(), 200);
        EXPECT_GE(below, 19.5);
    }

    // The fonts: brand sans at 17 semibold, 13 regular, 14 semibold (design pixels: Qt points x 0.75).
    EXPECT_DOUBLE_EQ(fontOf(title).pointSizeF(), 17 * 0.75);
    EXPECT_EQ(fontOf(title).weight(), QFont::DemiBold);
    // In points the three sizes are 12.75 for the title, 9.75 for the message and 10.5 for the
    // button titles.
    EXPECT_DOUBLE_EQ(fontOf(message).pointSizeF(), 13 * 0.75);
    EXPECT_EQ(fontOf(message).weight(), QFont::Normal);
    for (QQuickItem *label : {quitTitle, downloadTitle}) {
        EXPECT_DOUBLE_EQ(fontOf(label).pointSizeF(), 14 * 0.75);
        EXPECT_EQ(fontOf(label).weight(), QFont::DemiBold);
    }
}

// Compares a very long message and one unbroken word with a short message: the width must be the
// same for all three, while the height may grow.
TEST(BlockPopoverView, CutsALongMessageAfterFourLinesAndKeepsItsWidth) {
    QmlTestEngine qml;
    QStringList words;
    // 200 words of six letters with spaces between them make 1399 characters, far more than four
    // lines at most 280 wide can hold.
    for (int i = 0; i < 200; ++i) {
        words << QStringLiteral("update");
    }
    QQuickItem *view = showBlockView(qml, words.join(QLatin1Char(' ')));
    ASSERT_NE(view, nullptr);
    QQuickItem *message = part(view, "messageText");
    ASSERT_NE(message, nullptr);
    // Four lines alone could be the whole message; together with the truncated flag they show that
    // the rest was cut.
    EXPECT_EQ(message->property("lineCount").toInt(), 4);
    EXPECT_TRUE(message->property("truncated").toBool());
    // The message never widens the view: that is the buttons' to decide.
    QmlTestEngine shortOne;
    // An engine of its own, so both views exist when their heights are compared at the end.
    QQuickItem *brief = showBlockView(shortOne, QStringLiteral("Update."));
    ASSERT_NE(brief, nullptr);
    const double width = brief->implicitWidth();
    EXPECT_DOUBLE_EQ(view->implicitWidth(), width);
    EXPECT_LE(message->width(), 280);
    // A word longer than a line is broken rather than widening the view.
    QmlTestEngine other;
    // 400 letters without a space leave no word boundary to wrap at, so the line must break inside
    // the word.
    QQuickItem *unbroken = showBlockView(other, QString(400, QLatin1Char('w')));
    ASSERT_NE(unbroken, nullptr);
    EXPECT_DOUBLE_EQ(unbroken->implicitWidth(), width);
    EXPECT_LE(part(unbroken, "messageText")->property("contentWidth").toDouble(), 280.5);
    EXPECT_EQ(part(unbroken, "messageText")->property("lineCount").toInt(), 4);
    // Taller than with a short message, by about three lines.
    EXPECT_GT(view->implicitHeight(), brief->implicitHeight() + 30);
}
