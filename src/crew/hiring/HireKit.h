#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnwick {

// The image provider "hirearch": "image://hirearch/<key>/<width>x<height>" is the crew faces' decoded thumbnail
// under <key> (percent-encoded "path@pixels") filling an arch of that many pixels. It never decodes and keeps
// nothing: HireKit.archSource() has the crew faces decode first, on the main thread.
class HireArchImageProvider : public QQuickImageProvider {
public:
    HireArchImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// The hire tiles' rules for QML, as the singleton HireKit; creating it installs the "hirearch" provider on its
// engine.
class HireKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double tileWidth READ tileWidth CONSTANT)
    Q_PROPERTY(double tileRadius READ tileRadius CONSTANT)
    Q_PROPERTY(double tileArchWidth READ tileArchWidth CONSTANT)
    Q_PROPERTY(double tileArchHeight READ tileArchHeight CONSTANT)
    Q_PROPERTY(double tileMinimumScale READ tileMinimumScale CONSTANT)
    Q_PROPERTY(double shadowOpacity READ shadowOpacity CONSTANT)
    Q_PROPERTY(double outlineWidth READ outlineWidth CONSTANT)
    Q_PROPERTY(QList<qreal> dashPattern READ dashPattern CONSTANT)
    Q_PROPERTY(QString onCrewTitle READ onCrewTitle CONSTANT)
    Q_PROPERTY(QString onCrewTag READ onCrewTag CONSTANT)

public:
    explicit HireKit(QQmlEngine *engine, QObject *parent = nullptr);
    static HireKit *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    double tileWidth() const;
    double tileRadius() const;
    double tileArchWidth() const;
    double tileArchHeight() const;
    double tileMinimumScale() const;
    double shadowOpacity() const;
    double outlineWidth() const;
    // The dashes in units of the line's width, as Qt Quick Shapes counts them.
    QList<qreal> dashPattern() const;
    QString onCrewTitle() const;
    QString onCrewTag() const;

    // The arch.
    Q_INVOKABLE QString archPath(double width, double height, double inset) const;
    Q_INVOKABLE int portraitPixels(double height, double scale) const;
    // The provider's address of `face` in a `width` × `height` arch at `scale`, decoded now through the crew
    // faces; empty when the face has no picture (no file, or one that does not decode).
    Q_INVOKABLE QString archSource(const QString &face, double width, double height, double scale) const;
    Q_INVOKABLE QString initial(const QString &name) const;
    Q_INVOKABLE double plusSize(double width) const;
    Q_INVOKABLE double initialSize(double width) const;
    Q_INVOKABLE int shadowRings(double width) const;

    // The tile.
    Q_INVOKABLE double archOpacity(bool hired) const;
    Q_INVOKABLE QColor tileFill(bool selected, bool hovering, const QColor &selectedFill,
                                const QColor &hoverFill) const;
    Q_INVOKABLE double capsuleWidth(bool selected) const;
    Q_INVOKABLE QString tileLabel(const QString &name, const QString &job, bool hired) const;

    // The scene headline's line count, for choosing how to set a member's quote.
    Q_INVOKABLE int headlineLineCount(const QString &text) const;
};

} // namespace tarnwick
