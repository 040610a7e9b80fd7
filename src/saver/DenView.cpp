/*
 * Draws the den scene as sprite and rectangle layers on Qt Quick's scene graph. render() reads the
 * scene's state and writes images, colours, frames and opacities into Layer records, whose setters
 * mark only real changes and may start a glide; if something changed, it asks for a frame.
 * updatePaintNode() then copies changed or gliding layers into nodes, makes and drops textures,
 * and keeps frames coming while a glide runs. The two halves meet in the layers, the cached images
 * and a few flags, and a list of nine groups sets the painting order.
 */
#include "saver/DenView.h"

#include "saver/DenBackdrop.h"
#include "saver/GroupNode.h"
#include "saver/SaverFonts.h"
#include "saver/SaverGeometry.h"
#include "saver/SaverPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGOpacityNode>
#include <QSGRectangleNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace tarnwick {

using DenGrid::pixel;
using DenGrid::snap;
using PhaseKind = DenScene::Phase::Kind;

namespace {

// The scene y of the den sprite's lower edge.
constexpr double denFloor = 28.4;

// One layer's node: an opacity node (0 while hidden) holding the texture or rectangle node that shows it.
class LayerNode : public QSGOpacityNode {
public:
    // updatePaintNode() makes this or rect on first need, by the layer's kind; as a child node it
    // is deleted with its parent.
    QSGImageNode *image = nullptr;
    QSGRectangleNode *rect = nullptr;
};

// The root of the view's nodes: the background, one host per group of layers in painting order, and the
// textures made from the images the layers show, keyed by the image, deleted with the node.
class DenRootNode : public GroupNode {
public:
    ~DenRootNode() override {
        // The image nodes are never told to own their textures, so the map is the one place that
        // deletes them.
        for (const auto &entry : textures) {
            delete entry.second;
        }
    }

    QSGTexture *texture(QQuickWindow *window, const QImage &image) {
        // Copies of a QImage share their cache key, so ten shells of one kind use a single
        // texture.
        auto it = textures.find(image.cacheKey());
        if (it != textures.end()) {
            return it->second;
        }
        QSGTexture *made = window->createTextureFromImage(image);
        // A failed creation is not stored, so a later call for the same image tries again.
        if (made != nullptr) {
            made->setFiltering(QSGTexture::Nearest);
            textures.emplace(image.cacheKey(), made);
        }
        return made;
    }

    // Drops the textures of images no layer can show any more.
    void keepOnly(const std::unordered_set<qint64> &live) {
        for (auto it = textures.begin(); it != textures.end();) {
            if (live.count(it->first) == 0) {
                // The entry goes with its texture, and erase() hands back the next iterator, since
                // the erased one is no longer valid.
                delete it->second;
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    QSGRectangleNode *background = nullptr;
    // Host g holds the nodes of group g in updatePaintNode(); the pointers here are borrowed, as
    // the hosts are children of this node.
    std::vector<QSGNode *> hosts;
    // How many layer nodes each host holds: QSGNode::childCount() walks them all, frame after frame.
    std::vector<std::size_t> hostSizes;
    std::unordered_map<qint64, QSGTexture *> textures;
};

QRectF lerp(const QRectF &a, const QRectF &b, double p) {
    // p is a share from 0 to 1 and is not clamped here: from 100 to 140 at 0.25 gives 110.
    const auto mix = [p](double x, double y) { return x + (y - x) * p; };
    return {mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()), mix(a.height(), b.height())};
}

// Rounds to a whole number, halves away from zero.
double whole(double v) {
    return std::round(v);
}

} // namespace

DenView::DenView(QQuickItem *parent, const SaverAssets &assets)
    : QQuickItem(parent)
    , sprites_(assets)
    , backdrop_(1)
    , pile_(pileSlots)
    , pemble_(1)
    , carried_(1)
    , captionLayer_(1) {
    // clock_ reads this timer, so it has to run first. render() and updatePaintNode() both take
    // their time in seconds from clock_, which is what lets a glide's start be compared with the
    // time of a later frame.
    monotonic_.start();
    clock_ = [this] { return double(monotonic_.nsecsElapsed()) / 1e9; };
    // Without this flag Qt Quick does not call updatePaintNode().
    setFlag(ItemHasContents, true);
    setClip(true);
    // One shot per start, and starting it again while it runs puts the timeout off, which is how
    // updatePaintNode() spaces glide frames under the software renderer.
    glideFrame_.setSingleShot(true);
    glideFrame_.setTimerType(Qt::PreciseTimer);
    glideFrame_.setInterval(softwareGlideFrameMs);
    connect(&glideFrame_, &QTimer::timeout, this, [this] { update(); });

    // Kinds count from 0 and sprite names from 1, so kind 0 is "shell-1". A missing sprite leaves
    // a null image, which is later shown as nothing.
    for (int kind = 0; kind < DenScene::shellKinds; ++kind) {
        shells_[std::size_t(kind)] = sprites_.image(QStringLiteral("shell-%1").arg(kind + 1));
    }
    for (int i = 0; i < 4; ++i) {
        walk_[std::size_t(i)] = sprites_.image(QStringLiteral("pemble-walk-%1").arg(i + 1));
        carry_[std::size_t(i)] = sprites_.image(QStringLiteral("pemble-carry-%1-left").arg(i + 1));
    }
    // The kelp, cut from the bottom up into bands of 8 rows; band 0 is its foot.
    const QImage kelp = sprites_.image(QStringLiteral("kelp"));
    // A kelp of 20 rows gives bands starting at 0, 8 and 16 with 8, 8 and 4 rows, copied from
    // image rows 12, 4 and 0. Each copy is an image with a cache key of its own, so
    // updatePaintNode() has to list the bands apart from the whole sprite when it drops textures.
    for (int start = 0; !kelp.isNull() && start < kelp.height(); start += 8) {
        const int rows = std::min(8, kelp.height() - start);
        QImage band = kelp.copy(0, kelp.height() - start - rows, kelp.width(), rows);
        if (!band.isNull()) {
            kelpBands_.push_back({band, start, rows});
        }
    }
    kelp_.resize(kelpBands_.size());
    for (Layer &layer : kelp_) {
        layer.opacity = 0.6;
    }
    // Hidden until a shell fills the slot, so that setFrame() puts the first one straight in
    // place.
    for (Layer &layer : pile_) {
        layer.hidden = true;
    }
    carried_[0].hidden = true;
    // Made inside a window already: the base constructor's scene change did not reach this class yet.
    if (window() != nullptr) {
        scale_ = window()->devicePixelRatio();
    }
}

DenView::~DenView() = default;

QRectF DenView::presentedFrame(const Layer &layer, double now) {
    // A negative glideStart means no glide. Once the time is up the target frame itself is
    // returned, free of rounding from the interpolation.
    if (layer.glideStart < 0 || now >= layer.glideStart + glideSeconds) {
        return layer.frame;
    }
    return lerp(layer.from, layer.frame, std::max(0.0, now - layer.glideStart) / glideSeconds);
}

// ---------------------------------------------------------------------------------------------- layer writes

void DenView::setFrame(Layer &layer, const QRectF &frame, bool glides) {
    // Leaving early on an equal frame also lets a running glide go on; otherwise each render()
    // with the same target would start it afresh.
    if (layer.frame == frame) {
        return;
    }
    ++layerWrites_;
    // A layer coming into view never slides in from where it last was.
    if (glides && animated_ && !layer.hidden) {
        // The glide starts from where the layer appears at this moment, even in the middle of
        // another glide, so it does not jump. This has to be read before glideStart and frame are
        // overwritten below.
        layer.from = presentedFrame(layer, now_);
        layer.glideStart = now_;
        glidesUntil_ = now_ + glideSeconds;
    } else {
        // Also ends a glide in progress, so the layer jumps to the new frame.
        layer.glideStart = -1;
    }
    layer.frame = frame;
    layer.dirty = true;
    changed_ = true;
}

void DenView::setContents(Layer &layer, const QImage &image) {
    // Compares identity, not pixels: two images with equal pixels but separate data count as a
    // change.
    if (layer.contents.cacheKey() == image.cacheKey() && layer.contents.isNull() == image.isNull()) {
        return;
    }
    ++layerWrites_;
    layer.contents = image;
    layer.dirty = true;
    changed_ = true;
}

void DenView::setOpacity(Layer &layer, qreal opacity) {
    if (layer.opacity == opacity) {
        return;
    }
    ++layerWrites_;
    layer.opacity = opacity;
    layer.dirty = true;
    changed_ = true;
}

void DenView::setHidden(Layer &layer, bool hidden) {
    if (layer.hidden == hidden) {
        return;
    }
    ++layerWrites_;
    layer.hidden = hidden;
    layer.dirty = true;
    changed_ = true;
}

void DenView::setColor(Layer &layer, const QColor &color) {
    if (layer.color == color) {
        return;
    }
    ++layerWrites_;
    layer.color = color;
    layer.dirty = true;
    changed_ = true;
}

void DenView::place(Layer &layer, const QImage &image, const QRectF &frame, qreal alpha) {
    setContents(layer, image);
    // The frame is set before the layer is unhidden, because setFrame() looks at the old hidden
    // state to decide whether to glide. With the order swapped, a reused layer would slide in from
    // its former place.
    setFrame(layer, frame);
    setOpacity(layer, alpha);
    setHidden(layer, false);
}

void DenView::fill(Layer &layer, const QColor &color, const QRectF &frame, qreal alpha) {
    setColor(layer, color);
    setFrame(layer, frame);
    setOpacity(layer, alpha);
    setHidden(layer, false);
}

DenView::Layer &DenView::next(Pool &pool, Layer::Kind kind) {
    // Layers are handed out in call order and made only when the pool runs out. The returned
    // reference points into a vector that the next call may reallocate, so it has to be used
    // before asking for another.
    if (pool.used == pool.layers.size()) {
        Layer made;
        made.kind = kind;
        made.hidden = true; // so that its first frame is taken at once
        pool.layers.push_back(made);
        // A new layer needs a node, so a frame is due even before any setter runs.
        changed_ = true;
    }
    return pool.layers[pool.used++];
}

void DenView::end(Pool &pool) {
    // Layers not claimed since used was last set to 0 are hidden, not removed; the pool keeps its
    // largest size, and updatePaintNode() relies on layers never going away.
    for (std::size_t i = pool.used; i < pool.layers.size(); ++i) {
        setHidden(pool.layers[i], true);
    }
}

QRectF DenView::scaled(double x, double y, double w, double h) const {
    // Both axes use the scale taken from the width, so sprites keep their proportions. Scene y
    // grows upward: the kelp's foot has the smallest y.
    return {x * k_, y * k_, w * k_, h * k_};
}

QRectF DenView::centred(const QImage &image, double cx, double cy, double spritePixel) const {
    if (image.isNull()) {
        // The empty rectangle makes updatePaintNode() treat the layer as not shown.
        return {};
    }
    // An image of 20 by 10 at 1.57 covers 31.4 by 15.7 scene units; centred on (100, 50), its
    // corner is at (84.3, 42.15) before scaling by k_.
    const double w = image.width() * spritePixel;
    const double h = image.height() * spritePixel;
    return scaled(cx - w / 2, cy - h / 2, w, h);
}

QImage DenView::shell(int kind) const {
    // An unknown kind gives a null image, and so an empty spot in place of a read outside the
    // array.
    return (kind >= 0 && kind < DenScene::shellKinds) ? shells_[std::size_t(kind)] : QImage();
}

// ------------------------------------------------------------------------------------------------ rendering

void DenView::render(bool animated) {
    // Written as a negated comparison so that a NaN size is turned away too.
    if (!(width() > 0) || !(height() > 0)) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // These three are set before the parts below read them. With one now_ for the whole pass, all
    // glides begun in it start together.
    animated_ = animated;
    now_ = clock_();
    k_ = width() / DenScene::width;

    // The order of these calls does not decide what covers what; the group list in
    // updatePaintNode() does.
    renderBackdrop();
    renderKelp();
    renderShadows();
    renderShells();
    renderPemble();
    renderEffects();
    renderCaption();

    // changed_ stays set until updatePaintNode() has taken the layers over, so an unchanged scene
    // asks for no frame.
    if (changed_) {
        update();
    }
    drawSeconds_ += double(timer.nsecsElapsed()) / 1e9;
    ++drawCount_;
}

void DenView::renderBackdrop() {
    const QString key = QStringLiteral("%1x%2@%3").arg(width()).arg(height()).arg(scale_);
    // A new size or pixel ratio makes both cached pictures useless. Setting resourcesChanged_ lets
    // the next updatePaintNode() delete their textures.
    if (key != backdropKey_) {
        backdropKey_ = key;
        backdrops_ = {};
        resourcesChanged_ = true;
    }
    const bool on = scene_.signOn();
    std::optional<QImage> &cached = backdrops_[on ? 1 : 0];
    // Each sign state is painted the first time it is needed for this key; after that, switching
    // the sign only swaps two ready images.
    if (!cached) {
        cached = DenBackdrop::paint(sprites_, size(), on, k_, denFloor, scale_);
        ++backdropPaints_;
        resourcesChanged_ = true;
    }
    Layer &layer = backdrop_[0];
    setContents(layer, cached ? *cached : QImage());
    // No glide here, so a resize puts the backdrop in place at once.
    setFrame(layer, QRectF(QPointF(0, 0), size()), false);
    setOpacity(layer, 1);
    setHidden(layer, false);
}

void DenView::renderKelp() {
    const QImage kelp = sprites_.image(QStringLiteral("kelp"));
    if (kelp.isNull()) {
        return;
    }
    const double w = kelp.width() * pixel;
    for (std::size_t i = 0; i < kelp_.size() && i < kelpBands_.size(); ++i) {
        const KelpBand &band = kelpBands_[i];
        // f is the band's height as a share of the kelp, 0 at the foot, which therefore stands
        // still.
        const double f = band.start / std::max(1.0, double(kelp.height()));
        // f both widens the swing and shifts its phase, so higher bands move further and run
        // ahead. Rounding keeps the shift to whole sprite pixels: for a band halfway up, the
        // largest swing of 1.1 becomes 1.
        const double sway = whole(std::sin(scene_.time * 1.1 + f * 2.2) * 2.2 * f);
        Layer &layer = kelp_[i];
        setContents(layer, band.image);
        setFrame(layer, scaled(548 - w / 2 + sway * pixel, 68.86 + band.start * pixel, w, band.rows * pixel));
        setOpacity(layer, 0.6);
        setHidden(layer, false);
    }
}

void DenView::renderShadows() {
    shadows_.used = 0;
    const std::size_t cast = std::min<std::size_t>(5, scene_.pile.size());
    for (std::size_t i = 0; i < cast; ++i) {
        const double x = DenScene::slotPosition(int(i)).x;
        // The lengths in this method are whole multiples of the sprite pixel (40.82 is 26, 94.2 is
        // 60, 69.08 is 44), so once the left edge is snapped the right edge lies on the grid as
        // well.
        fill(next(shadows_, Layer::Kind::fill), DenTint::shadow, scaled(snap(x - 20.41), 70.65, 40.82, pixel), 1);
    }
    const double x = scene_.tobrelX;
    fill(next(shadows_, Layer::Kind::fill), DenTint::shadow, scaled(snap(x - 47.1), 70.65, 94.2, pixel), 1);
    // A second strip one sprite pixel lower, shorter and fainter than the one above.
    fill(next(shadows_, Layer::Kind::fill), DenTint::shadow, scaled(snap(x - 34.54), 69.08, 69.08, pixel), 0.6);
    end(shadows_);
}

void DenView::renderShells() {
    // Layer i belongs to slot i for good, so a slot that empties is hidden here and not passed on
    // to another shell. Shells past the last layer are not drawn.
    for (std::size_t i = 0; i < pile_.size(); ++i) {
        Layer &layer = pile_[i];
        if (i >= scene_.pile.size()) {
            setHidden(layer, true);
            continue;
        }
        const DenScene::Point at = DenScene::slotPosition(int(i));
        const QImage image = shell(scene_.pile[i]);
        place(layer, image, centred(image, at.x, at.y + 14), 1);
    }
    falling_.used = 0;
    for (const DenScene::FallingShell &falling : scene_.falling) {
        // Swings up to 7 scene units to either side; each shell's own phase keeps them out of
        // step.
        const double wobble = std::sin((scene_.time - falling.phase) * 2.4) * 7;
        const QImage image = shell(falling.kind);
        place(next(falling_, Layer::Kind::sprite), image, centred(image, falling.x + wobble, falling.y + 14), 1);
    }
    end(falling_);
}

void DenView::renderPemble() {
    // The step changes every 0.15 s and repeats after 0.6 s: time 0.5 gives 3 and time 0.7 gives
    // 0. The time must not be negative, as m indexes walk_ and carry_.
    const int m = int(std::fmod(std::floor(scene_.time / 0.15), 4.0));
    const bool odd = m % 2 == 1;
    QString pose;
    QImage image;
    double bob = 0;
    double hx = 9.2;
    double hy = 81.3;
    const auto named = [&](const QString &name) {
        pose = name;
        image = sprites_.image(name);
    };
    switch (scene_.phase.kind) {
    case PhaseKind::picking:
        named(scene_.carrying ? QStringLiteral("pemble-grip") : QStringLiteral("pemble-reach"));
        hx = 18.5;
        hy = 113.5;
        break;
    case PhaseKind::stowing:
        named(QStringLiteral("pemble-push-left"));
        hx = 25.3;
        hy = 113.4;
        break;
    case PhaseKind::cheering:
        named(QStringLiteral("pemble-cheer"));
        // Two sprite pixels up on odd steps; walking lifts him by one. The carried shell gets the
        // same bob, so it stays in his grip.
        bob = odd ? 3.14 : 0;
        break;
    case PhaseKind::toPile:
        pose = QStringLiteral("pemble-walk-%1").arg(m + 1);
        image = walk_[std::size_t(m)];
        bob = odd ? 1.57 : 0;
        break;
    case PhaseKind::toDen:
        pose = QStringLiteral("pemble-carry-%1-left").arg(m + 1);
        image = carry_[std::size_t(m)];
        bob = odd ? 1.57 : 0;
        break;
    case PhaseKind::idle:
        // Sleep comes first, then waking; only when neither holds does he blink, for 0.16 s in
        // every 3.6 s.
        if (scene_.isAsleep()) {
            named(QStringLiteral("pemble-sleep"));
        } else if (scene_.isWaking()) {
            named(QStringLiteral("pemble-wave"));
        } else if (std::fmod(scene_.time, 3.6) < 0.16) {
            named(QStringLiteral("pemble-blink"));
        } else {
            named(QStringLiteral("pemble-idle"));
        }
        break;
    }
    pose_ = pose;

    // His feet stand 76 sprite pixels right of the sprite's left edge, 84 when he faces left.
    const double anchor = scene_.facingLeft ? 131.88 : 119.32;
    const double x = scene_.tobrelX;
    const QRectF frame =
        image.isNull() ? QRectF() : scaled(x - anchor, 65.72 + bob, image.width() * pixel, image.height() * pixel);
    place(pemble_[0], image, frame, 1);

    Layer &carried = carried_[0];
    if (!scene_.carrying) {
        setHidden(carried, true);
        return;
    }
    // With the default hx and hy, standing at x 300 and facing right without a bob, the shell's
    // centre is at (314.44, 145.32).
    const double cx = (scene_.facingLeft ? -hx : hx) * pixel + x;
    const double cy = (132 - hy) * pixel + 65.72 + bob;
    const QImage held = shell(*scene_.carrying);
    // While stowing, the shell moves in a straight line from his grip to the den's mouth,
    // shrinking to 0.3 of its size and fading to 0.4. Halfway there it has 0.65 of its size and an
    // opacity of 0.7.
    if (const auto progress = scene_.stowProgress()) {
        const double p = *progress;
        const DenScene::Point mouth = DenScene::denMouth;
        place(carried, held, centred(held, cx + (mouth.x - cx) * p, cy + (mouth.y - cy) * p, (1 - 0.7 * p) * pixel),
              1 - 0.6 * p);
    } else {
        place(carried, held, centred(held, cx, cy), 1);
    }
}

void DenView::renderEffects() {
    effects_.used = 0;
    // Every effect is built from these rectangles, each taking the next pooled layer.
    const auto speck = [&](const QColor &color, double x, double y, double w, double h, double alpha) {
        fill(next(effects_, Layer::Kind::fill), color, scaled(x, y, w, h), alpha);
    };

    struct Spread {
        double dx;
        double dy;
    };
    static constexpr Spread spreads[] = {{-1, 1}, {1, 1}, {-0.5, 1.8}, {0.6, 1.6}};
    for (const DenScene::Puff &puff : scene_.puffs) {
        // The puff's age as a share of its life: 0 at birth, 1 at the end, when its specks have
        // faded out.
        const double a = (scene_.time - puff.born) / DenScene::puffLife;
        for (const Spread &spread : spreads) {
            // Sideways a speck starts 10 units out, times its dx, and ends at 32. Its height
            // follows a * (1.4 - a), which peaks at a = 0.7 and then sinks a little.
            speck(DenTint::pebble, snap(puff.x + spread.dx * (22 * a + 10)),
                  snap(puff.y - 4 + spread.dy * 14 * a * (1.4 - a)), pixel, pixel, 1 - a);
        }
    }

    if (scene_.isAsleep()) {
        static constexpr const char *glyph[] = {"####", "..#.", ".#..", "####"};
        struct Letter {
            double dx;
            double base;
            double size;
            double alpha;
        };
        static constexpr Letter letters[] = {{34, 118, 2, 0.9}, {58, 150, 3, 0.55}};
        for (const Letter &letter : letters) {
            // A cell is a whole number of sprite pixels, 2 or 3, so after snapping neighbouring
            // cells still meet without gaps.
            const double cell = letter.size * pixel;
            for (int r = 0; r < 4; ++r) {
                for (int c = 0; c < 4; ++c) {
                    if (glyph[r][c] != '#') {
                        continue;
                    }
                    // Row 0 is the glyph's top: y grows upward, so later rows are subtracted.
                    speck(SaverPalette::secondary, snap(scene_.tobrelX + letter.dx + c * cell),
                          snap(letter.base + 72 - r * cell), cell, cell, letter.alpha);
                }
            }
        }
    }

    for (const DenScene::Bubble &bubble : scene_.bubbles) {
        // Fades from 0.75 at y 106 to nothing at y 460; y 283 gives 0.375. The maximum stops it
        // going negative above that.
        const double alpha = std::max(0.0, 0.75 * (1 - (bubble.y - 106) / 354));
        const double bx = bubble.x + std::sin((scene_.time - bubble.born) * 2.6) * 6;
        // Taken from the birth time, so a bubble keeps its size for life without storing it: born
        // at 1.25 gives 12, divisible by 3, and size 4; born at 1.35 gives 13 and size 3.
        const double s = (long(std::floor(bubble.born * 10)) % 3 == 0) ? 4 : 3;
        const double e = (s - 1) * pixel;
        const double y = bubble.y;
        // The outline is two full-width strips with two shorter sides between them. They do not
        // overlap, as a translucent corner painted twice would look denser.
        speck(DenTint::bubble, snap(bx), snap(y), s * pixel, pixel, alpha);
        speck(DenTint::bubble, snap(bx), snap(y + e), s * pixel, pixel, alpha);
        speck(DenTint::bubble, snap(bx), snap(y + pixel), pixel, e - pixel, alpha);
        speck(DenTint::bubble, snap(bx + e), snap(y + pixel), pixel, e - pixel, alpha);
        speck(Qt::white, snap(bx + pixel), snap(y + (s - 2) * pixel), pixel, pixel, alpha);
    }
    end(effects_);
}

void DenView::renderCaption() {
    const QString key =
        caption_ + QLatin1Char('|') + QString::number(unit_) + QLatin1Char('|') + QString::number(scale_);
    Layer &layer = captionLayer_[0];
    // The text is drawn again only when the wording, the unit or the pixel ratio changes.
    // buildCaption() also sets captionSize_, so it has to run before the frame is set below.
    if (key != captionKey_) {
        captionKey_ = key;
        buildCaption();
        setContents(layer, captionImage_);
    }
    setHidden(layer, !showsCaption_);
    setFrame(layer, QRectF(QPointF(0, std::max(0.0, 32 * k_)), captionSize_), false);
}

void DenView::buildCaption() {
    ++captionBuilds_;
    // Has the next updatePaintNode() delete the former caption's texture.
    resourcesChanged_ = true;
    QFont font = SaverFonts::mono(12 * unit_);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.6 * unit_);
    const QFontMetricsF metrics(font);
    const double w = std::ceil(metrics.horizontalAdvance(caption_)) + 2;
    const double h = std::ceil(metrics.height());
    // The image is sized in device pixels: 100 units wide at a ratio of 1.5 makes 150. Setting the
    // ratio before painting lets the painter go on working in item units.
    QImage image(int(std::ceil(w * scale_)), int(std::ceil(h * scale_)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale_);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(SaverPalette::tertiary);
    // drawText() takes the baseline, so the ascent puts the top of the text at the top of the
    // image.
    painter.drawText(QPointF(0, metrics.ascent()), caption_);
    painter.end();
    captionImage_ = image;
    captionSize_ = QSizeF(w, h);
}

// ------------------------------------------------------------------------------------------ the scene graph

QSGNode *DenView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    QQuickWindow *view = window();
    if (view == nullptr) {
        // Without a window there is nothing to make nodes with; deleting the root takes its child
        // nodes and textures along.
        delete old;
        return nullptr;
    }
    auto *root = static_cast<DenRootNode *>(old);
    // New nodes know nothing of the layers, so in this pass every layer is written, dirty or not.
    const bool fresh = root == nullptr;
    if (fresh) {
        root = new DenRootNode;
        root->background = view->createRectangleNode();
        root->background->setColor(SaverPalette::background);
        root->appendChildNode(root->background);
        for (int i = 0; i < 9; ++i) {
            root->hosts.push_back(new GroupNode);
            root->appendChildNode(root->hosts.back());
        }
        root->hostSizes.assign(root->hosts.size(), 0);
    }
    if (root->background->rect() != boundingRect()) {
        root->background->setRect(boundingRect());
    }

    // Read anew instead of reusing now_, because a glide moves on between calls of render().
    const double now = clock_();
    const double viewHeight = height();
    // This is the painting order, first at the back. The number of groups has to match the hosts
    // made above, and releaseResources() lists the same groups.
    std::vector<Layer> *groups[9] = {&backdrop_, &kelp_,    &shadows_.layers, &pile_,        &falling_.layers,
                                     &pemble_,   &carried_, &effects_.layers, &captionLayer_};
    bool gliding = false;
    for (std::size_t g = 0; g < 9; ++g) {
        QSGNode *host = root->hosts[g];
        std::vector<Layer> &layers = *groups[g];
        // Groups only grow, so it is enough to append the nodes they lack; the reference keeps
        // hostSizes in step.
        for (std::size_t &size = root->hostSizes[g]; size < layers.size(); ++size) {
            host->appendChildNode(new LayerNode);
        }
        // Nodes and layers are walked side by side, the n-th child showing the n-th layer, so the
        // step to the next sibling below has to happen for skipped layers too.
        auto *node = static_cast<LayerNode *>(host->firstChild());
        for (Layer &layer : layers) {
            const bool moving = layer.glideStart >= 0 && now < layer.glideStart + glideSeconds;
            gliding = gliding || moving;
            // A glide that has just run out is no longer moving but still has glideStart set; this
            // one extra write puts it on its final frame, after which glideStart is cleared.
            if (layer.dirty || moving || fresh || layer.glideStart >= 0) {
                const QRectF rect = SaverGeometry::rect(presentedFrame(layer, now), viewHeight);
                bool shown = !layer.hidden && !rect.isEmpty();
                if (layer.kind == Layer::Kind::sprite) {
                    QSGTexture *texture = layer.contents.isNull() ? nullptr : root->texture(view, layer.contents);
                    shown = shown && texture != nullptr;
                    if (texture != nullptr) {
                        if (node->image == nullptr) {
                            // Whole before it joins the tree: the software renderer reads the texture of a
                            // node the moment it is added to a scene graph already on screen.
                            node->image = view->createImageNode();
                            node->image->setFiltering(QSGTexture::Nearest);
                            node->image->setTexture(texture);
                            node->image->setSourceRect(QRectF(QPointF(0, 0), texture->textureSize()));
                            node->image->setRect(rect);
                            node->appendChildNode(node->image);
                        }
                        // The node's setters are called only on a difference, so an unchanged
                        // property does not mark the node for redrawing.
                        if (node->image->texture() != texture) {
                            node->image->setTexture(texture);
                            node->image->setSourceRect(QRectF(QPointF(0, 0), texture->textureSize()));
                        }
                        if (node->image->rect() != rect) {
                            node->image->setRect(rect);
                        }
                    }
                } else {
                    if (node->rect == nullptr) {
                        node->rect = view->createRectangleNode();
                        node->appendChildNode(node->rect);
                    }
                    if (node->rect->color() != layer.color) {
                        node->rect->setColor(layer.color);
                    }
                    if (node->rect->rect() != rect) {
                        node->rect->setRect(rect);
                    }
                }
                // Hidden layers keep their node and texture. At opacity 0 the scene graph skips
                // what is below the node, and showing it again costs one write.
                node->setOpacity(shown ? layer.opacity : 0);
                layer.dirty = false;
                if (!moving) {
                    layer.glideStart = -1;
                }
            }
            node = static_cast<LayerNode *>(node->nextSibling());
        }
    }
    changed_ = false;

    // This comes after the loop above, when the nodes have already moved to their new textures and
    // the old ones can go.
    if (resourcesChanged_) {
        resourcesChanged_ = false;
        // Every source of layer images has to be listed here. One left out would have its texture
        // deleted while a node still points to it.
        std::unordered_set<qint64> live;
        const auto keep = [&live](const QImage &image) {
            if (!image.isNull()) {
                live.insert(image.cacheKey());
            }
        };
        for (const QString &name : DenSprites::names()) {
            keep(sprites_.image(name));
        }
        for (const KelpBand &band : kelpBands_) {
            keep(band.image);
        }
        for (const auto &cached : backdrops_) {
            if (cached) {
                keep(*cached);
            }
        }
        keep(captionImage_);
        root->keepOnly(live);
    }
    // While anything glides the next frame carries the glide on. Where the screen paces the frames that is the
    // next one it shows; the software renderer would draw it at once, and the one after, hundreds a second while
    // anything glides, so there it comes a frame step later, and any frame drawn meanwhile puts it off again or,
    // once nothing glides, calls it off.
    const QSGRendererInterface *renderer = view->rendererInterface();
    if (renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software) {
        // The second condition allows one more pass after the last glide ends, which stops the
        // timer.
        if (gliding || glideFrameAsked_) {
            glideFrameAsked_ = gliding;
            // This method may run on the render thread while the GUI thread waits. The timer and
            // update() belong to the GUI thread, so both are reached through queued calls.
            QMetaObject::invokeMethod(
                this,
                [this, gliding] {
                    if (gliding) {
                        ++glideFramesAsked_;
                        glideFrame_.start();
                    } else {
                        glideFrame_.stop();
                    }
                },
                Qt::QueuedConnection);
        }
    } else if (gliding) {
        QMetaObject::invokeMethod(this, &QQuickItem::update, Qt::QueuedConnection);
    }
    return root;
}

void DenView::releaseResources() {
    // The nodes and their textures go with the scene graph; everything is made again on the next sync.
    for (std::vector<Layer> *group : {&backdrop_, &kelp_, &shadows_.layers, &pile_, &falling_.layers, &pemble_,
                                      &carried_, &effects_.layers, &captionLayer_}) {
        for (Layer &layer : *group) {
            layer.dirty = true;
        }
    }
    // Makes the next render() ask for a frame even if the scene stands still.
    changed_ = true;
}

void DenView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A mere move changes no frame, as they are relative to the item. A new size changes k_ and so
    // all of them, and they are set without glides.
    if (newGeometry.size() != oldGeometry.size()) {
        render(false);
    }
}

void DenView::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        // On leaving a window the ratio falls back to 1. The backdrop and caption keys contain
        // scale_, so render() paints both again when it changes.
        scale_ = value.window != nullptr ? value.window->devicePixelRatio() : 1;
        render(false);
    } else if (change == ItemDevicePixelRatioHasChanged) {
        scale_ = value.realValue > 0 ? value.realValue : 1;
        render(false);
    }
}

} // namespace tarnwick

#include "moc_DenView.cpp"
