#include "app/AppDelegate.h"

#include "agents/ConfigService.h"
#include "agents/ConfigWatcher.h"
#include "app/AppIdentity.h"
#include "app/AppLinks.h"
#include "app/FeatureContext.h"
#include "app/KeyRecovery.h"
#include "app/KeyringMigration.h"
#include "app/LoginItem.h"
#include "app/MonitoringHandlers.h"
#include "app/PackageManagedUpdater.h"
#include "app/QuickConfirmationPrompt.h"
#include "app/SessionKeys.h"
#include "app/SettingsViewBuilder.h"
#include "app/SetupWindowHost.h"
#include "app/SignOutFlow.h"
#include "app/SourceOperations.h"
#include "app/StatusBarHooks.h"
#include "app/TrayIcon.h"
#include "app/UpdateHooks.h"
#include "app/UpdateInstallGate.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"
#include "platform/Workspace.h"
#include "quota/AnthropicQuotaService.h"
#include "quota/PaceNotifier.h"
#include "quota/PollingService.h"
#include "service/APIClient.h"
#include "service/AuthRecoveryCoordinator.h"
#include "service/AuthService.h"
#include "service/BrowserAuthSession.h"
#include "service/ClientPolicyService.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "service/NetworkSession.h"
#include "service/PreferenceKeys.h"
#include "service/ServiceConfig.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsRouter.h"
#include "ui/shell/AppShellWindow.h"
#include "usage/ActivityBroadcaster.h"
#include "usage/ActivityMonitor.h"
#include "usage/LiveActivityWatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlEngine>
#include <QTimer>
#include <QtQml/QQmlExtensionPlugin>

// The setup window's views.
Q_IMPORT_QML_PLUGIN(Tarnwick_SetupPlugin)

namespace tarnwick {

namespace {

// Tells the user that the debug log cannot reach its file: nothing else they see would show it, and at 0 bytes
// free no other word of the app gets out. One notification, replaced by the next cause's.
QCoro::Task<void> tellOfDebugLogProblem(QPointer<platform::Notifications> centre, QString sentence) {
    if (!centre) {
        co_return;
    }
    platform::Notifications::Request request;
    request.identifier = QStringLiteral("debug-log-problem");
    request.title = QStringLiteral("Tarnwick can't write its debug log");
    request.body = sentence + QStringLiteral(". Until it can, what Tarnwick does is not recorded.");
    co_await centre->post(request);
}

} // namespace

AppDelegate::AppDelegate()
    : AppDelegate(Environment{}) {}

AppDelegate::AppDelegate(Environment environment, QObject *parent)
    : QObject(parent)
    , environment_(std::move(environment))
    , keychainService_(environment_.keychainServiceName) {
    Environment &env = environment_;
    if (env.preferences == nullptr) {
        env.preferences = &platform::Preferences::shared();
    }
    if (env.clock == nullptr) {
        env.clock = &platform::Clock::system();
    }
    if (env.idleTime == nullptr) {
        ownIdleTime_ = std::make_unique<platform::IdleTime>();
        env.idleTime = ownIdleTime_.get();
    }
    if (env.notifications == nullptr) {
        ownNotifications_ = std::make_unique<platform::Notifications>();
        env.notifications = ownNotifications_.get();
    }
    if (env.workspace == nullptr) {
        ownWorkspace_ = std::make_unique<platform::Workspace>();
        env.workspace = ownWorkspace_.get();
    }
    if (env.webAuth == nullptr) {
        ownWebAuth_ = std::make_unique<BrowserAuthSession>(*env.workspace);
        env.webAuth = ownWebAuth_.get();
    }
    if (env.session == nullptr) {
        env.session = sharedNetworkAccessManager();
    }
    if (env.log == nullptr) {
        env.log = &DebugLog::shared();
    }
    if (env.homeDirectory.isEmpty()) {
        env.homeDirectory = platform::Paths::home();
    }
    if (env.shellWindow == nullptr) {
        env.shellWindow = &AppShellWindow::shared();
    }
    // The log says on standard error itself that its file cannot be written; the user hears of it here.
    const QPointer<platform::Notifications> centre(env.notifications);
    DebugLog *const debugLog = env.log;
    connect(env.log, &DebugLog::fileProblemFound, this, [centre, debugLog](const QString &sentence) {
        fireAndForget(tellOfDebugLogProblem(centre, sentence), debugLog);
    });
    if (!env.log->fileProblem().isEmpty()) {
        fireAndForget(tellOfDebugLogProblem(centre, env.log->fileProblem()), env.log);
    }
    if (env.qmlEngine == nullptr) {
        ownQmlEngine_ = std::make_unique<QQmlEngine>();
        // Our static QML modules keep their qmldir files under qrc:/<URI>/.
        ownQmlEngine_->addImportPath(QStringLiteral("qrc:/"));
        env.qmlEngine = ownQmlEngine_.get();
    }
    if (env.prompt == nullptr) {
        ownPrompt_ = std::make_unique<QuickConfirmationPrompt>(*env.qmlEngine);
        env.prompt = ownPrompt_.get();
    }
    services_.emplace(AppServices{*env.preferences, *env.clock, keychainService_, *env.notifications, env.session,
                                  *env.log, env.homeDirectory, *env.idleTime, *env.workspace, env.qmlEngine});
    // The app's own flows and windows; each reaches the services below only once they are built.
    handlers_ = std::make_unique<MonitoringHandlers>(*this);
    signOutFlow_ = std::make_unique<SignOutFlow>(*this);
    settingsViews_ = std::make_unique<SettingsViewBuilder>(*this);
    setupHost_ = std::make_unique<SetupWindowHost>(*this);
    trayIcon_ = std::make_unique<TrayIcon>(*this);
    notificationsLog_ = std::make_unique<platform::SystemLog>(QStringLiteral("notifications"));
    activityBroadcaster_ = std::make_unique<ActivityBroadcaster>();

    // The services, each built over those before it.
    statusBar_ = std::make_unique<StatusBarController>();
    settingsRouter_ = std::make_unique<SettingsRouter>();
    activityMonitor_ = std::make_unique<ActivityMonitor>(1800, *env.idleTime);
    clientPolicyService_ =
        std::make_unique<ClientPolicyService>(*env.preferences, ClientPolicyService::defaultStorageKey());
    configService_ = std::make_unique<ConfigService>(env.homeDirectory);
    authService_ = std::make_unique<AuthService>(*env.session, *env.webAuth);
    paceNotifier_ =
        std::make_unique<PaceNotifier>(*env.preferences, *env.notifications, *env.clock, *notificationsLog_);
    UpdateInstallGate::Options gateOptions;
    platform::IdleTime *const idleTime = env.idleTime;
    gateOptions.idleSeconds = [idleTime] { return idleTime->secondsSinceLastInput(); };
    gateOptions.log = env.log;
    updateGate_ = std::make_unique<UpdateInstallGate>(gateOptions);
    updateHooks_ = std::make_unique<UpdateHooks>(*updateGate_, *env.log);
    const QString home = env.homeDirectory;
    liveActivity_ =
        std::make_unique<LiveActivityWatcher>(QStringList{QDir(home).filePath(QStringLiteral(".claude/projects")),
                                                          QDir(home).filePath(QStringLiteral(".codex/sessions"))},
                                              *env.clock);
    connect(liveActivity_.get(), &LiveActivityWatcher::activity, activityBroadcaster_.get(),
            &ActivityBroadcaster::broadcast);

    pollingService_ = std::make_unique<PollingService>(
        std::make_unique<APIClient>(ServiceConfig::apiBaseURL(), std::nullopt, env.session), *activityMonitor_,
        *env.idleTime, clientPolicyService_.get(), *env.clock);
    pollingService_->setDebugLog(*env.log);

    statusBar_->setQmlEngine(env.qmlEngine);
    statusBar_->setPreferences(env.preferences);
    statusBar_->setWorkspace(env.workspace);
    statusBar_->setLog(env.log);
    SessionKeys::makeKeyRecovery(*this);
    SessionKeys::makeSourceOperations(*this);

    makeFeatures();
}

void AppDelegate::makeFeatures() {
    const QPointer<AppDelegate> weak(this);
    const FeatureContext context{
        .services = *services_,
        .auth = *authService_,
        .pace = *paceNotifier_,
        .polling = *pollingService_,
        .settingsRouter = *settingsRouter_,
        .activity = *activityMonitor_,
        .liveActivity = *liveActivity_,
        .clientPolicy = *clientPolicyService_,
        .notificationsLog = *notificationsLog_,
        .prompt = *environment_.prompt,
        .addSource = [weak](QString type) -> QCoro::Task<void> {
            if (weak) {
                co_await weak->addSource(std::move(type));
            }
        },
        .disconnectSource =
            [weak](QString type) {
                if (weak) {
                    weak->disconnectSource(type);
                }
            },
        .showPlace =
            [weak](const ShellPlace &place) {
                if (weak) {
                    weak->environment_.shellWindow->show(place);
                }
            },
        .settings = environment_.featureSettings,
        .made = features_,
        .links = links_,
    };
    for (const FeatureEntry &entry : environment_.features) {
        std::unique_ptr<AppFeature> feature = entry.make ? entry.make(context) : nullptr;
        if (!feature) {
            continue;
        }
        AppPlaces places{*statusBar_, environment_.shellWindow->registry()};
        feature->install(places);
        features_.add(entry.name, std::move(feature));
    }
}

void AppDelegate::disconnectSource(const QString &type) {
    fireAndForget(sourceOperations_->disconnectSource(type), environment_.log);
}

AppDelegate::~AppDelegate() {
    // What works unattended (the crew's claude processes) ends first, before the slower teardown below.
    for (AppFeature *feature : features_) {
        feature->appEnding();
    }
    // The shell window outlives the delegate (it is the app's shared one): it gives up its parts, and its
    // window made on the delegate's engine goes before the engine does.
    if (environment_.shellWindow != nullptr) {
        environment_.shellWindow->parts = nullptr;
        environment_.shellWindow->dropWindow();
    }
    // The watcher reaches into the services above; it goes first.
    configWatcher_.reset();
    updaterController_.reset();
    // What shows the features' parts lets go of them: the setup window, and the status bar's rows and popover.
    // Then the features end, the last made first, while every service they were made with still stands.
    setupHost_.reset();
    statusBar_->releaseRows();
    links_.clear();
    features_.clear();
    pollingService_.reset();
}

bool AppDelegate::deliverLink(const QUrl &url) {
    return ownWebAuth_ && ownWebAuth_->deliverCallback(url);
}

void AppDelegate::showSetup(bool resume) {
    emit setupRequested(resume);
    if (environment_.showSetup) {
        environment_.showSetup(resume);
        return;
    }
    setupHost_->show(resume);
}

QCoro::Task<void> AppDelegate::addSource(QString type) {
    const QPointer<AppDelegate> self(this);
    co_await sourceOperations_->addSource(type);
    if (self) {
        // A source the user has just given a new key no longer waits for them.
        keyRecovery_->userActed(type);
    }
}

Updater &AppDelegate::updaterController() {
    if (!updaterController_) {
        updaterController_ = std::make_unique<PackageManagedUpdater>(updateHooks_.get());
        updaterController_->start();
        updateHooks_->setUpdater(updaterController_.get());
    }
    return *updaterController_;
}

AuthRecoveryCoordinator &AppDelegate::authRecovery() {
    if (!authRecovery_) {
        authRecovery_ = std::make_unique<AuthRecoveryCoordinator>(keyRecovery_->makeEnvironment());
    }
    return *authRecovery_;
}

// ---- Launch ---------------------------------------------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_) {
        return;
    }
    launched_ = true;
    const QPointer<AppDelegate> weak(this);

    paceNotifier_->setOnOpen([weak] {
        if (weak) {
            weak->statusBar_->openPopover();
        }
    });

    // The features start before the login item: keep-awake's first reading of the agents' logs begins at once.
    for (AppFeature *feature : features_) {
        feature->launch();
    }

    if (environment_.registerLoginItem) {
        // A failure is dropped: the app runs the same without it.
        fireAndForget([](platform::Preferences &preferences) -> QCoro::Task<void> {
            co_await LoginItem::registerAtLaunchInBackground(preferences);
        }(*environment_.preferences));
    }
    Updater &updater = updaterController();
    updater.setAutomaticallyChecksForUpdates(true);
    updater.setAutomaticallyDownloadsUpdates(true);
    updateHooks_->setPopoverShown([weak] { return weak && weak->statusBar_->popoverOpen(); });
    updateHooks_->installInterfaceTest();

    StatusBarHooks::installShellHooks(*this);
    statusBar_->setupStatusItem();
    if (environment_.showTrayItem) {
        fireAndForget(trayIcon_->show());
    }
    fireAndForget(launchMonitoring());
}

QCoro::Task<void> AppDelegate::launchMonitoring() {
    const QPointer<AppDelegate> self(this);
    co_await migrateFromTandrel();
    if (!self) {
        co_return;
    }
    StatusBarHooks::installSessionHooks(*this);
    handlers_->subscribeSignInState();

    log(QStringLiteral("Tarnwick ") + AppIdentity::appVersion() + QStringLiteral(" (") + AppIdentity::appBuild() +
        QStringLiteral(") · ") + DebugLog::operatingSystemText());
    updateHooks_->logLaunchLines();

    const std::optional<QString> key = co_await currentAPIKey();
    if (!self) {
        co_return;
    }
    if (key) {
        environment_.preferences->setValue(PreferenceKeys::setupGuideSeen.key(), true);
        startMonitoring(*key);
    } else {
        showSetup(false);
    }
    handlers_->subscribeServices();
    statusBar_->onPolicyDownload = [weak = QPointer<AppDelegate>(this)](QString text) {
        if (weak) {
            weak->handlers_->openPolicyDownload(text);
        }
    };
    // The subscriptions deliver the current values on the next turn; the launch is over after that.
    QTimer::singleShot(0, this, [this] { emit launchFinished(); });
}

std::function<std::optional<ShellParts>()> AppDelegate::makeShellParts() {
    const QPointer<AppDelegate> weak(this);
    return [weak]() -> std::optional<ShellParts> {
        if (!weak) {
            return std::nullopt;
        }
        ShellParts parts;
        for (AppFeature *feature : weak->features_) {
            feature->addShellParts(parts);
        }
        parts.settingsRouter = weak->settingsRouter_.get();
        parts.makeSettings = [weak] { return weak ? weak->settingsViews_->makeSettingsView() : ShellPage(); };
        return parts;
    };
}

void AppDelegate::showSettings() {
    environment_.shellWindow->show(SettingsPlace::of(settingsRouter_->tab()));
}

void AppDelegate::showSettingsTab(SettingsTab tab) {
    environment_.shellWindow->show(SettingsPlace::of(tab));
}

// ---- Keys and monitoring ----------------------------------------------------------------------------------------

QCoro::Task<void> AppDelegate::migrateFromTandrel() {
    const QPointer<AppDelegate> self(this);
    KeychainService former(environment_.formerKeychainServiceName);
    co_await KeyringMigration::migrateKeychain(std::move(former), keychainService_, environment_.log);
    if (!self) {
        co_return;
    }
    KeyringMigration::migrateConfigFile(environment_.homeDirectory, *environment_.log);
}

void AppDelegate::startMonitoring(QString apiKey) {
    signedIn_ = true;
    keyRecovery_->userSignedIn();
    activityMonitor_->start();

    // Every poll cycle starts a Claude quota refresh with this key. Installed before polling starts: its first
    // cycle begins at once and must not refresh with the client and key of an earlier start.
    quotaRefreshClient_ = std::make_unique<APIClient>(ServiceConfig::apiBaseURL(), apiKey, environment_.session);
    const QPointer<AppDelegate> weak(this);
    const QPointer<APIClient> client(quotaRefreshClient_.get());
    pollingService_->setOnPollCycleStarted([weak, client, apiKey] {
        if (!weak || !client) {
            return;
        }
        if (ClaudeQuotaLink *const quota = weak->links_.find<ClaudeQuotaLink>()) {
            quota->service().startRefresh(client.data(), apiKey);
        }
    });
    pollingService_->start(apiKey);

    for (AppFeature *feature : features_) {
        feature->startMonitoring(apiKey);
    }
    SessionKeys::startConfigWatcher(*this);

    // And one at once (nothing when the first cycle's refresh is already under way).
    if (ClaudeQuotaLink *const quota = links_.find<ClaudeQuotaLink>()) {
        quota->service().startRefresh(quotaRefreshClient_.get(), apiKey);
    }
}

void AppDelegate::stopMonitoring() {
    pollingService_->stop();
    for (AppFeature *feature : features_) {
        feature->stopMonitoring();
    }
    liveActivity_->stop();
    activityMonitor_->stop();
    configWatcher_.reset();
}

void AppDelegate::closeShellWindow() {
    if (environment_.shellWindow != nullptr) {
        environment_.shellWindow->close();
    }
}

QCoro::Task<std::optional<QString>> AppDelegate::freshIDToken() {
    // The recovery's token source: a rotated refresh token is stored with the new id token.
    return keyRecovery_->freshIDToken();
}

} // namespace tarnwick

#include "moc_AppDelegate.cpp"
