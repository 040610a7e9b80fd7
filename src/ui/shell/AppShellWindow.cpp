#include "ui/shell/AppShellWindow.h"

#include "platform/DisplaySession.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ViewWindow.h"
#include "ui/shell/AppShellModel.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>

namespace tarnwick {

namespace {

// Brings a window just shown forward; a Wayland compositor raises and focuses a window it maps by itself.
void bringToFront(QWindow *window) {
    if (platform::DisplaySession::windowsManageThemselves(QGuiApplication::platformName())) {
        window->raise();
        window->requestActivate();
    }
}

} // namespace

AppShellWindow::AppShellWindow(QObject *parent)
    : QObject(parent) {}

AppShellWindow::~AppShellWindow() {
    if (window_) {
        window_->removeEventFilter(this);
    }
}

AppShellWindow &AppShellWindow::shared() {
    static AppShellWindow instance;
    return instance;
}

QUrl AppShellWindow::defaultContentUrl() {
    return QUrl(QStringLiteral("qrc:/Tarnwick/Shell/AppShellView.qml"));
}

void AppShellWindow::setQmlEngine(QQmlEngine *engine) {
    engine_ = engine;
}

void AppShellWindow::setPreferences(platform::Preferences *preferences) {
    preferences_ = preferences;
}

void AppShellWindow::setAppearance(Appearance *appearance) {
    appearance_ = appearance;
}

QQmlEngine &AppShellWindow::engine() {
    if (engine_ == nullptr) {
        ownEngine_ = std::make_unique<QQmlEngine>();
        // Our static QML modules keep their qmldir files under qrc:/<URI>/.
        ownEngine_->addImportPath(QStringLiteral("qrc:/"));
        engine_ = ownEngine_.get();
    }
    return *engine_;
}

ShellPlace AppShellWindow::shownPlace(const ShellPlace &place, const ShellParts &with) const {
    return registry_.shownPlace(place, with);
}

namespace {

QStringList listedKeys(const ShellRegistry &registry, const ShellParts &parts) {
    QStringList keys;
    for (const ShellRegistry::Feature &feature : registry.listedFeatures(parts)) {
        keys << feature.key;
    }
    return keys;
}

} // namespace

bool AppShellWindow::isOpen() const {
    return window_ && !closed_;
}

void AppShellWindow::show(const ShellPlace &place) {
    if (!parts) {
        return;
    }
    const std::optional<ShellParts> fresh = parts();
    if (!fresh) {
        return;
    }
    router_.attach(fresh->settingsRouter);
    router_.clearQuestion();
    const ShellPlace shown = shownPlace(place, *fresh);

    const bool visible = isOpen() && window_->isVisible();
    if (const QStringList listed = listedKeys(registry_, *fresh); visible && model_ && listed != builtWith_) {
        // The open window lists the features of the parts it was built with: parts that list others (the crew
        // switched, an Awake model come or gone) would leave the place without its row or its page.
        builtWith_ = listed;
        model_->setParts(*fresh);
    }
    if (!visible && model_) {
        // The window about to be replaced does not act on the place any more.
        disconnect(&router_, nullptr, model_, nullptr);
    }
    router_.setPlace(shown);

    if (visible) {
        if (window_->visibility() == QWindow::Minimized) {
            window_->showNormal();
        } else {
            window_->show();
        }
        // On Wayland too: a compositor with xdg-activation brings a mapped window forward only when asked.
        window_->raise();
        window_->requestActivate();
        return;
    }
    build(*fresh);
}

void AppShellWindow::build(const ShellParts &fresh) {
    if (window_) {
        detachWindow();
        // A closed window is never shown again; the new one takes its place.
        window_.release()->deleteLater();
    }
    closed_ = false;
    builtWith_ = listedKeys(registry_, fresh);

    window_ = std::make_unique<ViewWindow>();
    ViewWindow *window = window_.get();
    window->setTitle(QStringLiteral("Tarnwick"));
    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                     Qt::WindowCloseButtonHint);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QSize size(AppShellModel::windowWidth,
                     AppShellModel::windowHeight(screen != nullptr
                                                     ? std::optional<double>(screen->availableGeometry().height())
                                                     : std::nullopt));
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->resize(size);
    paintBackground();
    Appearance &appearance = appearance_ != nullptr ? *appearance_ : Appearance::shared();
    appearanceConnection_ = connect(&appearance, &Appearance::darkChanged, this, &AppShellWindow::paintBackground);
    window->installEventFilter(this);

    const ShellPage settings = fresh.makeSettings ? fresh.makeSettings() : ShellPage();
    auto *model = new AppShellModel(&router_, fresh, settings, registry_, preferences_, window);
    model_ = model;

    QQmlComponent component(&engine(), contentUrl_, QQmlComponent::PreferSynchronous);
    QObject *object = component.isError()
                          ? nullptr
                          : component.createWithInitialProperties(
                                {{QStringLiteral("shell"), QVariant::fromValue(model)}}, engine().rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item == nullptr) {
        delete object;
        DebugLog::shared().log(QStringLiteral("Shell: could not load the window's view: ") +
                               component.errorString().trimmed());
    } else {
        // The view lives and dies with its window, and its model with it (after it, so that no binding of the
        // view reads a model already gone).
        model->setParent(item);
        window->setView(item);
        content_ = item;
    }

    // A Wayland compositor places the window itself.
    if (screen != nullptr && platform::DisplaySession::windowsManageThemselves(QGuiApplication::platformName())) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    window->show();
    bringToFront(window);
    if (model_) {
        model_->viewShown();
    }
    emit windowBuilt();
}

void AppShellWindow::close() {
    if (!window_) {
        return;
    }
    if (isOpen()) {
        window_->close();
    }
    // Nothing the window showed (an account's rows, its key starts) stays behind it: the window goes once the
    // event that asked for this is through, and the next show builds a new one.
    detachWindow();
    window_.release()->deleteLater();
    closed_ = false;
}

void AppShellWindow::dropWindow() {
    if (window_) {
        detachWindow();
        window_.reset();
    }
    closed_ = false;
    if (!ownEngine_) {
        engine_ = nullptr;
    }
}

void AppShellWindow::detachWindow() {
    window_->removeEventFilter(this);
    disconnect(appearanceConnection_);
    if (model_) {
        disconnect(&router_, nullptr, model_, nullptr);
    }
}

void AppShellWindow::paintBackground() {
    if (window_) {
        const Appearance &appearance = appearance_ != nullptr ? *appearance_ : Appearance::shared();
        window_->setColor(Palette::surface.resolve(isDarkAppearance(appearance)));
    }
}

bool AppShellWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_.get() && event->type() == QEvent::Close) {
        closed_ = true;
        // The closed window's view no longer follows the place: a move into clean-up before the next window
        // would refresh it for nobody.
        if (model_) {
            disconnect(&router_, nullptr, model_, nullptr);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarnwick

#include "moc_AppShellWindow.cpp"
