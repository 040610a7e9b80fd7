#include "CrewArchKit.h"

#include "crew/views/CrewFaceFiles.h"
#include "crew/views/CrewSection.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tarnwick {

CrewArchImageProvider::CrewArchImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage CrewArchImageProvider::arched(const QImage &image, int pixels, double heightPoints) {
    if (image.isNull() || pixels <= 0 || heightPoints <= 0) {
        return {};
    }
    const double scale = pixels / heightPoints;
    const QSize frame(std::max(1, static_cast<int>(std::lround(CrewSection::archWidth * scale))), pixels);
    QImage out(frame, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double radius = CrewSection::archWidth / 2 * scale;
    QPainterPath arch;
    arch.moveTo(0, frame.height());
    arch.lineTo(0, radius);
    arch.arcTo(QRectF(0, 0, 2 * radius, 2 * radius), 180, -90);
    arch.lineTo(frame.width() - radius, 0);
    arch.arcTo(QRectF(frame.width() - 2 * radius, 0, 2 * radius, 2 * radius), 90, -90);
    arch.lineTo(frame.width(), frame.height());
    arch.closeSubpath();
    painter.setClipPath(arch);
    // Scaled to fill, its aspect kept; the overflow is cut evenly on both sides.
    const QSize filled = image.size().scaled(frame, Qt::KeepAspectRatioByExpanding);
    painter.drawImage(QRectF((frame.width() - filled.width()) / 2.0, (frame.height() - filled.height()) / 2.0,
                             filled.width(), filled.height()),
                      image);
    return out;
}

QImage CrewArchImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    Q_UNUSED(requestedSize)
    // "<pixels>/<height>/<key>"; the thumbnail was decoded by archSource() on the main thread.
    const QStringList parts = id.split(u'/');
    QImage image;
    if (parts.size() == 3) {
        image = arched(CrewFaceFiles::cached(QUrl::fromPercentEncoding(parts[2].toUtf8())), parts[0].toInt(),
                       parts[1].toDouble());
    }
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

CrewArchKit::CrewArchKit(QQmlEngine *engine, QObject *parent)
    : QObject(parent) {
    if (engine != nullptr && engine->imageProvider(QStringLiteral("crewarch")) == nullptr) {
        engine->addImageProvider(QStringLiteral("crewarch"), new CrewArchImageProvider);
    }
}

CrewArchKit *CrewArchKit::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    Q_UNUSED(jsEngine)
    return new CrewArchKit(qmlEngine);
}

int CrewArchKit::archPixels(double height, double scale) const {
    return CrewSection::archPixels(height, scale);
}

QString CrewArchKit::archInitial(const QString &name) const {
    return CrewSection::archInitial(name);
}

QString CrewArchKit::archSource(const QString &face, int pixels, double height) const {
    if (face.isEmpty() || pixels <= 0) {
        return {};
    }
    const QString file = CrewFaceFiles::imageFile(face);
    if (file.isEmpty() || CrewFaceFiles::thumbnailOfFile(file, pixels).isNull()) {
        return {};
    }
    return QStringLiteral("image://crewarch/%1/%2/").arg(pixels).arg(height) +
           QString::fromLatin1(QUrl::toPercentEncoding(CrewFaceFiles::cacheKey(file, pixels)));
}

} // namespace tarnwick

#include "moc_CrewArchKit.cpp"
