#include "saver/TokenRainView.h"

#include "saver/GroupNode.h"
#include "saver/RowCompositor.h"
#include "saver/SaverFonts.h"
#include "saver/SaverGeometry.h"
#include "saver/SaverMarks.h"
#include "saver/SaverPalette.h"
#include "saver/TokenRainOverlay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>
#include <QStaticText>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace tarnwick {

// The bright strips and their counts: a child of the rain stacked above the numbers panel.
class TokenRainBrightLayer : public QQuickItem {
public:
    explicit TokenRainBrightLayer(TokenRainView *rain)
        : QQuickItem(rain)
        , rain_(rain) {
        setFlag(ItemHasContents, true);
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override { return rain_->columnNodes(old, true); }

private:
    TokenRainView *rain_;
};

namespace {

constexpr const char glyphs[] = "0123456789abcdef";
// The dim strips' opacity over the background.
constexpr float dimOpacity = 0.7f;

std::size_t lengthIndex(int length) {
    const auto at = std::find(TokenRain::lengths.begin(), TokenRain::lengths.end(), length);
    return std::size_t(at - TokenRain::lengths.begin());
}

// One pass of a box blur of radius r along the rows (or, transposed, the columns) of an 8-bit alpha image.
void boxPass(QImage &alpha, int r, bool vertical) {
    const int w = alpha.width();
    const int h = alpha.height();
    const qsizetype stride = alpha.bytesPerLine();
    uchar *bits = alpha.bits(); // detaches once, not per pixel
    const int lines = vertical ? w : h;
    const int span = vertical ? h : w;
    const qsizetype lineStep = vertical ? 1 : stride;
    const qsizetype step = vertical ? stride : 1;
    const int window = 2 * r + 1;
    std::vector<int> line(static_cast<std::size_t>(span), 0);
    for (int l = 0; l < lines; ++l) {
        uchar *start = bits + l * lineStep;
        for (int i = 0; i < span; ++i) {
            line[std::size_t(i)] = start[i * step];
        }
        int sum = 0;
        for (int i = 0; i <= std::min(r, span - 1); ++i) {
            sum += line[std::size_t(i)];
        }
        for (int i = 0; i < span; ++i) {
            start[i * step] = uchar(sum / window);
            const int out = i - r;
            const int in = i + r + 1;
            sum -= (out >= 0) ? line[std::size_t(out)] : 0;
            sum += (in < span) ? line[std::size_t(in)] : 0;
        }
    }
}

// A Gaussian blur of standard deviation `sigma` pixels, as three box blurs.
void blur(QImage &alpha, double sigma) {
    if (sigma < 0.5) {
        return;
    }
    const int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxPass(alpha, r, false);
        boxPass(alpha, r, true);
    }
}

class RainRootNode : public GroupNode {
public:
    ~RainRootNode() override {
        for (auto *map : {&textures, &labelTextures}) {
            for (const auto &entry : *map) {
                delete entry.second;
            }
        }
    }

    // Counts come and go: once their textures pile up, those no count still falling shows are dropped with
    // the nodes that showed them.
    void dropStaleLabels(const QHash<QString, QImage> &shown) {
        if (labelTextures.size() <= 32) {
            return;
        }
        std::unordered_set<qint64> live;
        for (const QImage &image : shown) {
            live.insert(image.cacheKey());
        }
        for (auto it = labelTextures.begin(); it != labelTextures.end();) {
            if (live.count(it->first) != 0) {
                ++it;
                continue;
            }
            for (QSGImageNode *&node : labelNodes) {
                if (node != nullptr && node->texture() == it->second) {
                    labels->removeChildNode(node);
                    delete node;
                    node = nullptr;
                }
            }
            delete it->second;
            it = labelTextures.erase(it);
        }
    }

    static QSGTexture *texture(QQuickWindow *window, const QImage &image,
                               std::unordered_map<qint64, QSGTexture *> &textures) {
        const auto it = textures.find(image.cacheKey());
        if (it != textures.end()) {
            return it->second;
        }
        QSGTexture *made = window->createTextureFromImage(image);
        if (made != nullptr) {
            made->setFiltering(QSGTexture::Linear);
            textures.emplace(image.cacheKey(), made);
        }
        return made;
    }

    QSGNode *strips = nullptr;
    QSGNode *labels = nullptr;
    std::vector<QSGImageNode *> stripNodes;
    std::vector<QSGImageNode *> labelNodes;
    std::unordered_map<qint64, QSGTexture *> textures;
    std::unordered_map<qint64, QSGTexture *> labelTextures;
    int generation = -1;
};

// Shows `image` in `rect`, writing only what changed; an absent image hides the node.
void show(std::unordered_map<qint64, QSGTexture *> &textures, QSGNode *host, std::vector<QSGImageNode *> &nodes,
          std::size_t i, QQuickWindow *window, const QImage *image, const std::optional<QRectF> &rect,
          QSGTexture::Filtering filtering) {
    QSGImageNode *&node = nodes[i];
    if (image == nullptr || !rect) {
        if (node != nullptr && !node->rect().isEmpty()) {
            node->setRect(QRectF());
        }
        return;
    }
    QSGTexture *texture = RainRootNode::texture(window, *image, textures);
    if (texture == nullptr) {
        return;
    }
    if (node == nullptr) {
        // Given its texture and place before it joins the tree: the software renderer reads both at once.
        node = window->createImageNode();
        node->setFiltering(filtering);
        node->setTexture(texture);
        node->setSourceRect(QRectF(QPointF(0, 0), texture->textureSize()));
        node->setRect(*rect);
        host->appendChildNode(node);
        return;
    }
    if (node->filtering() != filtering) {
        node->setFiltering(filtering);
    }
    if (node->texture() != texture) {
        node->setTexture(texture);
        node->setSourceRect(QRectF(QPointF(0, 0), texture->textureSize()));
    }
    if (node->rect() != *rect) {
        node->setRect(*rect);
    }
}

// On Qt Quick's software renderer, a layer of the rain as one node that paints itself: a hundred image nodes
// moving every frame cost the renderer more in their upkeep (a dirty region, a clip and a painter state each) than
// their pixels. Where the strips fall on whole pixels of a plain 32-bit frame, the layer is composed row by row
// (RowCompositor), each pixel of the screen written once; elsewhere it goes through the painter.
class RainPaintNode : public QSGRenderNode {
public:
    // An image, or with none a fill of `colour`, drawn at `target` in the view's coordinates from `source` in
    // the image's pixels; `opaque` when every pixel of it is.
    struct Piece {
        QImage image;
        QRectF target;
        QRectF source;
        QColor colour;
        bool opaque = false;
    };

    explicit RainPaintNode(QQuickWindow *window)
        : window_(window) {}

    void render(const RenderState *state) override {
        auto *painter = static_cast<QPainter *>(
            window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
        if (painter == nullptr) {
            return;
        }
        // The clip region is in the window's coordinates: it is set before the view's own transform.
        const QRegion *clip = state->clipRegion();
        if (clip != nullptr && !clip->isEmpty()) {
            painter->setClipRegion(*clip, Qt::IntersectClip);
        }
        painter->setTransform(matrix()->toTransform());
        if (direct && compose(*painter, clip)) {
            if (composed) {
                ++*composed;
            }
            return;
        }
        painter->setOpacity(inheritedOpacity());
        painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
        for (const Piece &piece : pieces) {
            if (piece.image.isNull()) {
                painter->fillRect(piece.target, piece.colour);
            } else {
                painter->drawImage(piece.target, piece.image, piece.source);
            }
        }
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override {
        return opaque ? RenderingFlags(BoundedRectRendering | OpaqueRendering) : RenderingFlags(BoundedRectRendering);
    }
    QRectF rect() const override { return bounds; }

    std::vector<Piece> pieces;
    QRectF bounds;
    bool opaque = false;
    // The pieces lie on whole device pixels at their images' own size: they may be composed by rows.
    bool direct = false;
    // They do not, while a scale is being animated: the painter smooths them.
    bool smooth = false;
    // Counts the frames composed by rows.
    std::shared_ptr<std::atomic<int>> composed;

private:
    // The pieces composed by rows straight into the frame, when the frame and the view's placement allow it.
    bool compose(QPainter &painter, const QRegion *clip) const {
        QPaintDevice *device = painter.device();
        if (device == nullptr || device->devType() != QInternal::Image || inheritedOpacity() < 1) {
            return false;
        }
        const QTransform toDevice = painter.deviceTransform();
        const double dpr = device->devicePixelRatio();
        if (toDevice.type() > QTransform::TxScale || (clip != nullptr && clip->rectCount() > 1)) {
            return false;
        }
        // A view whose edges fall within pixels has them blended by the painter.
        const QRectF edges = toDevice.mapRect(bounds);
        const QRectF whole = QRectF(edges.toRect());
        if (std::abs(edges.left() - whole.left()) > 1e-6 || std::abs(edges.top() - whole.top()) > 1e-6 ||
            std::abs(edges.right() - whole.right()) > 1e-6 || std::abs(edges.bottom() - whole.bottom()) > 1e-6) {
            return false;
        }
        auto &frame = *static_cast<QImage *>(device);
        QRect area = frame.rect();
        if (clip != nullptr && !clip->isEmpty()) {
            area &= QRectF(QPointF(clip->boundingRect().topLeft()) * dpr, QSizeF(clip->boundingRect().size()) * dpr)
                        .toAlignedRect();
        }
        area &= whole.toRect();
        std::vector<RowCompositor::Layer> layers;
        layers.reserve(pieces.size());
        for (const Piece &piece : pieces) {
            RowCompositor::Layer layer;
            const QPointF corner = toDevice.map(piece.target.topLeft());
            const QPoint at(int(std::lround(corner.x())), int(std::lround(corner.y())));
            if (piece.image.isNull()) {
                layer.target = QRect(at, toDevice.map(piece.target.bottomRight()).toPoint() - QPoint(1, 1));
                layer.colour = qPremultiply(piece.colour.rgba());
            } else {
                layer.image = &piece.image;
                layer.source = piece.source.topLeft().toPoint();
                layer.target = QRect(at, piece.source.size().toSize());
            }
            layer.opaque = piece.opaque;
            layers.push_back(layer);
        }
        return RowCompositor::compose(frame, area, layers);
    }

    QQuickWindow *window_;
};

// `rect` less `hole`: up to four rectangles, above, below, left and right of it.
std::vector<QRectF> outside(const QRectF &rect, const QRectF &hole) {
    const QRectF common = rect.intersected(hole);
    if (common.isEmpty()) {
        return {rect};
    }
    std::vector<QRectF> parts;
    const auto add = [&parts](const QRectF &part) {
        if (!part.isEmpty()) {
            parts.push_back(part);
        }
    };
    add(QRectF(QPointF(rect.left(), rect.top()), QPointF(rect.right(), common.top())));
    add(QRectF(QPointF(rect.left(), common.bottom()), QPointF(rect.right(), rect.bottom())));
    add(QRectF(QPointF(rect.left(), common.top()), QPointF(common.left(), common.bottom())));
    add(QRectF(QPointF(common.right(), common.top()), QPointF(rect.right(), common.bottom())));
    return parts;
}

} // namespace

TokenRainView::TokenRainView(QQuickItem *parent, std::function<double()> clock, std::function<double()> uniform)
    : QQuickItem(parent)
    , clock_(std::move(clock)) {
    monotonic_.start();
    if (!clock_) {
        clock_ = [this] { return 1 + double(monotonic_.nsecsElapsed()) / 1e9; };
    }
    if (uniform) {
        rain_.uniform = std::move(uniform);
    }
    rain_.imagesOf = [this](int length, std::optional<TokenRain::Tint> tint) {
        return int(strips(length, tint).size());
    };
    setFlag(ItemHasContents, true);
    setClip(true);
    overlay_ = new TokenRainOverlay(this, [this] { return clock_(); });
    bright_ = new TokenRainBrightLayer(this);
}

TokenRainView::~TokenRainView() {
    // The children read this view's clock and columns: they go while both are still here.
    delete bright_;
    delete overlay_;
}

const std::vector<QImage> &TokenRainView::strips(int length, std::optional<TokenRain::Tint> tint) const {
    static const std::vector<QImage> none;
    const std::size_t at = lengthIndex(length);
    if (at >= TokenRain::lengths.size()) {
        return none;
    }
    return tint ? hot_[std::size_t(*tint)][at] : dim_[at];
}

const QImage *TokenRainView::image(const TokenRain::Fall &fall) const {
    const std::vector<QImage> &list = strips(fall.length, fall.tint);
    if (fall.variant < 0 || std::size_t(fall.variant) >= list.size()) {
        return nullptr;
    }
    return &list[std::size_t(fall.variant)];
}

QImage TokenRainView::strip(int length, double glyph, double scale, std::optional<TokenRain::Tint> tint, double pad,
                            const std::function<double()> &uniform) {
    const QSize pixels(int((2 * pad + glyph) * scale), int(length * glyph * scale));
    if (pixels.isEmpty()) {
        return {};
    }
    const QFont font =
        SaverMarks::designFont(tint ? SaverFonts::mono(0.8 * glyph, QFont::Bold) : SaverFonts::mono(0.72 * glyph));
    const QFontMetricsF metrics(font);
    const double height = length * glyph; // in points
    const double t = std::max(length, 2) - 1;

    // The sixteen glyphs laid out once per font; drawing a laid-out text is much cheaper than drawText().
    static std::unordered_map<QString, std::array<QStaticText, 16>> laidOut;
    const QString key = font.key() + QLatin1Char('@') + QString::number(scale);
    auto found = laidOut.find(key);
    if (found == laidOut.end()) {
        std::array<QStaticText, 16> texts;
        for (std::size_t i = 0; i < 16; ++i) {
            texts[i].setText(QString(QLatin1Char(glyphs[i])));
            texts[i].setTextFormat(Qt::PlainText);
            texts[i].setPerformanceHint(QStaticText::AggressiveCaching);
            texts[i].prepare(QTransform::fromScale(scale, scale), font);
        }
        found = laidOut.emplace(key, texts).first;
    }
    const std::array<QStaticText, 16> &texts = found->second;

    struct Glyph {
        std::size_t character;
        QPointF topLeft; // where drawStaticText() places it
        QColor color;
    };
    std::vector<Glyph> row(std::size_t(std::max(length, 0)));
    for (int r = 0; r < length; ++r) {
        QColor color;
        if (!tint) {
            // The dim layer's 0.7 is in the colours, so no opacity node has to blend the whole layer again.
            color = r == 0 ? QColor::fromRgbF(0.66f, 0.64f, 0.62f, 0.9f * dimOpacity)
                           : QColor::fromRgbF(0.33f, 0.28f, 0.24f, float((0.9 - 0.7 * r / t) * dimOpacity));
        } else {
            const TokenRain::TintColours colours = TokenRain::colours(*tint);
            color = r == 0 ? colours.head : r <= 2 ? colours.near : colours.trail;
            if (r >= 3) {
                color.setAlphaF(float(1 - 0.7 * r / t));
            }
        }
        const std::size_t character = std::min<std::size_t>(15, std::size_t(uniform() * 16));
        const QSizeF size(metrics.horizontalAdvance(QLatin1Char(glyphs[character])), metrics.height());
        // Row 0 is the bottom row, the leading end of a falling strip.
        const double bottom = (glyph - size.height()) / 2 + r * glyph;
        const QPointF topLeft((glyph - size.width()) / 2 + pad, height - bottom - size.height());
        row[std::size_t(r)] = {character, topLeft, color};
    }

    // The glyphs, painted once; a bright strip's glow is made from their coverage.
    QImage ink(pixels, QImage::Format_ARGB32_Premultiplied);
    if (ink.isNull()) {
        return {};
    }
    ink.fill(Qt::transparent);
    {
        QPainter painter(&ink);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.scale(scale, scale);
        painter.setFont(font);
        for (const Glyph &g : row) {
            painter.setPen(g.color);
            painter.drawStaticText(g.topLeft, texts[g.character]);
        }
    }
    if (!tint) {
        // Nothing lies under a dim strip but the view's plain background: painted over it here, every pixel of
        // the strip is opaque, and blending one is a copy. It keeps its alpha channel all the same: an image the
        // software renderer takes for opaque is cut out of the background's fill, whose one rectangle becomes a
        // region of a hundred, dearer to fill than the strips it spares.
        QImage opaque(pixels, QImage::Format_ARGB32_Premultiplied);
        if (opaque.isNull()) {
            return {};
        }
        opaque.fill(SaverPalette::background);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, ink);
        painter.end();
        return opaque;
    }
    // QPainter has no text shadow: the glow is the glyphs' coverage in the trail colour, blurred, under them.
    QImage mask = ink.convertToFormat(QImage::Format_Alpha8);
    blur(mask, 0.9 * pad * scale / 2);
    QImage glow(pixels, QImage::Format_ARGB32_Premultiplied);
    glow.fill(TokenRain::colours(*tint).trail);
    {
        QPainter glowPainter(&glow);
        glowPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        glowPainter.drawImage(0, 0, mask);
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return {};
    }
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setOpacity(0.95);
    painter.drawImage(0, 0, glow);
    painter.setOpacity(1);
    painter.drawImage(0, 0, ink);
    painter.end();
    return image;
}

void TokenRainView::rebuild() {
    const double now = clock_();
    QElapsedTimer timer;
    timer.start();
    // Only a new size with an area makes the grid again; the strips follow it.
    if (!rain_.resize(size(), now)) {
        return;
    }
    paintStrips(pixelScale());
    labels_.clear();
    const qreal s = SaverGeometry::designScale(size());
    overlay_->setUnit(s);
    const QRectF panel = SaverGeometry::rect(QRectF(90 * s, 80 * s, 640 * s, 250 * s), height());
    overlay_->setPosition(panel.topLeft());
    overlay_->setSize(panel.size());
    bright_->setSize(size());
    rebuildSeconds_ = double(timer.nsecsElapsed()) / 1e9;
}

double TokenRainView::pixelScale() const {
    const QQuickWindow *shown = window();
    if (shown == nullptr) {
        return 2;
    }
    const QRectF unit = mapRectToScene(QRectF(0, 0, 1, 1));
    return shown->effectiveDevicePixelRatio() * (unit.width() > 0 ? unit.width() : 1);
}

void TokenRainView::paintStrips(double scale) {
    scale_ = scale;
    const double glyph = rain_.glyph;
    const double pad = TokenRain::padFor(glyph);
    for (std::size_t l = 0; l < TokenRain::lengths.size(); ++l) {
        const int length = TokenRain::lengths[l];
        const auto render = [&](std::optional<TokenRain::Tint> tint, double margin) {
            std::vector<QImage> list;
            for (int v = 0; v < TokenRain::variants; ++v) {
                QImage made = strip(length, glyph, scale_, tint, margin, rain_.uniform);
                if (!made.isNull()) {
                    list.push_back(std::move(made));
                }
            }
            return list;
        };
        dim_[l] = render(std::nullopt, 0);
        for (TokenRain::Tint tint : TokenRain::tints) {
            hot_[std::size_t(tint)][l] = render(tint, pad);
        }
    }
    ++generation_;
    ++revision_;
    update();
    bright_->update();
}

void TokenRainView::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        QObject::disconnect(syncing_);
        if (value.window != nullptr) {
            syncing_ = connect(
                value.window, &QQuickWindow::beforeSynchronizing, this, [this] { ++syncs_; }, Qt::DirectConnection);
        }
    }
}

void TokenRainView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        rebuild();
    }
}

void TokenRainView::setComposeByRows(bool rows) {
    composeByRows_ = rows;
    ++revision_;
    update();
    bright_->update();
}

void TokenRainView::updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double tokensPerMinute,
                                   bool live) {
    rain_.setRate(tokensPerMinute, live);
    overlay_->updateSnapshot(snapshot, tokensPerMinute, live);
}

const QImage &TokenRainView::labelImage(TokenRain::Tint tint, qint64 tokens) {
    const QString text = TokenRain::labelText(tokens);
    const QString key = TokenRain::name(tint) + QLatin1Char('|') + text;
    const auto found = labels_.constFind(key);
    if (found != labels_.constEnd()) {
        return *found;
    }
    const double glyph = rain_.glyph;
    const double f = 0.62 * glyph;
    const QSizeF box(5 * glyph, 1.4 * f);
    QImage image(QSize(int(std::ceil(box.width() * scale_)), int(std::ceil(box.height() * scale_))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        painter.scale(scale_, scale_);
        const QFont font = SaverMarks::designFont(SaverFonts::mono(f, QFont::DemiBold));
        painter.setFont(font);
        painter.setPen(TokenRain::colours(tint).label);
        painter.drawText(QRectF(QPointF(0, 0), box), Qt::AlignHCenter | Qt::AlignTop, text);
    }
    return *labels_.insert(key, image);
}

void TokenRainView::liveEvent(qint64 tokens, const QString &, const QString &kind) {
    const double now = clock_();
    overlay_->lastActivity = now;
    if (overlay_->brightness != 1) {
        overlay_->brightness = 1;
        overlay_->fade(1, 0.6);
    }
    rain_.burst(tokens, kind, now);
    ++revision_;
    keepLabels(now);
    update();
    bright_->update();
}

void TokenRainView::keepLabels(double now) {
    ++revision_;
    // The counts are painted here, not in a frame; only those still falling are kept.
    QHash<QString, QImage> kept;
    for (const TokenRain::Column &column : rain_.columns) {
        if (column.fall && column.fall->tint && column.fall->label && column.endsAt > now) {
            const TokenRain::Tint tint = *column.fall->tint;
            const QImage made = labelImage(tint, *column.fall->label);
            kept.insert(TokenRain::name(tint) + QLatin1Char('|') + TokenRain::labelText(*column.fall->label), made);
        }
    }
    labels_ = kept;
}

void TokenRainView::tick() {
    const double now = clock_();
    const double c = clock_();
    if (c - overlay_->pageShownAt >= 20) {
        overlay_->pageShownAt = c;
        overlay_->advance();
    }
    const double idle = c - overlay_->lastActivity;
    if (idle >= 1800) {
        if (overlay_->brightness != 0) {
            overlay_->brightness = 0;
            overlay_->fade(0, 4);
        }
    } else if (idle >= 600 && overlay_->brightness != 0.5) {
        overlay_->brightness = 0.5;
        overlay_->fade(0.5, 4);
    }
    rain_.tick(now);
    ++revision_;
    // Shown scaled (the app's previews), the strips are painted again at the pixels they take on the screen, so
    // that the software renderer copies them pixel for pixel instead of resampling each one every frame. Only a
    // scale that held since the last step is followed, so that a scale being animated paints nothing.
    const double wanted = pixelScale();
    if (std::abs(wanted / scale_ - 1) > exactScale && std::abs(wanted / lastPixelScale_ - 1) <= exactScale &&
        !rain_.columns.empty()) {
        QElapsedTimer timer;
        timer.start();
        paintStrips(wanted);
        labels_.clear();
        keepLabels(now);
        rebuildSeconds_ = double(timer.nsecsElapsed()) / 1e9;
    }
    lastPixelScale_ = wanted;
    update();
    bright_->update();
}

std::optional<QRectF> TokenRainView::stripFrame(std::size_t i, double now) const {
    if (i >= rain_.columns.size()) {
        return std::nullopt;
    }
    const TokenRain::Column &column = rain_.columns[i];
    if (!column.fall || image(*column.fall) == nullptr) {
        return std::nullopt;
    }
    const TokenRain::Fall &fall = *column.fall;
    const double glyph = rain_.glyph;
    const double pad = fall.tint ? TokenRain::padFor(glyph) : 0;
    const double h = fall.length * glyph;
    const double y = TokenRain::fallY(fall, height(), glyph, now);
    if (y >= height() || y + h <= 0) {
        return std::nullopt;
    }
    return QRectF(column.x - pad, y, glyph + 2 * pad, h);
}

std::optional<QRectF> TokenRainView::labelFrame(std::size_t i, double now) const {
    const std::optional<QRectF> strip = stripFrame(i, now);
    const TokenRain::Column *column = strip ? &rain_.columns[i] : nullptr;
    if (column == nullptr || !column->fall->tint || !column->fall->label) {
        return std::nullopt;
    }
    const double glyph = rain_.glyph;
    const double f = 0.62 * glyph;
    return QRectF(column->x - 2 * glyph, strip->y() - 1.6 * f, 5 * glyph, 1.4 * f);
}

QSGNode *TokenRainView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    return columnNodes(old, false);
}

TokenRainView::Placement TokenRainView::placement(QQuickWindow *view) const {
    // Qt Quick's software renderer blends an image drawn one to one at whole pixels in a plain pass, but sends a
    // smoothed or fractionally placed one down its transformed path, split across threads: many times the cost
    // for the same picture. The strips are painted at the device pixels a point takes here (pixelScale()): where
    // the view is shown at that scale, unscaled or evenly scaled (the app's previews), each strip sits on whole
    // device pixels at its image's own size and is sampled as it is; a scale the strips do not match yet (one
    // still changing) keeps smoothing.
    Placement placed;
    const QSGRendererInterface *renderer = view->rendererInterface();
    placed.software = renderer != nullptr && renderer->graphicsApi() == QSGRendererInterface::Software;
    placed.unit = mapRectToScene(QRectF(0, 0, 1, 1));
    placed.dpr = view->effectiveDevicePixelRatio();
    placed.exact = placed.software && qFuzzyCompare(placed.unit.width(), placed.unit.height()) &&
                   std::abs(placed.dpr * placed.unit.width() / scale_ - 1) <= exactScale;
    placed.scale = scale_;
    return placed;
}

QPointF TokenRainView::Placement::snapped(QPointF point) const {
    if (!exact) {
        return point;
    }
    const double k = unit.width();
    return {(std::round((unit.left() + point.x() * k) * dpr) / dpr - unit.left()) / k,
            (std::round((unit.top() + point.y() * k) * dpr) / dpr - unit.top()) / k};
}

QRectF TokenRainView::Placement::snapped(QRectF rect, const QImage *image) const {
    if (exact) {
        rect.moveTopLeft(snapped(rect.topLeft()));
        if (image != nullptr) {
            rect.setSize(QSizeF(image->size()) / scale);
        }
    }
    return rect;
}

std::vector<TokenRainView::Shown> TokenRainView::shown(const Placement &placed, bool bright, double now) const {
    std::vector<Shown> strips;
    std::vector<Shown> labels;
    const double viewHeight = height();
    for (std::size_t i = 0; i < rain_.columns.size(); ++i) {
        const TokenRain::Column &column = rain_.columns[i];
        const bool mine = column.fall && column.fall->tint.has_value() == bright;
        const std::optional<QRectF> frame = mine ? stripFrame(i, now) : std::nullopt;
        const QImage *strip = frame ? image(*column.fall) : nullptr;
        if (strip == nullptr) {
            continue;
        }
        strips.push_back({i, strip, placed.snapped(SaverGeometry::rect(*frame, viewHeight), strip), false});
        const std::optional<QRectF> label = bright ? labelFrame(i, now) : std::nullopt;
        if (label) {
            const auto found = labels_.constFind(TokenRain::name(*column.fall->tint) + QLatin1Char('|') +
                                                 TokenRain::labelText(*column.fall->label));
            if (found != labels_.constEnd()) {
                labels.push_back({i, &*found, SaverGeometry::rect(*label, viewHeight), true});
            }
        }
    }
    // The counts above every strip, as their own layer over the strips' one.
    strips.insert(strips.end(), labels.begin(), labels.end());
    return strips;
}

const std::vector<TokenRainView::Shown> &TokenRainView::brightShown(const Placement &placed) {
    const int sync = syncs_.load();
    if (frame_.sync != sync || frame_.revision != revision_) {
        frame_.sync = sync;
        frame_.revision = revision_;
        frame_.now = clock_();
        frame_.bright = shown(placed, true, frame_.now);
    }
    return frame_.bright;
}

QSGNode *TokenRainView::columnNodes(QSGNode *old, bool bright) {
    QQuickWindow *view = window();
    if (view == nullptr) {
        delete old;
        return nullptr;
    }
    const Placement placed = placement(view);
    if (placed.software) {
        return paintedLayer(old, bright, placed, view);
    }
    auto *root = old != nullptr && old->type() != QSGNode::RenderNodeType ? static_cast<RainRootNode *>(old) : nullptr;
    if (root == nullptr || root->generation != generation_) {
        delete old;
        root = new RainRootNode;
        root->generation = generation_;
        if (bright) {
            root->strips = new GroupNode;
            root->labels = new GroupNode;
            root->appendChildNode(root->strips);
            root->appendChildNode(root->labels);
        } else {
            QSGRectangleNode *background = view->createRectangleNode();
            background->setColor(SaverPalette::background);
            background->setRect(boundingRect());
            root->appendChildNode(background);
            root->strips = new GroupNode;
            root->appendChildNode(root->strips);
        }
    }
    if (!bright) {
        auto *background = static_cast<QSGRectangleNode *>(root->firstChild());
        if (background->rect() != boundingRect()) {
            background->setRect(boundingRect());
        }
    }
    const std::size_t n = rain_.columns.size();
    root->stripNodes.resize(n, nullptr);
    if (bright) {
        root->labelNodes.resize(n, nullptr);
    }
    if (bright) {
        root->dropStaleLabels(labels_);
    }
    std::vector<const Shown *> strips(n, nullptr);
    std::vector<const Shown *> labels(n, nullptr);
    const std::vector<Shown> all = bright ? brightShown(placed) : shown(placed, false, clock_());
    for (const Shown &each : all) {
        (each.label ? labels : strips)[each.column] = &each;
    }
    const QSGTexture::Filtering filtering = placed.exact ? QSGTexture::Nearest : QSGTexture::Linear;
    for (std::size_t i = 0; i < n; ++i) {
        const Shown *strip = strips[i];
        show(root->textures, root->strips, root->stripNodes, i, view, strip ? strip->image : nullptr,
             strip ? std::optional<QRectF>(strip->target) : std::nullopt, filtering);
        if (bright) {
            const Shown *label = labels[i];
            show(root->labelTextures, root->labels, root->labelNodes, i, view, label ? label->image : nullptr,
                 label ? std::optional<QRectF>(label->target) : std::nullopt, QSGTexture::Linear);
        }
    }
    return root;
}

QSGNode *TokenRainView::paintedLayer(QSGNode *old, bool bright, const Placement &placed, QQuickWindow *view) {
    auto *node = old != nullptr && old->type() == QSGNode::RenderNodeType ? static_cast<RainPaintNode *>(old) : nullptr;
    if (node == nullptr) {
        delete old;
        node = new RainPaintNode(view);
    }
    const QRectF bounds = boundingRect();
    node->bounds = bounds;
    node->opaque = !bright;
    node->direct = placed.exact && composeByRows_;
    node->smooth = !placed.exact;
    node->composed = rowFrames_;
    node->pieces.clear();
    // The part of `each` within `part`, drawn pixel for pixel from the rows and columns of its image it covers.
    const auto piece = [&](const Shown &each, const QRectF &part, bool opaque) {
        if (part.isEmpty()) {
            return;
        }
        const QImage &image = *each.image;
        const double sx = image.width() / each.target.width();
        const double sy = image.height() / each.target.height();
        QRectF source((part.left() - each.target.left()) * sx, (part.top() - each.target.top()) * sy,
                      part.width() * sx, part.height() * sy);
        QRectF target = part;
        if (placed.exact) {
            source = QRectF(source.toRect());
            target = QRectF(part.topLeft(), source.size() / placed.scale);
        }
        node->pieces.push_back({image, target, source, {}, opaque});
    };
    const std::vector<Shown> &hot = brightShown(placed);
    // The numbers panel lies between the dim strips and the bright ones: what a bright strip or count covers of
    // it is painted in the bright layer, above the panel, and the rest with the dim layer, so that the screen
    // outside the panel is painted in one pass. Scaled as it is being animated, the layers stay as they stand.
    const QRectF panel = placed.exact ? QRectF(placed.snapped(overlay_->position()),
                                               placed.snapped(overlay_->position() +
                                                              QPointF(overlay_->width(), overlay_->height())))
                                      : bounds;
    if (bright) {
        for (const Shown &each : hot) {
            piece(each, each.target.intersected(panel), false);
        }
    } else {
        node->pieces.push_back({{}, bounds, {}, SaverPalette::background, true});
        for (const Shown &each : shown(placed, false, frame_.now)) {
            // Painted over the background, every pixel of a dim strip is opaque.
            piece(each, each.target, true);
        }
        // Scaled as it is being animated, the bright layer draws them all.
        if (placed.exact) {
            for (const Shown &each : hot) {
                for (const QRectF &part : outside(each.target, panel)) {
                    piece(each, part, false);
                }
            }
        }
    }
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

void TokenRainView::releaseResources() {
    ++generation_;
}

} // namespace tarnwick

#include "moc_TokenRainView.cpp"
