#pragma once

#include "saver/SaverStyleView.h"
#include "saver/TokenRain.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QRectF>

class QQuickWindow;

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

class TokenRainOverlay;
class TokenRainBrightLayer;

// The token-rain design. The glyph strips are painted once per size and scale shown at (100 images: five
// lengths, dim and three tints, five variants each) and become textures; every frame only moves one texture node per
// column, its y read from the column's fall, so a frame draws no text or image. Dim strips are this item's own nodes,
// below the numbers panel (a child); bright strips and their counts are a child above the panel.
class TokenRainView : public QQuickItem, public SaverStyleView {
    Q_OBJECT

public:
    // `clock` is a monotonic clock in seconds, `uniform` a source of values in [0, 1]; the system's by default.
    explicit TokenRainView(QQuickItem *parent = nullptr, std::function<double()> clock = {},
                           std::function<double()> uniform = {});
    ~TokenRainView() override;

    void updateSnapshot(const std::optional<ScreensaverSnapshot> &snapshot, double tokensPerMinute, bool live) override;
    void liveEvent(qint64 tokens, const QString &source, const QString &kind) override;
    void tick() override;
    QQuickItem *item() override { return this; }

    TokenRain &rain() { return rain_; }
    const TokenRain &rain() const { return rain_; }
    TokenRainOverlay *overlay() const { return overlay_; }

    // The cached strips of a length: dim, or of a tint.
    const std::vector<QImage> &strips(int length, std::optional<TokenRain::Tint> tint = std::nullopt) const;
    // The backing scale the strips were painted at.
    double backingScale() const { return scale_; }
    // Where column `i` shows its strip and its count at `now`, unflipped; none while it shows nothing there.
    std::optional<QRectF> stripFrame(std::size_t i, double now) const;
    std::optional<QRectF> labelFrame(std::size_t i, double now) const;
    // Seconds spent in the last rebuild of the strips.
    double rebuildSeconds() const { return rebuildSeconds_; }
    // On the software renderer, whether a layer whose strips fall on whole pixels is composed by rows (the
    // default) or drawn with the painter, and how many layer frames were composed by rows.
    void setComposeByRows(bool rows);
    int rowFrames() const { return *rowFrames_; }

    // One strip image: `length` glyphs of a `glyph`-point cell at a backing scale, dim or of a tint with a glow
    // margin of `pad` points on each side; a null image when it cannot be made.
    static QImage strip(int length, double glyph, double scale, std::optional<TokenRain::Tint> tint, double pad,
                        const std::function<double()> &uniform);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void releaseResources() override;

private:
    friend class TokenRainBrightLayer;

    void rebuild();
    // Paints every strip at `scale` device pixels a point.
    void paintStrips(double scale);
    // Keeps the count images of the bright strips still falling at `now`, painting those missing.
    void keepLabels(double now);
    // The device pixels a point of this view takes on the screen: the window's pixel ratio times the scale the
    // view is shown at; 2 without a window.
    double pixelScale() const;
    // How the view is shown: on which renderer, at what scale, and whether its strips fall on whole device pixels.
    struct Placement {
        bool software = false;
        bool exact = false;
        QRectF unit; // a point of the view in the scene
        double dpr = 1;
        double scale = 2; // the strips' pixels a point
        // `point` on whole device pixels where the strips are; `rect` moved there, at `image`'s size if given.
        QPointF snapped(QPointF point) const;
        QRectF snapped(QRectF rect, const QImage *image) const;
    };
    // A strip or a count on show, where it is drawn in the view.
    struct Shown {
        std::size_t column;
        const QImage *image;
        QRectF target;
        bool label;
    };
    Placement placement(QQuickWindow *view) const;
    // The strips of the dim or the bright layer on show at `now`, the counts after the strips.
    std::vector<Shown> shown(const Placement &placed, bool bright, double now) const;
    // The bright strips and counts of the frame being synchronised, the same for both layers: read apart, they
    // would be placed at two moments, a pixel apart now and then where a strip crosses from one to the other.
    const std::vector<Shown> &brightShown(const Placement &placed);
    QSGNode *columnNodes(QSGNode *old, bool bright);
    // The layer as one node that paints itself, for the software renderer.
    QSGNode *paintedLayer(QSGNode *old, bool bright, const Placement &placed, QQuickWindow *view);
    const QImage &labelImage(TokenRain::Tint tint, qint64 tokens);
    const QImage *image(const TokenRain::Fall &fall) const;

    std::function<double()> clock_;
    QElapsedTimer monotonic_;
    TokenRain rain_;
    // Scales within this ratio of each other count as one.
    static constexpr double exactScale = 1e-3;
    double scale_ = 2;
    double lastPixelScale_ = 2;
    std::array<std::vector<QImage>, TokenRain::lengths.size()> dim_;
    std::array<std::array<std::vector<QImage>, TokenRain::lengths.size()>, 3> hot_;
    QHash<QString, QImage> labels_;
    double rebuildSeconds_ = 0;
    int generation_ = 0; // counts rebuilds, so that the nodes drop stale textures
    bool composeByRows_ = true;
    // Counts the window's synchronisations, on the thread that makes them.
    std::atomic<int> syncs_{0};
    QMetaObject::Connection syncing_;
    // Counts the changes of what the rain shows: its falls, strips and counts.
    int revision_ = 0;
    struct {
        int sync = -1;
        int revision = -1;
        double now = 0;
        std::vector<Shown> bright;
    } frame_;
    std::shared_ptr<std::atomic<int>> rowFrames_ = std::make_shared<std::atomic<int>>(0);
    TokenRainOverlay *overlay_ = nullptr;
    TokenRainBrightLayer *bright_ = nullptr;
};

} // namespace tarnwick
