#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace tarnwick {

// The measures and texts of the hire page's building blocks: the arched portrait, the role tile, the first-job
// copy box and the on-the-crew badge. Pure functions; the QML reaches them through the HireKit singleton.
class HireTiles {
public:
    // ---- The arch ----------------------------------------------------------------------------------------------

    // The arch: a `size` rectangle whose top corners are rounded (circular) with half its width and whose bottom
    // corners are square, shrunk by `inset` on every side (a line drawn just inside the edge follows the arch
    // inset by half its width). Empty when nothing is left of the rectangle.
    static QPainterPath archPath(const QSizeF &size, double inset = 0);
    // The same as SVG path data in the rectangle's own coordinates, for a Qt Quick Shapes path.
    static QString archPathData(double width, double height, double inset = 0);

    // The portrait's pixel size: the arch's height at the display's backing scale, rounded to the nearest
    // integer, halves away from zero (0 when there is nothing to decode).
    static int portraitPixels(double height, double scale);
    // The picture drawn into an arch of `frame` pixels: scaled to fill the frame keeping its aspect ratio,
    // centred, and cut to the arch; transparent outside it. A null picture when `image` or `frame` is empty.
    static QImage arched(const QImage &image, const QSize &frame);

    // The empty arch's plus and the fallback initial, in proportion to the arch's width.
    static double plusSize(double width) { return 0.34 * width; }
    static double initialSize(double width) { return 0.42 * width; }

    // The portrait's soft shadow: black at 13 %, softened over a ninth of the width, drawn as that many stacked
    // one-point rings (at least one).
    static constexpr double shadowOpacity = 0.13;
    static int shadowRings(double width);

    // The empty arch's dashed outline, in points.
    static constexpr double outlineWidth = 1.5;
    static constexpr double dashOn = 4;
    static constexpr double dashOff = 3;

    // ---- The tile ----------------------------------------------------------------------------------------------

    static constexpr double tileWidth = 104;
    static constexpr double tileRadius = 14;
    static constexpr double tileArchWidth = 62;
    static constexpr double tileArchHeight = 74;
    // A hired member's arch is faded.
    static double archOpacity(bool hired) { return hired ? 0.6 : 1.0; }
    // The tile's fill: the selected fill when selected (hovered or not), the hover fill while only hovered,
    // none otherwise.
    static QColor tileFill(bool selected, bool hovering, const QColor &selectedFill, const QColor &hoverFill);
    // The accent capsule at the tile's foot: 26 wide under the chosen tile, none under the others.
    static double capsuleWidth(bool selected) { return selected ? 26 : 0; }
    // What assistive technology reads for a tile: "<name>, <job>", with ", already on the crew" for a member who
    // is already hired.
    static QString tileLabel(const QString &name, const QString &job, bool hired);
    // The smallest share of their size a tile's name and job shrink to before they are cut.
    static constexpr double tileMinimumScale = 0.85;

    // ---- The first job and the badge -----------------------------------------------------------------------------

    static QString copyTitle(bool copied);
    // "Copied" while copied, else "Copy " followed by the text.
    static QString copyAccessibleName(const QString &text, bool copied);
    // The copy button's glyph: the tick while copied, else two overlapping sheets.
    static QString copyGlyph(bool copied);
    static QString onCrewTitle() { return QStringLiteral("On the crew"); }
    static QString onCrewTag() { return QStringLiteral("ON THE CREW"); }
};

// How many lines `text` takes when set as a scene headline (the brand face at 46 points, heavy, tracked -1.38, in
// a 400-point column), at least 1. Each text is measured once per process; main thread only.
int headlineLineCount(const QString &text);
// How many texts headlineLineCount has measured so far, for tests.
int headlineMeasureCount();

} // namespace tarnwick
