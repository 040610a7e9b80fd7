// The live preview and the design gallery, offscreen: the sample figures on the stage, the frame timer only while
// the preview can be seen, the cover scaling, clicks through the preview, and the gallery's browsing, tags,
// buttons, pictures and accessible names in light and dark.
#include "../ui/kit/LanternTestSupport.h"
#include "../ui/kit/TileRowKeys.h"

#include "AccessibleTree.h"
#include "saver-app/LiveScreensaver.h"
#include "saver-app/ScreensaverGalleryModel.h"
#include "saver-app/ScreensaverStyleImage.h"
#include "saver/SaverSample.h"
#include "saver/SaverStage.h"
#include "ui/kit/LanternPalette.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// The QML modules are linked in statically. Without these references the linker could drop the
// plugins, and the imports in the QML below would fail at run time.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SaverAppPlugin)

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Gives the text of the first mark with the role. A missing role yields a placeholder that names
// it, so a failed comparison tells which mark was absent.
QString markText(const std::vector<SaverMark> &marks, const QString &role) {
    for (const SaverMark &mark : marks) {
        if (mark.role == role) {
            return mark.text;
        }
    }
    return QStringLiteral("<no %1>").arg(role);
}

// A window with a preview over a mouse area; the test shows, hides and "covers" it.
struct PreviewWindow {
    // The style is spliced into the QML source: the first raw string ends inside the opened quote
    // and the second one closes it. The size is set before rendering, so the first frame already
    // has it, and the window is read last because the item has one only after it has been
    // rendered.
    explicit PreviewWindow(const char *style, QSize previewSize = QSize(320, 200)) {
        root = qobject_cast<QQuickItem *>(qml.createFromText(QByteArrayLiteral(R"(
import Tarnwick.SaverApp
import QtQuick
Item {
    property alias preview: preview
    property int clicks: 0
    MouseArea { anchors.fill: parent; onClicked: parent.clicks++ }
    LiveScreensaver { id: preview; x: 20; y: 10; style: ")") +
                                                             style + R"("; cornerRadius: 14 }
}
)"));
        EXPECT_NE(root, nullptr);
        // The alias arrives as a plain item in the property, so it is read as one and then cast to
        // the preview type.
        preview = qobject_cast<LiveScreensaver *>(root->property("preview").value<QQuickItem *>());
        preview->setSize(previewSize);
        EXPECT_FALSE(qml.render(root, QSize(400, 300)).isNull());
        window = root->window();
    }
    QmlTestEngine qml;
    QQuickItem *root = nullptr;
    LiveScreensaver *preview = nullptr;
    QQuickWindow *window = nullptr;
};

// Replaces the exposure test for all previews while it lives and puts the default back at the end.
// The flag is held by pointer, so it must outlive this object. It is combined with the window's
// real state: it can make a window look covered, but it can't make a hidden one look exposed.
class ExposureScope {
public:
    explicit ExposureScope(bool *exposed) {
        LiveScreensaver::setExposureProbe([exposed](QWindow *window) { return *exposed && window->isExposed(); });
    }
    ~ExposureScope() { LiveScreensaver::setExposureProbe({}); }
    ExposureScope(const ExposureScope &) = delete;
    ExposureScope &operator=(const ExposureScope &) = delete;
};

// Flipping the exposure flag notifies nobody, so this event prompts the preview to ask the probe
// again. It is delivered directly, and processEvents then runs whatever it queued.
void sendExpose(QWindow *window) {
    QExposeEvent event{QRegion()};
    QCoreApplication::sendEvent(window, &event);
    QCoreApplication::processEvents();
}

} // namespace

TEST(LiveScreensaver, TheDenShowsTheSampleFiguresAndTheEventsGoRound) {
    PreviewWindow shown("den");
    SaverStage *stage = shown.preview->stage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->style(), ScreensaverStyle::den);
    EXPECT_TRUE(stage->size() == QSizeF(1440, 900));
    // The marks are what the stage has drawn as text, so these checks read the sample figures
    // without comparing pixels.
    const std::vector<SaverMark> marks = stage->marks();
    EXPECT_EQ(markText(marks, QStringLiteral("tokens")), QStringLiteral("482,316"));
    EXPECT_EQ(markText(marks, QStringLiteral("plan")), QStringLiteral("TOKENS  ·  MAX 5X"));
    EXPECT_EQ(markText(marks, QStringLiteral("percent")), QStringLiteral("41%"));
    EXPECT_EQ(markText(marks, QStringLiteral("reset")), QStringLiteral("resets in 2h 13m"));
    EXPECT_EQ(markText(marks, QStringLiteral("footer")), QStringLiteral("updated just now"));
    EXPECT_EQ(shown.preview->eventsFired(), 3) << "the first three at once";

    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Every call passes the same instant, yet each fires one event: 3 at the start and 5 here make
    // 8.
    for (int i = 0; i < 5; ++i) {
        shown.preview->respond(now);
    }
    EXPECT_EQ(shown.preview->eventsFired(), 8);
    // 8 % 8 = 0, so the table of eight starts over at its first row.
    EXPECT_EQ(SaverSample::events[size_t(shown.preview->eventsFired() % 8)].tokens, 1223)
        << "the ninth event is row 0 again";
    shown.preview->respond(now);
    EXPECT_EQ(shown.preview->eventsFired(), 9);
}

TEST(LiveScreensaver, TheTimerRunsOnlyWhileThePreviewCanBeSeen) {
    // Declared before the probe and the windows, so it is destroyed after them and the probe's
    // pointer stays valid.
    bool exposed = true;
    const ExposureScope probe(&exposed);
    PreviewWindow shown("matrix");
    EXPECT_TRUE(shown.preview->animating());

    exposed = false; // covered by another window
    sendExpose(shown.window);
    ASSERT_TRUE(waitUntil([&] { return !shown.preview->animating(); }));
    exposed = true;
    sendExpose(shown.window);
    ASSERT_TRUE(waitUntil([&] { return shown.preview->animating(); })) << "exposed again";

    // Visibility of items reaches the preview within the call, so these checks need no waiting,
    // unlike the ones on window exposure.
    shown.preview->setVisible(false);
    EXPECT_FALSE(shown.preview->animating());
    shown.preview->setVisible(true);
    EXPECT_TRUE(shown.preview->animating());
    shown.root->setVisible(false);
    EXPECT_FALSE(shown.preview->animating()) << "an ancestor hidden";
    shown.root->setVisible(true);
    EXPECT_TRUE(shown.preview->animating());

    // The flag is still true here, so it is the window's own state that stops the timer.
    shown.window->hide();
    ASSERT_TRUE(waitUntil([&] { return !shown.preview->animating(); })) << "a hidden window";
    shown.window->show();
    ASSERT_TRUE(waitUntil([&] { return shown.preview->animating(); }));

    // A preview made while its window is covered starts still and moves at the first exposure.
    exposed = false;
    PreviewWindow covered("den");
    EXPECT_FALSE(covered.preview->animating());
    exposed = true;
    sendExpose(covered.window);
    ASSERT_TRUE(waitUntil([&] { return covered.preview->animating(); }));
}

TEST(LiveScreensaver, TheStageCoversAndStaysCentred) {
    // The scale is the larger of width / 1440 and height / 900, so the stage fills the preview on
    // both axes. For 400 x 150 that is 0.278 against 0.167: the stage becomes 400 x 250 and loses
    // 50 at the top and at the bottom. For 160 x 300 it is 0.111 against 0.333: 480 x 300, with
    // 160 cut off on each side.
    const struct {
        QSize size;
        double scale;
    } cases[] = {{QSize(320, 200), 320.0 / 1440}, {QSize(400, 150), 400.0 / 1440}, {QSize(160, 300), 300.0 / 900}};
    for (const auto &entry : cases) {
        PreviewWindow shown("dashboard", entry.size);
        QQuickItem *scaler = shown.preview->scaler();
        EXPECT_DOUBLE_EQ(scaler->scale(), entry.scale);
        EXPECT_TRUE(shown.preview->stage()->size() == QSizeF(1440, 900)) << "never resized";
        // The stage's centre, (720, 450), has to land on the preview's centre whatever is cut off.
        const QPointF middle = shown.preview->stage()->mapToItem(shown.preview, QPointF(720, 450));
        EXPECT_NEAR(middle.x(), entry.size.width() / 2.0, 1e-6);
        EXPECT_NEAR(middle.y(), entry.size.height() / 2.0, 1e-6);
        // A top left corner at or beyond the preview's own means no gap there; with 400 x 150 it
        // lies at (0, -50). Clipping then hides the overhang.
        const QPointF corner = shown.preview->stage()->mapToItem(shown.preview, QPointF(0, 0));
        EXPECT_LE(corner.x(), 1e-6);
        EXPECT_LE(corner.y(), 1e-6);
        EXPECT_TRUE(shown.preview->clip());
    }
}

TEST(LiveScreensaver, ClicksReachTheItemBehind) {
    PreviewWindow shown("leaderboard");
    // The preview spans x 20 to 340 and y 10 to 210, so this point lies on it and the click has to
    // pass through to the mouse area.
    QTest::mouseClick(shown.window, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(shown.root->property("clicks").toInt(), 1);
}

// The order is matrix, den, dashboard, leaderboard, as the "of 4" labels show. A step takes its
// direction from its sign, even when it wraps from the last design to the first, while a selection
// compares the two positions.
TEST(ScreensaverGalleryModel, StepsWrapAndSelectsFollowPositions) {
    ScreensaverGalleryModel model;
    model.setBrowsing(QStringLiteral("leaderboard"));
    model.step(+1);
    EXPECT_EQ(model.browsing(), QStringLiteral("matrix"));
    EXPECT_TRUE(model.forward()) << "next from the last enters from the trailing edge";
    model.step(-1);
    EXPECT_EQ(model.browsing(), QStringLiteral("leaderboard"));
    EXPECT_FALSE(model.forward());

    // The counter is compared with its value here, so the earlier steps don't matter: selecting
    // the browsed design adds nothing, and the two real selections add 2.
    const int moves = model.moves();
    model.select(QStringLiteral("leaderboard"));
    EXPECT_EQ(model.moves(), moves) << "the browsed design: nothing happens";
    model.select(QStringLiteral("den"));
    EXPECT_FALSE(model.forward()) << "a card to the left";
    model.select(QStringLiteral("dashboard"));
    EXPECT_TRUE(model.forward());
    EXPECT_EQ(model.moves(), moves + 2);

    model.setBrowsing(QStringLiteral("matrix"));
    EXPECT_EQ(model.stageLabel(), QStringLiteral("Preview of Token rain, design 1 of 4"));
    // The neighbours wrap like the steps do: before the first design comes the last.
    EXPECT_EQ(model.previousValue(), QStringLiteral("Leaderboard"));
    EXPECT_EQ(model.nextValue(), QStringLiteral("Pemble's den"));
    EXPECT_EQ(model.dotLabel(QStringLiteral("dashboard")), QStringLiteral("Dashboard, design 3 of 4"));
    model.setBrowsing(QStringLiteral("nothing"));
    // Positions count from zero, while the labels count from one.
    EXPECT_EQ(model.position(), 0) << "an unknown design counts as the first";
}

TEST(ScreensaverGalleryModel, TagsAndButtonsForChosenInstalledAndPreview) {
    // The use button shows when the browsed design is not the chosen one. The preview button needs
    // the chosen design, an installed saver and the ability to preview, which is why the last row
    // lacks it although both flags are true.
    const struct {
        const char *name;
        const char *browsing;
        bool installed, canPreview;
        bool use, previewButton;
        const char *tag;
        bool good;
    } cases[] = {
        {"chosen, not installed", "den", false, true, false, false, "CHOSEN", false},
        {"chosen, installed, no preview", "den", true, false, false, false, "SHOWING", true},
        {"chosen, installed, preview", "den", true, true, false, true, "SHOWING", true},
        {"another design", "matrix", true, true, true, false, "", true},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.name);
        ScreensaverGalleryModel model;
        model.setChosen(QStringLiteral("den"));
        model.setBrowsing(QString::fromLatin1(entry.browsing));
        model.setInstalled(entry.installed);
        model.setCanPreview(entry.canPreview);
        EXPECT_EQ(model.showUseButton(), entry.use);
        EXPECT_EQ(model.showPreviewButton(), entry.previewButton);
        EXPECT_EQ(model.tagText(), QString::fromLatin1(entry.tag));
        // Without a tag its colour has no meaning, so it is left unchecked for the last row.
        if (!model.tagText().isEmpty()) {
            EXPECT_EQ(model.tagGood(), entry.good);
        }
        // The dot marks the chosen design once it is installed, whichever design is being browsed.
        EXPECT_EQ(model.showsDot(QStringLiteral("den")), entry.installed);
        EXPECT_EQ(model.cardLabel(QStringLiteral("den")),
                  entry.installed ? QStringLiteral("Pemble's den, showing") : QStringLiteral("Pemble's den"));
        EXPECT_FALSE(model.showsDot(QStringLiteral("matrix")));
    }
    ScreensaverGalleryModel model;
    model.setChosen(QStringLiteral("den"));
    model.setBrowsing(QStringLiteral("dashboard"));
    QString used;
    // The signal is the whole effect of use(): it reports the browsed design and leaves the choice
    // to the receiver.
    QObject::connect(&model, &ScreensaverGalleryModel::useRequested, [&](const QString &style) { used = style; });
    model.use();
    EXPECT_EQ(used, QStringLiteral("dashboard"));
    EXPECT_EQ(model.chosen(), QStringLiteral("den")) << "the host passes the new choice";
    EXPECT_EQ(model.useLabel(), QStringLiteral("Use Dashboard"));
}

namespace {

// The parameter is true for the dark appearance.
class GalleryAppearance : public ::testing::TestWithParam<bool> {};

// A gallery on a page coloured by the palette, with den both browsed and chosen. The handlers
// record use and preview requests in root properties, so the tests can see that a button's action
// travels out through the QML signals.
struct Gallery {
    explicit Gallery(const QVariantMap &properties = {}) {
        root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Kit
import Tarnwick.SaverApp
import QtQuick
Rectangle {
    property alias gallery: gallery
    property string used
    property int previews: 0
    color: LanternPalette.page
    ScreensaverGallery {
        id: gallery; x: 10; y: 10; width: 560
        browsing: "den"; chosen: "den"; installed: true; canPreview: true
        onUse: (style) => used = style
        onPreview: previews++
    }
}
)"));
        EXPECT_NE(root, nullptr);
        gallery = root->property("gallery").value<QQuickItem *>();
        // Applied before the rendering, so the first frame already shows them.
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            gallery->setProperty(it.key().toUtf8().constData(), it.value());
        }
        image = qml.render(root, QSize(580, 640));
        model = gallery->property("model").value<ScreensaverGalleryModel *>();
    }
    QmlTestEngine qml;
    QQuickItem *root = nullptr;
    QQuickItem *gallery = nullptr;
    ScreensaverGalleryModel *model = nullptr;
    QImage image;
};

} // namespace

TEST_P(GalleryAppearance, ScreenshotArrowsButtonsAndNames) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    ReduceMotionScope still(false);
    // This setting is static and would carry over into later tests, so the end of the test puts it
    // back to the default.
    ScreensaverGalleryModel::setSpritesAvailable(true);
    Gallery shown;
    ASSERT_FALSE(shown.image.isNull());
    // A blank or single-coloured page would fail this. The saved screenshot is for looking at and
    // is not compared with anything.
    EXPECT_GT(distinctColours(shown.image), 8);
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    shown.image.save(folder +
                     (dark ? QStringLiteral("/saver-gallery-dark.png") : QStringLiteral("/saver-gallery-light.png")));

    QQuickItem *stage = part(shown.gallery, "galleryStage");
    EXPECT_EQ(accessibleName(stage), QStringLiteral("Preview of Pemble's den, design 2 of 4"));
    ASSERT_NE(part(shown.gallery, "galleryLive"), nullptr) << "live while motion is allowed";
    EXPECT_EQ(part(shown.gallery, "galleryLive")->property("style").toString(), QStringLiteral("den"));
    QQuickItem *arrows = part(shown.gallery, "galleryArrows");
    EXPECT_DOUBLE_EQ(arrows->opacity(), 0) << "hidden until hover or focus";
    stage->forceActiveFocus();
    EXPECT_TRUE(shown.model->focused());
    EXPECT_TRUE(shown.model->arrowsShown());
    // Tab moves the focus from the stage to its previous button. The arrows have to count that as
    // focus within the stage, or they would vanish under the user's keyboard.
    QTest::keyClick(shown.root->window(), Qt::Key_Tab);
    EXPECT_TRUE(part(shown.gallery, "galleryPrevious")->hasActiveFocus()) << "Tab reaches the arrows";
    EXPECT_TRUE(shown.model->arrowsShown()) << "and they stay shown";
    // The focus goes back to the stage first, because the arrow key that changes the design is
    // sent to the focused item.
    stage->forceActiveFocus();
    QTest::keyClick(shown.root->window(), Qt::Key_Right);
    EXPECT_EQ(shown.gallery->property("browsing").toString(), QStringLiteral("dashboard"));
    // Taking the focus out of the stage hides the arrows again, so the pointer alone is what
    // brings them back below.
    shown.root->forceActiveFocus();
    EXPECT_FALSE(shown.model->arrowsShown());
    const QPoint middle = stage->mapToScene(QPointF(stage->width() / 2, stage->height() / 2)).toPoint();
    // Two different points, so at least one of them is a real move wherever the pointer was
    // before.
    QTest::mouseMove(shown.root->window(), middle + QPoint(1, 1));
    QTest::mouseMove(shown.root->window(), middle);
    EXPECT_TRUE(waitUntil([&] { return shown.model->arrowsShown(); })) << "the pointer over the stage";
    EXPECT_EQ(accessibleName(part(shown.gallery, "galleryNext")), QStringLiteral("Next design"));

    // The arrow key left dashboard browsed while den is still chosen, so the use button shows and
    // the tag does not.
    QQuickItem *use = part(shown.gallery, "galleryUseButton");
    ASSERT_TRUE(use->isVisible());
    EXPECT_EQ(accessibleName(use), QStringLiteral("Use Dashboard"));
    QMetaObject::invokeMethod(use, "activate");
    EXPECT_EQ(shown.root->property("used").toString(), QStringLiteral("dashboard"));
    EXPECT_FALSE(part(shown.gallery, "galleryTag")->isVisible());

    // Back on the chosen design, which is installed and can be previewed: tag and preview button
    // appear.
    shown.gallery->setProperty("browsing", QStringLiteral("den"));
    EXPECT_TRUE(part(shown.gallery, "galleryPreviewButton")->isVisible());
    EXPECT_EQ(part(shown.gallery, "galleryTag")->property("text").toString(), QStringLiteral("SHOWING"));
    QMetaObject::invokeMethod(part(shown.gallery, "galleryPreviewButton"), "activate");
    EXPECT_EQ(shown.root->property("previews").toInt(), 1);
    EXPECT_EQ(accessibleName(part(shown.gallery, "galleryCard-den")), QStringLiteral("Pemble's den, showing"));
    ScreensaverGalleryModel::setSpritesAvailable(std::nullopt);
}

TEST_P(GalleryAppearance, ReducedMotionShowsPicturesAndAMissingOneItsTitle) {
    AppearanceScope appearance(GetParam());
    ReduceMotionScope still(true);
    {
        // The scope destroys this gallery before the picture root changes, and the second one is
        // built after it, so each loads its pictures from one root.
        Gallery shown;
        EXPECT_EQ(part(shown.gallery, "galleryLive"), nullptr);
        QQuickItem *design = part(shown.gallery, "galleryDesign");
        ASSERT_NE(design, nullptr);
        EXPECT_TRUE(part(design, "heroImage")->isVisible()) << "the built picture of the den";
        EXPECT_EQ(shown.model->transitionDuration(), 150);
        // The positions are read right after the step, before the event loop can advance the fade:
        // both slots lie at 0 and the incoming one is still transparent.
        shown.model->step(1);
        EXPECT_DOUBLE_EQ(part(shown.gallery, "galleryStageSlot-0")->x(), 0) << "a fade, no slide";
        EXPECT_DOUBLE_EQ(part(shown.gallery, "galleryStageSlot-1")->x(), 0);
        EXPECT_DOUBLE_EQ(part(shown.gallery, "galleryStageSlot-1")->opacity(), 0) << "the new one fades in";
    }
    // A folder without pictures makes loading fail, so the card has to show the design's title
    // instead. The empty root at the end restores the default.
    ScreensaverGalleryModel::setPictureRoot(QDir::tempPath() + QStringLiteral("/no-pictures-here/"));
    {
        Gallery shown;
        QQuickItem *card = part(shown.gallery, "galleryCard-matrix");
        ASSERT_NE(card, nullptr);
        QQuickItem *title = part(card, "heroTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_TRUE(title->isVisible());
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Token rain"));
    }
    ScreensaverGalleryModel::setPictureRoot({});
}

// The dots and the cards are each one Tab stop, on the browsed design; the arrow keys walk them.
TEST(ScreensaverGallery, TheDotsAndTheCardsAreEachOneTabStopWithTheArrowsInside) {
    ReduceMotionScope still(true);
    Gallery shown;
    ASSERT_FALSE(shown.image.isNull());
    // Key presses and focus need an active window, so the test waits for it before it walks the
    // rows.
    shown.root->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown.root->window()));
    for (const char *row : {"galleryDots", "galleryCards"}) {
        SCOPED_TRACE(row);
        QQuickItem *group = part(shown.gallery, row);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(tilesOfGroup(group).size(), 4);
        EXPECT_TRUE(isOneTabStop(group));
        // Walking a row must not choose a design. This also means the second row starts from den,
        // as the first did.
        EXPECT_EQ(shown.gallery->property("browsing").toString(), QStringLiteral("den")) << "the keys only moved";
    }
}

// Two slots take turns on the stage: the incoming design is loaded into one while the outgoing one
// leaves in the other. Motion must be allowed, as reduced motion fades without a slide.
TEST(ScreensaverGallery, TheNewDesignSlidesInFromTheSideItsDirectionSays) {
    ReduceMotionScope moving(false);
    ScreensaverGalleryModel::setSpritesAvailable(false); // pictures on the stage: the slide is the same
    Gallery shown;
    QQuickItem *places[] = {part(shown.gallery, "galleryStageSlot-0"), part(shown.gallery, "galleryStageSlot-1")};
    // Finds the slot by what its loader holds, since which of the two has a design depends on the
    // steps before. It gives null when neither has it loaded; during a transition both designs can
    // be found.
    const auto showing = [&](const char *design) -> QQuickItem * {
        for (QQuickItem *place : places) {
            QObject *loader = part<QObject>(place, "galleryDesign");
            if (loader->property("active").toBool() && loader->property("design").toString() == design) {
                return place;
            }
        }
        return nullptr;
    };
    // A transition is over when the slot rests at 0 in full opacity and the other slot has
    // unloaded its design.
    const auto settled = [&](QQuickItem *place) {
        return waitUntil([&] {
            QQuickItem *other = place == places[0] ? places[1] : places[0];
            return place->x() == 0 && place->opacity() == 1 &&
                   !part<QObject>(other, "galleryDesign")->property("active").toBool();
        });
    };
    // Starting from the last design makes the next step wrap. Waiting here keeps this first change
    // from mixing with the transitions checked below.
    shown.model->setBrowsing(QStringLiteral("leaderboard"));
    ASSERT_TRUE(settled(showing("leaderboard")));

    shown.model->step(+1);
    QQuickItem *matrix = showing("matrix");
    ASSERT_NE(matrix, nullptr);
    // Read before the event loop runs again, so the slide is still near its start and its side can
    // be seen.
    EXPECT_GT(matrix->x(), 0) << "forward: in from the trailing edge";
    EXPECT_NE(showing("leaderboard"), nullptr) << "the one before leaves while the new one comes";
    ASSERT_TRUE(settled(matrix)) << "and is unloaded once it has gone";

    shown.model->step(-1);
    QQuickItem *board = showing("leaderboard");
    ASSERT_NE(board, nullptr);
    EXPECT_LT(board->x(), 0) << "backward: in from the leading edge";
    // At 0 it has not started to move yet, so the check allows that as well as any place to the
    // right.
    EXPECT_GE(matrix->x(), 0) << "the leaving one goes the other way";
    ScreensaverGalleryModel::setSpritesAvailable(std::nullopt);
}

// Bool() runs each parameterised test twice, light for false and dark for true, and appearanceName
// supplies the suffix of the test names.
INSTANTIATE_TEST_SUITE_P(Appearances, GalleryAppearance, ::testing::Bool(), appearanceName);

// The setup guide's thumbnails are the pictures the build drew and embedded with the gallery.
TEST(ScreensaverStyleImage, EveryDesignHasItsEmbeddedPicture) {
    // Walking all cases means that a design added without a picture fails here.
    for (const ScreensaverStyle style : ScreensaverStyle::allCases()) {
        const std::optional<QString> path = ScreensaverStyleImage::imageName(style);
        ASSERT_TRUE(path) << style.rawValue().toStdString();
        EXPECT_EQ(*path, QStringLiteral(":/tarnwick/saver-app/style-") + style.rawValue() + QStringLiteral(".png"));
        // The same resource has two spellings: QImage reads the ":/" path, while a URL for QML
        // needs "qrc:/", so the prefix "qrc" is enough.
        EXPECT_EQ(ScreensaverStyleImage::url(*path), QStringLiteral("qrc") + *path);
        // A null image would mean that the resource is absent or can't be decoded, even if its
        // name is right.
        EXPECT_FALSE(QImage(*path).isNull()) << path->toStdString();
    }
}
