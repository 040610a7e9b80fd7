#pragma once

#include "agents/DiagnosticCheck.h"
#include "agents/TelemetryOverrides.h"
#include "app/AppFeature.h"
#include "app/AppServices.h"
#include "app/ConfirmationPrompt.h"
#include "app/StatusBarController.h"
#include "app/StatusItemState.h"
#include "awake/AwakeSystem.h"
#include "quota/AnthropicQuotaState.h"
#include "quota/ClaudeSignInState.h"
#include "service/AuthRecoveryEnvironment.h"
#include "service/Instance.h"
#include "service/KeychainService.h"
#include "settings/SettingsAccount.h"
#include "settings/SettingsTab.h"
#include "settings/SettingsView.h"
#include "setup/SetupGuide.h"
#include "ui/shell/ShellParts.h"
#include "usage/SessionScanCycle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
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
class AppShellWindow;
class Appearance;
class AnthropicQuotaService;
class APIClient;
class AuthRecoveryCoordinator;
class AuthService;
class AwakeEngine;
class AwakeFeature;
class BoardsFeature;
class CrewFeature;
class DiskFeature;
class DictationFeature;
class ScreensaverFeature;
class UsageFeature;
class CostsFeature;
class SoundsFeature;
class AgentsFeature;
class QuotaFeature;
class BrowserAuthSession;
class ClaudeSessionScanner;
class ClaudeSignIn;
class ClaudeSignInNotifier;
class AWSCostsWiring;
class CostAlertNotifier;
class ClientPolicyService;
class KeyRecovery;
class SourceOperations;
class CodexSessionScanner;
class ConfigService;
class ConfigWatcher;
class CrewWiring;
class DashboardService;
class DebugLog;
class DiskMonitor;
class LiveActivityWatcher;
class MistralVibeSessionScanner;
class PaceNotifier;
class PollingService;
class UpdateHooks;
class UpdateInstallGate;
class Updater;
class PushRegistration;
class TownInviteNotifier;
class NotificationSettingsOpener;
class SettingsRouter;
class SetupWindow;
class SetupChecks;
class WebAuthSession;

// The composition root of the app. Owns one instance of every long-lived service for the whole run, builds them
// in a fixed order (some constructors have side effects the later ones rely on), runs the launch sequence, wires
// the services to each other and to the status bar, starts monitoring with the service API key, recovers a
// rejected key and signs the user out.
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
        // The scanners' timer (tests shorten it).
        SessionScanCycle::Intervals scanIntervals;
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
        // What keep-awake reads of the machine and how it holds sleep off. Empty: the live probes (logind, the
        // portal, UPower and power-profiles-daemon on the buses, /proc and /sys).
        std::optional<AwakeSystem> awakeSystem;
        // Where the setup checks look for overrides of Claude Code's telemetry (tests use their own).
        TelemetryOverrides::Options telemetryOverrides;
        // Whether the launch starts push-to-talk dictation (tests leave the keyboard and microphones alone).
        bool dictation = true;
    };

    AppDelegate();
    explicit AppDelegate(Environment environment, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The launch sequence. Runs once; a second call does nothing.
    void applicationDidFinishLaunching();
    // A "tarnwick://" link handed over by the desktop: the end of a browser sign-in. False when no sign-in
    // of ours waits for it.
    bool deliverLink(const QUrl &url);

    // ---- Keys and monitoring -----------------------------------------------------------------------------------

    // The service API key this machine already has: the keyring's "api-key", else Claude Code's settings, else
    // ~/.tarnwick/config.json. A keyring that cannot be read counts as holding none. Never fails.
    QCoro::Task<std::optional<QString>> currentAPIKey();
    // Carries the credentials and the source list of the app's former name over, once.
    QCoro::Task<void> migrateFromTandrel();
    // Starts everything that needs the key.
    void startMonitoring(QString apiKey);
    // Watches ~/.claude and adopts a key changed there (after the service accepted it).
    void startConfigWatcher();

    // ---- Signed-in session -------------------------------------------------------------------------------------

    // A recovery that cannot succeed (no key, or the user could not sign in again): credentials cleared,
    // monitoring stopped, the setup window shown.
    QCoro::Task<void> authRecoveryExhausted();
    // Stops monitoring, revokes the key on the service, clears the credentials, offers to remove the agents'
    // telemetry configuration and shows the setup window.
    QCoro::Task<void> signOut();
    // Closes the main window with what it showed of the account (none when the app has no window).
    void closeShellWindow();
    // Whether the user is signed in as far as this run knows: from a monitoring start until a sign-out or an
    // exhausted recovery. Background work never opens a sign-in while this is false.
    bool isSignedIn() const { return signedIn_; }

    // What the menu-bar item is drawn from, read from the status bar and its neighbours now.
    StatusItemState trayItemState() const;

    // The per-source status list (instance status and quota of every connected source), sorted by type.
    QCoro::Task<QList<SourceStatus>> loadSourceStatuses();
    // Mints a key for a source and puts it in place. Throws when signed out or when the mint or a write fails.
    QCoro::Task<void> addSource(QString type);
    // Removes the app's telemetry configuration of a source, after asking / without asking.
    QCoro::Task<void> confirmDisconnect(QString type);
    void disconnectSource(const QString &type);

    // The environment key recovery runs in (built once, with the coordinator).
    AuthRecoveryEnvironment makeAuthRecoveryEnvironment();
    // The setup checks' two key fixes: a key of its own for Codex, and a recovery of every source's key. Each
    // answers nothing on success and a text for the user otherwise.
    QCoro::Task<std::optional<QString>> fixCodexKey();
    QCoro::Task<std::optional<QString>> fixKeys();

    // ---- Setup checks ------------------------------------------------------------------------------------------

    // The six setup checks with their results (SetupChecks). Never fails.
    QCoro::Task<QList<DiagnosticCheck>> runDiagnostics();
    // Repairs what the check `id` found; nothing when it worked, else the text to show.
    QCoro::Task<std::optional<QString>> fixAgentConfigs(QString id);
    // "Re-import sessions": the three scanners read every local session again, one after the other.
    QCoro::Task<void> reimportSessions();
    // The setup checks page's three operations, holding the delegate weakly: once it is gone they answer the
    // six pending checks, no text, and nothing.
    DiagnosticsOperations diagnosticsOperations();
    // The About (with Diagnostics and Logs), Account and Screensaver pages of a new settings view.
    void wireInfoPages(SettingsView &view);
    // The settings view's setup guide, town-invite switch, cloud section and Account page.
    void wireSetupAndAccount(SettingsView &view);

    // ---- The setup window -------------------------------------------------------------------------------------

    // Opens the first-run window over a new guide (`resume`: starting at its tools step, with tool detection
    // started at once), or only brings it forward while it is shown. The Environment's showSetup replaces it.
    void showSetup(bool resume);
    // The current setup window (none before the first, and once its guide has finished).
    SetupWindow *setupWindow() const { return setupWindow_.get(); }
    // Everything a new setup guide reaches outside itself; the functions that need the delegate hold it weakly
    // and answer their fallback once it is gone.
    SetupGuide::Environment makeSetupGuideEnvironment();
    // An id token of the service sign-in, refreshed when possible; none without both tokens in the keyring.
    QCoro::Task<std::optional<QString>> freshIDToken();
    // A new key for Claude Code cloud sessions, its id stored under "cloudSessionsKeyId". Throws AuthError
    // (tokenRefreshFailed) without an id token, and the mint's error.
    QCoro::Task<QString> makeCloudSessionsKey();
    // Who is signed in, for the Account page.
    QCoro::Task<SettingsAccount> makeSettingsAccount();
    // The account's keys for the cloud section; none without an id token or when the listing fails.
    QCoro::Task<std::optional<std::vector<Instance>>> loadInstances();
    // The town-invite switch of the settings (after the view stored it): the push registration learns the new
    // value; on fetches the counts, which bring the pending invites; off removes the invite banners shown.
    void townInvitesChanged(bool on);

    // ---- The shell window -------------------------------------------------------------------------------------

    // The parts of every show of the shell window, holding the delegate weakly: none once it is gone.
    std::function<std::optional<ShellParts>()> makeShellParts();
    // The settings page of a new shell window: a new SettingsView over the status bar's source statuses, with
    // the delegate's callbacks. The view of an earlier window goes.
    ShellPage makeSettingsView();
    // The view the last makeSettingsView() made, while it lives.
    SettingsView *settingsView() const { return settingsView_; }
    // "Settings…": the shell window on the settings page last shown (General on a fresh run).
    void showSettings();
    // The Team page's offer and the status bar's "add the band": adds it, then opens the settings.
    QCoro::Task<void> addClaudeCodeBand();
    // The shell window on one settings page.
    void showSettingsTab(SettingsTab tab);
    AppShellWindow &shellWindow() const { return *environment_.shellWindow; }
    // The app's one settings router, shared by the settings pages, the status bar and the shell window.
    SettingsRouter &settingsRouter() { return *settingsRouter_; }
    DiskMonitor &diskMonitor();
    CrewWiring &crew();

    // ---- Handlers of the published state ----------------------------------------------------------------------

    void quotaStateChanged();
    void claudeQuotaChanged(const AnthropicQuotaState &state);
    void sevenDayBurnChanged();
    void awaitingFirstAnswerChanged();
    void todayChanged();
    void notificationCountChanged();
    void messagesUnreadChanged();
    void townInvitesChanged();
    void authFailed();
    void claudeSignInStateChanged(const ClaudeSignInState &state);
    void clientPolicyChanged();
    void claudeSignInFinished();
    void notificationsViewed();
    void popoverOpened();

    // ---- Remote notifications ----------------------------------------------------------------------------------

    // Sorts one push into its kind and hands it on; every push ends with a refresh of the counts.
    void handlePush(const QVariantMap &payload);
    void didRegisterForRemoteNotifications(QByteArray token);
    void didFailToRegisterForRemoteNotifications(const QString &description);

    // ---- The services, for the windows and for checks -----------------------------------------------------------

    StatusBarController &statusBar() { return *statusBar_; }
    // Keep-awake's engine, made (not started) on first use.
    AwakeEngine &awake();
    // The desktop's tray item once shown (none before, or with showTrayItem off).
    platform::TrayItem *trayItem() const { return trayItem_.get(); }
    ActivityMonitor &activityMonitor() { return *activityMonitor_; }
    ClientPolicyService &clientPolicyService() { return *clientPolicyService_; }
    PollingService &pollingService() { return *pollingService_; }
    // The boards of the dashboard and leaderboard pages and the popover's board row.
    DashboardService &dashboardService();
    ConfigService &configService() { return *configService_; }
    const KeychainService &keychainService() const { return keychainService_; }
    AuthService &authService() { return *authService_; }
    AnthropicQuotaService &anthropicQuotaService();
    PaceNotifier &paceNotifier() { return *paceNotifier_; }
    ClaudeSignIn &claudeSignIn();
    ClaudeSignInNotifier &claudeSignInNotifier();
    CostAlertNotifier &costAlerts();
    AWSCostsWiring &awsCosts();
    PushRegistration &pushRegistration();
    TownInviteNotifier &townNotifier();
    UpdateInstallGate &updateGate() { return *updateGate_; }
    UpdateHooks &updateHooks() { return *updateHooks_; }
    // Built on first use (at launch), with its updater started.
    Updater &updaterController();
    LiveActivityWatcher &liveActivity() { return *liveActivity_; }
    CodexSessionScanner &codexScanner();
    MistralVibeSessionScanner &mistralVibeScanner();
    ClaudeSessionScanner &claudeScanner();
    ConfigWatcher *configWatcher() const { return configWatcher_.get(); }
    // Built on first use.
    AuthRecoveryCoordinator &authRecovery();
    bool hasAuthRecovery() const { return authRecovery_ != nullptr; }
    // Whether a source-status fetch is running.
    bool isFetchingSourceStatuses() const { return statusFetchRunning_; }
    bool hasLaunched() const { return launched_; }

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
    template <typename Signal, typename Handler>
    void subscribe(const typename QtPrivate::FunctionPointer<Signal>::Object *sender, Signal signal, Handler handler,
                   bool deliverCurrent);
    void subscribeSignInState();
    void subscribeServices();
    void installClosures();
    void installShellWindow();
    // Adds a feature to the list: it installs itself in the app's places.
    void addFeature(AppFeature &feature);

    QCoro::Task<void> launchMonitoring();
    QCoro::Task<void> showTrayItem();
    void drawTrayItem();
    QCoro::Task<void> fetchSourceStatuses();
    QCoro::Task<void> recoverRejectedKey();
    // One recovery of `label`'s rejected `key`, and what its outcome means for the session.
    QCoro::Task<void> recoverKey(QString label, QString key);
    // One recovery of a source's key found refused by the source-status check; nobody waits for its outcome.
    // A source that waits for the user is left alone.
    QCoro::Task<void> recoverSourceKey(QString type, QString key);
    QCoro::Task<void> revokeKey(QString apiKey, QString keyID);
    QCoro::Task<void> migrateKeychain();
    SetupChecks setupChecks();
    void migrateConfigFile();
    void stopMonitoring();
    void resetStatusBarCounts();
    QCoro::Task<void> setupSignedIn();
    void setupFinished(bool openAWS);
    void joinTown(const QString &inviteId);
    QCoro::Task<bool> confirm(ConfirmationPrompt::Request request);
    void openPolicyDownload(const QString &text);
    void log(const QString &line) const;

    Environment environment_;
    std::unique_ptr<platform::IdleTime> ownIdleTime_;
    std::unique_ptr<platform::Notifications> ownNotifications_;
    std::unique_ptr<platform::Workspace> ownWorkspace_;
    std::unique_ptr<BrowserAuthSession> ownWebAuth_;
    std::unique_ptr<platform::SystemLog> notificationsLog_;
    std::unique_ptr<ActivityBroadcaster> activityBroadcaster_;
    std::unique_ptr<QQmlEngine> ownQmlEngine_;
    std::unique_ptr<ConfirmationPrompt> ownPrompt_;

    // The crew outlives the status bar, whose crew hooks reach it.
    std::unique_ptr<CrewFeature> crew_;
    // The services, in the order they are built.
    std::unique_ptr<StatusBarController> statusBar_;
    std::unique_ptr<SettingsRouter> settingsRouter_;
    std::unique_ptr<ActivityMonitor> activityMonitor_;
    std::unique_ptr<ClientPolicyService> clientPolicyService_;
    std::unique_ptr<ConfigService> configService_;
    KeychainService keychainService_;
    std::unique_ptr<AuthService> authService_;
    std::unique_ptr<PaceNotifier> paceNotifier_;
    // After the pace notifier, whose permission query the disk alert asks.
    std::unique_ptr<DiskFeature> disk_;
    std::unique_ptr<CostsFeature> costs_; // goes before the status bar
    std::unique_ptr<QuotaFeature> quota_;
    std::unique_ptr<UpdateInstallGate> updateGate_;
    std::unique_ptr<UpdateHooks> updateHooks_;
    std::unique_ptr<LiveActivityWatcher> liveActivity_;
    std::unique_ptr<PollingService> pollingService_;
    std::unique_ptr<ScreensaverFeature> screensaver_;
    std::unique_ptr<BoardsFeature> boards_;
    std::unique_ptr<UsageFeature> usage_;

    std::unique_ptr<KeyRecovery> keyRecovery_;
    std::unique_ptr<SourceOperations> sourceOperations_;
    std::unique_ptr<platform::TrayItem> trayItem_;
    std::unique_ptr<ConfigWatcher> configWatcher_;
    QPointer<SettingsView> settingsView_;
    std::unique_ptr<SetupWindow> setupWindow_;
    std::unique_ptr<NotificationSettingsOpener> notificationSettingsOpener_;
    // The client of the per-cycle Claude quota refresh, on the key monitoring started with.
    std::unique_ptr<APIClient> quotaRefreshClient_;
    std::unique_ptr<AuthRecoveryCoordinator> authRecovery_;
    std::unique_ptr<Updater> updaterController_;

    // The shared services every feature is made from, and the features in the order they were added.
    std::optional<AppServices> services_;
    std::unique_ptr<AwakeFeature> awake_;
    std::unique_ptr<DictationFeature> dictation_;
    std::unique_ptr<SoundsFeature> sounds_;
    std::unique_ptr<AgentsFeature> agents_;
    std::vector<AppFeature *> features_;

    bool launched_ = false;
    bool signedIn_ = false;
    bool statusFetchRunning_ = false;
    std::optional<qint64> lastMessagesUnread_;
};

} // namespace tarnwick
