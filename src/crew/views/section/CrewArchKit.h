#pragma once

#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnwick {

// The image provider "crewarch": "image://crewarch/<pixels>/<key>" is the cached face thumbnail under that
// key filling the arch of a portrait `pixels` high, cut to it (top corners rounded, square bottom).
class CrewArchImageProvider : public QQuickImageProvider {
public:
    CrewArchImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // `image` scaled to fill a portrait `pixels` high (92 wide in points), cut to the arch.
    static QImage arched(const QImage &image, int pixels, double heightPoints);
};

// The portrait arch's rules for QML, as the singleton CrewArchKit; creating it installs the provider.
class CrewArchKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit CrewArchKit(QQmlEngine *engine, QObject *parent = nullptr);
    static CrewArchKit *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The provider's address of `face` decoded at `pixels` for an arch `height` points high; empty when there
    // is no picture (the initial shows).
    Q_INVOKABLE QString archSource(const QString &face, int pixels, double height) const;
    // The thumbnail pixels of an arch `height` high at `scale`, and the initial shown without a face.
    Q_INVOKABLE int archPixels(double height, double scale) const;
    Q_INVOKABLE QString archInitial(const QString &name) const;
};

} // namespace tarnwick
