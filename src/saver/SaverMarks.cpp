#include "saver/SaverMarks.h"

#include "saver/SaverGeometry.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

QFont SaverMarks::designFont(QFont font) {
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() * 72.0 / 96.0);
    }
    return font;
}

QSizeF SaverMarks::measure(const QString &text, const QFont &font) {
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

SaverMark &SaverMarks::text(const QString &role, const QString &text, const QFont &given, const QColor &color, qreal x,
                            qreal top) {
    const QFont font = designFont(given);
    const QSizeF size = measure(text, font);
    SaverMark mark;
    mark.kind = SaverMark::Kind::text;
    mark.role = role;
    mark.frame = QRectF(x, top - size.height(), size.width(), size.height());
    mark.color = color;
    mark.text = text;
    mark.font = font;
    marks_.push_back(std::move(mark));
    return marks_.back();
}

SaverMark &SaverMarks::text(const QString &role, const InkText &ink, qreal x, qreal top) {
    return text(role, ink.text, ink.font, ink.color, x, top);
}

SaverMark &SaverMarks::textRight(const QString &role, const QString &text, const QFont &font, const QColor &color,
                                 qreal right, qreal top) {
    return this->text(role, text, font, color, right - measure(text, designFont(font)).width(), top);
}

SaverMark &SaverMarks::fill(const QString &role, const QRectF &rect, const QColor &color, qreal radius) {
    SaverMark mark;
    mark.kind = SaverMark::Kind::fill;
    mark.role = role;
    mark.frame = rect;
    mark.color = color;
    mark.radius = radius;
    marks_.push_back(std::move(mark));
    return marks_.back();
}

SaverMark &SaverMarks::arc(const QString &role, QPointF centre, qreal radius, qreal lineWidth, qreal startDegrees,
                           qreal spanDegrees, const QColor &color, bool roundCaps) {
    SaverMark mark;
    mark.kind = SaverMark::Kind::arc;
    mark.role = role;
    mark.frame = QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    mark.color = color;
    mark.lineWidth = lineWidth;
    mark.startDegrees = startDegrees;
    mark.spanDegrees = spanDegrees;
    mark.roundCaps = roundCaps;
    marks_.push_back(std::move(mark));
    return marks_.back();
}

SaverMark &SaverMarks::image(const QString &role, const QImage &image, const QRectF &rect) {
    SaverMark mark;
    mark.kind = SaverMark::Kind::image;
    mark.role = role;
    mark.frame = rect;
    mark.image = image;
    marks_.push_back(std::move(mark));
    return marks_.back();
}

QRectF SaverMarks::paintedArea(const SaverMark &mark, qreal boundsHeight) {
    const QRectF rect = SaverGeometry::rect(mark.frame, boundsHeight);
    switch (mark.kind) {
    case SaverMark::Kind::arc:
        return rect.adjusted(-mark.lineWidth, -mark.lineWidth, mark.lineWidth, mark.lineWidth);
    case SaverMark::Kind::text: {
        // Italic overhang and antialiasing reach a little past the advance and the line.
        const qreal room = std::max<qreal>(2, rect.height() / 4);
        return rect.adjusted(-room, -room, room, room);
    }
    case SaverMark::Kind::fill:
    case SaverMark::Kind::image:
        break;
    }
    return rect.adjusted(-1, -1, 1, 1);
}

void SaverMarks::paint(QPainter &painter, const std::vector<SaverMark> &marks, qreal boundsHeight) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const std::optional<QRectF> clip =
        painter.hasClipping() ? std::optional<QRectF>(painter.clipBoundingRect()) : std::nullopt;
    for (const SaverMark &mark : marks) {
        if (clip && !clip->intersects(paintedArea(mark, boundsHeight))) {
            continue;
        }
        const QRectF rect = SaverGeometry::rect(mark.frame, boundsHeight);
        switch (mark.kind) {
        case SaverMark::Kind::fill:
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark.color);
            if (mark.radius > 0) {
                painter.drawRoundedRect(rect, mark.radius, mark.radius);
            } else {
                painter.drawRect(rect);
            }
            break;
        case SaverMark::Kind::text: {
            painter.setFont(mark.font);
            painter.setPen(mark.color);
            const QFontMetricsF metrics(mark.font);
            painter.drawText(SaverGeometry::textBaseline(mark.frame.x(), mark.top(), boundsHeight, metrics), mark.text);
            break;
        }
        case SaverMark::Kind::arc: {
            QPen pen(mark.color, mark.lineWidth);
            pen.setCapStyle(mark.roundCaps ? Qt::RoundCap : Qt::FlatCap);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            // Qt's angles turn counter-clockwise as seen on screen, like the unflipped ones.
            if (std::abs(mark.spanDegrees) >= 360) {
                painter.drawEllipse(rect);
            } else {
                QPainterPath path;
                path.arcMoveTo(rect, mark.startDegrees);
                path.arcTo(rect, mark.startDegrees, mark.spanDegrees);
                painter.drawPath(path);
            }
            break;
        }
        case SaverMark::Kind::image:
            if (!mark.image.isNull() && !rect.isEmpty()) {
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(rect, mark.image);
                painter.restore();
            }
            break;
        }
    }
}

namespace SaverText {

double clampedPercent(double percent) {
    if (!(percent > 0)) {
        return 0;
    }
    return std::min(percent, 100.0);
}

QString percent(double value, bool isRealQuota) {
    const auto whole = static_cast<long long>(std::round(clampedPercent(value)));
    return (isRealQuota ? QString() : QStringLiteral("~")) + QString::number(whole) + QLatin1Char('%');
}

std::optional<QString> timeLeft(const std::optional<QDateTime> &resetsAt, const QDateTime &now) {
    if (!resetsAt || !resetsAt->isValid() || !(*resetsAt > now)) {
        return std::nullopt;
    }
    const qint64 minutes = now.secsTo(*resetsAt) / 60;
    if (minutes > 59) {
        return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
    }
    return QStringLiteral("%1m").arg(std::max<qint64>(minutes, 1));
}

QString graphemes(const QString &text, int count) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) {
            return text;
        }
        end = next;
        ++seen;
    }
    return text.left(end);
}

qint64 truncated(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 9223372036854775808.0) {
        return std::numeric_limits<qint64>::max();
    }
    if (value <= -9223372036854775808.0) {
        return std::numeric_limits<qint64>::min();
    }
    return static_cast<qint64>(std::trunc(value));
}

} // namespace SaverText

} // namespace tarnwick
