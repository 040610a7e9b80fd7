/*
 * Hosts one QML item in a frameless window and keeps the window's size and place in step with it.
 * build() swaps the content in and connects its implicit size to fit(), which resizes the window
 * and, while it is visible, places it again. show() fits first and places second, because the
 * position depends on the size. The last activation point picks the screen for both steps, with
 * the primary screen as the fallback.
 */
#include "app/statusbar/PopoverWindow.h"

#include "platform/DisplaySession.h"
#include "service/DebugLog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QScreen>
#include <QtMath>

#include <algorithm>

namespace tarnwick {

namespace {

// Whether the app places, raises and focuses its own windows: a Wayland compositor does that for a window it
// maps by itself, and refuses to be asked.
bool windowsManageThemselves() {
    return platform::DisplaySession::windowsManageThemselves(QGuiApplication::platformName());
}

} // namespace

PopoverWindow::PopoverWindow(QObject *owner, DebugLog &log)
    : owner_(owner)
    , log_(log)
    , window_(std::make_unique<QQuickWindow>()) {
    window_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_->setTitle(QStringLiteral("Tarnwick"));
    window_->setColor(Qt::transparent);
    window_->installEventFilter(this);
    // A deactivation while the window is not visible is left out; hiding is reported by hidden()
    // instead.
    connect(window_.get(), &QWindow::activeChanged, this, [this] {
        if (!window_->isActive() && window_->isVisible()) {
            emit focusLost();
        }
    });
    connect(window_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) {
            emit hidden();
        }
    });
}

// The connections and the filter go first, so that tearing down the window emits no focusLost() or
// hidden() from an object being destroyed.
PopoverWindow::~PopoverWindow() {
    disconnect(window_.get(), nullptr, this, nullptr);
    window_->removeEventFilter(this);
    drop();
    window_.reset();
}

QQuickItem *PopoverWindow::build(QQmlEngine &engine, const QUrl &url, const QVariantMap &properties) {
    drop();
    QQmlComponent component(&engine, url, QQmlComponent::PreferSynchronous);
    // PreferSynchronous can still leave a component loading, a remote one for example. That counts
    // as a failure here, since nothing waits for it to finish.
    if (component.isLoading()) {
        log_.log(QStringLiteral("Popover: content is still loading: ") + url.toString());
        return nullptr;
    }
    if (component.isError()) {
        log_.log(QStringLiteral("Popover: could not load ") + url.toString() + QStringLiteral(": ") +
                 component.errorString().trimmed());
        return nullptr;
    }
    // beginCreate() leaves the bindings unevaluated until completeCreate(), so the controller, the
    // properties and the parent set in between are in place when bindings and completion handlers
    // first run.
    QObject *object = component.beginCreate(engine.rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item == nullptr) {
        if (object != nullptr) {
            component.completeCreate();
            delete object;
        }
        log_.log(QStringLiteral("Popover: content is not an item: ") + url.toString());
        return nullptr;
    }
    const QMetaObject *meta = item->metaObject();
    // Checked first because setProperty() with an undeclared name would quietly add a dynamic
    // property.
    if (meta->indexOfProperty("controller") >= 0) {
        item->setProperty("controller", QVariant::fromValue(owner_));
    }
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (meta->indexOfProperty(it.key().toUtf8().constData()) >= 0) {
            item->setProperty(it.key().toUtf8().constData(), it.value());
        }
    }
    item->setParentItem(window_->contentItem());
    component.completeCreate();
    content_ = item;
    connect(item, &QQuickItem::implicitWidthChanged, this, &PopoverWindow::fit);
    connect(item, &QQuickItem::implicitHeightChanged, this, &PopoverWindow::fit);
    fit();
    return item;
}

// The item is deleted later, not at once, because the call may come from one of its own handlers.
// Disconnecting it first keeps its last size changes from reaching fit().
void PopoverWindow::drop() {
    if (content_) {
        QQuickItem *old = content_;
        content_ = nullptr;
        disconnect(old, nullptr, this, nullptr);
        old->setParentItem(nullptr);
        old->setVisible(false);
        old->deleteLater();
    }
}

void PopoverWindow::show() {
    // Fitted again for the screen it opens on, which the activation point may have changed.
    fit();
    place();
    window_->show();
    if (windowsManageThemselves()) {
        window_->raise();
        window_->requestActivate();
    }
}

void PopoverWindow::hide() {
    if (window_->isVisible()) {
        window_->hide();
    }
}

void PopoverWindow::fit() {
    if (!content_) {
        return;
    }
    // The popover takes the size its content asks for, but never more than the screen that holds it: a taller
    // content scrolls inside it.
    const QScreen *on = screen();
    const QSize size = fittedSize(QSizeF(content_->implicitWidth(), content_->implicitHeight()),
                                  on != nullptr ? on->availableGeometry() : QRect());
    content_->setSize(size);
    window_->resize(size);
    // A new size can move the centre or no longer fit below the point. A hidden window is placed
    // by show().
    if (window_->isVisible()) {
        place();
    }
}

// Rounds up so that no fraction of the content is cut off, then applies the bound: 320.2 by 900 on
// an 800 high area gives 321 by 800.
QSize PopoverWindow::fittedSize(QSizeF content, QRect screen) {
    QSize size(qMax(1, qCeil(content.width())), qMax(1, qCeil(content.height())));
    if (screen.isValid()) {
        size = size.boundedTo(screen.size());
    }
    return size;
}

// For point (1900, 10), size 300 by 400 and a 1920 by 1080 area at the origin, x starts at 1750
// and is pulled back to 1620, while y is 16. With the point at y 1060, 1066 + 400 passes the
// bottom, so y becomes 1060 - 6 - 400 = 654. The + 1 is there because QRect's right() and bottom()
// are the last pixel inside.
QPoint PopoverWindow::placement(QPoint point, QSize size, QRect screen) {
    const int width = size.width();
    const int height = size.height();
    int x = point.x() - width / 2;
    int y = point.y() + gap;
    if (y + height > screen.bottom() + 1) {
        y = point.y() - gap - height;
    }
    // The left and top bounds are applied last, so they win when the popover is larger than the
    // area.
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - width));
    y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - height));
    return {x, y};
}

QScreen *PopoverWindow::screen() const {
    QScreen *under = activationPoint_ ? QGuiApplication::screenAt(*activationPoint_) : nullptr;
    return under != nullptr ? under : QGuiApplication::primaryScreen();
}

void PopoverWindow::place() {
    // On Wayland the compositor places the popover: a position asked for would be ignored.
    if (!windowsManageThemselves()) {
        return;
    }
    QScreen *on = screen();
    if (on == nullptr) {
        return;
    }
    QPoint point = activationPoint_.value_or(QPoint());
    const QRect area = on->availableGeometry();
    // Tested against the whole screen, not the usable area, because a tray item may sit in a panel
    // outside that area; placement() then moves the popover inside.
    if (!activationPoint_ || !on->geometry().contains(point)) {
        // Where the tray usually is: the top right corner.
        point = QPoint(area.right(), area.top());
    }
    window_->setScreen(on);
    window_->setPosition(placement(point, window_->size(), area));
}

// The filter sees the key before the window passes it to its items, so the content never receives
// Escape.
bool PopoverWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_.get() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        hide();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarnwick

#include "moc_PopoverWindow.cpp"
