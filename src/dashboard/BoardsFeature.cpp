/*
 * Builds the boards service, the inbox, the town invites' notifier and the push registration, then
 * connects them to the app. The constructor creates all four; install() hands two rows to the
 * status bar and fills in their callbacks, and the remaining methods forward to one service each.
 * The feature keeps ownership throughout, and the rows and the shell get only pointers or guarded
 * callbacks.
 */
#include "dashboard/BoardsFeature.h"

#include "app/FeatureContext.h"
#include "app/StatusBarController.h"
#include "dashboard/DashboardRow.h"
#include "dashboard/DashboardService.h"
#include "dashboard/DashboardShellEntries.h"
#include "dashboard/InboxRow.h"
#include "inbox/InboxService.h"
#include "inbox/PushRegistration.h"
#include "inbox/TownInviteNotifier.h"
#include "platform/Clock.h"
#include "platform/Workspace.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellParts.h"

#include <QPointer>

namespace tarnwick {

std::unique_ptr<AppFeature> BoardsFeature::make(const FeatureContext &context) {
    auto feature = std::make_unique<BoardsFeature>(context.services, context.auth, context.pace);
    // The link refers to the heap object itself, so it stays valid when the unique_ptr is moved
    // out to the caller, for as long as the feature lives.
    context.links.offer<BoardsLink>(*feature);
    return feature;
}

BoardsFeature::BoardsFeature(const AppServices &services, AuthService &auth, PaceNotifier &pace)
    : services_(services)
    // The polling service's figures reach it through the fan-out; it loads the boards itself.
    , dashboard_(std::make_unique<DashboardService>(services.keychain, auth, services.network))
    , inbox_(std::make_unique<InboxService>(services.keychain, &auth, services.network)) {
    dashboard_->setDebugLog(services.log);
    inbox_->setDebugLog(services.log);
    town_ = std::make_unique<TownInviteNotifier>(services.preferences, pace, services.notifications, services.clock,
                                                 services.log);
    // The handler keeps a plain pointer to the workspace, which must therefore outlive the
    // notifier.
    town_->setOnOpen([workspace = &services.workspace](const QUrl &url) {
        // Our own web address, or a link already vetted as a page of the web app.
        workspace->open(url, platform::Workspace::OpenPolicy::Trusted);
    });
    PushRegistration::Services push;
    push.defaults = &services.preferences;
    push.log = &services.log;
    push.session = services.network;
    push_ = std::make_unique<PushRegistration>(PushRegistration::Platform{}, push);
}

// Defined here because the header only declares the service classes, and unique_ptr needs their
// full types to delete them.
BoardsFeature::~BoardsFeature() = default;

void BoardsFeature::install(AppPlaces &places) {
    StatusBarController &bar = places.bar;
    InboxRow &inboxRow = bar.addRow(std::make_unique<InboxRow>(bar));
    DashboardRow &boardRow = bar.addRow(std::make_unique<DashboardRow>(bar));
    QObject::connect(inbox_.get(), &InboxService::itemsChanged, &inboxRow, &InboxRow::itemsChanged);
    // The bar owns the rows, so their callbacks may outlive this feature. The QPointer turns null
    // when the service is destroyed, and the callbacks then do nothing or answer with false, 0 or
    // an empty list.
    const QPointer<InboxService> inbox(inbox_.get());
    // Not guarded itself: it is read only after the inbox is found alive.
    platform::Clock *const clock = &services_.clock;
    inboxRow.refreshInbox = [inbox, clock](qint64 notifications, qint64 messages) {
        if (inbox) {
            fireAndForget(inbox->refresh(notifications, messages, clock->now()));
        }
    };
    inboxRow.inboxHasItems = [inbox] { return inbox && !inbox->items().empty(); };
    inboxRow.inboxItemCount = [inbox] { return inbox ? qint64(inbox->items().size()) : 0; };
    inboxRow.inboxItems = [inbox] { return inbox ? inbox->items() : std::vector<InboxItem>{}; };
    inboxRow.pruneInbox = [inbox](qint64 notifications, qint64 messages) {
        if (inbox) {
            inbox->prune(notifications, messages);
        }
    };
    inboxRow.clearInbox = [inbox] {
        if (inbox) {
            inbox->clear();
        }
    };

    boardRow.setService(dashboard_.get());
    const QPointer<DashboardService> dashboard(dashboard_.get());
    boardRow.refreshDashboard = [dashboard](bool force) {
        if (dashboard) {
            fireAndForget(dashboard->refresh(force));
        }
    };
    // The Dashboard and Leaderboard entries and pages, over the shared dashboard service.
    DashboardShellEntries::registerIn(places.shell);
}

void BoardsFeature::launch() {
    town_->registerCategories();
}

void BoardsFeature::startMonitoring(const QString &apiKey) {
    push_->start(apiKey);
}

void BoardsFeature::addShellParts(ShellParts &parts) {
    // Goes in under the name DashboardShellEntries defines, as a plain pointer; the feature still
    // owns the service.
    parts.objects.insert(QString::fromLatin1(DashboardShellEntries::servicePart), dashboard_.get());
}

} // namespace tarnwick
