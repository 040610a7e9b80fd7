#include "crew/hiring/HireKit.h"

#include "crew/hiring/HireTiles.h"
#include "crew/views/CrewFaceFiles.h"

#include <QQmlEngine>
#include <QUrl>

namespace tarnwick {

HireArchImageProvider::HireArchImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage HireArchImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    Q_UNUSED(requestedSize)
    QImage image;
    const qsizetype cut = id.lastIndexOf(QLatin1Char('/'));
    const QStringList frame = cut < 0 ? QStringList() : id.mid(cut + 1).split(QLatin1Char('x'));
    if (frame.size() == 2) {
        bool wide = false;
        bool high = false;
        const int width = frame[0].toInt(&wide);
        const int height = frame[1].toInt(&high);
        // Synchronous images load on the main thread, where the crew faces keep their thumbnails.
        if (wide && high && width > 0 && height > 0 && width <= 4096 && height <= 4096) {
            image = HireTiles::arched(CrewFaceFiles::cached(QUrl::fromPercentEncoding(id.left(cut).toUtf8())),
                                      QSize(width, height));
        }
    }
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

HireKit::HireKit(QQmlEngine *engine, QObject *parent)
    : QObject(parent) {
    if (engine != nullptr && engine->imageProvider(QStringLiteral("hirearch")) == nullptr) {
        engine->addImageProvider(QStringLiteral("hirearch"), new HireArchImageProvider);
    }
}

HireKit *HireKit::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine) {
    Q_UNUSED(jsEngine)
    return new HireKit(qmlEngine);
}

double HireKit::tileWidth() const {
    return HireTiles::tileWidth;
}

double HireKit::tileRadius() const {
    return HireTiles::tileRadius;
}

double HireKit::tileArchWidth() const {
    return HireTiles::tileArchWidth;
}

double HireKit::tileArchHeight() const {
    return HireTiles::tileArchHeight;
}

double HireKit::tileMinimumScale() const {
    return HireTiles::tileMinimumScale;
}

double HireKit::shadowOpacity() const {
    return HireTiles::shadowOpacity;
}

double HireKit::outlineWidth() const {
    return HireTiles::outlineWidth;
}

QList<qreal> HireKit::dashPattern() const {
    return {HireTiles::dashOn / HireTiles::outlineWidth, HireTiles::dashOff / HireTiles::outlineWidth};
}

QString HireKit::onCrewTitle() const {
    return HireTiles::onCrewTitle();
}

QString HireKit::onCrewTag() const {
    return HireTiles::onCrewTag();
}

QString HireKit::archPath(double width, double height, double inset) const {
    return HireTiles::archPathData(width, height, inset);
}

int HireKit::portraitPixels(double height, double scale) const {
    return HireTiles::portraitPixels(height, scale);
}

QString HireKit::archSource(const QString &face, double width, double height, double scale) const {
    const int pixels = HireTiles::portraitPixels(height, scale);
    const int frameWidth = CrewFaceFiles::pixelsFor(width, scale);
    if (face.isEmpty() || pixels <= 0 || frameWidth <= 0) {
        return {};
    }
    const QString file = CrewFaceFiles::imageFile(face);
    if (file.isEmpty() || CrewFaceFiles::thumbnailOfFile(file, pixels).isNull()) {
        return {};
    }
    return QStringLiteral("image://hirearch/") +
           QString::fromLatin1(QUrl::toPercentEncoding(CrewFaceFiles::cacheKey(file, pixels))) + QLatin1Char('/') +
           QString::number(frameWidth) + QLatin1Char('x') + QString::number(pixels);
}

QString HireKit::initial(const QString &name) const {
    return CrewFaceFiles::initial(name);
}

double HireKit::plusSize(double width) const {
    return HireTiles::plusSize(width);
}

double HireKit::initialSize(double width) const {
    return HireTiles::initialSize(width);
}

int HireKit::shadowRings(double width) const {
    return HireTiles::shadowRings(width);
}

double HireKit::archOpacity(bool hired) const {
    return HireTiles::archOpacity(hired);
}

QColor HireKit::tileFill(bool selected, bool hovering, const QColor &selectedFill, const QColor &hoverFill) const {
    return HireTiles::tileFill(selected, hovering, selectedFill, hoverFill);
}

double HireKit::capsuleWidth(bool selected) const {
    return HireTiles::capsuleWidth(selected);
}

QString HireKit::tileLabel(const QString &name, const QString &job, bool hired) const {
    return HireTiles::tileLabel(name, job, hired);
}

int HireKit::headlineLineCount(const QString &text) const {
    return tarnwick::headlineLineCount(text);
}

} // namespace tarnwick

#include "moc_HireKit.cpp"
