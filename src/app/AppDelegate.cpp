#include "app/AppDelegate.h"
#include "service/ErrorText.h"

#include "agents/AgentFiles.h"
#include "agents/AgentsFeature.h"
#include "agents/ClaudeCodeMod.h"
#include "agents/ConfigService.h"
#include "agents/ConfigWatcher.h"
#include "agents/DebugLogView.h"
#include "agents/DiagnosticsView.h"
#include "app/AppIdentity.h"
#include "app/KeyRecovery.h"
#include "app/LoginItem.h"
#include "app/PackageManagedUpdater.h"
#include "app/PushHandler.h"
#include "app/QuickConfirmationPrompt.h"
#include "app/SetupChecks.h"
#include "app/SetupWindow.h"
#include "app/SourceOperations.h"
#include "app/StatusItemImage.h"
#include "app/StatusItemState.h"
#include "app/StatusItemTitle.h"
#include "app/UpdateHooks.h"
#include "app/UpdateInstallGate.h"
#include "awake/AwakeEngine.h"
#include "awake/AwakeFeature.h"
#include "costs/CostsFeature.h"
#include "costs/aws/AWSCostsWiring.h"
#include "costs/aws/CostAlertNotifier.h"
#include "costs/aws/CostMonitor.h"
#include "crew/team/CrewFeature.h"
#include "crew/team/CrewWiring.h"
#include "dashboard/BoardsFeature.h"
#include "dashboard/DashboardService.h"
#include "dictation/DictationFeature.h"
#include "disk/DiskFeature.h"
#include "disk/DiskMonitor.h"
#include "inbox/PushRegistration.h"
#include "inbox/TownInviteNotifier.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FolderSwap.h"
#include "platform/IdleTime.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/SystemLog.h"
#include "platform/TrayItem.h"
#include "platform/TrayItemFactory.h"
#include "platform/Workspace.h"
#include "quota/AnthropicQuotaService.h"
#include "quota/ClaudeSignIn.h"
#include "quota/ClaudeSignInNotifier.h"
#include "quota/PaceNotifier.h"
#include "quota/PlanDisplayName.h"
#include "quota/PollingService.h"
#include "quota/QuotaFeature.h"
#include "quota/SessionPace.h"
#include "saver-app/ScreensaverFeature.h"
#include "saver-app/ScreensaverFeed.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/AuthError.h"
#include "service/AuthRecoveryCoordinator.h"
#include "service/AuthService.h"
#include "service/BrowserAuthSession.h"
#include "service/ClientPolicyService.h"
#include "service/DebugLog.h"
#include "service/FireAndForget.h"
#include "service/NetworkSession.h"
#include "service/PreferenceKeys.h"
#include "service/ServiceConfig.h"
#include "settings/NotificationSettingsOpener.h"
#include "settings/SettingsRouter.h"
#include "settings/SettingsView.h"
#include "sounds/SoundsFeature.h"
#include "ui/kit/Appearance.h"
#include "ui/shell/AppShellWindow.h"
#include "usage/ActivityBroadcaster.h"
#include "usage/ActivityMonitor.h"
#include "usage/ClaudeSessionScanner.h"
#include "usage/CodexSessionScanner.h"
#include "usage/LiveActivityWatcher.h"
#include "usage/MistralVibeSessionScanner.h"
#include "usage/UsageFeature.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QQmlEngine>
#include <QSet>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <exception>

// The Awake pages the shell window shows live in a static QML module of their own, as do the dictation panel
// and the settings' dictation rows.
Q_IMPORT_QML_PLUGIN(Tarnwick_AwakePlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DictationPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_AgentsPlugin)
// The setup window's views.
Q_IMPORT_QML_PLUGIN(Tarnwick_SetupPlugin)
// The Infra page's GitHub Actions section, loaded into the popover by its address.
Q_IMPORT_QML_PLUGIN(Tarnwick_CostsPlugin)

namespace tarnwick {

namespace {

// The keyring's value for `account`; a failing read counts as none.
QCoro::Task<std::optional<QString>> readOrNone(KeychainService keychain, KeychainService::Account account) {
    try {
        co_return co_await keychain.read(account);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Stores `text`; reports whether that worked.
QCoro::Task<bool> saveQuietly(KeychainService keychain, QString text, KeychainService::Account account) {
    try {
        co_await keychain.save(std::move(text), account);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<bool> deleteAllQuietly(KeychainService keychain) {
    try {
        co_await keychain.deleteAll();
        co_return true;
    } catch (...) {
        co_return false;
    }
}

// Whether the service accepts `key` (for adopting a key found in Claude Code's settings). A rejection answers
// false; a service that could not be asked throws, so nothing is adopted on a guess.
QCoro::Task<bool> serviceAcceptsKey(QString key, QNetworkAccessManager *session) {
    APIClient client(ServiceConfig::apiBaseURL(), std::nullopt, session);
    try {
        co_await client.fetchInstanceStatus(key);
        co_return true;
    } catch (...) {
        if (APIError::isKeyRejection(std::current_exception())) {
            co_return false;
        }
        throw;
    }
}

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
    notificationsLog_ = std::make_unique<platform::SystemLog>(QStringLiteral("notifications"));
    activityBroadcaster_ = std::make_unique<ActivityBroadcaster>();

    // The construction order matters: later constructors rely on what earlier ones set up.
    statusBar_ = std::make_unique<StatusBarController>();
    settingsRouter_ = std::make_unique<SettingsRouter>();
    awake_ = std::make_unique<AwakeFeature>(*services_, env.awakeSystem);
    addFeature(*awake_);
    activityMonitor_ = std::make_unique<ActivityMonitor>(1800, *env.idleTime);
    dictation_ = std::make_unique<DictationFeature>(*services_, activityMonitor_.get(), env.dictation);
    addFeature(*dictation_);
    sounds_ = std::make_unique<SoundsFeature>(env.homeDirectory);
    addFeature(*sounds_);
    clientPolicyService_ =
        std::make_unique<ClientPolicyService>(*env.preferences, ClientPolicyService::defaultStorageKey());
    configService_ = std::make_unique<ConfigService>(env.homeDirectory);
    authService_ = std::make_unique<AuthService>(*env.session, *env.webAuth);
    paceNotifier_ =
        std::make_unique<PaceNotifier>(*env.preferences, *env.notifications, *env.clock, *notificationsLog_);
    disk_ = std::make_unique<DiskFeature>(*services_, *paceNotifier_, *notificationsLog_);
    addFeature(*disk_);
    const QPointer<AppDelegate> weak(this);
    costs_ =
        std::make_unique<CostsFeature>(*services_, *paceNotifier_, *notificationsLog_, *env.prompt, *settingsRouter_);
    addFeature(*costs_);
    quota_ = std::make_unique<QuotaFeature>(*services_, *paceNotifier_, *notificationsLog_);
    addFeature(*quota_);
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
    screensaver_ = std::make_unique<ScreensaverFeature>(*services_, *authService_, *liveActivity_,
                                                        pollingService_->screensaverWatch(), [weak] {
                                                            if (weak) {
                                                                weak->showSettingsTab(SettingsTab::screensaver);
                                                            }
                                                        });
    addFeature(*screensaver_);
    boards_ = std::make_unique<BoardsFeature>(*services_, *authService_, *paceNotifier_);
    addFeature(*boards_);

    usage_ = std::make_unique<UsageFeature>(*services_, *activityMonitor_, *clientPolicyService_, env.scanIntervals);
    addFeature(*usage_);

    statusBar_->setQmlEngine(env.qmlEngine);
    statusBar_->setPreferences(env.preferences);
    statusBar_->setWorkspace(env.workspace);
    statusBar_->setLog(env.log);
    crew_ = std::make_unique<CrewFeature>(*services_, liveActivity_.get(), costs_->alerts());
    addFeature(*crew_);
    connect(&crew_->wiring(), &CrewWiring::attentionChanged, this, &AppDelegate::drawTrayItem);

    KeyRecovery::Dependencies recovery;
    recovery.keychain = keychainService_;
    recovery.auth = authService_.get();
    recovery.config = ConfigService(home);
    recovery.session = env.session;
    recovery.log = env.log;
    recovery.clock = env.clock;
    recovery.graceWait = env.recoveryGrace;
    recovery.mayOpenBrowser = [weak] { return weak && weak->signedIn_; };
    recovery.claudeCodeKeyReplaced = [weak](QString key) {
        if (weak) {
            weak->pollingService_->setAuthFailed(false);
            weak->pollingService_->start(key);
            weak->usage_->claude().start(key);
        }
    };
    recovery.codexKeyReplaced = [weak](QString key) {
        if (weak) {
            weak->usage_->codex().start(key);
        }
    };
    recovery.mistralVibeKeyReplaced = [weak](QString key) {
        if (weak) {
            weak->usage_->mistralVibe().start(key);
        }
    };
    keyRecovery_ = std::make_unique<KeyRecovery>(std::move(recovery));

    SourceOperations::Dependencies sources;
    sources.config = ConfigService(home);
    sources.session = env.session;
    sources.log = env.log;
    sources.freshIDToken = [weak]() -> QCoro::Task<std::optional<QString>> {
        // The recovery's token source is the one every mint uses.
        if (!weak) {
            co_return std::nullopt;
        }
        co_return co_await weak->keyRecovery_->freshIDToken();
    };
    sources.recoverInBackground = [weak](QString type, QString key) {
        // A key found rejected while nobody is signed in is left alone: nothing may open a sign-in then.
        if (weak && weak->signedIn_) {
            fireAndForget(weak->recoverSourceKey(type, key));
        }
    };
    sources.startCodexScanner = [weak](QString key) {
        if (weak) {
            weak->usage_->codex().start(key);
        }
    };
    sources.startMistralVibeScanner = [weak](QString key) {
        if (weak) {
            weak->usage_->mistralVibe().start(key);
        }
    };
    sources.stopCodexScanner = [weak] {
        if (weak) {
            weak->usage_->codex().stop();
        }
    };
    sources.stopMistralVibeScanner = [weak] {
        if (weak) {
            weak->usage_->mistralVibe().stop();
        }
    };
    ConfirmationPrompt *const prompt = env.prompt;
    sources.confirm = [prompt](ConfirmationPrompt::Request request) { return prompt->ask(std::move(request)); };
    sourceOperations_ = std::make_unique<SourceOperations>(std::move(sources));
    agents_ = std::make_unique<AgentsFeature>(
        *services_,
        [weak](QString type) -> QCoro::Task<void> {
            if (weak) {
                co_await weak->addSource(std::move(type));
            }
        },
        [weak](QString type) {
            if (weak) {
                weak->disconnectSource(type);
            }
        });
    addFeature(*agents_);
}

AppDelegate::~AppDelegate() {
    // The crew's claude processes work unattended: they end first, before the slower teardown below.
    if (crew_) {
        crew_->endRuns();
    }
    // The shell window outlives the delegate (it is the app's shared one): it gives up its parts, and its
    // window made on the delegate's engine goes before the engine does.
    if (environment_.shellWindow != nullptr) {
        environment_.shellWindow->parts = nullptr;
        environment_.shellWindow->dropWindow();
    }
    // The watcher and the scanners reach into the services above; they go first.
    configWatcher_.reset();
    updaterController_.reset();
    features_.clear();
    usage_.reset();
    pollingService_.reset();
}

bool AppDelegate::deliverLink(const QUrl &url) {
    return ownWebAuth_ && ownWebAuth_->deliverCallback(url);
}

void AppDelegate::log(const QString &line) const {
    environment_.log->log(line);
}

AuthRecoveryEnvironment AppDelegate::makeAuthRecoveryEnvironment() {
    return keyRecovery_->makeEnvironment();
}

QCoro::Task<std::optional<QString>> AppDelegate::fixCodexKey() {
    return keyRecovery_->fixCodexKey();
}

QCoro::Task<std::optional<QString>> AppDelegate::fixKeys() {
    return keyRecovery_->fixKeys(authRecovery());
}

SetupChecks AppDelegate::setupChecks() {
    const QPointer<AppDelegate> weak(this);
    SetupChecks::Dependencies deps;
    deps.config = ConfigService(environment_.homeDirectory);
    deps.overrides = environment_.telemetryOverrides;
    deps.keychain = keychainService_;
    deps.session = environment_.session;
    deps.log = environment_.log;
    deps.fixCodexKey = [weak]() -> QCoro::Task<std::optional<QString>> {
        if (!weak) {
            co_return KeyRecovery::cancelledText();
        }
        co_return co_await weak->fixCodexKey();
    };
    deps.fixKeys = [weak]() -> QCoro::Task<std::optional<QString>> {
        if (!weak) {
            co_return KeyRecovery::cancelledText();
        }
        co_return co_await weak->fixKeys();
    };
    for (AppFeature *feature : features_) {
        feature->addDiagnostics(deps);
    }
    return SetupChecks(std::move(deps));
}

QCoro::Task<QList<DiagnosticCheck>> AppDelegate::runDiagnostics() {
    return setupChecks().run();
}

QCoro::Task<std::optional<QString>> AppDelegate::fixAgentConfigs(QString id) {
    return setupChecks().fix(std::move(id));
}

QCoro::Task<void> AppDelegate::reimportSessions() {
    return setupChecks().reimport();
}

DiagnosticsOperations AppDelegate::diagnosticsOperations() {
    const QPointer<AppDelegate> weak(this);
    DiagnosticsOperations operations;
    operations.runChecks = [weak]() -> QCoro::Task<QList<DiagnosticCheck>> {
        if (!weak) {
            co_return DiagnosticCheck::initialList();
        }
        co_return co_await weak->runDiagnostics();
    };
    operations.onFix = [weak](QString id) -> QCoro::Task<std::optional<QString>> {
        if (!weak) {
            co_return std::nullopt;
        }
        co_return co_await weak->fixAgentConfigs(std::move(id));
    };
    operations.onForceRescan = [weak]() -> QCoro::Task<void> {
        if (weak) {
            co_await weak->reimportSessions();
        }
    };
    return operations;
}

QCoro::Task<QList<SourceStatus>> AppDelegate::loadSourceStatuses() {
    return sourceOperations_->loadSourceStatuses();
}

QCoro::Task<void> AppDelegate::addSource(QString type) {
    const QPointer<AppDelegate> self(this);
    co_await sourceOperations_->addSource(type);
    if (self) {
        // A source the user has just given a new key no longer waits for them.
        keyRecovery_->userActed(type);
    }
}

QCoro::Task<void> AppDelegate::confirmDisconnect(QString type) {
    return sourceOperations_->confirmDisconnect(std::move(type));
}

void AppDelegate::disconnectSource(const QString &type) {
    sourceOperations_->disconnectSource(type);
}

QCoro::Task<bool> AppDelegate::confirm(ConfirmationPrompt::Request request) {
    return environment_.prompt->ask(std::move(request));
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
        authRecovery_ = std::make_unique<AuthRecoveryCoordinator>(makeAuthRecoveryEnvironment());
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

    installShellWindow();
    statusBar_->setupStatusItem();
    if (environment_.showTrayItem) {
        fireAndForget(showTrayItem());
    }
    fireAndForget(launchMonitoring());
}

QCoro::Task<void> AppDelegate::addClaudeCodeBand() {
    const QPointer<AppDelegate> self(this);
    std::optional<QString> failure;
    try {
        const ClaudeCodeMod mod = co_await ClaudeCodeMod::standard();
        co_await mod.add();
    } catch (const ClaudeCodeMod::Failure &error) {
        failure = error.userText();
    } catch (const platform::FolderSwap::Error &error) {
        failure = error.userText();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        log(QStringLiteral("Claude Code band from the Team page: ") + *failure);
    }
    showSettings();
}

QCoro::Task<void> AppDelegate::launchMonitoring() {
    const QPointer<AppDelegate> self(this);
    co_await migrateFromTandrel();
    if (!self) {
        co_return;
    }
    installClosures();
    subscribeSignInState();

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
    subscribeServices();
    statusBar_->onPolicyDownload = [weak = QPointer<AppDelegate>(this)](QString text) {
        if (weak) {
            weak->openPolicyDownload(text);
        }
    };
    // The subscriptions deliver the current values on the next turn; the launch is over after that.
    QTimer::singleShot(0, this, [this] { emit launchFinished(); });
}

QCoro::Task<void> AppDelegate::showTrayItem() {
    const QPointer<AppDelegate> self(this);
    // A StatusNotifierItem where the desktop hosts them, else Qt's tray icon.
    std::unique_ptr<platform::TrayItem> item =
        co_await platform::TrayItemFactory::create(QDBusConnection::sessionBus());
    if (!self || !item) {
        co_return;
    }
    trayItem_ = std::move(item);
    StatusBarController *const bar = statusBar_.get();
    connect(trayItem_.get(), &platform::TrayItem::activated, bar, &StatusBarController::togglePopover);
    // The item's menu is the "More" menu, where the desktop asks for it (a right click, mostly).
    connect(trayItem_.get(), &platform::TrayItem::contextMenuRequested, bar, &StatusBarController::showMoreMenu);
    connect(bar, &StatusBarController::statusItemUpdateRequested, this, &AppDelegate::drawTrayItem);
    if (environment_.appearance == nullptr) {
        environment_.appearance = &Appearance::shared();
    }
    // Panels follow the desktop's light or dark scheme; the icon is drawn to match and redrawn as it changes.
    connect(environment_.appearance, &Appearance::darkChanged, this, &AppDelegate::drawTrayItem);
    drawTrayItem();
    trayItem_->show();
}

StatusItemState AppDelegate::trayItemState() const {
    const StatusBarController &bar = *statusBar_;
    StatusItemState state;
    state.policyLevel = bar.clientPolicy().level;
    state.sourceStatuses = bar.sourceStatuses();
    state.quotaState = bar.quotaState();
    state.awsConnected = bar.awsConnected();
    state.costInMenuBar = bar.costInMenuBar;
    state.hasCostMonitor = bar.hasCostMonitor();
    if (bar.costMonitor) {
        state.thisMonthTotal = bar.costMonitor->thisMonthTotal();
        if (const std::optional<CostSnapshot> &snapshot = bar.costMonitor->snapshot()) {
            state.currency = snapshot->currency;
        }
    }
    state.unreadNotificationCount = bar.unreadNotificationCount();
    state.messagesUnread = bar.messagesUnread();
    state.teamTabEnabled = bar.teamTabEnabled();
    state.crewInMenuBar = environment_.preferences->value(PreferenceKeys::crewInMenuBar.key());
    state.unnoticedMembers = crew_->unnoticedMembers();
    return state;
}

void AppDelegate::drawTrayItem() {
    if (!trayItem_) {
        return;
    }
    const StatusItemState state = trayItemState();
    const StatusItemImage image = StatusItemImage::forState(state);
    // Hosts show the pixmaps as given (no tinting), so the icon is drawn for the panel's shade: a dark desktop
    // scheme has dark panels. The host asks for the sizes it shows.
    const bool darkDesktop = environment_.appearance != nullptr && isDarkAppearance(*environment_.appearance);
    const StatusItemImage::Panel panel = darkDesktop ? StatusItemImage::Panel::dark : StatusItemImage::Panel::light;
    trayItem_->setIcon(
        [image, panel](const QSize &size) { return image.image(std::min(size.width(), size.height()), 1, panel); });
    // The title reaches the tooltip by itself (TrayItem::effectiveToolTip), in words, so the bell, the messages
    // and the crew badge are said there ("A crew member needs your attention"); the text below it explains the
    // token figure, and stays as it was while the service blocks this version.
    const StatusItemTitle title = StatusItemTitle::fromState(state);
    trayItem_->setTitle(title.text(), title.accessibleText());
    const QString toolTipText = StatusItemTitle::tooltipFor(state).value_or(trayItem_->toolTip().text);
    trayItem_->setToolTip(QStringLiteral("Tarnwick"), toolTipText);
}

void AppDelegate::installClosures() {
    const QPointer<AppDelegate> weak(this);
    StatusBarController &bar = *statusBar_;
    bar.onSignOut = [weak] {
        if (weak) {
            fireAndForget(weak->signOut());
        }
    };
    bar.onQuit = [weak] {
        if (!weak) {
            return;
        }
        if (weak->environment_.quit) {
            weak->environment_.quit();
        } else {
            QCoreApplication::quit();
        }
    };
    bar.onCheckForUpdates = [weak] {
        if (weak) {
            weak->updateHooks_->checkForUpdates();
        }
    };
    bar.onRefreshNow = [weak] {
        if (weak) {
            weak->pollingService_->refreshNow();
        }
    };
    quota_->signIn().setOnFinished([weak] {
        if (weak) {
            weak->claudeSignInFinished();
        }
    });
    bar.onNotificationsViewed = [weak] {
        if (weak) {
            weak->notificationsViewed();
        }
    };
    bar.onPopoverOpened = [weak] {
        if (weak) {
            weak->popoverOpened();
        }
    };
    bar.onJoinTown = [weak](QString inviteId) {
        if (weak) {
            weak->joinTown(inviteId);
        }
    };
}

void AppDelegate::installShellWindow() {
    const QPointer<AppDelegate> weak(this);
    AppShellWindow &shell = *environment_.shellWindow;
    shell.setQmlEngine(environment_.qmlEngine);
    shell.setPreferences(environment_.preferences);
    if (environment_.appearance != nullptr) {
        shell.setAppearance(environment_.appearance);
    }
    shell.parts = makeShellParts();
    StatusBarController &bar = *statusBar_;
    const QPointer<AppShellWindow> window(&shell);
    bar.showShellPlace = [window](ShellPlace place) {
        if (window) {
            window->show(place);
        }
    };
    bar.shellWindowPlace = [window]() -> std::optional<ShellPlace> {
        if (!window || window->window() == nullptr) {
            return std::nullopt;
        }
        return window->router().place();
    };
    bar.onSettings = [weak] {
        if (weak) {
            weak->showSettings();
        }
    };
    bar.onAddClaudeCodeBand = [weak] {
        if (weak) {
            fireAndForget(weak->addClaudeCodeBand());
        }
    };
    bar.onShowDiagnostics = [weak] {
        if (weak) {
            weak->showSettingsTab(SettingsTab::diagnostics);
        }
    };
    bar.onShowAWSSettings = [weak] {
        if (weak) {
            weak->showSettingsTab(SettingsTab::aws);
        }
    };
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
        parts.makeSettings = [weak] { return weak ? weak->makeSettingsView() : ShellPage(); };
        return parts;
    };
}

DiskMonitor &AppDelegate::diskMonitor() {
    return disk_->monitor();
}

CrewWiring &AppDelegate::crew() {
    return crew_->wiring();
}

DashboardService &AppDelegate::dashboardService() {
    return boards_->dashboard();
}

CodexSessionScanner &AppDelegate::codexScanner() {
    return usage_->codex();
}

MistralVibeSessionScanner &AppDelegate::mistralVibeScanner() {
    return usage_->mistralVibe();
}

ClaudeSessionScanner &AppDelegate::claudeScanner() {
    return usage_->claude();
}

CostAlertNotifier &AppDelegate::costAlerts() {
    return costs_->alerts();
}

AWSCostsWiring &AppDelegate::awsCosts() {
    return costs_->aws();
}

AnthropicQuotaService &AppDelegate::anthropicQuotaService() {
    return quota_->service();
}

ClaudeSignIn &AppDelegate::claudeSignIn() {
    return quota_->signIn();
}

ClaudeSignInNotifier &AppDelegate::claudeSignInNotifier() {
    return quota_->signInNotifier();
}

PushRegistration &AppDelegate::pushRegistration() {
    return boards_->push();
}

TownInviteNotifier &AppDelegate::townNotifier() {
    return boards_->town();
}

AwakeEngine &AppDelegate::awake() {
    return awake_->engine();
}

void AppDelegate::addFeature(AppFeature &feature) {
    AppPlaces places{*statusBar_, environment_.shellWindow->registry()};
    feature.install(places);
    features_.push_back(&feature);
}

ShellPage AppDelegate::makeSettingsView() {
    const QPointer<AppDelegate> weak(this);
    if (settingsView_) {
        // Its window is gone: a new window starts on a new view.
        settingsView_->deleteLater();
    }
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
            co_await self->confirmDisconnect(type);
            if (self && *view) {
                co_await (*view)->pageState()->refreshSources();
            }
        }(weak, holder, std::move(id)));
    };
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
            weak->notificationSettingsOpener_->start();
        }
    };
    page.now = [weak] { return weak ? weak->environment_.clock->now() : QDateTime::currentDateTimeUtc(); };

    SettingsView::Services services;
    services.loginItemEnabled = [] { return LoginItem::status() == LoginItem::Status::enabled; };
    services.setLoginItem = [](bool on) -> QCoro::Task<bool> {
        // The entry is written on a worker; the program's path is read here.
        const QString executable = QCoreApplication::applicationFilePath();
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

    const std::vector<SourceStatus> &current = statusBar_->sourceStatuses();
    auto *view = new SettingsView(settingsRouter_.get(), QList<SourceStatus>(current.begin(), current.end()),
                                  *environment_.preferences, std::move(page), std::move(services), this);
    view->setEmbedded(true);
    for (AppFeature *feature : features_) {
        feature->addSettings(*view);
    }
    view->servicesSet();
    wireInfoPages(*view);
    wireSetupAndAccount(*view);
    *holder = view;
    settingsView_ = view;
    return ShellPage{QUrl(QStringLiteral("qrc:/Tarnwick/Settings/SettingsViewPage.qml")),
                     {{QStringLiteral("view"), QVariant::fromValue(view)}}};
}

void AppDelegate::wireInfoPages(SettingsView &view) {
    const QPointer<AppDelegate> weak(this);
    const auto openURL = [weak](const QUrl &url) {
        if (weak) {
            weak->environment_.workspace->open(url, platform::Workspace::OpenPolicy::OutsideData);
        }
    };
    SettingsAboutPage &about = *view.about();
    about.setVersion(AppIdentity::builtVersion(), AppIdentity::builtBuild());
    about.setSiteURL(ServiceConfig::siteURL());
    about.openURL = openURL;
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

void AppDelegate::wireSetupAndAccount(SettingsView &view) {
    const QPointer<AppDelegate> weak(this);
    view.onRunSetupGuide = [weak] {
        if (!weak) {
            return;
        }
        weak->closeShellWindow();
        weak->showSetup(true);
    };
    view.onTownInvitesChanged = [weak](bool on) {
        if (weak) {
            weak->townInvitesChanged(on);
        }
    };
    view.onMakeCloudKey = [weak]() -> QCoro::Task<QString> {
        if (!weak) {
            throw AuthError(AuthError::Kind::cancelled);
        }
        co_return co_await weak->makeCloudSessionsKey();
    };
    view.onLoadInstances = [weak]() -> QCoro::Task<std::optional<std::vector<Instance>>> {
        if (!weak) {
            co_return std::nullopt;
        }
        co_return co_await weak->loadInstances();
    };
    // The account is read once, as the view is made; the page shows it when the keyring has answered.
    fireAndForget(
        [](QPointer<AppDelegate> self, QPointer<SettingsView> page) -> QCoro::Task<void> {
            SettingsAccount account = co_await self->makeSettingsAccount();
            if (page) {
                page->account()->setAccount(std::move(account));
            }
        }(weak, &view),
        environment_.log);
    view.servicesSet();
}

void AppDelegate::showSettings() {
    environment_.shellWindow->show(ShellPlace::settings(settingsRouter_->tab()));
}

void AppDelegate::showSettingsTab(SettingsTab tab) {
    environment_.shellWindow->show(ShellPlace::settings(tab));
}

template <typename Signal, typename Handler>
void AppDelegate::subscribe(const typename QtPrivate::FunctionPointer<Signal>::Object *sender, Signal signal,
                            Handler handler, bool deliverCurrent) {
    if (!deliverCurrent) {
        connect(sender, signal, this, handler);
        return;
    }
    // A subscription first delivers the value the publisher holds, on a later turn; a change announced
    // before that turn has delivered a newer value already, and the first delivery is dropped (a handler
    // that acts on a value, like the rejected-key one, must not act twice on one change).
    auto delivered = std::make_shared<bool>(false);
    connect(sender, signal, this, [handler, delivered] {
        *delivered = true;
        handler();
    });
    QTimer::singleShot(0, this, [handler, delivered] {
        if (!*delivered) {
            *delivered = true;
            handler();
        }
    });
}

void AppDelegate::subscribeSignInState() {
    subscribe(
        &quota_->signIn(), &ClaudeSignIn::isWaitingChanged,
        [this] { statusBar_->setClaudeSigningIn(quota_->signIn().isWaiting()); }, true);
    connect(&quota_->signInNotifier(), &ClaudeSignInNotifier::signInRequested, this,
            [this] { quota_->signIn().signIn(); });
    subscribe(
        &quota_->service(), &AnthropicQuotaService::signInStateChanged,
        [this] { claudeSignInStateChanged(quota_->service().signInState()); }, true);
}

void AppDelegate::subscribeServices() {
    PollingService *polling = pollingService_.get();
    subscribe(
        polling, &PollingService::quotaStateChanged, [this] { quotaStateChanged(); }, true);
    // The Claude quota's current value is skipped: the service quota's first delivery merges it already.
    subscribe(
        &quota_->service(), &AnthropicQuotaService::stateChanged,
        [this] { claudeQuotaChanged(quota_->service().state()); }, false);
    subscribe(
        polling, &PollingService::sevenDayBurnChanged, [this] { sevenDayBurnChanged(); }, true);
    subscribe(
        polling, &PollingService::awaitingFirstAnswerChanged, [this] { awaitingFirstAnswerChanged(); }, true);
    subscribe(
        polling, &PollingService::todayChanged, [this] { todayChanged(); }, true);
    subscribe(
        polling, &PollingService::unreadNotificationCountChanged, [this] { notificationCountChanged(); }, true);
    subscribe(
        polling, &PollingService::messagesUnreadChanged, [this] { messagesUnreadChanged(); }, true);
    subscribe(
        polling, &PollingService::townInvitesChanged, [this] { townInvitesChanged(); }, true);
    subscribe(
        polling, &PollingService::authFailedChanged,
        [this] {
            if (pollingService_->authFailed()) {
                authFailed();
            }
        },
        true);
    subscribe(
        clientPolicyService_.get(), &ClientPolicyService::currentChanged, [this] { clientPolicyChanged(); }, true);
}

// ---- Keys and monitoring ----------------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> AppDelegate::currentAPIKey() {
    const QPointer<AppDelegate> self(this);
    const KeychainService keychain = keychainService_;
    const QString home = environment_.homeDirectory;
    std::optional<QString> stored = co_await readOrNone(keychain, KeychainService::Account::apiKey);
    if (stored && !stored->isEmpty()) {
        co_return stored;
    }
    const ConfigService config(home);
    if (std::optional<QString> key = config.claudeSettingsKey()) {
        co_return key;
    }
    co_return config.configFileKey();
}

QCoro::Task<void> AppDelegate::migrateFromTandrel() {
    const QPointer<AppDelegate> self(this);
    co_await migrateKeychain();
    if (!self) {
        co_return;
    }
    migrateConfigFile();
}

QCoro::Task<void> AppDelegate::migrateKeychain() {
    const QPointer<AppDelegate> self(this);
    using Account = KeychainService::Account;
    const KeychainService former(environment_.formerKeychainServiceName);
    const KeychainService current = keychainService_;
    const QString formerName = former.serviceName();
    const QString currentName = current.serviceName();
    DebugLog *const debugLog = environment_.log;

    const std::optional<QString> apiKey = co_await readOrNone(former, Account::apiKey);
    if (!apiKey) {
        co_return;
    }
    // The former items are deleted only once every copy is in place: a failed copy keeps them for the next launch.
    bool copied = co_await saveQuietly(current, *apiKey, Account::apiKey);
    if (const std::optional<QString> keyID = co_await readOrNone(former, Account::apiKeyID)) {
        copied = co_await saveQuietly(current, *keyID, Account::apiKeyID) && copied;
    }
    const std::optional<QString> idToken = co_await readOrNone(former, Account::idToken);
    const std::optional<QString> refreshToken = co_await readOrNone(former, Account::refreshToken);
    if (idToken && refreshToken) {
        const bool idTokenSaved = co_await saveQuietly(current, *idToken, Account::idToken);
        const bool refreshTokenSaved =
            idTokenSaved && co_await saveQuietly(current, *refreshToken, Account::refreshToken);
        copied = copied && idTokenSaved && refreshTokenSaved;
    }
    if (!copied) {
        debugLog->log(QStringLiteral("Keychain migration from ") + formerName + QStringLiteral(" to ") + currentName +
                      QStringLiteral(" incomplete; the old items are kept for the next launch"));
        co_return;
    }
    const bool deleted = co_await deleteAllQuietly(former);
    debugLog->log(QStringLiteral("Migrated keychain credentials from ") + formerName + QStringLiteral(" to ") +
                  currentName + (deleted ? QString() : QStringLiteral(" (the old items could not be removed)")));
    Q_UNUSED(self);
}

void AppDelegate::migrateConfigFile() {
    const QDir home(environment_.homeDirectory);
    const QString oldPath = home.filePath(QStringLiteral(".tandrel/config.json"));
    const QString newPath = home.filePath(QStringLiteral(".tarnwick/config.json"));
    if (!AgentFiles::itemExists(oldPath) || AgentFiles::itemExists(newPath)) {
        return;
    }
    try {
        // The list holds service keys: the copy is private whatever the old file's mode was.
        const std::optional<QByteArray> contents = AgentFiles::readExisting(oldPath);
        if (!contents) {
            return;
        }
        platform::AtomicFile::Options options;
        options.mode = 0600;
        options.createFolders = true;
        options.folderMode = 0700;
        platform::AtomicFile::write(newPath, *contents, options);
        log(QStringLiteral("Migrated config from ~/.tandrel/config.json to ~/.tarnwick/config.json"));
    } catch (const std::exception &error) {
        log(QStringLiteral("Failed to migrate config: ") + QString::fromUtf8(error.what()));
    }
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
        if (weak && client) {
            weak->quota_->service().startRefresh(client.data(), apiKey);
        }
    });
    pollingService_->start(apiKey);

    for (AppFeature *feature : features_) {
        feature->startMonitoring(apiKey);
    }
    startConfigWatcher();

    // And one at once (nothing when the first cycle's refresh is already under way).
    quota_->service().startRefresh(quotaRefreshClient_.get(), apiKey);
}

void AppDelegate::startConfigWatcher() {
    const QString home = environment_.homeDirectory;
    const QPointer<AppDelegate> weak(this);
    configWatcher_.reset();
    configWatcher_ = std::make_unique<ConfigWatcher>(
        QDir(home).filePath(QStringLiteral(".claude")), [](std::optional<QString>) {},
        ConfigWatcher::configuredKeyReader(home), *environment_.log);
    ConfigWatcher::Adoption adoption;
    const KeychainService keychain = keychainService_;
    QNetworkAccessManager *const session = environment_.session;
    adoption.storedKey = [keychain]() { return readOrNone(keychain, KeychainService::Account::apiKey); };
    adoption.validate = [session](QString key) { return serviceAcceptsKey(std::move(key), session); };
    adoption.adopt = [weak](QString key) {
        if (!weak) {
            return;
        }
        const KeychainService store = weak->keychainService_;
        // The stored key id belongs to the old key: sign-out must never revoke a key that is not the current one.
        fireAndForget([](KeychainService target, QString newKey) -> QCoro::Task<void> {
            co_await saveQuietly(target, std::move(newKey), KeychainService::Account::apiKey);
            try {
                co_await target.remove(KeychainService::Account::apiKeyID);
            } catch (...) {
            }
        }(store, key));
        weak->pollingService_->stop();
        weak->pollingService_->start(key);
    };
    configWatcher_->setAdoption(std::move(adoption));
    configWatcher_->start();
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

// ---- Handlers -------------------------------------------------------------------------------------------------

void AppDelegate::quotaStateChanged() {
    const AnthropicQuotaState &claude = quota_->service().state();
    statusBar_->setQuotaState(pollingService_->quotaState().merging(claude));
    statusBar_->updateStatusItem();
    if (claude.isVendorReading()) {
        const QDateTime now = environment_.clock->now();
        paceNotifier_->evaluate(SessionPace::Limit::session, claude.fiveHourPct, claude.fiveHourResetsAt, now);
        paceNotifier_->evaluate(SessionPace::Limit::week, claude.sevenDayPct, claude.sevenDayResetsAt, now);
    }
    screensaver_->feed().quotaShown(statusBar_->quotaState(), statusBar_->sevenDayBurn());
    if (statusFetchRunning_) {
        statusBar_->installPopoverContent();
        return;
    }
    statusFetchRunning_ = true;
    fireAndForget(fetchSourceStatuses());
}

QCoro::Task<void> AppDelegate::fetchSourceStatuses() {
    const QPointer<AppDelegate> self(this);
    const QList<SourceStatus> statuses = co_await loadSourceStatuses();
    if (!self) {
        co_return;
    }
    statusBar_->setSourceStatuses(std::vector<SourceStatus>(statuses.begin(), statuses.end()));
    // The saver's sources, then its board (only while it is installed and shows the leaderboard).
    std::vector<SourceStatus> saverSources = statusBar_->sourceStatuses();
    co_await screensaver_->feed().sourcesFetched(std::move(saverSources));
    if (!self) {
        co_return;
    }
    statusBar_->updateStatusItem();
    statusBar_->installPopoverContent();
    statusFetchRunning_ = false;
    emit sourceStatusesFetched();
}

void AppDelegate::claudeQuotaChanged(const AnthropicQuotaState &state) {
    statusBar_->setQuotaState(pollingService_->quotaState().merging(state));
    statusBar_->updateStatusItem();
    statusBar_->installPopoverContent();
    screensaver_->feed().quotaShown(statusBar_->quotaState(), statusBar_->sevenDayBurn());
}

void AppDelegate::sevenDayBurnChanged() {
    statusBar_->setSevenDayBurn(pollingService_->sevenDayBurn());
    statusBar_->installPopoverContent();
    boards_->dashboard().setBurn(pollingService_->sevenDayBurn());
    screensaver_->feed().quotaShown(statusBar_->quotaState(), pollingService_->sevenDayBurn());
}

void AppDelegate::awaitingFirstAnswerChanged() {
    statusBar_->setAwaitingFirstPoll(pollingService_->awaitingFirstAnswer());
    boards_->dashboard().setAwaitingFirstPoll(pollingService_->awaitingFirstAnswer());
}

void AppDelegate::todayChanged() {
    boards_->dashboard().setToday(pollingService_->today());
}

void AppDelegate::notificationCountChanged() {
    const qint64 count = pollingService_->unreadNotificationCount();
    if (count == 0) {
        fireAndForget(boards_->town().removeReactionBanners(), environment_.log);
    }
    statusBar_->setNotificationCount(count);
    statusBar_->updateStatusItem();
    statusBar_->installPopoverContent();
}

void AppDelegate::messagesUnreadChanged() {
    const qint64 count = pollingService_->messagesUnread();
    if (lastMessagesUnread_ == count) {
        return;
    }
    lastMessagesUnread_ = count;
    if (count == 0) {
        fireAndForget(boards_->town().removeMessageBanners(std::nullopt), environment_.log);
    }
    statusBar_->setMessagesUnread(count);
    statusBar_->updateStatusItem();
}

void AppDelegate::townInvitesChanged() {
    const std::optional<std::vector<TownInvite>> &invites = pollingService_->townInvites();
    if (!invites) {
        return;
    }
    statusBar_->setTownInvites(*invites);
    boards_->town().show(*invites);
}

void AppDelegate::clientPolicyChanged() {
    statusBar_->setClientPolicy(clientPolicyService_->current());
    statusBar_->updateStatusItem();
}

void AppDelegate::claudeSignInStateChanged(const ClaudeSignInState &state) {
    if (!(state == statusBar_->claudeSignIn())) {
        statusBar_->setClaudeSignIn(state);
    }
    const std::optional<double> idle = environment_.idleTime->secondsSinceLastInput();
    const bool present = !activityMonitor_->isSleeping() && idle.has_value() && *idle < 600;
    quota_->signInNotifier().evaluate(state, present, environment_.clock->now());
}

void AppDelegate::claudeSignInFinished() {
    quota_->service().credentialService().clearCachedCredentials();
    pollingService_->refreshNow();
}

void AppDelegate::notificationsViewed() {
    pollingService_->setUnreadNotificationCount(0);
    pollingService_->setMarkReadsStarted(pollingService_->markReadsStarted() + 1);
    pollingService_->setMarkReadsInFlight(pollingService_->markReadsInFlight() + 1);
    fireAndForget(pollingService_->markAllNotificationsRead());
}

void AppDelegate::popoverOpened() {
    pollingService_->popoverOpened(environment_.clock->now());
}

void AppDelegate::joinTown(const QString &inviteId) {
    if (inviteId.isEmpty()) {
        return;
    }
    fireAndForget(boards_->town().removeBanners({inviteId}), environment_.log);
    if (const std::optional<QUrl> url = TownInvite::joinURL(inviteId); url && boards_->town().onOpen()) {
        boards_->town().onOpen()(*url);
    }
}

void AppDelegate::openPolicyDownload(const QString &text) {
    // The address comes from the service: only what outside data may open (https). Anything else is
    // logged by its reason, never by the address, and ignored.
    const platform::Workspace::OpenResult result =
        environment_.workspace->open(QUrl(text, QUrl::StrictMode), platform::Workspace::OpenPolicy::OutsideData);
    if (!result) {
        log(QStringLiteral("Download link not opened: ") + result.reason);
    }
}

// ---- Remote notifications ---------------------------------------------------------------------------------------

void AppDelegate::handlePush(const QVariantMap &payload) {
    const QPointer<AppDelegate> weak(this);
    PushTargets targets;
    targets.context = this;
    targets.removeTownBanners = [weak](QStringList inviteIds) {
        if (weak) {
            fireAndForget(weak->boards_->town().removeBanners(std::move(inviteIds)), weak->environment_.log);
        }
    };
    targets.removeMessageBanners = [weak](QString threadId) {
        if (weak) {
            fireAndForget(weak->boards_->town().removeMessageBanners(std::move(threadId)), weak->environment_.log);
        }
    };
    targets.admitPushed = [weak](QString inviteId) { return weak && weak->boards_->town().admitPushed(inviteId); };
    targets.removeShownInvites = [weak](QStringList inviteIds) {
        if (!weak) {
            return;
        }
        std::vector<TownInvite> invites = weak->statusBar_->townInvites();
        if (PushHandler::removeInvites(invites, inviteIds)) {
            weak->statusBar_->setTownInvites(std::move(invites));
        }
    };
    targets.setMessagesUnread = [weak](qint64 count) {
        if (weak) {
            weak->pollingService_->setMessagesUnread(count);
        }
    };
    targets.markReadsInFlight = [weak]() -> qint64 { return weak ? weak->pollingService_->markReadsInFlight() : 0; };
    targets.setUnreadNotificationCount = [weak](qint64 count) {
        if (weak) {
            weak->pollingService_->setUnreadNotificationCount(count);
        }
    };
    targets.refreshNotificationCounts = [weak] {
        if (weak) {
            fireAndForget(weak->pollingService_->refreshNotificationCounts());
        }
    };
    PushHandler::handlePush(payload, targets);
}

void AppDelegate::didRegisterForRemoteNotifications(QByteArray token) {
    PushHandler::didRegisterForRemoteNotifications(boards_->push(), std::move(token));
}

void AppDelegate::didFailToRegisterForRemoteNotifications(const QString &description) {
    PushHandler::didFailToRegister(description, *environment_.log);
}

// ---- Key recovery ------------------------------------------------------------------------------------------------

void AppDelegate::authFailed() {
    log(QStringLiteral("Primary key rejected (403) — attempting in-place recovery"));
    fireAndForget(recoverRejectedKey());
}

QCoro::Task<void> AppDelegate::recoverRejectedKey() {
    const QPointer<AppDelegate> self(this);
    const std::optional<QString> key = co_await currentAPIKey();
    if (!self) {
        co_return;
    }
    if (!key) {
        co_await authRecoveryExhausted();
        if (self) {
            emit recoveryFinished();
        }
        co_return;
    }
    co_await recoverKey(ConfigService::claudeCodeType, *key);
}

QCoro::Task<void> AppDelegate::recoverSourceKey(QString type, QString key) {
    const QPointer<AppDelegate> self(this);
    if (keyRecovery_->isWaitingForUser(type)) {
        log(QStringLiteral("Auth recovery [") + type +
            QStringLiteral("]: skipped, waiting for the user to sign in again or run the keys fix"));
        co_return;
    }
    if (type == ConfigService::claudeCodeType) {
        // The key polling runs on: its own refusal starts the recovery that can also end the session, and one
        // refused key gets one recovery.
        const std::optional<QString> current = co_await currentAPIKey();
        if (!self) {
            co_return;
        }
        if (current == key) {
            log(QStringLiteral("Auth recovery [claude-code]: skipped, the key polling uses is recovered when "
                               "polling finds it refused"));
            co_return;
        }
    }
    // The outcome decides nothing here: a re-mint has put the new key in place, and the session follows the
    // polling service's own verdict on its key.
    co_await authRecovery().recover(type, key);
    if (self) {
        emit recoveryFinished();
    }
}

QCoro::Task<void> AppDelegate::recoverKey(QString label, QString key) {
    const QPointer<AppDelegate> self(this);
    const RecoveryOutcome outcome = co_await authRecovery().recover(label, key);
    if (!self) {
        co_return;
    }
    // Only the Claude Code key carries the session.
    if (label == ConfigService::claudeCodeType && signedIn_) {
        switch (outcome) {
        case RecoveryOutcome::reminted:
            // The recovery put the new key in place and restarted polling with it.
            break;
        case RecoveryOutcome::failedReauth:
            co_await authRecoveryExhausted();
            break;
        case RecoveryOutcome::skippedInFlight:
        case RecoveryOutcome::skippedCapped:
        case RecoveryOutcome::healedExternally:
        case RecoveryOutcome::notReached:
        case RecoveryOutcome::failedRemint: {
            // Try again on the regular interval, never at once (that would loop on a key the service keeps
            // refusing), and with whatever key is current by then.
            const std::optional<QString> current = co_await currentAPIKey();
            if (!self) {
                co_return;
            }
            if (!signedIn_) {
                break;
            }
            if (!current) {
                co_await authRecoveryExhausted();
                break;
            }
            pollingService_->setAuthFailed(false);
            pollingService_->start(*current, PollingService::FirstCycle::afterInterval);
            break;
        }
        }
    }
    if (self) {
        emit recoveryFinished();
    }
}

// ---- Ending the session ----------------------------------------------------------------------------------------

void AppDelegate::resetStatusBarCounts() {
    statusBar_->setTownInvites({});
    statusBar_->setMessagesUnread(0);
    statusBar_->setNotificationCount(0);
}

void AppDelegate::closeShellWindow() {
    if (environment_.shellWindow != nullptr) {
        environment_.shellWindow->close();
    }
}

QCoro::Task<void> AppDelegate::authRecoveryExhausted() {
    const QPointer<AppDelegate> self(this);
    log(QStringLiteral("Auth recovery exhausted — clearing credentials and showing setup wizard"));
    signedIn_ = false;
    closeShellWindow();
    // Nothing may run on with credentials that are gone: polling, the scanners and the watcher stop here.
    stopMonitoring();
    co_await deleteAllQuietly(keychainService_);
    if (!self) {
        co_return;
    }
    for (AppFeature *feature : features_) {
        feature->credentialsCleared();
    }
    resetStatusBarCounts();
    showSetup(false);
}

QCoro::Task<void> AppDelegate::signOut() {
    const QPointer<AppDelegate> self(this);
    signedIn_ = false;
    stopMonitoring();
    // Nothing of the account stays on screen, whether the tray or the window asked.
    closeShellWindow();
    fireAndForget(boards_->town().removeAllInviteBanners(), environment_.log);
    fireAndForget(boards_->town().removeMessageBanners(std::nullopt), environment_.log);
    fireAndForget(boards_->town().removeReactionBanners(), environment_.log);

    const KeychainService keychain = keychainService_;
    const std::optional<QString> keyID = co_await readOrNone(keychain, KeychainService::Account::apiKeyID);
    const std::optional<QString> apiKey = co_await readOrNone(keychain, KeychainService::Account::apiKey);
    if (!self) {
        co_return;
    }
    if (keyID && apiKey && !keyID->isEmpty() && !apiKey->isEmpty()) {
        // The job holds its own copies: clearing the keyring below does not touch it.
        fireAndForget(revokeKey(*apiKey, *keyID));
    }
    co_await deleteAllQuietly(keychain);
    if (!self) {
        co_return;
    }
    for (AppFeature *feature : features_) {
        feature->credentialsCleared();
    }
    resetStatusBarCounts();

    const bool remove = co_await confirm(
        ConfirmationPrompt::Request{QStringLiteral("Remove telemetry config?"),
                                    QStringLiteral("Also remove Tarnwick telemetry config from your AI coding tools?"),
                                    QStringLiteral("Remove"), QStringLiteral("Keep")});
    if (!self) {
        co_return;
    }
    if (remove) {
        try {
            configService_->removeClaudeCodeTelemetry();
            configService_->removeSource(ConfigService::claudeCodeType);
        } catch (const std::exception &error) {
            log(QStringLiteral("Sign-out: Claude Code telemetry config left in place: ") +
                QString::fromUtf8(error.what()));
        }
        try {
            configService_->removeCodexTelemetry();
        } catch (...) {
        }
        configService_->removeSource(ConfigService::mistralVibeType);
    }
    showSetup(false);
}

QCoro::Task<void> AppDelegate::revokeKey(QString apiKey, QString keyID) {
    const QPointer<AppDelegate> self(this);
    // This machine's push registration goes with the key.
    co_await boards_->push().unregister(apiKey);
    if (!self) {
        co_return;
    }
    APIClient client(ServiceConfig::apiBaseURL(), apiKey, environment_.session);
    try {
        co_await client.deleteAPIKey(keyID);
    } catch (...) {
        const QString line = QStringLiteral("[Tarnwick] Warning: Failed to revoke API key server-side: ") +
                             errorText(std::current_exception());
        std::fprintf(stdout, "%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
}

void AppDelegate::showSetup(bool resume) {
    emit setupRequested(resume);
    if (environment_.showSetup) {
        environment_.showSetup(resume);
        return;
    }
    if (setupWindow_ && setupWindow_->isVisible()) {
        setupWindow_->raise();
        return;
    }
    if (!resume) {
        log(QStringLiteral("Setup needed: no service API key on this machine"));
    }
    if (setupWindow_) {
        // Closed by the user: a fresh guide and window take its place. A road of the old one stops quietly.
        setupWindow_.release()->deleteLater();
    }
    const QPointer<AppDelegate> weak(this);
    SetupWindow::Parts parts;
    parts.guide = makeSetupGuideEnvironment();
    parts.dictationController = dictation_->controller();
    parts.firstStep = resume ? SetupGuide::Step::tools : SetupGuide::Step::signIn;
    parts.network = environment_.session;
    parts.webAuth = environment_.webAuth;
    parts.apiBaseURL = ServiceConfig::apiBaseURL();
    parts.onSignedIn = [weak] {
        if (weak) {
            fireAndForget(weak->setupSignedIn());
        }
    };
    parts.onFinish = [weak](bool openAWS) {
        if (weak) {
            weak->setupFinished(openAWS);
        }
    };
    parts.wizard.homeDirectory = environment_.homeDirectory;
    parts.wizard.log = environment_.log;
    parts.wizard.keychain = keychainService_;
    parts.onSignUp = [weak] {
        if (weak) {
            weak->environment_.workspace->open(QUrl(ServiceConfig::webBaseURL() + QStringLiteral("/auth/signup")),
                                               platform::Workspace::OpenPolicy::OutsideData);
        }
    };
    parts.engine = environment_.qmlEngine;
    parts.appearance = environment_.appearance;
    setupWindow_ = std::make_unique<SetupWindow>(std::move(parts));
    if (resume) {
        fireAndForget(setupWindow_->guide().start(), environment_.log);
    }
    setupWindow_->show();
}

QCoro::Task<void> AppDelegate::setupSignedIn() {
    const QPointer<AppDelegate> self(this);
    std::optional<QString> key;
    try {
        key = co_await keychainService_.read(KeychainService::Account::apiKey);
    } catch (...) {
        co_return;
    }
    if (self && key && !key->isEmpty()) {
        startMonitoring(*key);
    }
}

void AppDelegate::setupFinished(bool openAWS) {
    if (setupWindow_) {
        setupWindow_->hide();
        // The wizard is calling: the window goes once that call has returned.
        setupWindow_.release()->deleteLater();
    }
    if (openAWS) {
        environment_.shellWindow->show(ShellPlace::settings(SettingsTab::aws));
    }
}

SetupGuide::Environment AppDelegate::makeSetupGuideEnvironment() {
    SetupGuide::Environment env;
    env.defaults = environment_.preferences;
    env.home = environment_.homeDirectory;
    // Each feature answers for its own step.
    for (AppFeature *feature : features_) {
        feature->addGuideStep(env);
    }
    return env;
}

QCoro::Task<std::optional<QString>> AppDelegate::freshIDToken() {
    // The recovery's token source: a rotated refresh token is stored with the new id token.
    return keyRecovery_->freshIDToken();
}

QCoro::Task<QString> AppDelegate::makeCloudSessionsKey() {
    const QPointer<AppDelegate> self(this);
    const std::optional<QString> idToken = co_await freshIDToken();
    if (!idToken) {
        throw AuthError(AuthError::Kind::tokenRefreshFailed);
    }
    if (!self) {
        throw AuthError(AuthError::Kind::cancelled);
    }
    APIClient client(ServiceConfig::apiBaseURL(), std::nullopt, environment_.session);
    // Named, not temporaries of the co_await expression: GCC 12 destroys such temporaries twice.
    QString token = *idToken;
    QString label = QStringLiteral("Claude Code cloud");
    std::optional<QString> sourceType = ConfigService::claudeCodeType;
    const CreateAPIKeyResponse key =
        co_await AuthService::mintAPIKey(client, std::move(token), std::move(label), std::move(sourceType));
    if (self) {
        environment_.preferences->setValue(PreferenceKeys::cloudSessionsKeyId.key(), key.id);
    }
    co_return key.key;
}

QCoro::Task<std::optional<std::vector<Instance>>> AppDelegate::loadInstances() {
    const QPointer<AppDelegate> self(this);
    const std::optional<QString> idToken = co_await freshIDToken();
    if (!idToken || !self) {
        co_return std::nullopt;
    }
    APIClient client(ServiceConfig::apiBaseURL(), std::nullopt, environment_.session);
    try {
        co_return co_await client.listAPIKeys(*idToken);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<SettingsAccount> AppDelegate::makeSettingsAccount() {
    const QPointer<AppDelegate> self(this);
    const KeychainService keychain = keychainService_;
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
    if (idToken && refreshToken) {
        account.email = AuthService::email(*idToken);
    }
    const std::optional<QString> key = co_await read(KeychainService::Account::apiKey);
    if (key) {
        account.keyPrefix = key->left(11);
    }
    if (self) {
        const AnthropicQuotaState &quota = quota_->service().state();
        account.claudePlan = planDisplayName(quota.subscriptionType, quota.rateLimitTier);
    }
    co_return account;
}

void AppDelegate::townInvitesChanged(bool on) {
    // The service sends town-invite pushes only while the registration says they are wanted.
    boards_->push().updateRegistration();
    if (on) {
        fireAndForget(pollingService_->refreshNotificationCounts(), environment_.log);
    } else {
        fireAndForget(boards_->town().removeAllInviteBanners(), environment_.log);
    }
}

} // namespace tarnwick
