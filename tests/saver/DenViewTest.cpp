// The den's renderer in an offscreen window (software scene graph): what each layer shows for a scene, what is
// cached and when it is made again, the glides, and a picture of a busy den for a look by eye
// (test-artifacts/saver-den-busy.png).
#include "saver/DenView.h"
#include "saver/DenBackdrop.h"
#include "saver/SaverFonts.h"
#include "saver/SaverPalette.h"

#include "QmlTestEngine.h"
#include "RunTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

using namespace tarnwick;
using Layer = DenView::Layer;

namespace {

// A den view in a window of its own, `width` points wide and of the scene's aspect ratio.
class DenWindow {
public:
    // The view starts with no parent item and is not given a size here; only the size member is
    // worked out, with the height following from the scene's aspect ratio. A test that renders
    // before its first grab must size the view itself, because an empty view draws nothing.
    explicit DenWindow(double width = 900, const SaverAssets &assets = SaverAssets())
        : view(std::make_unique<DenView>(nullptr, assets))
        , size(width, width * DenScene::height / DenScene::width) {}

    // Shows the window and returns what it draws.
    QImage grab() { return qml.render(view.get(), size.toSize()); }

    // Declared before the view so that it is destroyed after it: members go in reverse order, and
    // the view may still be attached to the engine's window.
    test::QmlTestEngine qml;
    std::unique_ptr<DenView> view;
    QSizeF size;
};

// Points per scene unit. It is 1 for a view 900 wide, which is why the tests at that size compare
// frames with scene coordinates directly, and 2 at 1800.
double k(const DenView &view) {
    return view.width() / DenScene::width;
}

// Counts the layers that are not hidden. The size of the list would not do, since a layer that is
// no longer needed stays in it with its hidden flag set.
std::size_t shown(const std::vector<Layer> &layers) {
    return std::size_t(std::count_if(layers.begin(), layers.end(), [](const Layer &layer) { return !layer.hidden; }));
}

// Source-over blending worked out channel by channel and rounded, so a test can predict a
// translucent layer's pixel. Black at 0.34 over a channel of 100 gives 100 × 0.66 = 66. The result
// is opaque.
QColor over(const QColor &top, double alpha, const QColor &below) {
    const auto mix = [alpha](int a, int b) { return int(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), below.red()), mix(top.green(), below.green()), mix(top.blue(), below.blue()));
}

// Compares channel by channel, because the renderer's blending may round differently from over().
// The checks do not stop the test, so one run reports each channel that is off.
void expectNear(const QColor &actual, const QColor &expected, int tolerance, const char *what) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
}

// The window's pixel at the centre of a layer.
QColor middle(const QImage &picture, const Layer &layer, double viewHeight) {
    // Layer frames measure y upwards from the bottom of the view, while image rows count down from
    // the top, hence the flip: in a view 460 high, a centre at y 100 is read from row 360.
    const QPointF centre = layer.frame.center();
    return picture.pixelColor(QPointF(centre.x(), viewHeight - centre.y()).toPoint());
}

// A scene that has just had its sign lit steadily, no shells coming.
void light(DenScene &scene) {
    // A sign that has just come on flickers, so two long steps carry the scene past that. The
    // ASSERT below returns from this helper only; the calling test carries on even if the sign is
    // not lit.
    scene.liveMode = true;
    scene.tokensPerMinute = 1000;
    scene.step(1);
    scene.step(1);
    ASSERT_TRUE(scene.signOn());
}

// Both kinds of render must do nothing while the view has no size: no draw is counted, no backdrop
// painted and no layer written. The counters start at zero, so the single draw after setSize is
// known to come from it.
TEST(DenView, AnEmptyFrameRendersNothingAndTheFirstSizePlacesEveryLayer) {
    DenView view;
    view.render();
    view.render(true);
    EXPECT_EQ(view.drawCount(), 0);
    EXPECT_EQ(view.backdropPaints(), 0);
    EXPECT_EQ(view.layerWrites(), 0);
    EXPECT_TRUE(view.backdropLayer().contents.isNull());

    // Setting the size draws by itself; no render call is needed for the layers to be in place.
    view.setSize(QSizeF(900, 460));
    EXPECT_EQ(view.drawCount(), 1);
    EXPECT_EQ(view.backdropPaints(), 1);
    EXPECT_FALSE(view.backdropLayer().contents.isNull());
    EXPECT_EQ(view.backdropLayer().frame, QRectF(0, 0, 900, 460));
    EXPECT_EQ(view.pose(), QStringLiteral("pemble-sleep"));
    EXPECT_FALSE(view.pembleLayer().frame.isEmpty());
    EXPECT_EQ(shown(view.shadowLayers()), 2u); // Pemble's two
    EXPECT_EQ(shown(view.pileLayers()), 0u);
    EXPECT_TRUE(view.carriedLayer().hidden);
    EXPECT_EQ(view.kelpLayers().size(), 16u); // 128 rows in bands of 8
    EXPECT_EQ(shown(view.kelpLayers()), 16u);
    EXPECT_EQ(shown(view.effectLayers()), 20u); // the two sleep letters, ten cells each
    EXPECT_FALSE(view.captionLayer().contents.isNull());
    EXPECT_GT(view.drawSeconds(), 0);
}

// An empty sprite folder must cost only what is made from sprites. Shadows, puffs, sleep letters,
// bubbles, the caption and the sign's glow are still checked by their pixels.
TEST(DenView, WithoutSpriteFilesEverythingElseIsDrawn) {
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    SaverFonts::registerOnce();
    DenWindow den(1800, SaverAssets(empty.path()));
    DenView &view = *den.view;
    EXPECT_EQ(view.sprites().count(), 0);
    DenScene &scene = view.scene();
    scene.time = 10;
    scene.puffs.push_back({500, 120, 10});
    scene.bubbles.push_back({600, 250, 10});
    view.setCaption(QStringLiteral("QUIET RIGHT NOW"));
    // The first grab gives the view its size, which k() and the height below depend on. Its
    // picture is replaced by the one taken after an explicit render.
    QImage picture = den.grab();
    view.render();
    picture = den.grab();
    ASSERT_FALSE(picture.isNull());
    const double kk = k(view);
    const double h = view.height();
    const QColor background = SaverPalette::background;

    EXPECT_TRUE(view.pembleLayer().frame.isEmpty());
    EXPECT_TRUE(view.pembleLayer().contents.isNull());
    EXPECT_TRUE(view.kelpLayers().empty());
    EXPECT_EQ(picture.pixelColor(4, 4), background);
    // The sand line, darkened by Pemble's shadow under him.
    EXPECT_EQ(picture.pixelColor(QPointF(2.3 * kk, h - 71.4 * kk).toPoint()), DenTint::sand);
    // Scene x 330 lies under Pemble, so black at 0.34 covers the sand there; the check before it
    // reads the same line near the left edge, outside the shadow.
    expectNear(picture.pixelColor(QPointF(330 * kk, h - 71.4 * kk).toPoint()), over(Qt::black, 0.34, DenTint::sand), 2,
               "shadow");

    // Effects in order: four puff specks, twenty letter cells, five bubble pieces.
    const std::vector<Layer> &effects = view.effectLayers();
    // 4 + 20 + 5 = 29, so puffs hold indices 0 to 3, letters 4 to 23 and the bubble 24 to 28. The
    // indices used below depend on this order.
    ASSERT_EQ(shown(effects), 29u);
    expectNear(middle(picture, effects[0], h), DenTint::pebble, 2, "puff");
    expectNear(middle(picture, effects[4], h), over(SaverPalette::secondary, 0.9, background), 3, "letter");
    // A bubble fades linearly as it rises, from 0.75 at y 106 to nothing at y 460. At y 250 that
    // is 0.75 × (1 − 144 / 354), about 0.445.
    const double bubbleAlpha = 0.75 * (1 - (250 - 106) / 354.0);
    expectNear(middle(picture, effects[24], h), over(DenTint::bubble, bubbleAlpha, background), 3, "bubble");
    expectNear(middle(picture, effects[28], h), over(Qt::white, bubbleAlpha, background), 3, "bubble light");

    // The caption: some of its pixels carry the tertiary colour's ink.
    const Layer &caption = view.captionLayer();
    EXPECT_EQ(caption.frame.topLeft(), QPointF(0, 32 * kk));
    // The same flip for a whole rectangle: bottom() is the frame's y plus its height, which is the
    // upper edge when y points up, so it gives the first image row.
    const QRect area = QRectF(0, h - caption.frame.bottom(), caption.frame.width(), caption.frame.height()).toRect();
    int inked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            inked += picture.pixelColor(x, y) != background;
        }
    }
    // Glyph shapes and smoothing can vary with the font renderer, so only a minimum amount of ink
    // is asked for, not an exact count.
    EXPECT_GT(inked, 100);

    // The glow while the sign is lit.
    const QPoint glow = QPointF(357 * kk, h - 200 * kk).toPoint();
    // The same pixel is read before and after lighting the sign. This comes last because light()
    // advances the scene, which would upset the samples above.
    EXPECT_EQ(picture.pixelColor(glow), background);
    light(scene);
    view.render();
    picture = den.grab();
    EXPECT_NE(picture.pixelColor(glow), background);
}

// The pile holds shell kinds and its index is the slot. Here both run from 0 to 6, so slot i must
// show the sprite numbered i + 1.
TEST(DenView, SevenShellsShowSevenPileLayersAndCastFiveShadows) {
    DenView view;
    view.setSize(QSizeF(1800, 920));
    view.scene().pile = {0, 1, 2, 3, 4, 5, 6};
    view.render();
    const double kk = k(view);
    for (int i = 0; i < DenView::pileSlots; ++i) {
        // A layer exists for each slot even when the pile is shorter; those from index 7 on are
        // merely hidden.
        const Layer &layer = view.pileLayers()[std::size_t(i)];
        EXPECT_EQ(layer.hidden, i >= 7) << i;
        if (i < 7) {
            const DenScene::Point at = DenScene::slotPosition(i);
            EXPECT_NEAR(layer.frame.center().x(), at.x * kk, 1e-9) << i;
            EXPECT_NEAR(layer.frame.center().y(), (at.y + 14) * kk, 1e-9) << i;
            // Equal cache keys mean the layer shares the sprite's own image data, which is
            // stricter than two pictures that look alike.
            EXPECT_EQ(layer.contents.cacheKey(),
                      view.sprites().image(QStringLiteral("shell-%1").arg(i + 1)).cacheKey());
            EXPECT_NEAR(layer.frame.width(), 26 * 1.57 * kk, 1e-9);
        }
    }
    const std::vector<Layer> &shadows = view.shadowLayers();
    // Five shell shadows come first, at indices 0 to 4, followed by Pemble's two at 5 and 6.
    ASSERT_EQ(shown(shadows), 7u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(shadows[i].frame.width(), 40.82 * kk, 1e-9);
        // The left edge is half the shadow's width, 20.41, left of the slot. It is snapped to the
        // grid in scene units and scaled only afterwards; scaling first would give other
        // positions.
        EXPECT_NEAR(shadows[i].frame.x(), DenGrid::snap(DenScene::slotPosition(int(i)).x - 20.41) * kk, 1e-9);
    }
    EXPECT_NEAR(shadows[5].frame.width(), 94.2 * kk, 1e-9);
    EXPECT_DOUBLE_EQ(shadows[6].opacity, 0.6);

    // Back to two shells: the rest are hidden, not removed, and no longer drawn.
    view.scene().pile = {0, 1};
    // Two shells and Pemble's two shadows leave 4 of the 7 shadow layers visible.
    view.render();
    EXPECT_EQ(shown(view.pileLayers()), 2u);
    EXPECT_EQ(view.shadowLayers().size(), 7u);
    EXPECT_EQ(shown(view.shadowLayers()), 4u);
}

// A sprite layer's image node is made on the frame its first picture arrives, into a scene graph that is
// already on screen: the software renderer reads the node's texture as soon as the node joins the tree.
TEST(DenView, AShellThatArrivesAfterTheFirstFrameIsDrawn) {
    DenWindow w;
    w.view->render();
    // This grab has to come before the shells are added, so that the scene graph is already on
    // screen when their image nodes are made.
    const QImage before = w.grab();
    ASSERT_FALSE(before.isNull());
    ASSERT_EQ(shown(w.view->pileLayers()), 0u);

    w.view->scene().pile = {0, 1, 2};
    w.view->render();
    const QImage after = w.grab();
    ASSERT_FALSE(after.isNull());
    const Layer &first = w.view->pileLayers()[0];
    ASSERT_FALSE(first.hidden);
    // The frame comes from the later state, as the slot was hidden in the first picture; the same
    // spot is then read in both.
    EXPECT_NE(middle(after, first, w.size.height()), middle(before, first, w.size.height()));
}

TEST(DenView, HiddenLayersAreNotDrawn) {
    DenWindow den;
    DenView &view = *den.view;
    view.scene().pile = {0, 1, 2, 3, 4, 5, 6};
    QImage picture = den.grab();
    // A copy, not a reference, so the frame of the visible shell is kept when the next render
    // hides that slot.
    const Layer slot5 = view.pileLayers()[5];
    const QPoint at = QPointF(slot5.frame.center().x(), view.height() - slot5.frame.center().y()).toPoint();
    // The backdrop's own image gives the expected colour. Indexing it with a window position works
    // because one image pixel covers one point at this size and pixel ratio.
    const QRgb backdrop = view.backdropLayer().contents.pixel(at);
    EXPECT_NE(picture.pixel(at), backdrop);
    view.scene().pile = {0, 1};
    view.render();
    picture = den.grab();
    EXPECT_EQ(picture.pixel(at), backdrop);
}

TEST(DenView, TheWalkFrameChangesEveryFifteenHundredthsAndRisesOnOddFrames) {
    DenView view;
    view.setSize(QSizeF(900, 460));
    DenScene &scene = view.scene();
    scene.phase = DenScene::Phase::toPile();
    scene.pile = {3};
    scene.tobrelX = 500;
    struct Case {
        double time;
        int frame;
    };
    // The frame is the number of whole 0.15 s periods, modulo 4, plus 1: 0.451 holds three periods
    // and gives frame 4, 0.601 holds four and wraps to frame 1. The times sit just beside the
    // boundaries, so floating-point rounding cannot decide the result.
    for (const Case c : {Case{0.0, 1}, Case{0.149, 1}, Case{0.151, 2}, Case{0.299, 2}, Case{0.301, 3}, Case{0.451, 4},
                         Case{0.601, 1}, Case{0.751, 2}}) {
        scene.time = c.time;
        view.render();
        EXPECT_EQ(view.pose(), QStringLiteral("pemble-walk-%1").arg(c.frame)) << c.time;
        // Frames 2 and 4 stand one sprite pixel higher, which is 1.57 scene units.
        const double bob = c.frame % 2 == 0 ? 1.57 : 0;
        EXPECT_NEAR(view.pembleLayer().frame.y(), 65.72 + bob, 1e-9) << c.time;
        // Facing right, his feet stand 76 sprite pixels into the sprite.
        EXPECT_NEAR(view.pembleLayer().frame.x(), 500 - 76 * 1.57, 1e-9);
    }
    // Walking home he faces left: the carry frames, 84 sprite pixels in, the shell in his hands.
    scene.phase = DenScene::Phase::toDen();
    scene.facingLeft = true;
    scene.carrying = 4;
    scene.time = 0.151;
    view.render();
    EXPECT_EQ(view.pose(), QStringLiteral("pemble-carry-2-left"));
    // The sprite is 160 pixels wide, so mirroring moves the feet column from 76 to 160 − 76 = 84.
    EXPECT_NEAR(view.pembleLayer().frame.x(), 500 - 84 * 1.57, 1e-9);
    const Layer &carried = view.carriedLayer();
    EXPECT_FALSE(carried.hidden);
    EXPECT_NEAR(carried.frame.center().x(), 500 - 9.2 * 1.57, 1e-9);
    // The hand is 81.3 rows from the top of a 132-row sprite, so 50.7 rows above its bottom:
    // 79.599 units, plus the ground at 65.72 and the lift of 1.57 for frame 2, gives 146.889.
    EXPECT_NEAR(carried.frame.center().y(), (132 - 81.3) * 1.57 + 65.72 + 1.57, 1e-9);
}

TEST(DenView, WhileStowingTheShellShrinksAndFadesTowardTheDenMouthAndIsGoneAtTheEnd) {
    DenView view;
    view.setSize(QSizeF(900, 460));
    DenScene &scene = view.scene();
    scene.tobrelX = DenScene::tobrelHome;
    scene.facingLeft = true;
    scene.carrying = 2;
    const double shellWidth = view.sprites().image(QStringLiteral("shell-3")).width();
    // The start of the shell's path is the hand point of the push sprite: 25.3 pixels in front of
    // the feet and 113.4 down from the top, which puts cy at 94.922.
    const double cx = DenScene::tobrelHome - 25.3 * 1.57;
    const double cy = (132 - 113.4) * 1.57 + 65.72;
    // The phase is set directly to each moment instead of being stepped there. At 0.15 s a third
    // of the 0.45 s has passed, so the width is down to about 0.767 and the opacity to 0.8. The
    // last value stops just short of the end.
    for (const double t : {0.0, 0.15, 0.3, 0.4499}) {
        scene.phase = DenScene::Phase::stowing(t);
        view.render();
        EXPECT_EQ(view.pose(), QStringLiteral("pemble-push-left"));
        const double p = t / 0.45;
        const Layer &carried = view.carriedLayer();
        EXPECT_FALSE(carried.hidden);
        EXPECT_NEAR(carried.frame.width(), shellWidth * 1.57 * (1 - 0.7 * p), 1e-9) << t;
        EXPECT_NEAR(carried.opacity, 1 - 0.6 * p, 1e-9) << t;
        EXPECT_NEAR(carried.frame.center().x(), cx + (311 - cx) * p, 1e-9) << t;
        EXPECT_NEAR(carried.frame.center().y(), cy + (106 - cy) * p, 1e-9) << t;
    }
    EXPECT_LT(view.carriedLayer().frame.width(), shellWidth * 1.57 * 0.31);
    EXPECT_LT(view.carriedLayer().opacity, 0.41);
    // Moves the stowing time from 0.4499 to 0.4509, past the end at 0.45, after which no shell is
    // carried.
    scene.step(0.001);
    view.render();
    EXPECT_TRUE(view.carriedLayer().hidden);
}

TEST(DenView, AHiddenCaptionIsStillRebuiltWhenItsKeyChanges) {
    DenView view;
    // Setting the text before the view has a size must not cost an extra build: the caption is
    // built once, when the size arrives.
    view.setCaption(QStringLiteral("QUIET RIGHT NOW"));
    view.setSize(QSizeF(900, 460));
    EXPECT_EQ(view.captionBuilds(), 1);
    const QSizeF before = view.captionLayer().frame.size();
    view.setShowsCaption(false);
    view.render();
    EXPECT_TRUE(view.captionLayer().hidden);
    EXPECT_EQ(view.captionBuilds(), 1);
    view.setCaption(QStringLiteral("12,345 TOK/MIN · LIVE"));
    view.render();
    EXPECT_EQ(view.captionBuilds(), 2);
    EXPECT_TRUE(view.captionLayer().hidden);
    EXPECT_GT(view.captionLayer().frame.width(), before.width());
    // The unit is part of the caption's key as well as the text. Doubling it must make the caption
    // clearly taller; 1.5 leaves room for rounding and font metrics.
    view.setUnit(2);
    view.render();
    EXPECT_EQ(view.captionBuilds(), 3);
    EXPECT_GT(view.captionLayer().frame.height(), before.height() * 1.5);
    // Visibility is not part of the key. The caption was kept up to date while hidden, so showing
    // it again builds nothing.
    view.setShowsCaption(true);
    view.render();
    EXPECT_FALSE(view.captionLayer().hidden);
    EXPECT_EQ(view.captionBuilds(), 3);
}

// The platform's notice that the window moved to a screen of another pixel ratio.
class MovingDenView : public DenView {
public:
    // itemChange is protected in QQuickItem, so a subclass is needed to deliver the notice. The
    // view has no window here and must take the ratio from the notice itself.
    void moveToScreenOfRatio(qreal ratio) { itemChange(ItemDevicePixelRatioHasChanged, ItemChangeData(ratio)); }
};

TEST(DenView, ANewPixelRatioRebuildsBothBackdropsAndTheCaption) {
    MovingDenView view;
    view.setSize(QSizeF(900, 460));
    light(view.scene());
    view.render();
    // One paint for the unlit backdrop when the size was set, and one for the lit backdrop at the
    // render after light().
    ASSERT_EQ(view.backdropPaints(), 2);
    ASSERT_TRUE(view.backdrop(true) && view.backdrop(false));
    EXPECT_EQ(view.captionBuilds(), 1);
    EXPECT_EQ(view.backingScale(), 1);

    view.moveToScreenOfRatio(2);
    EXPECT_EQ(view.backingScale(), 2);
    // The notice redraws without a render call, but repaints only the backdrop in use: 2 + 1 = 3.
    // The other is dropped, as its pixels are for the old ratio.
    EXPECT_EQ(view.backdropPaints(), 3);
    ASSERT_TRUE(view.backdrop(true));
    EXPECT_EQ(view.backdrop(true)->width(), 1800);
    EXPECT_FALSE(view.backdrop(false)); // made again when the sign next goes off
    EXPECT_EQ(view.captionBuilds(), 2);
    EXPECT_DOUBLE_EQ(view.captionLayer().contents.devicePixelRatio(), 2);
    // With no tokens the sign goes off without a scene step, so this render needs the unlit
    // backdrop and paints it at the new ratio, the fourth paint.
    view.scene().tokensPerMinute = 0;
    view.render();
    EXPECT_EQ(view.backdropPaints(), 4);
    EXPECT_EQ(view.backdrop(false)->width(), 1800);
}

TEST(DenView, AFlickeringSignSwapsTheTwoCachedBackdropsWithoutRepaintingThem) {
    DenWindow den;
    DenView &view = *den.view;
    // The loop renders before its first grab, so the view needs its size now; without it the first
    // render would make no backdrop.
    view.setSize(den.size);
    DenScene &scene = view.scene();
    scene.liveMode = true;
    scene.tokensPerMinute = 1000;
    int swaps = 0;
    bool last = scene.signOn();
    for (int i = 0; i < 80; ++i) {
        scene.step(0.01);
        view.render(true);
        const bool on = scene.signOn();
        swaps += on != last;
        last = on;
        ASSERT_TRUE(view.backdrop(on));
        EXPECT_EQ(view.backdropLayer().contents.cacheKey(), view.backdrop(on)->cacheKey());
        if (i % 9 == 0) {
            den.grab(); // the nodes follow
        }
    }
    // Proves that the sign really flickered in these 0.8 seconds. Otherwise the count of two
    // paints, one lit and one unlit, would show nothing about the cache.
    EXPECT_GE(swaps, 7);
    EXPECT_EQ(view.backdropPaints(), 2);
}

TEST(DenView, AStillSceneWritesNoLayerProperty) {
    DenWindow den;
    DenView &view = *den.view;
    view.setCaption(QStringLiteral("QUIET RIGHT NOW"));
    DenScene &scene = view.scene();
    scene.pile = {1, 2, 3};
    scene.falling.push_back({3, 5, DenScene::slotPosition(3).x, 300, 0});
    scene.bubbles.push_back({300, 200, 0});
    scene.puffs.push_back({700, 78, 0});
    scene.time = 0.2;
    den.grab();
    for (const bool animated : {false, true}) {
        // The first render in each mode may still write, for instance to settle what changed
        // before it. The counters are read after it, and the two repeats must leave them alone.
        view.render(animated);
        const qint64 writes = view.layerWrites();
        const int paints = view.backdropPaints();
        const int builds = view.captionBuilds();
        view.render(animated);
        view.render(animated);
        EXPECT_EQ(view.layerWrites(), writes);
        EXPECT_EQ(view.backdropPaints(), paints);
        EXPECT_EQ(view.captionBuilds(), builds);
    }
    // One step moves what moves, and only that.
    const qint64 before = view.layerWrites();
    scene.step(1.0 / 60);
    view.render(true);
    EXPECT_GT(view.layerWrites(), before);
    // The upper bound catches a renderer that rewrites its layers wholesale whenever anything in
    // the scene moves.
    EXPECT_LT(view.layerWrites() - before, 60);
}

TEST(DenView, AnimatedFramesGlideOverAFifteenthOfASecondWhileEverythingElseChangesAtOnce) {
    DenView view;
    double now = 100;
    // The view reads time through this function, so a glide advances only when the test changes
    // now, and exact positions can be checked.
    view.setClock([&now] { return now; });
    view.setSize(QSizeF(900, 460));
    DenScene &scene = view.scene();
    scene.phase = DenScene::Phase::toPile();
    scene.pile = {0};
    scene.tobrelX = 400;
    view.render(false);
    view.render(true); // nothing changed: nothing glides
    const QRectF start = view.pembleLayer().frame;
    EXPECT_EQ(DenView::presentedFrame(view.pembleLayer(), now), start);

    scene.tobrelX = 430;
    scene.time = 0.151; // the next walk frame: another sprite, one pixel higher
    view.render(true);
    const Layer &pemble = view.pembleLayer();
    EXPECT_EQ(view.pose(), QStringLiteral("pemble-walk-2"));
    EXPECT_EQ(pemble.contents.cacheKey(), view.sprites().image(QStringLiteral("pemble-walk-2")).cacheKey());
    // At the moment the glide starts, the old frame is still presented, although the layer already
    // holds its new frame and its new sprite.
    EXPECT_EQ(DenView::presentedFrame(pemble, now), start);
    // The glide is linear: halfway through, 15 of the 30 units across and half of the 1.57 lift
    // are done.
    const QRectF half = DenView::presentedFrame(pemble, now + DenView::glideSeconds / 2);
    EXPECT_NEAR(half.x(), start.x() + 15, 1e-9);
    EXPECT_NEAR(half.y(), start.y() + 1.57 / 2, 1e-9);
    EXPECT_EQ(DenView::presentedFrame(pemble, now + DenView::glideSeconds), pemble.frame);

    // A shell coming into view takes its frame at once.
    scene.pile = {0, 1};
    // The second shell's layer was hidden until now, so it has no earlier position worth gliding
    // from.
    view.render(true);
    EXPECT_EQ(DenView::presentedFrame(view.pileLayers()[1], now), view.pileLayers()[1].frame);

    // Not animated: every frame at once.
    scene.tobrelX = 470;
    view.render(false);
    EXPECT_EQ(DenView::presentedFrame(view.pembleLayer(), now), view.pembleLayer().frame);
}

// The software renderer draws a frame as soon as one is asked for: a glide asks for its next frame a frame step
// later, not at once, and once nothing glides the view asks for none.
TEST(DenView, OnTheSoftwareRendererAGlideAsksForItsNextFrameAFrameStepLater) {
    DenWindow den;
    DenView &view = *den.view;
    double now = 100;
    view.setClock([&now] { return now; });
    DenScene &scene = view.scene();
    scene.phase = DenScene::Phase::toPile();
    scene.tobrelX = 400;
    // The view belongs to a window only once it has been grabbed, so this must come before
    // window() is read.
    ASSERT_FALSE(den.grab().isNull());
    QQuickWindow *window = view.window();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    // Settles the view first: an unanimated render, its picture and the pending events leave no
    // glide over, so the count of asked frames starts from zero.
    view.render(false);
    ASSERT_FALSE(den.grab().isNull());
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.glideFramePending()) << "nothing glides";
    EXPECT_EQ(view.glideFramesAsked(), 0);

    scene.tobrelX = 430;
    view.render(true);
    ASSERT_FALSE(den.grab().isNull()); // the glide's first frame
    QCoreApplication::processEvents();
    EXPECT_GE(view.glideFramesAsked(), 1) << "the next frame is asked for a frame step later";
    // One step is shorter than the glide, which lasts a fifteenth of a second or about 67 ms.
    EXPECT_EQ(DenView::softwareGlideFrameMs, 42);

    // Counted from before the frame comes due: the event loop may draw it in the same pass that makes it due.
    int frames = 0;
    QObject::connect(window, &QQuickWindow::afterRendering, &view, [&frames] { ++frames; });
    // The clock is moved on before waiting, so the pending frame finds the glide finished and has
    // no reason to ask for another.
    now += DenView::glideSeconds; // the glide is over by the frame the view asked for
    ASSERT_TRUE(test::waitUntil([&] { return !view.glideFramePending(); })) << "the frame comes due";
    // Read once the pending frame has come due; if drawing that frame asked for one more, the
    // comparison at the end would fail.
    const qint64 asked = view.glideFramesAsked();
    ASSERT_TRUE(test::waitUntil([&] { return frames > 0; })) << "the frame asked for is drawn";
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.glideFramePending()) << "a frame after the glide asks for none";
    EXPECT_EQ(view.glideFramesAsked(), asked);
}

TEST(DenView, ABusyDenForALookByEye) {
    SaverFonts::registerOnce();
    test::QmlTestEngine qml;
    auto *frame = qobject_cast<QQuickItem *>(qml.createFromText("import QtQuick\nRectangle { color: \"#1f1a17\" }"));
    ASSERT_NE(frame, nullptr);
    DenView view(frame);
    // Centres the view in a picture 900 high. At a width of 1440 it is 736 high, which leaves 82
    // above and below.
    view.setY((900 - 1440 * DenScene::height / DenScene::width) / 2);
    view.setSize(QSizeF(1440, 1440 * DenScene::height / DenScene::width));
    view.setUnit(1440 / 1500.0);
    view.setCaption(QStringLiteral("48,200 TOK/MIN · LIVE"));
    DenScene &scene = view.scene();
    scene.tokensPerMinute = 400'000;
    // Fourteen seconds at 60 steps a second, with a drop every 20 steps: 42 drops in 840 steps.
    // The two asserts after the loop make sure the picture really has shells both piled and
    // falling.
    for (int i = 0; i < 60 * 14; ++i) {
        if (i % 20 == 0) {
            scene.drop();
        }
        scene.step(1.0 / 60);
    }
    ASSERT_GE(scene.pile.size(), 5u);
    ASSERT_FALSE(scene.falling.empty());
    view.render();
    const QImage picture = qml.render(frame, QSize(1440, 900));
    ASSERT_FALSE(picture.isNull());
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/saver-den-busy.png"), "PNG"));
    // This pixel lies in the strip above the view, so it shows the surrounding rectangle, whose
    // colour has to match the palette's background for the den to blend in.
    EXPECT_EQ(picture.pixelColor(2, 2), SaverPalette::background);
}

} // namespace
