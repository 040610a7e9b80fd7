#include "crew/hiring/HireTiles.h"

#include "crew/views/CrewFaceFiles.h"
#include "ui/kit/BrandFonts.h"
#include "ui/kit/GlyphPaths.h"
#include "ui/kit/LanternTextFit.h"

#include <QHash>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// The two overlapping sheets of the copy button; rounder than the kit's own copy glyph.
constexpr const char *copySheets =
    "M9 10.5A1.5 1.5 0 0 1 10.5 9h7A1.5 1.5 0 0 1 19 10.5v7a1.5 1.5 0 0 1-1.5 1.5h-7A1.5 "
    "1.5 0 0 1 9 17.5ZM5 14.5v-8A1.5 1.5 0 0 1 6.5 5h8";

// The rectangle left of `size` shrunk by `inset`, and the radius of its top corners; false when nothing is left.
bool archFrame(const QSizeF &size, double inset, QRectF &rect, double &radius) {
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || !std::isfinite(inset)) {
        return false;
    }
    rect = QRectF(inset, inset, size.width() - 2 * inset, size.height() - 2 * inset);
    if (rect.width() <= 0 || rect.height() <= 0) {
        return false;
    }
    // A flat arch keeps its whole height: the corners are never taller than the rectangle.
    radius = std::min(rect.width() / 2, rect.height());
    return true;
}

QString number(double value) {
    return QString::number(value, 'g', 12);
}

int headlineMeasures = 0;

} // namespace

QPainterPath HireTiles::archPath(const QSizeF &size, double inset) {
    QRectF rect;
    double radius = 0;
    QPainterPath path;
    if (!archFrame(size, inset, rect, radius)) {
        return path;
    }
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + radius);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(rect.right() - radius, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * radius, rect.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    return path;
}

QString HireTiles::archPathData(double width, double height, double inset) {
    QRectF rect;
    double radius = 0;
    if (!archFrame(QSizeF(width, height), inset, rect, radius)) {
        return {};
    }
    const QString r = number(radius);
    return QStringLiteral("M%1 %2L%1 %3A%4 %4 0 0 1 %5 %6L%7 %6A%4 %4 0 0 1 %8 %3L%8 %2Z")
        .arg(number(rect.left()), number(rect.bottom()), number(rect.top() + radius), r, number(rect.left() + radius),
             number(rect.top()), number(rect.right() - radius), number(rect.right()));
}

int HireTiles::portraitPixels(double height, double scale) {
    return CrewFaceFiles::pixelsFor(height, scale);
}

QImage HireTiles::arched(const QImage &image, const QSize &frame) {
    if (image.isNull() || frame.isEmpty()) {
        return {};
    }
    QImage out(frame, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipPath(archPath(QSizeF(frame)));
    const double scale = std::max(double(frame.width()) / image.width(), double(frame.height()) / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    painter.drawImage(
        QRectF(QPointF((frame.width() - drawn.width()) / 2, (frame.height() - drawn.height()) / 2), drawn), image);
    return out;
}

int HireTiles::shadowRings(double width) {
    const double rings = std::isfinite(width) ? std::round(width / 9) : 1;
    return int(std::clamp(rings, 1.0, 64.0));
}

QColor HireTiles::tileFill(bool selected, bool hovering, const QColor &selectedFill, const QColor &hoverFill) {
    if (selected) {
        return selectedFill;
    }
    return hovering ? hoverFill : QColor(Qt::transparent);
}

QString HireTiles::tileLabel(const QString &name, const QString &job, bool hired) {
    QString label = name + QStringLiteral(", ") + job;
    if (hired) {
        label += QStringLiteral(", already on the crew");
    }
    return label;
}

QString HireTiles::copyTitle(bool copied) {
    return copied ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

QString HireTiles::copyAccessibleName(const QString &text, bool copied) {
    return copied ? QStringLiteral("Copied") : QStringLiteral("Copy ") + text;
}

QString HireTiles::copyGlyph(bool copied) {
    return QString::fromLatin1(copied ? GlyphPaths::checkMark : copySheets);
}

int headlineLineCount(const QString &text) {
    static QHash<QString, int> counts;
    const auto known = counts.constFind(text);
    if (known != counts.constEnd()) {
        return *known;
    }
    // The scene's own title font: the brand face heavy, or the system font heavy when the face is missing.
    QFont font = BrandFonts::sans(46, QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.38);
    ++headlineMeasures;
    const int lines = LanternTextFit::layout(text, font, 400).lines;
    const int count = lines < 2 ? 1 : lines;
    counts.insert(text, count);
    return count;
}

int headlineMeasureCount() {
    return headlineMeasures;
}

} // namespace tarnwick
