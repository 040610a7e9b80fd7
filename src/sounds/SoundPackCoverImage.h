#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// A cover picture filling its item, cropped to fit and clipped to rounded corners of `radius`, drawn with
// smooth scaling and magnified about its centre by `zoom`. `source` is a URL from SoundPackStyle.coverUrl;
// the decoded pictures are kept for the life of the process. Draws nothing without a picture.
class SoundPackCoverImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(bool hasImage READ hasImage NOTIFY sourceChanged)

public:
    explicit SoundPackCoverImage(QQuickItem *parent = nullptr);

    QString source() const { return source_; }
    void setSource(const QString &source);
    double radius() const { return radius_; }
    void setRadius(double radius);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);
    bool hasImage() const { return !image_.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void radiusChanged();
    void zoomChanged();

private:
    QString source_;
    QImage image_;
    double radius_ = 0;
    double zoom_ = 1;
};

} // namespace tarnwick
