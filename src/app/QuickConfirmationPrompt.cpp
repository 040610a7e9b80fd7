#include "app/QuickConfirmationPrompt.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QVariantMap>

#include <QCoroTimer>

namespace tarnwick {

QUrl QuickConfirmationPrompt::dialogURL() {
    return QUrl(QStringLiteral("qrc:/Tarnwick/App/ConfirmationDialog.qml"));
}

QuickConfirmationPrompt::QuickConfirmationPrompt(QQmlEngine &engine, QObject *parent)
    : QuickConfirmationPrompt(engine, defaultAnswerTimeout, parent) {}

QuickConfirmationPrompt::QuickConfirmationPrompt(QQmlEngine &engine, std::chrono::milliseconds answerTimeout,
                                                 QObject *parent)
    : QObject(parent)
    , engine_(&engine)
    , answerTimeout_(answerTimeout) {}

QuickConfirmationPrompt::~QuickConfirmationPrompt() {
    // Each waiting question wakes up on its window's destruction and answers no.
    const QList<QPointer<QQuickWindow>> windows = std::exchange(windows_, {});
    for (const QPointer<QQuickWindow> &window : windows) {
        delete window.data();
    }
}

QList<QQuickWindow *> QuickConfirmationPrompt::openWindows() const {
    QList<QQuickWindow *> open;
    for (const QPointer<QQuickWindow> &window : windows_) {
        if (window) {
            open.append(window.data());
        }
    }
    return open;
}

QCoro::Task<bool> QuickConfirmationPrompt::ask(Request request) {
    if (!engine_) {
        qWarning("Confirmation prompt: no QML engine to show the question");
        co_return false;
    }
    QQmlComponent component(engine_.data(), dialogURL(), QQmlComponent::PreferSynchronous);
    if (!component.isReady()) {
        qWarning("Confirmation prompt: the dialog did not load: %s", qUtf8Printable(component.errorString()));
        co_return false;
    }
    const QVariantMap properties{
        {QStringLiteral("message"), request.message},
        {QStringLiteral("informativeText"), request.informativeText},
        {QStringLiteral("confirmTitle"), request.confirmTitle},
        {QStringLiteral("cancelTitle"), request.cancelTitle},
    };
    QObject *object = component.createWithInitialProperties(properties);
    auto *created = qobject_cast<QQuickWindow *>(object);
    if (created == nullptr) {
        delete object;
        qWarning("Confirmation prompt: the dialog is not a window: %s", qUtf8Printable(component.errorString()));
        co_return false;
    }
    QQmlEngine::setObjectOwnership(created, QQmlEngine::CppOwnership);
    const QPointer<QQuickWindow> window(created);
    windows_.append(window);

    // Wakes the question when the window is hidden (answered or closed) or destroyed, and at the latest when
    // the answer time-out has passed. The timer lives in this frame, so the wait always ends.
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(created, &QWindow::visibleChanged, &wake, [&wake](bool visible) {
        if (!visible) {
            wake.start(0);
        }
    });
    QObject::connect(created, &QObject::destroyed, &wake, [&wake] { wake.start(0); });
    wake.start(answerTimeout_);

    const QPointer<QuickConfirmationPrompt> self(this);
    created->show();
    created->raise();
    created->requestActivate();
    emit windowShown(created);

    if (window && window->isVisible()) {
        co_await wake;
    }

    bool accepted = false;
    if (window) {
        accepted = window->property("hasAnswer").toBool() && window->property("accepted").toBool();
        window->hide();
        window->deleteLater();
    }
    if (self) {
        self->windows_.removeAll(window);
        self->windows_.removeAll(QPointer<QQuickWindow>());
    }
    co_return accepted;
}

} // namespace tarnwick

#include "moc_QuickConfirmationPrompt.cpp"
