#include "app/statusbar/LinksRow.h"

#include "app/StatusBarController.h"
#include "dashboard/DashboardWeb.h"
#include "platform/Workspace.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QPointer>

namespace tarnwick {

namespace {

// Opens `path` in the editor or shows it in the file manager; failures are only logged.
QCoro::Task<void> openInEditor(platform::Workspace *workspace, QString path, QPointer<DebugLog> log) {
    const platform::Workspace::SourceResult result = co_await workspace->openSourceFile(path);
    if (result == platform::Workspace::SourceResult::Failed && log) {
        log->log(QStringLiteral("Popover: could not show the file in the file manager"));
    }
}

} // namespace

bool LinksRow::handle(const PopoverAction &action) {
    switch (action.kind()) {
    case PopoverAction::Kind::openURL: {
        // Addresses in the popover come from the service and the crew: only what outside data may open, but for
        // the app's own web pages (a message thread), which open like the app's other links to them.
        const platform::Workspace::OpenResult result = bar().workspace().open(
            action.url(), isOwnWebPage(action.url()) ? platform::Workspace::OpenPolicy::Trusted
                                                     : platform::Workspace::OpenPolicy::OutsideData);
        if (!result) {
            bar().log().log(QStringLiteral("Popover: address not opened: ") + result.reason);
        }
        return true;
    }
    case PopoverAction::Kind::openSource:
        openSourceFile(action.url());
        return true;
    case PopoverAction::Kind::banner:
        // The banner tells of a newer version while the service asks for one, else of the unread notifications.
        if (bar().clientPolicy().level == ClientPolicyLevel::soft) {
            callHook(bar().onCheckForUpdates);
            return true;
        }
        [[fallthrough]];
    case PopoverAction::Kind::openNotifications:
        openWebAppPage(QStringLiteral("/notifications"));
        callHook(bar().onNotificationsViewed);
        return true;
    case PopoverAction::Kind::openMessages:
        openWebAppPage(QStringLiteral("/messages"));
        return true;
    default:
        return false;
    }
}

void LinksRow::openWebAppPage(const QString &path) {
    const platform::Workspace::OpenResult result = openWeb(bar().workspace(), path);
    if (!result) {
        bar().log().log(QStringLiteral("Popover: web page not opened: ") + result.reason);
    }
}

void LinksRow::openSourceFile(const QUrl &url) {
    if (!url.isLocalFile()) {
        bar().log().log(QStringLiteral("Popover: not a local file, not opened"));
        return;
    }
    const QFileInfo info(url.toLocalFile());
    const QString path = info.canonicalFilePath();
    if (path.isEmpty()) {
        bar().log().log(QStringLiteral("Popover: no such file to open"));
        return;
    }
    // The file goes to an editor as an argument (never to its own type's handler, which runs launchers and
    // scripts), else it is shown in the file manager.
    fireAndForget(openInEditor(&bar().workspace(), path, &bar().log()));
}

} // namespace tarnwick

#include "moc_LinksRow.cpp"
