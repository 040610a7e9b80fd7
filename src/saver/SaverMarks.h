#pragma once

#include "saver/Ink.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace tarnwick {

// One thing a drawn design paints, in the design's unflipped coordinates (origin at the lower left, y up). The
// designs lay themselves out as a list of marks, which the tests read and paint() turns into QPainter calls, so
// the geometry is decided in one place and drawn in another.
struct SaverMark {
    enum class Kind { fill, text, arc, image };
    Kind kind = Kind::fill;
    QString role;     // what the mark is, for the tests: "heading", "card", "ring.arc", ...
    QRectF frame;     // fill, text and image: lower-left corner and size; arc: the circle's bounding square
    QColor color;     // fill colour, text colour or stroke colour
    qreal radius = 0; // fill: corner radius
    // Text.
    QString text;
    QFont font;
    // Arc: from `startDegrees`, turning by `spanDegrees` (negative: clockwise), 0° at three o'clock.
    qreal lineWidth = 0;
    qreal startDegrees = 0;
    qreal spanDegrees = 360;
    bool roundCaps = false;
    // Image, drawn without smoothing.
    QImage image;

    // The top edge of a text, in unflipped coordinates.
    qreal top() const { return frame.y() + frame.height(); }
};

// Builds a design's marks; every text is measured with the font it is drawn in.
class SaverMarks {
public:
    // A text whose top edge lies at `top`: its frame is (x, top − height, width, height) of the string's size.
    // The mark keeps the font it is drawn with, designFont() of the one given.
    SaverMark &text(const QString &role, const QString &text, const QFont &font, const QColor &color, qreal x,
                    qreal top);
    SaverMark &text(const QString &role, const InkText &ink, qreal x, qreal top);
    // The same, its right edge at `right`.
    SaverMark &textRight(const QString &role, const QString &text, const QFont &font, const QColor &color, qreal right,
                         qreal top);
    SaverMark &fill(const QString &role, const QRectF &rect, const QColor &color, qreal radius = 0);
    SaverMark &arc(const QString &role, QPointF centre, qreal radius, qreal lineWidth, qreal startDegrees,
                   qreal spanDegrees, const QColor &color, bool roundCaps);
    SaverMark &image(const QString &role, const QImage &image, const QRectF &rect);
    void add(SaverMark mark) { marks_.push_back(std::move(mark)); }

    // The designs give font sizes in their own points, one to a view pixel; SaverFonts and Ink hand out Qt
    // points, which Qt turns into pixels at the logical 96 dpi. This is the font to draw such a size with:
    // three quarters of it in Qt's points, so that a 100-point figure is 100 pixels high at 96 dpi (and grows
    // with a desktop that raises its font dpi, as its user asked).
    static QFont designFont(QFont font);

    // The size of a text as it is drawn: its advance and the font's line height.
    static QSizeF measure(const QString &text, const QFont &font);

    const std::vector<SaverMark> &marks() const { return marks_; }
    std::vector<SaverMark> take() { return std::move(marks_); }

    // Paints `marks` in an item `boundsHeight` high (Qt's flipped coordinates). A mark wholly outside the
    // painter's clip is skipped, so a repaint of one part shapes no text of the others.
    static void paint(QPainter &painter, const std::vector<SaverMark> &marks, qreal boundsHeight);
    // Where a mark paints, in flipped coordinates: its frame, with room for a stroke and for glyphs that reach
    // past their advance.
    static QRectF paintedArea(const SaverMark &mark, qreal boundsHeight);

private:
    std::vector<SaverMark> marks_;
};

// The small texts the drawn designs share.
namespace SaverText {
// `percent` clamped to 0 … 100 (a NaN counts as 0).
double clampedPercent(double percent);
// "~" when the quota is not the vendor's own reading, then the clamped percentage rounded (halves away from
// zero), then "%": "43%", "~43%".
QString percent(double percent, bool isRealQuota);
// The time left until `resetsAt`, or none when it is absent or not later than `now`: "2h 5m" from an hour on,
// else whole minutes and at least one, "59m", "1m".
std::optional<QString> timeLeft(const std::optional<QDateTime> &resetsAt, const QDateTime &now);
// The first `count` user-perceived characters of `text`, cut without an ellipsis.
QString graphemes(const QString &text, int count);
// A double truncated toward zero, as a 64-bit count (NaN reads 0; beyond the range, the range's end).
qint64 truncated(double value);
} // namespace SaverText

} // namespace tarnwick
