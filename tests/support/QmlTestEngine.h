#pragma once

#include <QImage>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QVariantMap>

#include <memory>

namespace tarnwick::test {

// Loads QML for view tests (offscreen). Any QML warning fails the test through the message guard;
// load errors are returned as a failure here as well.
class QmlTestEngine {
public:
    QmlTestEngine();
    ~QmlTestEngine();

    QQmlEngine &engine() { return *engine_; }
    // Creates the component at `url`; nullptr (and a test failure) when it does not load.
    QObject *create(const QUrl &url, const QVariantMap &initialProperties = {});
    // Creates the component from inline QML text, for small harness items.
    QObject *createFromText(const QByteArray &qml, const QVariantMap &initialProperties = {});
    // Shows `item` in an offscreen window of the given size and renders it.
    QImage render(QObject *item, QSize size);

private:
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QList<QObject *> created_;
};

} // namespace tarnwick::test
