#pragma once

#include "agents/DiagnosticCheck.h"
#include "agents/DiagnosticsView.h"
#include "service/Instance.h"
#include "settings/SettingsAccount.h"
#include "settings/SettingsView.h"
#include "ui/shell/ShellParts.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace tarnwick {

class AppDelegate;
class NotificationSettingsOpener;
class SetupChecks;

// Builds the settings page of each new shell window: a SettingsView over the status bar's source statuses, with
// every feature's rows and tabs, the About, Diagnostics, Logs and Account pages, the setup guide's entry, the
// town-invite switch and the cloud section. Every closure holds the delegate weakly and answers its fallback once
// it is gone. Main thread only; owned by the delegate it reaches.
class SettingsViewBuilder {
public:
    explicit SettingsViewBuilder(AppDelegate &app);
    ~SettingsViewBuilder();

    // A new view; the view of an earlier window goes.
    ShellPage makeSettingsView();
    // The view the last makeSettingsView() made, while it lives.
    SettingsView *settingsView() const { return settingsView_; }

    // The setup checks page's three operations, holding the delegate weakly: once it is gone they answer the
    // six pending checks, no text, and nothing.
    DiagnosticsOperations diagnosticsOperations();
    // A new key for Claude Code cloud sessions, its id stored under "cloudSessionsKeyId". Throws AuthError
    // (tokenRefreshFailed) without an id token, and the mint's error.
    QCoro::Task<QString> makeCloudSessionsKey();
    // Who is signed in, for the Account page.
    QCoro::Task<SettingsAccount> makeSettingsAccount();
    // The account's keys for the cloud section; none without an id token or when the listing fails.
    QCoro::Task<std::optional<std::vector<Instance>>> loadInstances();

private:
    SetupChecks setupChecks();
    void wireInfoPages(SettingsView &view);
    void wireSetupAndAccount(SettingsView &view);

    AppDelegate &app_;
    QPointer<SettingsView> settingsView_;
    std::unique_ptr<NotificationSettingsOpener> notificationSettingsOpener_;
};

} // namespace tarnwick
