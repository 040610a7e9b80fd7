#include "dashboard/BoardsFeature.h"

#include "app/StatusBarController.h"
#include "dashboard/DashboardService.h"
#include "inbox/InboxService.h"
#include "platform/Clock.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellParts.h"
#include "ui/shell/ShellRegistry.h"

#include <QPointer>

namespace tarnwick {

BoardsFeature::BoardsFeature(const AppServices &services, AuthService &auth)
    : services_(services)
    // The polling service's figures reach it through the fan-out; it loads the boards itself.
    , dashboard_(std::make_unique<DashboardService>(services.keychain, auth, services.network))
    , inbox_(std::make_unique<InboxService>(services.keychain, &auth, services.network)) {
    dashboard_->setDebugLog(services.log);
    inbox_->setDebugLog(services.log);
}

BoardsFeature::~BoardsFeature() = default;

void BoardsFeature::install(AppPlaces &places) {
    StatusBarController &bar = places.bar;
    QObject::connect(inbox_.get(), &InboxService::itemsChanged, &bar, &StatusBarController::inboxItemsChanged);
    const QPointer<InboxService> inbox(inbox_.get());
    platform::Clock *const clock = &services_.clock;
    bar.refreshInbox = [inbox, clock](qint64 notifications, qint64 messages) {
        if (inbox) {
            fireAndForget(inbox->refresh(notifications, messages, clock->now()));
        }
    };
    bar.inboxHasItems = [inbox] { return inbox && !inbox->items().empty(); };
    bar.inboxItemCount = [inbox] { return inbox ? qint64(inbox->items().size()) : 0; };
    bar.inboxItems = [inbox] { return inbox ? inbox->items() : std::vector<InboxItem>{}; };
    bar.pruneInbox = [inbox](qint64 notifications, qint64 messages) {
        if (inbox) {
            inbox->prune(notifications, messages);
        }
    };
    bar.clearInbox = [inbox] {
        if (inbox) {
            inbox->clear();
        }
    };

    bar.setDashboard(dashboard_.get());
    const QPointer<DashboardService> dashboard(dashboard_.get());
    bar.refreshDashboard = [dashboard](bool force) {
        if (dashboard) {
            fireAndForget(dashboard->refresh(force));
        }
    };
    // The Dashboard page, made with the shared dashboard service on its first visit.
    places.shell.registerPage(
        {ShellFeature::dashboard, ShellRegistry::pageUrl(QStringLiteral("Dashboard"), QStringLiteral("DashboardPage")),
         [](const ShellParts &parts) {
             return QVariantMap{{QStringLiteral("service"), QVariant::fromValue(parts.dashboard.data())}};
         },
         false});
    // The Leaderboard page, made the same way; its period starts at today on every visit.
    places.shell.registerPage(
        {ShellFeature::leaderboard,
         ShellRegistry::pageUrl(QStringLiteral("Dashboard"), QStringLiteral("LeaderboardPage")),
         [](const ShellParts &parts) {
             return QVariantMap{{QStringLiteral("service"), QVariant::fromValue(parts.dashboard.data())}};
         },
         false});
}

void BoardsFeature::addShellParts(ShellParts &parts) {
    parts.dashboard = dashboard_.get();
}

} // namespace tarnwick
