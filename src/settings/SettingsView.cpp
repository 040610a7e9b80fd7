/*
 * Holds the state behind the settings pages and the actions their controls call. Tabs, alert
 * switches and General sections sit in lists sorted by order, which features add to and which QML
 * reads back as maps, names and URLs. The router says which tab is current; the view looks that
 * key up in its own table for the heading, title and offset. Switches read their stored value at
 * construction, then write each change to the preferences and signal it. appeared() must run once
 * the view is shown: until then no tab counts as visited and the notification permission isn't
 * refreshed from here. Slow work runs in coroutines that check the view still exists after
 * waiting.
 */
#include "settings/SettingsView.h"

#include "inbox/TownInviteNotifier.h"
#include "platform/Preferences.h"
#include "quota/ClaudeSignInNotifier.h"
#include "service/FireAndForget.h"
#include "ui/kit/GlyphPaths.h"
#include "usage/ClaudeSessionScanner.h"

#include <QFile>
#include <QGuiApplication>

#include <algorithm>

#ifndef TARNWICK_PRIVACY_CONTACT
// Applies only when the build hasn't defined a contact of its own. It must be a string literal,
// since it is pasted into QStringLiteral.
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
    , about_(new SettingsAboutPage(router, this))
    , account_(new SettingsAccountPage(pageState_, this)) {
    // The service may be left empty, and calling an empty std::function throws, so a missing one
    // counts as off.
    isLoginItem_ = services_.loginItemEnabled ? services_.loginItemEnabled() : false;
    paceAlerts_ = PaceNotifier::isEnabled(preferences_);
    townInvites_ = TownInviteNotifier::isEnabled(preferences_);
    claudeSignInAlerts_ = ClaudeSignInNotifier::alertsEnabled(preferences_);
    sendSessionDetails_ = ClaudeSessionScanner::sendSessionDetails(preferences_);
    cloud_ = new CloudSectionState(preferences_, onMakeCloudKey, onLoadInstances, services_.cloud, this);
    connect(cloud_, &CloudSectionState::includesRepositoryChanged, this, &SettingsView::cloudIncludesRepositoryChanged);
    // The own tabs go in before the caller gets the view, so a feature that later adds a tab under
    // the same key replaces the own one.
    addOwnTabs();

    if (router_ != nullptr) {
        // Tabs routed to before the view is shown aren't marked visited; appeared() marks the one
        // current by then. The visit comes before tabChanged, so listeners to that signal already
        // find the tab among the visited ones.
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
    addToolErrorTimer_.setInterval(addToolErrorHold);
    connect(&addToolErrorTimer_, &QTimer::timeout, pageState_, &SettingsPageState::clearAddToolError);
    // A running wait isn't restarted: an error at 0 s that is replaced at 2 s goes at 3 s with its
    // replacement. The signal that follows clearing finds no error and so starts nothing.
    connect(pageState_, &SettingsPageState::addToolErrorChanged, this, [this] {
        if (pageState_->hasAddToolError() && !addToolErrorTimer_.isActive()) {
            addToolErrorTimer_.start();
        }
    });
}

SettingsView::~SettingsView() = default;

namespace {

// Puts `entry` in `list` after every entry of its order or smaller: ties keep the order they were added in.
template <typename T, typename Order> void insertInOrder(std::vector<T> &list, T entry, Order orderOf) {
    // Read before the entry is moved into the list, since a moved-from entry can't be relied on
    // for its order.
    const int order = orderOf(entry);
    // upper_bound finds the first entry with a larger order: a new 20 put into 10, 20, 40 lands
    // just before 40. It needs the list sorted already, which holds as long as entries are added
    // only through this function.
    const auto place = std::upper_bound(list.begin(), list.end(), order,
                                        [&orderOf](int each, const T &other) { return each < orderOf(other); });
    list.insert(place, std::move(entry));
}

// Takes the bare file name: "GeneralPage" becomes GeneralPage.qml in the Settings resource folder.
QUrl settingsPage(const QString &name) {
    return QUrl(QStringLiteral("qrc:/Tarnwick/Settings/") + name + QStringLiteral(".qml"));
}

} // namespace

// Each page gets this view as its "view" property, through one shared map. The orders are 10 apart
// or more, which leaves room for features to place tabs between them without renumbering.
void SettingsView::addOwnTabs() {
    const QVariantMap view{{QStringLiteral("view"), QVariant::fromValue(this)}};
    // Between them, at 30, 50 and 70, stand the features' Sounds, Screensaver and AWS. Diagnostics and Logs are
    // reached from About, whose page, like theirs, starts below a margin of its own.
    addTab({.key = SettingsTab::preferences,
            .title = QStringLiteral("Preferences"),
            .glyph = Glyph::twoTone(GlyphPaths::sliders),
            .shellPageTitle = QStringLiteral("General"),
            .page = settingsPage(QStringLiteral("GeneralPage")),
            .properties = view,
            .order = 10});
    addTab({.key = SettingsTab::notifications,
            .title = QStringLiteral("Notifications"),
            .glyph = Glyph::twoTone(GlyphPaths::bellBadge),
            .shellPageTitle = QStringLiteral("Notifications"),
            .page = settingsPage(QStringLiteral("NotificationsPage")),
            .properties = view,
            .order = 20});
    addTab({.key = SettingsTab::tools,
            .title = QStringLiteral("Tools"),
            .glyph = Glyph::twoTone(GlyphPaths::terminal),
            .shellPageTitle = QStringLiteral("Tools"),
            .page = settingsPage(QStringLiteral("ToolsPage")),
            .properties = view,
            .order = 40});
    addTab({.key = SettingsTab::account,
            .title = QStringLiteral("Account"),
            .glyph = Glyph::twoTone(GlyphPaths::person),
            .shellPageTitle = QStringLiteral("Account"),
            .page = settingsPage(QStringLiteral("AccountPage")),
            .properties = view,
            .order = 60});
    // Without a shellPageTitle the page has no heading, and pageTitle() falls back to the title.
    // Being told when current adds a "current" entry to the properties that tabPageProperties()
    // hands out.
    addTab({.key = SettingsTab::diagnostics,
            .title = QStringLiteral("Diagnostics"),
            .glyph = Glyph::twoTone(GlyphPaths::heartPulse),
            .inTabBar = false,
            .page = settingsPage(QStringLiteral("DiagnosticsTabPage")),
            .properties = view,
            .toldWhenCurrent = true,
            .order = 80,
            .pageAreaOffset = 30});
    addTab({.key = SettingsTab::logs,
            .title = QStringLiteral("Logs"),
            .glyph = Glyph::twoTone(GlyphPaths::document),
            .inTabBar = false,
            .page = settingsPage(QStringLiteral("LogsTabPage")),
            .properties = view,
            .toldWhenCurrent = true,
            .order = 90,
            .pageAreaOffset = 30});
    addTab({.key = SettingsTab::about,
            .title = QStringLiteral("About"),
            .glyph = Glyph::twoTone(GlyphPaths::info),
            .page = settingsPage(QStringLiteral("AboutPage")),
            .properties = view,
            .order = 100,
            .pageAreaOffset = 30});
}

// Without a router the name is that of the preferences tab, so a caller gets a usable key either
// way.
QString SettingsView::tabName() const {
    return router_ != nullptr ? router_->tabName() : SettingsTab::preferences.rawValue();
}

// Follows the table's order rather than the order of visiting. A visited key that has no tab in
// the table is left out.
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
    QStringList names;
    for (const Tab &tab : tabs_) {
        names.append(tab.key.rawValue());
    }
    return names;
}

// Adds a tab or replaces the one with the same key. A replacement takes the place its new order
// gives, after any ties, not the old one's place. A refused glyph returns false before the table
// is touched, so an earlier tab of that key survives. Pointers got from tab() or current() must
// not be kept across this call, since it moves the table's entries.
bool SettingsView::addTab(Tab tab) {
    if (tab.glyph.refusesToRegister("The settings view", QStringLiteral("the tab \"%1\"").arg(tab.key.rawValue()))) {
        return false;
    }
    std::erase_if(tabs_, [&](const Tab &existing) { return existing.key == tab.key; });
    insertInOrder(tabs_, std::move(tab), [](const Tab &each) { return each.order; });
    emit tabsChanged();
    // The added tab may be the one the router already points at, so heading, title and offset may
    // have changed though the route hasn't.
    emit tabChanged();
    return true;
}

SettingsAlertSwitch::SettingsAlertSwitch(Entry entry, platform::Preferences &preferences, QObject *parent)
    : QObject(parent)
    , entry_(std::move(entry))
    , preferences_(preferences) {
    // The entry needs a key that is read as a boolean with a default. The next line dereferences
    // it, and Q_ASSERT does nothing in builds that define QT_NO_DEBUG, so callers must keep to
    // this themselves.
    Q_ASSERT(entry_.key != nullptr && entry_.key->rule == PreferenceKey::ReadRule::booleanOrDefault);
    on_ = entry_.key->boolean(preferences_);
}

// Setting the present value neither writes nor signals. Otherwise the field and the preference are
// updated before the signal, so a listener reads the new value from both.
void SettingsAlertSwitch::set(bool on) {
    if (on != on_) {
        on_ = on;
        preferences_.setValue(entry_.key->key(), on);
        emit onChanged();
    }
}

// Names are unique: a second switch of the same name takes over from the first and reads its state
// afresh from the preferences.
void SettingsView::addAlertSwitch(SettingsAlertSwitch::Entry entry) {
    if (SettingsAlertSwitch *const earlier = alertSwitch(entry.name)) {
        std::erase(alertSwitches_, earlier);
        // The object leaves the list at once but is destroyed only when control returns to the
        // event loop, so QML bindings or a signal still in progress don't meet a deleted object.
        earlier->deleteLater();
    }
    insertInOrder(alertSwitches_, new SettingsAlertSwitch(std::move(entry), preferences_, this),
                  [](const SettingsAlertSwitch *each) { return each->order(); });
    emit alertSwitchesChanged();
}

SettingsAlertSwitch *SettingsView::alertSwitch(const QString &name) const {
    const auto found = std::find_if(alertSwitches_.begin(), alertSwitches_.end(),
                                    [&](const SettingsAlertSwitch *each) { return each->name() == name; });
    return found != alertSwitches_.end() ? *found : nullptr;
}

QList<QObject *> SettingsView::alertSwitchObjects() const {
    return QList<QObject *>(alertSwitches_.begin(), alertSwitches_.end());
}

// A section of the same name is replaced, and the new order decides its place, as with tabs.
void SettingsView::addGeneralSection(Section section) {
    std::erase_if(generalSections_, [&](const Section &existing) { return existing.name == section.name; });
    insertInOrder(generalSections_, std::move(section), [](const Section &each) { return each.order; });
    emit generalSectionsChanged();
}

// The order isn't passed on, since the sequence of the maps already carries it.
QVariantList SettingsView::generalSectionMaps() const {
    QVariantList maps;
    for (const Section &section : generalSections_) {
        maps.append(QVariantMap{{QStringLiteral("name"), section.name},
                                {QStringLiteral("title"), section.title},
                                {QStringLiteral("rows"), section.rows},
                                {QStringLiteral("properties"), section.properties}});
    }
    return maps;
}

// The pointer leads into the table itself and holds only until the next addTab(). Null means that
// no tab has this key.
const SettingsView::Tab *SettingsView::tab(const SettingsTab &key) const {
    const auto found = std::find_if(tabs_.begin(), tabs_.end(), [&](const Tab &tab) { return tab.key == key; });
    return found != tabs_.end() ? &*found : nullptr;
}

// Null without a router, and also while the router's key has no tab yet, as for a feature that
// registers later. The getters built on it then give empty values or 0.
const SettingsView::Tab *SettingsView::current() const {
    return router_ != nullptr ? tab(router_->tab()) : nullptr;
}

std::vector<SettingsTab> SettingsView::tabBarKeys() const {
    std::vector<SettingsTab> keys;
    for (const Tab &tab : tabs_) {
        if (tab.inTabBar) {
            keys.push_back(tab.key);
        }
    }
    return keys;
}

// Counts only tabs in the bar, in table order, so a digit can shift when a feature adds a tab.
// With the own tabs alone Tools is third and gets 3; a feature's tab at order 30 moves it to 4.
// Tabs outside the bar and those past the ninth get nullopt.
std::optional<int> SettingsView::shortcutDigit(const SettingsTab &key) const {
    const std::vector<SettingsTab> keys = tabBarKeys();
    for (size_t index = 0; index < keys.size() && index < 9; ++index) {
        if (keys[index] == key) {
            return static_cast<int>(index) + 1;
        }
    }
    return std::nullopt;
}

QVariantList SettingsView::tabBarTabs() const {
    QVariantList list;
    for (const SettingsTab &key : tabBarKeys()) {
        // The keys were just taken from the table, so the lookup can't give null here.
        const Tab &entry = *tab(key);
        list.append(QVariantMap{{QStringLiteral("name"), key.rawValue()},
                                {QStringLiteral("title"), entry.title},
                                {QStringLiteral("digit"), shortcutDigit(key).value_or(0)},
                                {QStringLiteral("toolTip"), tabToolTip(key.rawValue())},
                                {QStringLiteral("icon"), entry.glyph.toVariantMap()}});
    }
    return list;
}

QString SettingsView::tabTitle(const QString &key) const {
    const Tab *entry = tab(SettingsTab(key));
    return entry != nullptr ? entry->title : QString();
}

// The first tab reads "Preferences (Ctrl+1)". A tab without a digit shows its bare title, and an
// unknown key gives an empty string.
QString SettingsView::tabToolTip(const QString &key) const {
    const Tab *entry = tab(SettingsTab(key));
    if (entry == nullptr) {
        return {};
    }
    const std::optional<int> digit = shortcutDigit(entry->key);
    if (!digit) {
        return entry->title;
    }
    return entry->title + QStringLiteral(" (Ctrl+") + QString::number(*digit) + QLatin1Char(')');
}

QUrl SettingsView::tabPageUrl(const QString &key) const {
    const Tab *entry = tab(SettingsTab(key));
    return entry != nullptr ? entry->page : QUrl();
}

// Works on a copy, so "current" never gets into the table's own properties. Its value is the state
// at the moment of the call; the map doesn't follow later tab changes.
QVariantMap SettingsView::tabPageProperties(const QString &key) {
    const Tab *entry = tab(SettingsTab(key));
    QVariantMap properties = entry != nullptr ? entry->properties : QVariantMap();
    if (entry != nullptr && entry->toldWhenCurrent) {
        properties.insert(QStringLiteral("current"), tabName() == key);
    }
    return properties;
}

bool SettingsView::tabToldWhenCurrent(const QString &key) const {
    const Tab *entry = tab(SettingsTab(key));
    return entry != nullptr && entry->toldWhenCurrent;
}

QString SettingsView::heading() const {
    const Tab *entry = current();
    return entry != nullptr ? entry->shellPageTitle.value_or(QString()) : QString();
}

// Tells a page with no heading from one whose heading is empty, since heading() gives an empty
// string for both.
bool SettingsView::hasHeading() const {
    const Tab *entry = current();
    return entry != nullptr && entry->shellPageTitle.has_value();
}

// Prefers the shell's title and falls back to the tab's own: "General" for preferences,
// "Diagnostics" for diagnostics.
QString SettingsView::pageTitle() const {
    const Tab *entry = current();
    return entry != nullptr ? entry->shellPageTitle.value_or(entry->title) : QString();
}

double SettingsView::pageAreaOffset() const {
    const Tab *entry = current();
    return entry != nullptr ? entry->pageAreaOffset : 0;
}

void SettingsView::setAddToolErrorWait(std::chrono::milliseconds wait) {
    // QTimer restarts a running wait with the new length.
    addToolErrorTimer_.setInterval(wait);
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

// The macro is a plain string literal, so the same contact serves each caller, the note above
// included.
QString SettingsView::privacyContact() {
    return QStringLiteral(TARNWICK_PRIVACY_CONTACT);
}

QString SettingsView::sendTestTitle() const {
    return isSendingTest_ ? QStringLiteral("Sending…") : QStringLiteral("Send a test alert");
}

// The colour follows the permission, not the answer's text: any state but allowed shows the result
// in the danger colour.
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
    // Both states leave the switch for the shared return, so "warn" covers everything that is
    // neither allowed nor denied.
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
    // Leaves for the final return, which also gives a value outside the enumeration a message.
    case Permission::unavailable:
        break;
    }
    return QStringLiteral("Not available: no notification server is running.");
}

// ---- Actions ----------------------------------------------------------------------------------------------------

void SettingsView::appeared() {
    // Later calls do nothing, so the connection below is made once and the permission isn't asked
    // for twice on each activation.
    if (shown_) {
        return;
    }
    // From here on the router's handler set up in the constructor marks tabs as visited. The tab
    // already current gets no change signal, so it is marked by hand just below.
    shown_ = true;
    if (router_ != nullptr) {
        visit(router_->tabName());
    }
    fireAndForget(refreshNotificationPermission());
    // The cast gives null when the application isn't a GUI one; the permission is then read once
    // here and not again on activation.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // The permission can change outside the app, so it is read again each time the app
            // becomes active.
            if (state == Qt::ApplicationActive) {
                fireAndForget(refreshNotificationPermission());
            }
        });
    }
}

// Keys are only added, never removed, so a tab once visited stays so for the view's lifetime, and
// the signal comes once per key.
void SettingsView::visit(const QString &tab) {
    if (!visited_.contains(tab)) {
        visited_.insert(tab);
        emit visitedChanged();
    }
}

// Changes only what is shown. It doesn't reach the login item service, which is why a failed
// switch can use it to go back.
void SettingsView::setIsLoginItem(bool on) {
    if (isLoginItem_ != on) {
        isLoginItem_ = on;
        emit isLoginItemChanged();
    }
}

// The entry point for the user's choice. A value equal to the shown one starts no task.
void SettingsView::setLoginItem(bool on) {
    if (on != isLoginItem_) {
        fireAndForget(switchLoginItem(on));
    }
}

// Shows the new state at once and then waits for the service. Turning it on from off shows on; if
// the service answers false, the switch goes back to off.
QCoro::Task<void> SettingsView::switchLoginItem(bool on) {
    const bool before = isLoginItem_;
    setIsLoginItem(on);
    if (!services_.setLoginItem) {
        co_return;
    }
    // The view can be destroyed while the service works. The guard turns null then, and after the
    // wait only the guard may be used to reach the view.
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

// Stores before signalling, so a listener that reads the preference finds the new value. Only
// turning on asks for the notification permission; turning off has no need of it.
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
    // The callback is optional and runs last, when the field, the preference and the signal's
    // listeners are all up to date.
    if (onTownInvitesChanged) {
        onTownInvitesChanged(on);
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

// A press during a running test is dropped, not queued.
void SettingsView::sendTestAlert() {
    if (!isSendingTest_) {
        fireAndForget(sendTest());
    }
}

QCoro::Task<void> SettingsView::sendTest() {
    // Checked here too, because a direct caller doesn't pass through sendTestAlert().
    if (isSendingTest_) {
        co_return;
    }
    // Set before the first wait, so a second call that comes while this one is suspended sees it
    // and ends.
    isSendingTest_ = true;
    emit testChanged();
    // Each wait below can outlast the view, so the guard is checked after both of them before any
    // member is touched.
    QPointer<SettingsView> self(this);
    if (services_.sendTest) {
        QString answer = co_await services_.sendTest();
        if (!self) {
            co_return;
        }
        // The answer is signalled while the test still counts as running, so it can be seen before
        // the permission has been read again.
        testResult_ = std::move(answer);
        emit testChanged();
    }
    co_await refreshNotificationPermission();
    if (!self) {
        co_return;
    }
    // Cleared only after the refresh, so the button reads "Sending…" until the permission state is
    // current as well. A missing service still passes through here, leaving the earlier result as
    // it was.
    isSendingTest_ = false;
    emit testChanged();
}

// The result lands in the page state, whose change signal the constructor passes on as
// permissionChanged.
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

// Takes a raw key rather than one of the named tabs, so a feature's tab can be chosen too.
void SettingsView::select(const QString &tab) {
    if (router_ != nullptr) {
        router_->showTab(tab);
    }
}

// Built on the first call and shared by later ones. QML reads a missing map key as undefined, so a
// key renamed here must be renamed where it is read. The last entry is SVG path data, not text.
QVariantMap SettingsView::texts() {
    static const QVariantMap map{
        {QStringLiteral("generalSection"), QStringLiteral("General")},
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
    // QFile needs the ":/" form of a resource path and QUrl the "qrc:/" form. The same string
    // serves both, as putting "qrc" before ":/" gives the second.
    const QString path = QStringLiteral(":/Tarnwick/Agents/") + file;
    // An empty URL means there is no page to load: either the view wasn't handed over or the
    // module's resource isn't linked in.
    if (view == nullptr || !QFile::exists(path)) {
        return {};
    }
    return QUrl(QStringLiteral("qrc") + path);
}

} // namespace

// Looked up on each call, so a view handed over after construction is taken into account the next
// time.
QUrl SettingsView::diagnosticsPageUrl() const {
    return agentsPage(diagnostics, QStringLiteral("DiagnosticsPage.qml"));
}

QUrl SettingsView::debugLogPageUrl() const {
    return agentsPage(debugLog, QStringLiteral("DebugLogPage.qml"));
}

} // namespace tarnwick

#include "moc_SettingsView.cpp"
