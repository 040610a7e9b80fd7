#include "QmlTestEngine.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>

namespace tarnwick::test {

namespace {

QObject *finish(QQmlComponent &component, const QVariantMap &initialProperties) {
    if (component.isError()) {
        ADD_FAILURE() << "QML did not load: " << component.errorString().toStdString();
        return nullptr;
    }
    QObject *object = component.createWithInitialProperties(initialProperties);
    if (object == nullptr) {
        ADD_FAILURE() << "QML component could not be created: " << component.errorString().toStdString();
    }
    return object;
}

} // namespace

QmlTestEngine::QmlTestEngine() : engine_(std::make_unique<QQmlEngine>()) {
    // Our static QML modules keep their qmldir files under qrc:/<URI>/.
    engine_->addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(engine_.get(), &QQmlEngine::warnings, [](const QList<QQmlError> &warnings) {
        for (const auto &warning : warnings) {
            ADD_FAILURE() << "QML warning: " << warning.toString().toStdString();
        }
    });
    engine_->setOutputWarningsToStandardError(false);
}

QmlTestEngine::~QmlTestEngine() {
    for (QObject *object : std::as_const(created_)) {
        delete object;
    }
    window_.reset();
}

QObject *QmlTestEngine::create(const QUrl &url, const QVariantMap &initialProperties) {
    QQmlComponent component(engine_.get(), url, QQmlComponent::PreferSynchronous);
    QObject *object = finish(component, initialProperties);
    if (object != nullptr) {
        created_.append(object);
    }
    return object;
}

QObject *QmlTestEngine::createFromText(const QByteArray &qml, const QVariantMap &initialProperties) {
    QQmlComponent component(engine_.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
    QObject *object = finish(component, initialProperties);
    if (object != nullptr) {
        created_.append(object);
    }
    return object;
}

QImage QmlTestEngine::render(QObject *object, QSize size) {
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item == nullptr) {
        ADD_FAILURE() << "render() needs a QQuickItem";
        return {};
    }
    if (!window_) {
        window_ = std::make_unique<QQuickWindow>();
    }
    window_->resize(size);
    item->setParentItem(window_->contentItem());
    item->setSize(QSizeF(size));
    window_->show();
    EXPECT_TRUE(waitUntil([&] { return window_->isExposed(); }, std::chrono::seconds(5)))
        << "the window to render in was never exposed";
    return window_->grabWindow();
}

} // namespace tarnwick::test
