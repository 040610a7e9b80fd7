#pragma once

#include "agents/DiagnosticCheck.h"
#include "agents/TelemetryOverrides.h"
#include "app/AppFeature.h"
#include "app/AppFeatureList.h"
#include "app/AppFeatures.h"
#include "app/AppServices.h"
#include "app/ConfirmationPrompt.h"
#include "app/FeatureLinks.h"
#include "app/FeatureSettings.h"
#include "app/MonitoringHandlers.h"
#include "app/SessionKeys.h"
#include "app/SettingsViewBuilder.h"
#include "app/SetupWindowHost.h"
#include "app/SignOutFlow.h"
#include "app/SourceOperations.h"
#include "app/StatusBarController.h"
#include "app/StatusItemState.h"
#include "app/TrayIcon.h"
#include "service/DebugLog.h"
#include "service/Instance.h"
#include "service/KeychainService.h"
#include "settings/SettingsAccount.h"
#include "settings/SettingsTab.h"
#include "setup/SetupGuide.h"
#include "ui/shell/ShellParts.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QQmlEngine;
class QUrl;

namespace tarnwick {

namespace platform {
class Clock;
class IdleTime;
class Notifications;
class Preferences;
class SystemLog;
class TrayItem;
class Workspace;
} // namespace platform

class ActivityBroadcaster;
class ActivityMonitor;
class APIClient;
class AppShellWindow;
class Appearance;
class AuthRecoveryCoordinator;
class AuthService;
class BrowserAuthSession;
class ClientPolicyService;
class ConfigService;
class ConfigWatcher;
class KeyRecovery;
class LiveActivityWatcher;
class MonitoringHandlers;
class PaceNotifier;
class PollingService;
class SettingsRouter;
class SettingsView;
class SettingsViewBuilder;
class SetupWindow;
class SetupWindowHost;
class SignOutFlow;
class SourceOperations;
class TrayIcon;
class UpdateHooks;
class UpdateInstallGate;
class Updater;
class WebAuthSession;

// The composition root of the app. Holds the shared services and what belongs to the whole app (the sign-in
// state, monitoring start and stop, key recovery) and the list of features, each of which wires itself. The
// flows and windows of the whole app are types of their own it owns: the published-state handlers, the sign-out,
// the settings view, the setup window and the tray icon.
//
// Every closure it installs on another object holds it weakly and does nothing once it is gone. Main thread only.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    // What the delegate takes from outside. Every member left empty gets the app's own.
    struct Environment {
        platform::Preferences *preferences = nullptr;     // platform::Preferences::shared()
        platform::Clock *clock = nullptr;                 // platform::Clock::system()
        platform::IdleTime *idleTime = nullptr;           // the delegate's own
        platform::Notifications *notifications = nullptr; // the delegate's own
        platform::Workspace *workspace = nullptr;         // the delegate's own
        WebAuthSession *webAuth = nullptr;                // a browser session on the workspace
        QNetworkAccessManager *session = nullptr;         // sharedNetworkAccessManager()
        DebugLog *log = nullptr;                          // DebugLog::shared()
        QString homeDirectory;                            // platform::Paths::home()
        QString keychainServiceName = KeychainService::defaultServiceName();
        // Where the app's former name kept its credentials; emptied into ours once.
        QString formerKeychainServiceName = QStringLiteral("com.tandrel.mac");
        // The pause before a rejected key is checked again.
        std::chrono::milliseconds recoveryGrace{10'000};
        // Asks the user to confirm (sign-out, disconnecting a source). Empty: the app's own dialog, on
        // `qmlEngine` (an engine of the delegate's own when that is empty too).
        ConfirmationPrompt *prompt = nullptr;
        QQmlEngine *qmlEngine = nullptr;
        // Opens the setup window; `resume` false starts it at the sign-in. Empty: a log line.
        std::function<void(bool resume)> showSetup;
        // Ends the app. Empty: QCoreApplication::quit().
        std::function<void()> quit;
        // Whether the launch puts the app in the desktop's autostart list (tests leave the home alone).
        bool registerLoginItem = true;
        // Whether the launch shows the tray item (tests without a tray host leave it out).
        bool showTrayItem = true;
        // Light or dark desktop, which the tray icon's colours follow. Empty: Appearance::shared(), taken
        // when the tray item is shown.
        Appearance *appearance = nullptr;
        // The main window, which the launch gives its parts. Empty: AppShellWindow::shared().
        AppShellWindow *shellWindow = nullptr;
        // Where the setup checks look for overrides of Claude Code's telemetry (tests use their own).
        TelemetryOverrides::Options telemetryOverrides;
        // What is set for particular features, each under a type of the feature's own: keep-awake's reading of
        // the machine (AwakeSystem; none: the live probes), whether the launch starts dictation (DictationSwitch;
        // none: it does), the scanners' timer (SessionScanCycle::Intervals; none: the app's).
        FeatureSettings featureSettings;
        // The features the app is made of, in their order (tests may add their own).
        FeatureList features = appFeatureList();
    };

    AppDelegate();
    explicit AppDelegate(Environment environment, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence. Runs once; a second call does nothing.
    void applicationDidFinishLaunching();
    // A "tarnwick://" link handed over by the desktop: the end of a browser sign-in. False when no sign-in
    // of ours waits for it.
    bool deliverLink(const QUrl &url);

    // ---- Keys and the signed-in session ------------------------------------------------------------------------

    // The service API key this machine already has: the keyring's "api-key", else Claude Code's settings, else
    // ~/.tarnwick/config.json. A keyring that cannot be read counts as holding none. Never fails.
    QCoro::Task<std::optional<QString>> currentAPIKey() {
        return SessionKeys::currentAPIKey(keychainService_, environment_.homeDirectory);
    }
    // Carries the credentials and the source list of the app's former name over, once.
    QCoro::Task<void> migrateFromTandrel();
    // Starts everything that needs the key.
    void startMonitoring(QString apiKey);
    // Whether the user is signed in as far as this run knows: from a monitoring start until a sign-out or an
    // exhausted recovery. Background work never opens a sign-in while this is false.
    bool isSignedIn() const { return signedIn_; }
    // A recovery that cannot succeed: credentials cleared, monitoring stopped, the setup window shown.
    QCoro::Task<void> authRecoveryExhausted() { return signOutFlow_->authRecoveryExhausted(); }
    // Stops monitoring, revokes the key, clears the credentials and shows the setup window (SignOutFlow).
    QCoro::Task<void> signOut() { return signOutFlow_->signOut(); }
    // Closes the main window with what it showed of the account (none when the app has no window).
    void closeShellWindow();
    // An id token of the service sign-in, refreshed when possible; none without both tokens in the keyring.
    QCoro::Task<std::optional<QString>> freshIDToken();
    // Built on first use.
    AuthRecoveryCoordinator &authRecovery();
    bool hasAuthRecovery() const { return authRecovery_ != nullptr; }

    // ---- The app's flows and windows ----------------------------------------------------------------------------

    // The published-state handlers (MonitoringHandlers).
    void quotaStateChanged() { handlers_->quotaStateChanged(); }
    void townInvitesChanged(bool on) { handlers_->townInvitesChanged(on); }
    void handlePush(const QVariantMap &payload) { handlers_->handlePush(payload); }
    bool isFetchingSourceStatuses() const { return handlers_->isFetchingSourceStatuses(); }
    // The settings page (SettingsViewBuilder).
    DiagnosticsOperations diagnosticsOperations() { return settingsViews_->diagnosticsOperations(); }
    QCoro::Task<QString> makeCloudSessionsKey() { return settingsViews_->makeCloudSessionsKey(); }
    QCoro::Task<SettingsAccount> makeSettingsAccount() { return settingsViews_->makeSettingsAccount(); }
    QCoro::Task<std::optional<std::vector<Instance>>> loadInstances() { return settingsViews_->loadInstances(); }
    SettingsView *settingsView() const { return settingsViews_->settingsView(); }
    // The setup window (SetupWindowHost); the Environment's showSetup replaces it.
    void showSetup(bool resume);
    SetupWindow *setupWindow() const { return setupHost_->window(); }
    SetupGuide::Environment makeSetupGuideEnvironment() { return setupHost_->makeGuideEnvironment(); }
    // The tray item (TrayIcon): none before it is shown, or with showTrayItem off.
    StatusItemState trayItemState() const { return trayIcon_->state(); }
    platform::TrayItem *trayItem() const { return trayIcon_->item(); }
    // The parts of every show of the shell window, holding the delegate weakly: none once it is gone.
    std::function<std::optional<ShellParts>()> makeShellParts();
    // "Settings…": the shell window on the settings page last shown (General on a fresh run).
    void showSettings();
    // The shell window on one settings page.
    void showSettingsTab(SettingsTab tab);

    // ---- The services, for the windows and for checks -----------------------------------------------------------

    StatusBarController &statusBar() { return *statusBar_; }
    SettingsRouter &settingsRouter() { return *settingsRouter_; }
    ActivityMonitor &activityMonitor() { return *activityMonitor_; }
    ClientPolicyService &clientPolicyService() { return *clientPolicyService_; }
    PollingService &pollingService() { return *pollingService_; }
    ConfigService &configService() { return *configService_; }
    UpdateInstallGate &updateGate() { return *updateGate_; }
    LiveActivityWatcher &liveActivity() { return *liveActivity_; }
    ConfigWatcher *configWatcher() const { return configWatcher_.get(); }
    // Built on first use (at launch), with its updater started.
    Updater &updaterController();
    // The features, as made from the environment's list, and the parts they offer.
    const AppFeatures &features() const { return features_; }
    const FeatureLinks &links() const { return links_; }

signals:
    // The launch sequence has run (its deferred first deliveries included).
    void launchFinished();
    // A source-status fetch has ended and the status bar holds its list.
    void sourceStatusesFetched();
    // A recovery of a rejected key has ended (and the app acted on its outcome).
    void recoveryFinished();
    // The setup window was asked for.
    void setupRequested(bool resume);

private:
    // The app's own flows reach its services and the feature list.
    friend class MonitoringHandlers;
    friend class SessionKeys;
    friend class SettingsViewBuilder;
    friend class SetupWindowHost;
    friend class SignOutFlow;
    friend class StatusBarHooks;
    friend class TrayIcon;

    // Makes the environment's features in list order, each installing itself in the app's places as it comes.
    void makeFeatures();
    QCoro::Task<void> launchMonitoring();
    void stopMonitoring();
    void authFailed() { signOutFlow_->authFailed(); }
    QCoro::Task<QList<SourceStatus>> loadSourceStatuses() { return sourceOperations_->loadSourceStatuses(); }
    // Mints a key for a source and puts it in place. Throws when signed out or when the mint or a write fails.
    QCoro::Task<void> addSource(QString type);
    QCoro::Task<void> confirmDisconnect(QString type) { return sourceOperations_->confirmDisconnect(std::move(type)); }
    // Started and not waited for: the files are edited on a worker, and the outcome is logged.
    void disconnectSource(const QString &type);
    void log(const QString &line) const { environment_.log->log(line); }

    Environment environment_;
    std::unique_ptr<platform::IdleTime> ownIdleTime_;
    std::unique_ptr<platform::Notifications> ownNotifications_;
    std::unique_ptr<platform::Workspace> ownWorkspace_;
    std::unique_ptr<BrowserAuthSession> ownWebAuth_;
    std::unique_ptr<platform::SystemLog> notificationsLog_;
    std::unique_ptr<ActivityBroadcaster> activityBroadcaster_;
    std::unique_ptr<QQmlEngine> ownQmlEngine_;
    std::unique_ptr<ConfirmationPrompt> ownPrompt_;

    // The services, in the order they are built.
    std::unique_ptr<StatusBarController> statusBar_;
    std::unique_ptr<SettingsRouter> settingsRouter_;
    std::unique_ptr<ActivityMonitor> activityMonitor_;
    std::unique_ptr<ClientPolicyService> clientPolicyService_;
    std::unique_ptr<ConfigService> configService_;
    KeychainService keychainService_;
    std::unique_ptr<AuthService> authService_;
    std::unique_ptr<PaceNotifier> paceNotifier_;
    std::unique_ptr<UpdateInstallGate> updateGate_;
    std::unique_ptr<UpdateHooks> updateHooks_;
    std::unique_ptr<LiveActivityWatcher> liveActivity_;
    std::unique_ptr<PollingService> pollingService_;

    std::unique_ptr<KeyRecovery> keyRecovery_;
    std::unique_ptr<SourceOperations> sourceOperations_;
    std::unique_ptr<TrayIcon> trayIcon_;
    std::unique_ptr<ConfigWatcher> configWatcher_;
    std::unique_ptr<SettingsViewBuilder> settingsViews_;
    std::unique_ptr<SetupWindowHost> setupHost_;
    std::unique_ptr<MonitoringHandlers> handlers_;
    std::unique_ptr<SignOutFlow> signOutFlow_;
    // The client of the per-cycle Claude quota refresh, on the key monitoring started with.
    std::unique_ptr<APIClient> quotaRefreshClient_;
    std::unique_ptr<AuthRecoveryCoordinator> authRecovery_;
    std::unique_ptr<Updater> updaterController_;

    // The shared services every feature is made from, and the features, made from the environment's list once
    // the services stand. The list owns them; the destructor ends them (the last first) once the windows and the
    // status bar have let go of what they show of them.
    std::optional<AppServices> services_;
    // The parts the features offer, which the app's own flows ask for (AppLinks.h): any may be missing, as the
    // list may leave its feature out. Forgotten before the features end.
    FeatureLinks links_;
    AppFeatures features_;

    bool launched_ = false;
    bool signedIn_ = false;
};

} // namespace tarnwick
