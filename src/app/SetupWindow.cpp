/*
 * Builds one setup window and runs it until it is hidden or destroyed. The constructor works from
 * the bottom up: guide, sign-in service and API client first, then the wizard that refers to them,
 * the model over the wizard, and last the native window with its QML view. That order is needed
 * because each later object takes references to earlier ones. If the view cannot be loaded, the
 * failure is logged and the window stays usable but empty, with content_ null.
 */
#include "app/SetupWindow.h"

#include "service/APIClient.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "service/WebAuthSession.h"
#include "setup/SetupWizardModel.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Palette.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace tarnwick {

SetupWindow::SetupWindow(Parts parts, QObject *parent)
    : QObject(parent)
    , parts_(std::move(parts)) {
    guide_ = std::make_unique<SetupGuide>(parts_.guide, parts_.firstStep);
    auth_ = std::make_unique<AuthService>(*parts_.network, *parts_.webAuth);
    api_ = std::make_unique<APIClient>(parts_.apiBaseURL, std::nullopt, parts_.network);
    // Works on a copy, so a cancelSignIn the caller supplied is kept and only an empty one gets
    // the default below.
    SetupWizard::Dependencies dependencies = parts_.wizard;
    if (!dependencies.cancelSignIn) {
        WebAuthSession *webAuth = parts_.webAuth; // outlives the window
        dependencies.cancelSignIn = [webAuth] { webAuth->cancel(); };
    }
    wizard_ = std::make_unique<SetupWizard>(*guide_, *auth_, *api_, parts_.onSignedIn, parts_.onFinish,
                                            std::move(dependencies));
    model_ = std::make_unique<SetupWizardModel>(*wizard_);
    model_->onSignUp = parts_.onSignUp;

    window_ = std::make_unique<ViewWindow>();
    ViewWindow *window = window_.get();
    window->setTitle(title);
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                     Qt::WindowStaysOnTopHint);
    const QSize size(width, height);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->resize(size);
    // Painted once here because darkChanged reports only later switches.
    paintBackground();
    Appearance &appearance = parts_.appearance != nullptr ? *parts_.appearance : Appearance::shared();
    connect(&appearance, &Appearance::darkChanged, this, &SetupWindow::paintBackground);

    QQmlComponent component(parts_.engine, QUrl(QStringLiteral("qrc:/Tarnwick/Setup/SetupWizardView.qml")),
                            QQmlComponent::PreferSynchronous);
    // The model goes in as an initial property, so it is already set when the view's bindings are
    // first evaluated.
    QObject *object =
        component.isError()
            ? nullptr
            : component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue(model_.get())}},
                                                    parts_.engine->rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    // Also reached when the root object is not a QQuickItem; deleting a null object does nothing.
    if (item == nullptr) {
        delete object;
        DebugLog::shared().log(QStringLiteral("Setup: could not load the window's view: ") +
                               component.errorString().trimmed());
        return;
    }
    window->setView(item);
    content_ = item;
}

SetupWindow::~SetupWindow() {
    // The view goes with its window, before the model its bindings read.
    window_.reset();
}

// The check matters during destruction: darkChanged stays connected after the destructor has reset
// window_.
void SetupWindow::paintBackground() {
    if (window_) {
        const Appearance &appearance = parts_.appearance != nullptr ? *parts_.appearance : Appearance::shared();
        window_->setColor(Palette::surface.resolve(isDarkAppearance(appearance)));
    }
}

void SetupWindow::show() {
    if (QScreen *screen = QGuiApplication::primaryScreen(); screen != nullptr) {
        const QRect area = screen->availableGeometry();
        // For an available area of 1920 × 1040 at the origin, QRect's centre is (959, 519), so the
        // window's corner lands at (599, 244).
        window_->setPosition(area.center() - QPoint(width / 2, height / 2));
    }
    window_->show();
    raise();
    if (content_) {
        content_->forceActiveFocus();
    }
}

void SetupWindow::raise() {
    window_->raise();
    window_->requestActivate();
}

void SetupWindow::hide() {
    window_->hide();
}

bool SetupWindow::isVisible() const {
    return window_ && window_->isVisible();
}

} // namespace tarnwick

#include "moc_SetupWindow.cpp"
