#include "app/TrayIcon.h"

#include "app/AppDelegate.h"
#include "app/StatusItemImage.h"
#include "app/StatusItemState.h"
#include "app/StatusItemTitle.h"
#include "platform/TrayItem.h"
#include "platform/TrayItemFactory.h"
#include "ui/kit/Appearance.h"

#include <QDBusConnection>
#include <QPointer>

#include <algorithm>

namespace tarnwick {

TrayIcon::TrayIcon(AppDelegate &app)
    : app_(app) {}

TrayIcon::~TrayIcon() = default;

QCoro::Task<void> TrayIcon::show() {
    const QPointer<TrayIcon> self(this);
    std::unique_ptr<platform::TrayItem> item =
        co_await platform::TrayItemFactory::create(QDBusConnection::sessionBus());
    if (!self || !item) {
        co_return;
    }
    item_ = std::move(item);
    StatusBarController *const bar = app_.statusBar_.get();
    connect(item_.get(), &platform::TrayItem::activated, bar, &StatusBarController::togglePopover);
    // The item's menu is the "More" menu, where the desktop asks for it (a right click, mostly).
    connect(item_.get(), &platform::TrayItem::contextMenuRequested, bar, &StatusBarController::showMoreMenu);
    connect(bar, &StatusBarController::statusItemUpdateRequested, this, &TrayIcon::draw);
    Appearance *&appearance = app_.environment_.appearance;
    if (appearance == nullptr) {
        appearance = &Appearance::shared();
    }
    // Panels follow the desktop's light or dark scheme; the icon is drawn to match and redrawn as it changes.
    connect(appearance, &Appearance::darkChanged, this, &TrayIcon::draw);
    draw();
    item_->show();
}

StatusItemState TrayIcon::state() const {
    const StatusBarController &bar = *app_.statusBar_;
    StatusItemState state;
    state.policyLevel = bar.clientPolicy().level;
    state.sourceStatuses = bar.sourceStatuses();
    state.quotaState = bar.quotaState();
    state.unreadNotificationCount = bar.unreadNotificationCount();
    state.messagesUnread = bar.messagesUnread();
    // The features' pieces of the title and lines of the tooltip, in the rows' order.
    bar.describeStatusItem(state);
    return state;
}

void TrayIcon::draw() {
    if (!item_) {
        return;
    }
    const StatusItemState current = state();
    const StatusItemImage image = StatusItemImage::forState(current);
    // Hosts show the pixmaps as given (no tinting), so the icon is drawn for the panel's shade: a dark desktop
    // scheme has dark panels. The host asks for the sizes it shows.
    const Appearance *const appearance = app_.environment_.appearance;
    const bool darkDesktop = appearance != nullptr && isDarkAppearance(*appearance);
    const StatusItemImage::Panel panel = darkDesktop ? StatusItemImage::Panel::dark : StatusItemImage::Panel::light;
    item_->setIcon(
        [image, panel](const QSize &size) { return image.image(std::min(size.width(), size.height()), 1, panel); });
    // The title reaches the tooltip by itself (TrayItem::effectiveToolTip), in words, so its symbols are said
    // there ("Notifications 3"); the text below it explains the token figure, with the features' lines under
    // it, and stays as it was while the service blocks this version.
    const StatusItemTitle title = StatusItemTitle::fromState(current);
    item_->setTitle(title.text(), title.accessibleText());
    const QString toolTipText = StatusItemTitle::tooltipFor(current).value_or(item_->toolTip().text);
    item_->setToolTip(QStringLiteral("Tarnwick"), toolTipText);
}

} // namespace tarnwick

#include "moc_TrayIcon.cpp"
