/*
 * Paints a picture scaled to cover its item and clipped to rounded corners. Setting the source
 * loads the picture at once through a cache shared by all items; each setter that changes a value
 * then emits its signal and requests a repaint, and paint() works only from the stored values.
 */
#include "SoundPackCoverImage.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

namespace tarnwick {

namespace {

// Failed loads are not cached, so a later call tries the file again. The map has no lock, so calls
// must stay on one thread.
QImage pictureAt(const QString &source) {
    static QHash<QString, QImage> pictures;
    const auto known = pictures.constFind(source);
    if (known != pictures.constEnd()) {
        return *known;
    }
    const QUrl url(source);
    // QImage wants ":/path" for a resource, not "qrc:/path".
    const QString path = url.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + url.path() : url.toLocalFile();
    QImage picture(path);
    if (!picture.isNull()) {
        pictures.insert(source, picture);
    }
    return picture;
}

} // namespace

SoundPackCoverImage::SoundPackCoverImage(QQuickItem *parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void SoundPackCoverImage::setSource(const QString &source) {
    if (source == source_) {
        return;
    }
    source_ = source;
    // Set before the signal, because hasImage is announced by sourceChanged too.
    image_ = source.isEmpty() ? QImage() : pictureAt(source);
    emit sourceChanged();
    update();
}

void SoundPackCoverImage::setRadius(double radius) {
    if (qFuzzyCompare(radius, radius_)) {
        return;
    }
    radius_ = radius;
    emit radiusChanged();
    update();
}

void SoundPackCoverImage::setZoom(double zoom) {
    if (qFuzzyCompare(zoom, zoom_)) {
        return;
    }
    zoom_ = zoom;
    emit zoomChanged();
    update();
}

void SoundPackCoverImage::paint(QPainter *painter) {
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        return;
    }
    const QRectF frame(0, 0, width(), height());
    QPainterPath clip;
    clip.addRoundedRect(frame, radius_, radius_);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(clip);
    // Fill the frame, cropping what overflows, then magnify about the centre.
    const double cover = std::max(frame.width() / image_.width(), frame.height() / image_.height()) * zoom_;
    // A 300 by 200 picture in a 150 by 150 frame at zoom 1 gets the factor 0.75 and is drawn 225
    // by 150, starting at x = -37.5.
    const QSizeF drawn(image_.width() * cover, image_.height() * cover);
    const QRectF target(frame.center().x() - drawn.width() / 2, frame.center().y() - drawn.height() / 2, drawn.width(),
                        drawn.height());
    painter->drawImage(target, image_);
}

} // namespace tarnwick

#include "moc_SoundPackCoverImage.cpp"
