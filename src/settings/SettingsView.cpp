#include "settings/SettingsView.h"

#include "costs/aws/CostAlertSettings.h"
#include "dictation/DictationController.h"
#include "inbox/TownInviteNotifier.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "quota/ClaudeSignInNotifier.h"
#include "service/FireAndForget.h"
#include "usage/ClaudeSessionScanner.h"

#include <QFile>
#include <QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

// The Sounds tab hosts the Sounds module's page.
Q_IMPORT_QML_PLUGIN(Tarnwick_SoundsPlugin)

#ifndef TARNWICK_PRIVACY_CONTACT
#define TARNWICK_PRIVACY_CONTACT "privacy@tarnwick.app"
#endif

namespace tarnwick {

SettingsView::SettingsView(SettingsRouter *router, QList<SourceStatus> sourceStatuses,
                           platform::Preferences &preferences, SettingsPageState::Callbacks pageCallbacks,
                           Services services, QObject *parent)
    : QObject(parent)
    , router_(router)
    , preferences_(preferences)
    , services_(std::move(services))
    , pageState_(new SettingsPageState(std::move(sourceStatuses), std::move(pageCallbacks), this))
    , soundsPane_(new SoundsPane(preferences_, platform::Paths::home(), std::move(services_.sounds), this))
    , about_(new SettingsAboutPage(router, this))
    , screensaver_(new SettingsScreensaverPage(router, preferences, this))
    , account_(new SettingsAccountPage(pageState_, this)) {
    isLoginItem_ = services_.loginItemEnabled ? services_.loginItemEnabled() : false;
    paceAlerts_ = PaceNotifier::isEnabled(preferences_);
    townInvites_ = TownInviteNotifier::isEnabled(preferences_);
    awsCostAlerts_ = CostAlertSettings::costAlertsEnabled(preferences_);
    claudeSignInAlerts_ = ClaudeSignInNotifier::alertsEnabled(preferences_);
    sendSessionDetails_ = ClaudeSessionScanner::sendSessionDetails(preferences_);
    cloud_ = new CloudSectionState(preferences_, onMakeCloudKey, onLoadInstances, services_.cloud, this);
    connect(cloud_, &CloudSectionState::includesRepositoryChanged, this, &SettingsView::cloudIncludesRepositoryChanged);

    if (router_ != nullptr) {
        connect(router_, &SettingsRouter::tabKeyChanged, this, [this](const QString &tab) {
            if (shown_) {
                visit(tab);
            }
            emit tabChanged();
        });
    }
    connect(pageState_, &SettingsPageState::notificationPermissionChanged, this, &SettingsView::permissionChanged);

    // The add-tool error line goes 3 s after it came; an error that replaces a shown one goes with it.
    addToolErrorTimer_.setSingleShot(true);
    addToolErrorTimer_.setInterval(addToolErrorMilliseconds);
    connect(&addToolErrorTimer_, &QTimer::timeout, pageState_, &SettingsPageState::clearAddToolError);
    connect(pageState_, &SettingsPageState::addToolErrorChanged, this, [this] {
        if (pageState_->hasAddToolError() && !addToolErrorTimer_.isActive()) {
            addToolErrorTimer_.start();
        }
    });
}

SettingsView::~SettingsView() = default;

QString SettingsView::tabName() const {
    return router_ != nullptr ? router_->tabName() : settingsTabRawValue(SettingsTab::preferences);
}

QStringList SettingsView::visited() const {
    QStringList names;
    for (const QString &tab : tabs()) {
        if (visited_.contains(tab)) {
            names.append(tab);
        }
    }
    return names;
}

QStringList SettingsView::tabs() const {
    // The app's own tabs stand at 10, 20, … in their order; a feature's tab goes after those of its order.
    std::vector<std::pair<int, QString>> ordered;
    int order = 0;
    for (SettingsTab tab : allSettingsTabs) {
        ordered.emplace_back(order += 10, settingsTabRawValue(tab));
    }
    for (const Tab &tab : added_) {
        ordered.emplace_back(tab.order, tab.key);
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList names;
    for (const auto &[position, name] : ordered) {
        if (!names.contains(name)) {
            names.append(name);
        }
    }
    return names;
}

void SettingsView::addTab(Tab tab) {
    for (Tab &existing : added_) {
        if (existing.key == tab.key) {
            existing = std::move(tab);
            emit tabsChanged();
            return;
        }
    }
    added_.push_back(std::move(tab));
    emit tabsChanged();
    emit tabChanged();
}

const SettingsView::Tab *SettingsView::added(const QString &key) const {
    for (const Tab &tab : added_) {
        if (tab.key == key) {
            return &tab;
        }
    }
    return nullptr;
}

QUrl SettingsView::tabPageUrl(const QString &key) const {
    const Tab *tab = added(key);
    return tab != nullptr ? tab->page : QUrl();
}

QVariantMap SettingsView::tabPageProperties(const QString &key) {
    const Tab *tab = added(key);
    QVariantMap properties = tab != nullptr ? tab->properties : QVariantMap();
    properties.insert(QStringLiteral("view"), QVariant::fromValue(this));
    if (tab != nullptr && tab->toldWhenCurrent) {
        properties.insert(QStringLiteral("current"), tabName() == key);
    }
    return properties;
}

bool SettingsView::tabToldWhenCurrent(const QString &key) const {
    const Tab *tab = added(key);
    return tab != nullptr && tab->toldWhenCurrent;
}

std::optional<QString> SettingsView::embeddedHeading(SettingsTab tab) {
    return settingsTabShellPageTitle(tab);
}

QString SettingsView::heading() const {
    if (const Tab *tab = router_ != nullptr ? added(router_->tabName()) : nullptr) {
        return tab->shellPageTitle.value_or(QString());
    }
    return router_ != nullptr ? embeddedHeading(router_->tab()).value_or(QString()) : QString();
}

bool SettingsView::hasHeading() const {
    if (const Tab *tab = router_ != nullptr ? added(router_->tabName()) : nullptr) {
        return tab->shellPageTitle.has_value();
    }
    return router_ != nullptr && embeddedHeading(router_->tab()).has_value();
}

QString SettingsView::pageTitle() const {
    if (const Tab *tab = router_ != nullptr ? added(router_->tabName()) : nullptr) {
        return tab->shellPageTitle.value_or(tab->title);
    }
    return router_ != nullptr ? embeddedHeading(router_->tab()).value_or(settingsTabTitle(router_->tab())) : QString();
}

double SettingsView::pageAreaOffset() const {
    if (router_ == nullptr || added(router_->tabName()) != nullptr) {
        return 0;
    }
    switch (router_->tab()) {
    case SettingsTab::diagnostics:
    case SettingsTab::logs:
    case SettingsTab::about:
        return 30;
    default:
        return 0;
    }
}

void SettingsView::setEmbedded(bool embedded) {
    if (embedded_ != embedded) {
        embedded_ = embedded;
        emit embeddedChanged();
    }
}

QString SettingsView::sessionDetailsNote() const {
    if (sendSessionDetails_) {
        return QStringLiteral("The first 500 characters of each session's first prompt, its title and the files it "
                              "touches, so you can sort your tokens by project and client. Only you see them.");
    }
    return QStringLiteral("Off: only usage numbers, the project folder and the branch are sent. What was sent "
                          "before stays until you ask ") +
           privacyContact() + QStringLiteral(" to delete it.");
}

QString SettingsView::privacyContact() {
    return QStringLiteral(TARNWICK_PRIVACY_CONTACT);
}

QString SettingsView::sendTestTitle() const {
    return isSendingTest_ ? QStringLiteral("Sending…") : QStringLiteral("Send a test alert");
}

QString SettingsView::testResultColour() const {
    return pageState_->notificationPermission() == Permission::allowed ? QStringLiteral("secondaryText")
                                                                       : QStringLiteral("danger");
}

QString SettingsView::permissionDotColour() const {
    switch (pageState_->notificationPermission()) {
    case Permission::allowed:
        return QStringLiteral("good");
    case Permission::denied:
        return QStringLiteral("danger");
    case Permission::notAsked:
    case Permission::unavailable:
        break;
    }
    return QStringLiteral("warn");
}

QString SettingsView::permissionMessage() const {
    switch (pageState_->notificationPermission()) {
    case Permission::allowed:
        return QStringLiteral("Allowed. Banner style and sounds are set in your desktop's notification settings.");
    case Permission::denied:
        return QStringLiteral("Off for Tarnwick, so alerts can't appear.");
    case Permission::notAsked:
        return QStringLiteral("Not asked yet. Turning on an alert asks.");
    case Permission::unavailable:
        break;
    }
    return QStringLiteral("Not available: no notification server is running.");
}

// ---- Actions ----------------------------------------------------------------------------------------------------

void SettingsView::appeared() {
    if (shown_) {
        return;
    }
    shown_ = true;
    if (router_ != nullptr) {
        visit(router_->tabName());
    }
    fireAndForget(refreshNotificationPermission());
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) {
                fireAndForget(refreshNotificationPermission());
            }
        });
    }
}

void SettingsView::visit(const QString &tab) {
    if (!visited_.contains(tab)) {
        visited_.insert(tab);
        emit visitedChanged();
    }
}

void SettingsView::setIsLoginItem(bool on) {
    if (isLoginItem_ != on) {
        isLoginItem_ = on;
        emit isLoginItemChanged();
    }
}

void SettingsView::setLoginItem(bool on) {
    if (on != isLoginItem_) {
        fireAndForget(switchLoginItem(on));
    }
}

QCoro::Task<void> SettingsView::switchLoginItem(bool on) {
    const bool before = isLoginItem_;
    setIsLoginItem(on);
    if (!services_.setLoginItem) {
        co_return;
    }
    QPointer<SettingsView> self(this);
    const bool done = co_await services_.setLoginItem(on);
    if (self && !done) {
        // Back to where it stood, without trying the other way.
        self->setIsLoginItem(before);
    }
}

void SettingsView::storeBool(const QString &key, bool value) {
    preferences_.setValue(key, value);
}

void SettingsView::setPaceAlerts(bool on) {
    if (on == paceAlerts_) {
        return;
    }
    paceAlerts_ = on;
    storeBool(PaceNotifier::enabledKey, on);
    emit paceAlertsChanged();
    if (on) {
        fireAndForget(pageState_->requestNotificationPermission());
    }
}

void SettingsView::setTownInvites(bool on) {
    if (on == townInvites_) {
        return;
    }
    townInvites_ = on;
    storeBool(townInvitesKey, on);
    emit townInvitesChanged();
    if (onTownInvitesChanged) {
        onTownInvitesChanged(on);
    }
}

void SettingsView::setAwsCostAlerts(bool on) {
    if (on != awsCostAlerts_) {
        awsCostAlerts_ = on;
        storeBool(CostAlertSettings::enabledKey, on);
        emit awsCostAlertsChanged();
    }
}

void SettingsView::setClaudeSignInAlerts(bool on) {
    if (on != claudeSignInAlerts_) {
        claudeSignInAlerts_ = on;
        storeBool(claudeSignInAlertsKey, on);
        emit claudeSignInAlertsChanged();
    }
}

void SettingsView::setSendSessionDetails(bool on) {
    if (on != sendSessionDetails_) {
        sendSessionDetails_ = on;
        storeBool(sendSessionDetailsKey, on);
        emit sendSessionDetailsChanged();
    }
}

void SettingsView::sendTestAlert() {
    if (!isSendingTest_) {
        fireAndForget(sendTest());
    }
}

QCoro::Task<void> SettingsView::sendTest() {
    if (isSendingTest_) {
        co_return;
    }
    isSendingTest_ = true;
    emit testChanged();
    QPointer<SettingsView> self(this);
    if (services_.sendTest) {
        QString answer = co_await services_.sendTest();
        if (!self) {
            co_return;
        }
        testResult_ = std::move(answer);
        emit testChanged();
    }
    co_await refreshNotificationPermission();
    if (!self) {
        co_return;
    }
    isSendingTest_ = false;
    emit testChanged();
}

QCoro::Task<void> SettingsView::refreshNotificationPermission() {
    co_await pageState_->refreshNotificationPermission();
}

void SettingsView::openNotificationSettings() {
    // The note's own button opens them while refused; here they open in every state.
    pageState_->openNotificationSettings();
}

void SettingsView::runSetupGuide() {
    if (onRunSetupGuide) {
        onRunSetupGuide();
    }
}

void SettingsView::backToAbout() {
    if (router_ != nullptr) {
        router_->setTab(SettingsTab::about);
    }
}

QVariantMap SettingsView::texts() {
    static const QVariantMap map{
        {QStringLiteral("generalSection"), QStringLiteral("General")},
        {QStringLiteral("dictationSection"), QStringLiteral("Dictation")},
        {QStringLiteral("launchTitle"), QStringLiteral("Launch at login")},
        {QStringLiteral("launchNote"), QStringLiteral("Starts when you sign in to your computer.")},
        {QStringLiteral("guideTitle"), QStringLiteral("Run the setup guide again")},
        {QStringLiteral("guideNote"),
         QStringLiteral("Tools, sounds, dictation, alerts and the screensaver, one at a time.")},
        {QStringLiteral("guideButton"), QStringLiteral("Open guide")},
        {QStringLiteral("alertsSection"), QStringLiteral("Alerts")},
        {QStringLiteral("paceTitle"), QStringLiteral("Usage cap alerts")},
        {QStringLiteral("paceNote"),
         QStringLiteral("Notifies you when your pace will hit the session or weekly cap before it resets.")},
        {QStringLiteral("townTitle"), QStringLiteral("Town invites")},
        {QStringLiteral("townNote"), QStringLiteral("Notifies you when someone you know asks you into the harbour "
                                                    "town. Never from 8 pm to 9 am, at most 3 a day.")},
        {QStringLiteral("awsTitle"), QStringLiteral("AWS cost alerts")},
        {QStringLiteral("awsNote"), QStringLiteral("Notifies you when an AWS account passes the monthly amount you "
                                                   "set for it in the AWS tab.")},
        {QStringLiteral("signInTitle"), QStringLiteral("Claude Code sign-in")},
        {QStringLiteral("signInNote"), QStringLiteral("Notifies you a day and two hours before Claude Code signs you "
                                                      "out, when it does, and once the next morning.")},
        {QStringLiteral("exampleSection"), QStringLiteral("What an alert looks like")},
        {QStringLiteral("desktopSection"), QStringLiteral("Desktop")},
        {QStringLiteral("permissionTitle"), QStringLiteral("Notification permission")},
        {QStringLiteral("openSettings"), QStringLiteral("Open Settings")},
        {QStringLiteral("connectedSection"), QStringLiteral("Connected tools")},
        {QStringLiteral("bandSection"), QStringLiteral("In Claude Code")},
        {QStringLiteral("cloudSection"), QStringLiteral("Claude Code in the cloud")},
        {QStringLiteral("sendsSection"), QStringLiteral("What Claude Code sends")},
        {QStringLiteral("emptyTitle"), QStringLiteral("No tools connected yet")},
        {QStringLiteral("emptyNote"),
         QStringLiteral("Connect Claude Code, Codex or Mistral Vibe and Pemble starts counting.")},
        {QStringLiteral("addTool"), QStringLiteral("Add tool")},
        {QStringLiteral("detailsTitle"), QStringLiteral("Session openings and file paths")},
        {QStringLiteral("detailsSwitch"), QStringLiteral("Send session openings and file paths")},
        {QStringLiteral("backTitle"), QStringLiteral("About")},
        {QStringLiteral("backName"), QStringLiteral("Back to About")},
        {QStringLiteral("backChevron"), QStringLiteral("M7.5 10l4.5 4.5 4.5-4.5")},
    };
    return map;
}

namespace {

// A page of the agents' module, which the app links together with the views it hands over.
QUrl agentsPage(const QObject *view, const QString &file) {
    const QString path = QStringLiteral(":/Tarnwick/Agents/") + file;
    if (view == nullptr || !QFile::exists(path)) {
        return {};
    }
    return QUrl(QStringLiteral("qrc") + path);
}

} // namespace

QUrl SettingsView::diagnosticsPageUrl() const {
    return agentsPage(diagnostics, QStringLiteral("DiagnosticsPage.qml"));
}

QUrl SettingsView::debugLogPageUrl() const {
    return agentsPage(debugLog, QStringLiteral("DebugLogPage.qml"));
}

QUrl SettingsView::awsPageUrl() const {
    // The page lives in the cost views' module, which the app links together with the page's model.
    static const QString page = QStringLiteral(":/Tarnwick/Costs/AWSSettingsPane.qml");
    if (awsCosts == nullptr || awsPane == nullptr || !QFile::exists(page)) {
        return {};
    }
    return QUrl(QStringLiteral("qrc") + page);
}

QUrl SettingsView::dictationRowsUrl() const {
    // The rows live in the dictation module, which the app links together with the controller.
    static const QString rows = QStringLiteral(":/Tarnwick/Dictation/DictationSettingsRows.qml");
    if (qobject_cast<DictationController *>(dictation) == nullptr || !QFile::exists(rows)) {
        return {};
    }
    return QUrl(QStringLiteral("qrc") + rows);
}

} // namespace tarnwick
