#pragma once

#include "saver/DenScene.h"
#include "saver/DenSprites.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// Draws the den design: owns the simulation, reads the pixel-art sprites once, and maps the scene onto a fixed
// stack of layers whenever render() is called. The layers become scene-graph nodes in the same back-to-front
// order (backdrop, kelp, shadows, the twelve pile slots, falling shells, Pemble, the carried shell, effects,
// caption): a texture node per sprite layer with nearest-neighbour filtering, a rectangle node per shadow,
// speck, letter cell and bubble edge. Layers are pooled and hidden, never removed, and a property is written
// only when its value changes, so a still scene costs no node updates.
//
// The owner gives the view a size of the scene's 900:460 aspect ratio, sets the caption, writes the scene's
// rate and mode, steps the scene and then calls render() on each frame step.
class DenView : public QQuickItem {
    Q_OBJECT

public:
    // One layer as render() leaves it. Frames are in the view's points with the origin at the lower left and
    // y up, like the scene.
    struct Layer {
        enum class Kind { sprite, fill };
        Kind kind = Kind::sprite;
        QRectF frame;
        QImage contents; // sprite layers; null shows nothing
        QColor color;    // fill layers
        qreal opacity = 1;
        bool hidden = false;

        // An animated frame change glides from `from`, starting at `glideStart` on the view's clock.
        QRectF from;
        double glideStart = -1;
        bool dirty = true;
    };

    // The scene's time step in seconds.
    static constexpr double glideSeconds = 1.0 / 15;
    // On Qt Quick's software renderer, which draws every frame asked for as soon as it is asked (no screen paces
    // it), how long after a frame in the middle of a glide the view asks for the next one itself: a little longer
    // than the saver's frame step there, so that a stepped view draws only its steps and a slower one (the app's
    // previews) one frame between two steps. Elsewhere the next frame is asked for at once.
    static constexpr int softwareGlideFrameMs = 42;
    static constexpr int pileSlots = 12;

    explicit DenView(QQuickItem *parent = nullptr, const SaverAssets &assets = SaverAssets());
    ~DenView() override;

    DenScene &scene() { return scene_; }
    const DenScene &scene() const { return scene_; }

    // The caption's type scale: its font is 12 × unit points.
    qreal unit() const { return unit_; }
    void setUnit(qreal unit) { unit_ = unit; }
    const QString &caption() const { return caption_; }
    void setCaption(const QString &caption) { caption_ = caption; }
    bool showsCaption() const { return showsCaption_; }
    void setShowsCaption(bool shows) { showsCaption_ = shows; }

    // Maps the scene and the caption onto the layers. Animated: changed positions and sizes glide linearly over
    // 1/15 s; contents, opacity, colour and visibility change at once, and a layer coming into view takes its
    // frame at once. Nothing happens while the view has no positive size.
    void render(bool animated = false);

    // Seconds spent in render() and the number of completed renders, on a monotonic clock; they only grow.
    double drawSeconds() const { return drawSeconds_; }
    qint64 drawCount() const { return drawCount_; }

    // What the layers show, for the principal view's checks and the tests.
    const DenSprites &sprites() const { return sprites_; }
    const Layer &backdropLayer() const { return backdrop_[0]; }
    const std::vector<Layer> &kelpLayers() const { return kelp_; }
    const std::vector<Layer> &shadowLayers() const { return shadows_.layers; }
    const std::vector<Layer> &pileLayers() const { return pile_; }
    const std::vector<Layer> &fallingLayers() const { return falling_.layers; }
    const Layer &pembleLayer() const { return pemble_[0]; }
    const Layer &carriedLayer() const { return carried_[0]; }
    const std::vector<Layer> &effectLayers() const { return effects_.layers; }
    const Layer &captionLayer() const { return captionLayer_[0]; }
    // The name of the pose Pemble shows; empty before the first render.
    const QString &pose() const { return pose_; }
    // The backing scale the backdrop and caption were made for.
    double backingScale() const { return scale_; }
    // The cached backdrops (sign on, sign off) for the current size and scale.
    const std::optional<QImage> &backdrop(bool signOn) const { return backdrops_[signOn ? 1 : 0]; }
    // How often a backdrop was painted, the caption laid out, and a layer property written.
    int backdropPaints() const { return backdropPaints_; }
    int captionBuilds() const { return captionBuilds_; }
    qint64 layerWrites() const { return layerWrites_; }
    // Where a layer's frame is shown at `now` on the view's clock, in the middle of a glide or after it.
    static QRectF presentedFrame(const Layer &layer, double now);

    // A frame the view asked for itself to carry a glide on, on the software renderer, is due; how often such a
    // frame was asked for.
    bool glideFramePending() const { return glideFrame_.isActive(); }
    qint64 glideFramesAsked() const { return glideFramesAsked_; }

    // The clock the glides run on, in seconds; a monotonic clock unless replaced.
    void setClock(std::function<double()> clock) { clock_ = std::move(clock); }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void releaseResources() override;

private:
    struct Pool {
        std::vector<Layer> layers;
        std::size_t used = 0;
    };
    struct KelpBand {
        QImage image;
        int start = 0;
        int rows = 0;
    };

    Layer &next(Pool &pool, Layer::Kind kind);
    void end(Pool &pool);

    // Writes that count only when the value changes.
    void setFrame(Layer &layer, const QRectF &frame, bool glides = true);
    void setContents(Layer &layer, const QImage &image);
    void setOpacity(Layer &layer, qreal opacity);
    void setHidden(Layer &layer, bool hidden);
    void setColor(Layer &layer, const QColor &color);
    void place(Layer &layer, const QImage &image, const QRectF &frame, qreal alpha);
    void fill(Layer &layer, const QColor &color, const QRectF &frame, qreal alpha);
    // A sprite centred at a scene point, `pixel` scene units a sprite pixel; a zero frame when it is missing.
    QRectF centred(const QImage &image, double cx, double cy, double pixel = DenGrid::pixel) const;
    QRectF scaled(double x, double y, double w, double h) const;

    void renderBackdrop();
    void renderKelp();
    void renderShadows();
    void renderShells();
    void renderPemble();
    void renderEffects();
    void renderCaption();
    void buildCaption();

    QImage shell(int kind) const;

    DenScene scene_;
    qreal unit_ = 1;
    QString caption_;
    bool showsCaption_ = true;
    double drawSeconds_ = 0;
    qint64 drawCount_ = 0;

    DenSprites sprites_;
    std::array<QImage, DenScene::shellKinds> shells_;
    std::array<QImage, 4> walk_;
    std::array<QImage, 4> carry_;
    std::vector<KelpBand> kelpBands_;
    std::array<std::optional<QImage>, 2> backdrops_;
    QString backdropKey_;
    QString captionKey_;
    QImage captionImage_;
    QSizeF captionSize_; // ceil(text width) + 2 by ceil(text height), in points

    std::vector<Layer> backdrop_;
    std::vector<Layer> kelp_;
    Pool shadows_;
    std::vector<Layer> pile_;
    Pool falling_;
    std::vector<Layer> pemble_;
    std::vector<Layer> carried_;
    Pool effects_;
    std::vector<Layer> captionLayer_;
    QString pose_;

    double k_ = 1;
    double scale_ = 1;
    bool animated_ = false;
    double now_ = 0;
    double glidesUntil_ = -1;
    bool changed_ = true;
    bool resourcesChanged_ = true;
    int backdropPaints_ = 0;
    int captionBuilds_ = 0;
    qint64 layerWrites_ = 0;

    QElapsedTimer monotonic_;
    std::function<double()> clock_;
    QTimer glideFrame_;
    bool glideFrameAsked_ = false; // the last frame started glideFrame_
    qint64 glideFramesAsked_ = 0;
};

} // namespace tarnwick
