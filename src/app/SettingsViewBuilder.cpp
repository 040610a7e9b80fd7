/*
 * Assembles the settings page of a shell window and supplies the callbacks behind it.
 * makeSettingsView() fills the page and service callbacks, constructs the view from them, lets the
 * features add their settings, runs the two wire methods and hands the view to QML under the name
 * "view". Callbacks that need the delegate go through a QPointer and reach this builder again by
 * way of settingsViews_. The coroutines at the end fetch tokens, keys and account details; the
 * delegate can go while they wait, so they test it again before they use it afterwards.
 */
#include "app/SettingsViewBuilder.h"

#include "app/Updater.h"

#include "agents/ConfigService.h"
#include "agents/DebugLogView.h"
#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/AppLinks.h"
#include "app/KeyRecovery.h"
#include "app/LoginItem.h"
#include "app/MonitoringHandlers.h"
#include "app/SetupChecks.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "quota/AnthropicQuotaService.h"
#include "quota/PaceNotifier.h"
#include "quota/PlanDisplayName.h"
#include "service/APIClient.h"
#include "service/AuthError.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/ErrorText.h"
#include "service/FireAndForget.h"
#include "service/PreferenceKeys.h"
#include "service/ServiceConfig.h"
#include "settings/NotificationSettingsOpener.h"
#include "settings/SettingsRouter.h"
#include "settings/SettingsView.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace tarnwick {

SettingsViewBuilder::SettingsViewBuilder(AppDelegate &app)
    : app_(app) {}

// Defined here, where NotificationSettingsOpener is a complete type: the header only
// forward-declares it, and the unique_ptr member needs the full type to delete it.
SettingsViewBuilder::~SettingsViewBuilder() = default;

// Collects the dependencies anew on each call, so a run, a fix or a re-import works with the
// session, log and overrides the delegate holds at that moment. The two key recoveries are
// closures that look the delegate up when they are run, not when they are made.
SetupChecks SettingsViewBuilder::setupChecks() {
    const QPointer<AppDelegate> weak(&app_);
    SetupChecks::Dependencies deps;
    deps.config = ConfigService(app_.environment_.homeDirectory);
    deps.overrides = app_.environment_.telemetryOverrides;
    deps.keychain = app_.keychainService_;
    deps.session = app_.environment_.session;
    deps.log = app_.environment_.log;
    deps.fixCodexKey = [weak]() -> QCoro::Task<std::optional<QString>> {
        if (!weak) {
            co_return KeyRecovery::cancelledText();
        }
        co_return co_await weak->keyRecovery_->fixCodexKey();
    };
    deps.fixKeys = [weak]() -> QCoro::Task<std::optional<QString>> {
        if (!weak) {
            co_return KeyRecovery::cancelledText();
        }
        co_return co_await weak->keyRecovery_->fixKeys(weak->authRecovery());
    };
    // The features get their turn before deps is moved into the checks. The three rescan callbacks
    // are not set in this method, and the re-import skips one that is still empty.
    for (AppFeature *feature : app_.features_) {
        feature->addDiagnostics(deps);
    }
    return SetupChecks(std::move(deps));
}

DiagnosticsOperations SettingsViewBuilder::diagnosticsOperations() {
    const QPointer<AppDelegate> weak(&app_);
    DiagnosticsOperations operations;
    operations.runChecks = [weak]() -> QCoro::Task<QList<DiagnosticCheck>> {
        if (!weak) {
            co_return DiagnosticCheck::initialList();
        }
        co_return co_await weak->settingsViews_->setupChecks().run();
    };
    operations.onFix = [weak](QString id) -> QCoro::Task<std::optional<QString>> {
        if (!weak) {
            co_return std::nullopt;
        }
        co_return co_await weak->settingsViews_->setupChecks().fix(std::move(id));
    };
    operations.onForceRescan = [weak]() -> QCoro::Task<void> {
        if (weak) {
            // "Re-import sessions": the three scanners read every local session again, one after the other.
            co_await weak->settingsViews_->setupChecks().reimport();
        }
    };
    return operations;
}

// Page and services are moved into the constructor, so their callbacks must be complete before it;
// what hangs on the view itself is wired after it. The holder bridges the two: onDisconnect copies
// it while it is still empty and finds the view in it later.
ShellPage SettingsViewBuilder::makeSettingsView() {
    const QPointer<AppDelegate> weak(&app_);
    if (settingsView_) {
        // Its window is gone: a new window starts on a new view.
        settingsView_->deleteLater();
    }
    // Made once and kept for later views: openNotificationSettings reaches it through the builder,
    // so it must outlive the single view.
    if (!notificationSettingsOpener_) {
        notificationSettingsOpener_ = std::make_unique<NotificationSettingsOpener>();
    }
    auto holder = std::make_shared<QPointer<SettingsView>>();

    SettingsPageState::Callbacks page;
    page.onDisconnect = [weak, holder](QString id) {
        if (!weak) {
            return;
        }
        // The confirmation answers later: the rows are read again once it is through.
        fireAndForget([](QPointer<AppDelegate> self, std::shared_ptr<QPointer<SettingsView>> view,
                         QString type) -> QCoro::Task<void> {
            // The pointers and the id came in as parameters, not captures. A coroutine copies its
            // parameters into its own frame, while captures would stay in this temporary lambda
            // and be gone after the first suspension.
            co_await self->confirmDisconnect(type);
            // Either may have gone while the question was open. The view's pointer turns null when
            // the view is deleted, for instance because a new window replaced it.
            if (self && *view) {
                co_await (*view)->pageState()->refreshSources();
            }
        }(weak, holder, std::move(id)));
    };
    // The answer is an error text, and no text means the source was added. What addSource() throws
    // becomes that text here instead of travelling on to the page.
    page.onAddTool = [weak](QString type) -> QCoro::Task<std::optional<QString>> {
        if (!weak) {
            co_return QStringLiteral("The app is closing.");
        }
        try {
            co_await weak->addSource(type);
        } catch (...) {
            co_return errorText(std::current_exception());
        }
        co_return std::nullopt;
    };
    page.onRefreshSources = [weak]() -> QCoro::Task<QList<SourceStatus>> {
        if (!weak) {
            co_return QList<SourceStatus>();
        }
        co_return co_await weak->loadSourceStatuses();
    };
    page.currentPermission = [weak]() -> QCoro::Task<PaceNotifier::Permission> {
        if (!weak) {
            co_return PaceNotifier::Permission::unavailable;
        }
        co_return co_await weak->paceNotifier_->permission();
    };
    page.requestPermission = [weak]() -> QCoro::Task<bool> {
        if (!weak) {
            co_return false;
        }
        co_return co_await weak->paceNotifier_->requestAuthorization();
    };
    page.openNotificationSettings = [weak] {
        if (weak) {
            weak->settingsViews_->notificationSettingsOpener_->start();
        }
    };
    page.now = [weak] { return weak ? weak->environment_.clock->now() : QDateTime::currentDateTimeUtc(); };

    SettingsView::Services services;
    services.loginItemEnabled = [] { return LoginItem::status() == LoginItem::Status::enabled; };
    services.setLoginItem = [](bool on) -> QCoro::Task<bool> {
        // The entry is written on a worker; the program's path is read here.
        const QString executable = QCoreApplication::applicationFilePath();
        // Both values are captured by copy because the lambda runs on a thread-pool thread. The
        // co_await lets the main thread's event loop go on until the worker's result is in.
        QFuture<bool> writing = QtConcurrent::run([on, executable] {
            return on ? LoginItem::registerMainApp(executable) : LoginItem::unregisterMainApp(executable);
        });
        co_return co_await writing;
    };
    services.sendTest = [weak]() -> QCoro::Task<QString> {
        if (!weak) {
            co_return QString();
        }
        co_return co_await weak->paceNotifier_->sendTest();
    };

    // The vector is copied into a QList, so the view starts from a snapshot of the status bar's
    // list; onRefreshSources loads the statuses anew.
    const std::vector<SourceStatus> &current = app_.statusBar_->sourceStatuses();
    auto *view = new SettingsView(app_.settingsRouter_.get(), QList<SourceStatus>(current.begin(), current.end()),
                                  *app_.environment_.preferences, std::move(page), std::move(services), &app_);
    view->setEmbedded(true);
    for (AppFeature *feature : app_.features_) {
        feature->addSettings(*view);
    }
    // Called after each group of additions: here once the features have added theirs, and again at
    // the end of both wire methods, when their pages and callbacks are assigned. A new assignment
    // belongs before the call that closes its group.
    view->servicesSet();
    wireInfoPages(*view);
    wireSetupAndAccount(*view);
    *holder = view;
    settingsView_ = view;
    return ShellPage{QUrl(QStringLiteral("qrc:/Tarnwick/Settings/SettingsViewPage.qml")),
                     {{QStringLiteral("view"), QVariant::fromValue(view)}}};
}

void SettingsViewBuilder::wireInfoPages(SettingsView &view) {
    const QPointer<AppDelegate> weak(&app_);
    // One closure serves the About and the Account page, so links from both open under the same
    // OutsideData policy.
    const auto openURL = [weak](const QUrl &url) {
        if (weak) {
            weak->environment_.workspace->open(url, platform::Workspace::OpenPolicy::OutsideData);
        }
    };
    SettingsAboutPage &about = *view.about();
    about.setVersion(AppIdentity::builtVersion(), AppIdentity::builtBuild());
    about.setSiteURL(ServiceConfig::siteURL());
    about.openURL = openURL;
    about.setChecksForUpdates(app_.updaterController().updatesItself());
    // The status bar's handler is looked up at the click, so one that is set after this page was
    // built is still found; without a handler the click does nothing. Quit and sign-out work the
    // same way.
    about.onCheckForUpdates = [weak] {
        if (weak && weak->statusBar_->onCheckForUpdates) {
            weak->statusBar_->onCheckForUpdates();
        }
    };
    about.onQuit = [weak] {
        if (weak && weak->statusBar_->onQuit) {
            weak->statusBar_->onQuit();
        }
    };
    view.diagnostics = new DiagnosticsView(DiagnosticCheck::initialList(), diagnosticsOperations(), &view);
    view.debugLog = new DebugLogView(DebugLog::shared(), &view);

    SettingsAccountPage &account = *view.account();
    account.setWebBaseURL(ServiceConfig::webBaseURL());
    account.setSiteURL(ServiceConfig::siteURL());
    account.openURL = openURL;
    account.onSignOut = [weak] {
        if (!weak) {
            return;
        }
        // The window goes before the sign-out asks its questions.
        weak->closeShellWindow();
        if (weak->statusBar_->onSignOut) {
            weak->statusBar_->onSignOut();
        }
    };

    view.servicesSet();
}

void SettingsViewBuilder::wireSetupAndAccount(SettingsView &view) {
    const QPointer<AppDelegate> weak(&app_);
    view.onRunSetupGuide = [weak] {
        if (!weak) {
            return;
        }
        weak->closeShellWindow();
        weak->showSetup(true);
    };
    view.onTownInvitesChanged = [weak](bool on) {
        if (weak) {
            weak->handlers_->townInvitesChanged(on);
        }
    };
    // An exception, not an empty string, says that no key was made, so an awaiting caller cannot
    // take the fallback for a key.
    view.onMakeCloudKey = [weak]() -> QCoro::Task<QString> {
        if (!weak) {
            throw AuthError(AuthError::Kind::cancelled);
        }
        co_return co_await weak->settingsViews_->makeCloudSessionsKey();
    };
    view.onLoadInstances = [weak]() -> QCoro::Task<std::optional<std::vector<Instance>>> {
        if (!weak) {
            co_return std::nullopt;
        }
        co_return co_await weak->settingsViews_->loadInstances();
    };
    // The account is read once, as the view is made; the page shows it when the keyring has answered.
    fireAndForget(
        [](QPointer<AppDelegate> self, QPointer<SettingsView> page) -> QCoro::Task<void> {
            SettingsAccount account = co_await self->settingsViews_->makeSettingsAccount();
            // The view can be deleted while the keyring is being read, for instance by a later
            // makeSettingsView(); the account is then dropped.
            if (page) {
                page->account()->setAccount(std::move(account));
            }
        }(weak, &view),
        app_.environment_.log);
    view.servicesSet();
}

QCoro::Task<QString> SettingsViewBuilder::makeCloudSessionsKey() {
    const QPointer<AppDelegate> self(&app_);
    const std::optional<QString> idToken = co_await app_.freshIDToken();
    if (!idToken) {
        throw AuthError(AuthError::Kind::tokenRefreshFailed);
    }
    // Tested before app_ is touched again: app_ is a plain reference and cannot tell whether the
    // delegate still lives. Stopping here also means that no key is minted for an app that is
    // closing.
    if (!self) {
        throw AuthError(AuthError::Kind::cancelled);
    }
    APIClient client(ServiceConfig::apiBaseURL(), std::nullopt, app_.environment_.session);
    // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries twice.
    QString token = *idToken;
    QString label = QStringLiteral("Claude Code cloud");
    std::optional<QString> sourceType = ConfigService::claudeCodeType;
    const CreateAPIKeyResponse key =
        co_await AuthService::mintAPIKey(client, std::move(token), std::move(label), std::move(sourceType));
    // The key has been minted by now, so it is returned even when the delegate has gone; only the
    // storing of its id is skipped.
    if (self) {
        self->environment_.preferences->setValue(PreferenceKeys::cloudSessionsKeyId.key(), key.id);
    }
    co_return key.key;
}

// No value means that the list is not known, while a reply without keys comes back as an empty
// vector, so the caller can tell the two apart.
QCoro::Task<std::optional<std::vector<Instance>>> SettingsViewBuilder::loadInstances() {
    const QPointer<AppDelegate> self(&app_);
    const std::optional<QString> idToken = co_await app_.freshIDToken();
    if (!idToken || !self) {
        co_return std::nullopt;
    }
    APIClient client(ServiceConfig::apiBaseURL(), std::nullopt, self->environment_.session);
    try {
        co_return co_await client.listAPIKeys(*idToken);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<SettingsAccount> SettingsViewBuilder::makeSettingsAccount() {
    const QPointer<AppDelegate> self(&app_);
    // A copy, because the reads below suspend and the delegate that holds keychainService_ may go
    // in between.
    const KeychainService keychain = app_.keychainService_;
    // Turns a failed read into "no value", so one unreadable entry leaves its own field unset and
    // the remaining entries are still read.
    const auto read = [keychain](KeychainService::Account account) -> QCoro::Task<std::optional<QString>> {
        try {
            co_return co_await keychain.read(account);
        } catch (...) {
            co_return std::nullopt;
        }
    };
    SettingsAccount account;
    const std::optional<QString> idToken = co_await read(KeychainService::Account::idToken);
    const std::optional<QString> refreshToken = co_await read(KeychainService::Account::refreshToken);
    // The email is filled in only when both tokens are there; an ID token without a refresh token
    // leaves it unset.
    if (idToken && refreshToken) {
        account.email = AuthService::email(*idToken);
    }
    const std::optional<QString> key = co_await read(KeychainService::Account::apiKey);
    if (key) {
        // The page gets the first 11 characters, not the whole key. A shorter key is taken as it
        // is, since left() does not pad.
        account.keyPrefix = key->left(11);
    }
    // The delegate is tested only now because the reads above use the copied keychain alone.
    // Without the delegate or a ClaudeQuotaLink the plan stays unset; otherwise it comes from the
    // state the quota service already holds.
    if (ClaudeQuotaLink *const claude = self ? self->links_.find<ClaudeQuotaLink>() : nullptr) {
        const AnthropicQuotaState &quota = claude->service().state();
        account.claudePlan = planDisplayName(quota.subscriptionType, quota.rateLimitTier);
    }
    co_return account;
}

} // namespace tarnwick
