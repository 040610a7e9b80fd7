#pragma once

#include "app/StatusItemState.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>

#include <array>

class QPainter;

namespace tarnwick {

// One image of the menu-bar item: the ring gauge of the highest quota percentage, the mascot mark while no
// source is known, the warning triangle while the service blocks this version, or the picture of a symbol of the
// title that a feature's piece draws (its StatusItemMark). A small value that draws itself on request, at
// whatever size a host asks for.
//
// Panel hosts on Linux do not tint icons the way a template image is tinted, so the monochrome forms (the
// mascot and a gauge below the warning mark) are drawn for the panel they sit on: black ink with alpha on a
// light panel, white ink with alpha on a dark one. The warning forms use the danger colour of that
// appearance, a symbol's picture its own colour on both.
class StatusItemImage {
public:
    enum class Kind { gauge, mascot, warning, mark };
    // The panel behind the icon: its ink is black on light panels and white on dark ones.
    enum class Panel { light, dark };

    // Design sizes, in points: the gauge and warning images are 16 square, the mascot 15 (centred in 16); a
    // symbol's picture is the size its mark gives (16 when it gives none).
    static constexpr qreal iconSize = 16;
    static constexpr qreal mascotSize = 15;
    // The gauge: its ring inset from each edge, the line width of track and arc, and the warning mark.
    static constexpr qreal gaugeInset = 2;
    static constexpr qreal gaugeLineWidth = 2.4;
    static constexpr double gaugeWarnPercent = 80;
    // The sizes panel hosts ask for, in pixels; icon() holds each at 1x and 2x.
    static constexpr std::array<int, 5> hostSizes{16, 22, 24, 32, 48};

    // The warning triangle's path data, in a 24-unit box, stroked.
    static const char *warningPath();

    // The icon for a state: the warning triangle while blocked, else the mascot without a percentage, else
    // the gauge.
    static StatusItemImage forState(const StatusItemState &state);
    static StatusItemImage gauge(double percent);
    static StatusItemImage mascot();
    static StatusItemImage warning();
    // The picture of a title's symbol, said in its words; nothing is drawn for a symbol without a mark.
    static StatusItemImage of(const StatusItemSymbol &symbol);

    Kind kind() const { return kind_; }
    double percent() const { return percent_; }
    // A gauge from 80 percent on (the unrounded figure: 79.5 does not warn).
    bool warns() const { return kind_ == Kind::gauge && percent_ >= gaugeWarnPercent; }
    // Monochrome ink that the panel's colour decides: the mascot and a gauge that does not warn.
    bool isTemplate() const;
    // "Tarnwick, 62 percent used", "Tarnwick", "Update required" or a symbol's words.
    QString accessibleDescription() const;
    // The image's size in points: 16 square, or a symbol's mark's own.
    qreal designSize() const { return kind_ == Kind::mark && mark_.size > 0 ? mark_.size : iconSize; }

    // The image drawn into a square of `pixelSize` logical pixels at `devicePixelRatio`: a premultiplied ARGB
    // image of pixelSize × ratio pixels on a transparent ground, carrying that ratio. A null image for a size
    // or ratio that is not positive or would exceed 4,096 pixels.
    QImage image(int pixelSize, qreal devicePixelRatio = 1, Panel panel = Panel::light) const;
    // Every host size at 1x and 2x.
    QIcon icon(Panel panel = Panel::light) const;

    // Draws into `painter` with the design box (designSize() points square) mapped onto `rect`.
    void draw(QPainter *painter, const QRectF &rect, Panel panel = Panel::light) const;
    // The gauge itself in the painter's units (a 16-unit `rect` for the design): the track ring inset by 2,
    // and from the top clockwise an arc of the percentage's share of the turn (a full ring above 100,
    // nothing at 0 or below).
    static void drawGauge(QPainter *painter, bool warn, const QRectF &rect, double percent, Panel panel);

    bool operator==(const StatusItemImage &) const = default;

private:
    StatusItemImage(Kind kind, double percent)
        : kind_(kind)
        , percent_(percent) {}

    Kind kind_ = Kind::mascot;
    double percent_ = 0;
    // A symbol's picture and words.
    StatusItemMark mark_;
    QString spoken_;
};

} // namespace tarnwick
