// The settings view: its starting values, the page switch that keeps visited pages alive, the permission reads,
// and the General, Notifications and Tools pages, offscreen in light and dark.
#include "../ui/kit/LanternTestSupport.h"
#include "AccessibleTree.h"

#include "SettingsPageTestSupport.h"
#include "SettingsView.h"
#include "costs/CostsAlertSwitch.h"
#include "platform/Preferences.h"
#include "ui/kit/GlyphPaths.h"
#include "ui/kit/LanternFocus.h"
#include "ui/kit/Palette.h"
#include "ui/shell/ShellPlace.h"

#include "../sounds/QuietSoundsTab.h"
#include "QtMessageGuard.h"
#include "RefusedGlyphs.h"
#include "RunTask.h"
#include "sounds/SoundsSettingsTab.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QCoroFuture>
#include <QFile>
#include <QGuiApplication>
#include <QPromise>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <functional>
#include <memory>
#include <stdexcept>

// The QML modules are linked in statically. Each plugin has to be imported by its class name, or
// the linker may leave it out and the engine does not find the module at run time.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SoundsPlugin)

using tarnwick::ConfigService;
using tarnwick::Palette;
using tarnwick::SettingsPageState;
using tarnwick::SettingsRouter;
using tarnwick::SettingsTab;
using tarnwick::SettingsView;
using tarnwick::SourceStatus;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;
using Permission = SettingsPageState::Permission;

namespace {

const QUrl pageUrl(QStringLiteral("qrc:/Tarnwick/Settings/SettingsViewPage.qml"));

// Gives an empty string both for a null item and for an item without an accessible interface, so a
// comparison with an expected name fails as a normal test failure and does not crash the run.
QString accessibleNameOf(QQuickItem *item) {
    QAccessibleInterface *face = item != nullptr ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return face != nullptr ? face->text(QAccessible::Name) : QString();
}

// Scene coordinates in whole pixels, as QTest's mouse clicks on the window take them. The point is
// worked out at the time of the call, so a page that has just been loaded or changed must be laid
// out first, or the click misses.
QPoint centreOf(QQuickItem *item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The visible parts of that name.
QList<QQuickItem *> shownNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> shown;
    for (QQuickItem *item : partsNamed(root, name)) {
        // QQuickItem::isVisible() is the effective value: an item under a hidden parent counts as
        // hidden even if its own property was not touched. Opacity plays no part, so a fully
        // transparent item still counts as shown.
        if (item->isVisible()) {
            shown.append(item);
        }
    }
    return shown;
}

// The titles of the section headings in sight, in the order partsNamed yields them. Tests compare
// the whole list, so a heading too many fails as surely as a missing one.
QStringList shownHeadings(QQuickItem *page) {
    QStringList titles;
    for (QQuickItem *heading : shownNamed(page, QStringLiteral("settingsSectionHeading"))) {
        titles.append(heading->property("text").toString());
    }
    return titles;
}

// Null when the row holds no switch; of several, the first one found is taken.
QQuickItem *switchOf(QQuickItem *row) {
    const QList<QQuickItem *> found = partsNamed(row, QStringLiteral("settingsSwitch"));
    return found.isEmpty() ? nullptr : found.first();
}

// The least a connected tool needs in these tests: an id, a shown name and the configured flag.
// The other fields keep their defaults.
SourceStatus status(QString id, QString name) {
    SourceStatus s;
    s.id = std::move(id);
    s.displayName = std::move(name);
    s.isConfigured = true;
    return s;
}

// A view with fakes behind every callback, and what they were asked.
struct Harness {
    // The order of the members matters. Declared first, the folder is destroyed last, after the
    // preferences whose file lies in it; the view, declared last, goes first, while the router and
    // the preferences it was given still exist.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
    SettingsRouter router;
    // What the permission fakes answer. A test may change it at any time; the view learns of the
    // change at its next read, not before.
    Permission permission = Permission::allowed;
    int permissionReads = 0;
    int permissionRequests = 0;
    int settingsOpened = 0;
    // The value of each attempt to change the login item, in order, whether or not it worked.
    QList<bool> loginCalls;
    bool loginWorks = true;
    bool loginEnabled = false;
    QString testAnswer = QStringLiteral("Sent.");
    // What the search for tools to add finds. It is empty by default, which leads to the "nothing
    // to add" error.
    QList<ConfigService::ConfiguredSource> unconfigured;
    // When set, the test alert answers once it is finished.
    std::optional<QFuture<void>> testGate;
    // When set, the search for tools to add answers once it is finished.
    std::optional<QFuture<void>> findGate;
    // The cloud card's clipboard and browser, in order; its waits never end.
    QStringList cloudEvents;
    std::unique_ptr<SettingsView> view;

    // The file lies in a fresh temporary folder and does not exist yet, so a view starts with the
    // default values unless the test stores others before it calls make().
    Harness() { preferences = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))); }

    // Builds a view over this harness's router and preferences and returns a reference to it. A
    // second call destroys the view made before, so earlier references dangle from then on. The
    // callbacks hold `this` and look at the fields when they are called: answers such as
    // permission, testAnswer or loginWorks may change after make(), but the harness must stay in
    // place and outlive the view.
    SettingsView &make(QList<SourceStatus> statuses = {}) {
        SettingsPageState::Callbacks page;
        page.currentPermission = [this]() -> QCoro::Task<Permission> {
            // Counted at the call, before the answer is given: a QCoro task runs at once until it
            // first has to wait.
            ++permissionReads;
            co_return permission;
        };
        page.requestPermission = [this]() -> QCoro::Task<bool> {
            ++permissionRequests;
            // Asking grants nothing by itself; the answer mirrors the permission the test has set.
            co_return permission == Permission::allowed;
        };
        page.openNotificationSettings = [this] { ++settingsOpened; };
        page.findUnconfiguredSources = [this]() -> QCoro::Task<QList<ConfigService::ConfiguredSource>> {
            // The gate is looked at when the search starts, so a test must set it before it opens
            // the sheet. Without a gate the coroutine finishes within the call and the time in
            // between cannot be observed.
            if (findGate) {
                co_await *findGate;
            }
            co_return QList<ConfigService::ConfiguredSource>(unconfigured);
        };
        SettingsView::Services services;
        services.loginItemEnabled = [this] { return loginEnabled; };
        services.setLoginItem = [this](bool on) -> QCoro::Task<bool> {
            // Recorded before the result is known, so a test can also see that a failed write is
            // not tried a second time.
            loginCalls.append(on);
            co_return loginWorks;
        };
        services.sendTest = [this]() -> QCoro::Task<QString> {
            if (testGate) {
                co_await *testGate;
            }
            co_return QString(testAnswer);
        };
        // The three fakes write to one list, so a test can check the order between copying and
        // opening a page and not only the texts. The prefix tells them apart.
        services.cloud.copySecret = [this](const QString &text) { cloudEvents.append("secret:" + text); };
        services.cloud.copyText = [this](const QString &text) { cloudEvents.append("text:" + text); };
        services.cloud.openPage = [this](const QUrl &url) { cloudEvents.append("open:" + url.toString()); };
        services.cloud.sleep = [](std::chrono::milliseconds) -> QCoro::Task<void> {
            // The promise lives in the frame of the suspended coroutine and is started but not
            // finished, so the wait lasts as long as the frame does. Timed steps of the cloud card
            // therefore do not go on by themselves, and what happens in a test comes from the
            // test's own actions.
            QPromise<void> never;
            never.start();
            co_await never.future();
        };
        view = std::make_unique<SettingsView>(&router, std::move(statuses), *preferences, std::move(page),
                                              std::move(services));
        view->setEmbedded(true);
        // The costs' alert switch, as the costs feature adds it to each view.
        view->addAlertSwitch(tarnwick::costAlertsSwitch());
        return *view;
    }

    // The Sounds tab as the sounds feature adds it.
    void addSoundsTab() { addQuietSoundsTab(*view, *preferences, dir.filePath(QStringLiteral("home"))); }
};

QQuickItem *load(QmlTestEngine &qml, SettingsView &view, QSize size = QSize(640, 900)) {
    return loadSettingsPage(qml, view, size);
}

QQuickItem *layerItem(QQuickItem *root, const QString &tab) {
    return settingsLayerPage(root, tab);
}

// The parameter is the appearance: true is dark, false is light. Each test hands it to an
// AppearanceScope before it loads its QML, so the page is built in that appearance from the start.
class SettingsViewPages : public ::testing::TestWithParam<bool> {};

} // namespace

// The settings' own tabs are entries of the same table the features add theirs to: their titles, headings, icons,
// places in the tab bar and Ctrl+digit shortcuts.
// The costs' switch among the alerts, which Harness::make adds as the costs feature does.
static bool costAlerts(const SettingsView &view) {
    // The lookup is by the row's name and the result is used at once, so the view must already
    // have this switch, as one from Harness::make does.
    return view.alertSwitch(QStringLiteral("awsCostAlertsRow"))->on();
}
// Takes the view and the new value, the same shape as the view's own setters, so that it fits into
// the table of switches beside them.
static void setCostAlerts(SettingsView &view, bool on) {
    view.alertSwitch(QStringLiteral("awsCostAlertsRow"))->set(on);
}

TEST(SettingsView, TheAppsOwnTabsAreTheFirstEntriesOfTheTable) {
    Harness h;
    SettingsView &view = h.make();
    // One row per tab, in the order view.tabs() has to list them. A digit of 0 stands for a tab
    // outside the tab bar, so the digit decides three checks at once: the shortcut, inTabBar and
    // the tooltip. Preferences with digit 1 must read "Preferences (Ctrl+1)", while Logs with
    // digit 0 reads just "Logs".
    const struct {
        SettingsTab tab;
        const char *title;
        const char *shellTitle; // nullptr: none
        int digit;              // 0: none
        const tarnwick::AccentGlyph::Geometry *glyph;
    } cases[] = {
        {SettingsTab::preferences, "Preferences", "General", 1, &tarnwick::GlyphPaths::sliders},
        {SettingsTab::notifications, "Notifications", "Notifications", 2, &tarnwick::GlyphPaths::bellBadge},
        {SettingsTab::tools, "Tools", "Tools", 3, &tarnwick::GlyphPaths::terminal},
        {SettingsTab::account, "Account", "Account", 4, &tarnwick::GlyphPaths::person},
        {SettingsTab::diagnostics, "Diagnostics", nullptr, 0, &tarnwick::GlyphPaths::heartPulse},
        {SettingsTab::logs, "Logs", nullptr, 0, &tarnwick::GlyphPaths::document},
        {SettingsTab::about, "About", nullptr, 5, &tarnwick::GlyphPaths::info},
    };
    QStringList order;
    for (const auto &test : cases) {
        SCOPED_TRACE(test.title);
        order << test.tab.rawValue();
        const SettingsView::Tab *tab = view.tab(test.tab);
        // An assertion that ends the test, since the lines after it read through this pointer.
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->title, QString::fromUtf8(test.title));
        EXPECT_EQ(view.tabTitle(test.tab.rawValue()), QString::fromUtf8(test.title));
        // The heading in the shell is separate from the tab's title: the Preferences tab is headed
        // "General", and Diagnostics, Logs and About have no heading at all.
        EXPECT_EQ(tab->shellPageTitle,
                  test.shellTitle ? std::optional<QString>(QString::fromUtf8(test.shellTitle)) : std::nullopt);
        EXPECT_EQ(view.shortcutDigit(test.tab), test.digit > 0 ? std::optional<int>(test.digit) : std::nullopt);
        EXPECT_EQ(tab->inTabBar, test.digit > 0);
        EXPECT_EQ(tab->glyph, tarnwick::Glyph::twoTone(*test.glyph));
        EXPECT_EQ(view.tabToolTip(test.tab.rawValue()),
                  test.digit > 0 ? QStringLiteral("%1 (Ctrl+%2)").arg(QString::fromUtf8(test.title)).arg(test.digit)
                                 : QString::fromUtf8(test.title));
    }
    EXPECT_EQ(view.tabs(), order);
    // Diagnostics and Logs are tabs but have no place in the bar. Digits count the bar's tabs
    // alone, so About, seventh in the table, gets digit 5.
    EXPECT_EQ(view.tabBarKeys(),
              std::vector<SettingsTab>({SettingsTab::preferences, SettingsTab::notifications, SettingsTab::tools,
                                        SettingsTab::account, SettingsTab::about}));
    // An unknown key is no error: it gives a null tab and empty texts.
    EXPECT_EQ(view.tab(SettingsTab(QStringLiteral("nothing"))), nullptr);
    EXPECT_EQ(view.tabToolTip(QStringLiteral("nothing")), QString());
    EXPECT_EQ(view.tabTitle(QStringLiteral("nothing")), QString());
    EXPECT_EQ(view.tabPageUrl(QStringLiteral("tools")), QUrl(QStringLiteral("qrc:/Tarnwick/Settings/ToolsPage.qml")));
}

// A tab a feature adds takes its place by its order (after the tabs of the same order), shows in the tab bar when
// it asks to, and moves the digits of the tabs after it; the tenth tab of the bar has no digit. A tab added again
// under its key replaces the first.
TEST(SettingsView, AddedTabsTakeTheirPlaceInTheOrderTheTabBarAndItsDigits) {
    Harness h;
    SettingsView &view = h.make();
    // The signal comes once for each tab added, the one outside the tab bar included: three calls,
    // three signals.
    QSignalSpy tabsChanged(&view, &SettingsView::tabsChanged);
    const auto add = [&](const char *key, int order, bool inTabBar = true) {
        view.addTab({.key = SettingsTab(QString::fromLatin1(key)),
                     .title = QString::fromLatin1(key).toUpper(),
                     .glyph = tarnwick::Glyph::twoTone(tarnwick::GlyphPaths::cloud),
                     .inTabBar = inTabBar,
                     .order = order});
    };
    add("first", 10);
    // This tab stands between "first" and "notifications" in the list but takes no digit. The bar
    // counts preferences 1, first 2, notifications 3, tools 4, account 5, about 6 and late 7.
    add("hidden", 15, false);
    add("late", 200);
    EXPECT_EQ(tabsChanged.count(), 3);
    EXPECT_EQ(view.tabs(), QStringList({"preferences", "first", "hidden", "notifications", "tools", "account",
                                        "diagnostics", "logs", "about", "late"}));
    EXPECT_EQ(view.shortcutDigit(SettingsTab(QStringLiteral("first"))), 2);
    EXPECT_EQ(view.shortcutDigit(SettingsTab(QStringLiteral("hidden"))), std::nullopt);
    EXPECT_EQ(view.shortcutDigit(SettingsTab::about), 6);
    EXPECT_EQ(view.shortcutDigit(SettingsTab(QStringLiteral("late"))), 7);

    QStringList names;
    for (const QVariant &entry : view.tabBarTabs()) {
        const QVariantMap map = entry.toMap();
        names << map.value("name").toString();
        EXPECT_EQ(map.value("title").toString(), view.tabTitle(map.value("name").toString()));
        EXPECT_EQ(map.value("toolTip").toString(), view.tabToolTip(map.value("name").toString()));
        // A tab without a shortcut has no value in C++ but 0 in the map handed to QML, hence the
        // fallback to 0 here.
        EXPECT_EQ(map.value("digit").toInt(),
                  view.shortcutDigit(SettingsTab(map.value("name").toString())).value_or(0));
        EXPECT_FALSE(map.value("icon").toMap().value("outline").toString().isEmpty());
    }
    EXPECT_EQ(names, QStringList({"preferences", "first", "notifications", "tools", "account", "about", "late"}));

    // Again under its key: in the place of its new order, once.
    add("first", 65);
    EXPECT_EQ(view.tabs().count(QStringLiteral("first")), 1);
    // Order 65 falls right behind account, where order 10 had put the tab behind preferences. Were
    // the first entry kept, the name would appear twice and indexOf would find the old place.
    EXPECT_EQ(view.tabs().indexOf(QStringLiteral("first")), view.tabs().indexOf(QStringLiteral("account")) + 1);

    // Nine digits: the tenth tab of the bar has none, and its tooltip is its title alone.
    for (const char *more : {"m1", "m2", "m3"}) {
        // Equal orders keep the order added, so the three follow "late" as m1, m2, m3. The bar
        // then holds preferences, notifications, tools, account, first, about, late, m1, m2 and
        // m3: m2 is ninth and gets the last digit, m3 is tenth and gets none.
        add(more, 300);
    }
    EXPECT_EQ(view.tabBarKeys().size(), 10u);
    EXPECT_EQ(view.shortcutDigit(SettingsTab(QStringLiteral("m2"))), 9);
    EXPECT_EQ(view.shortcutDigit(SettingsTab(QStringLiteral("m3"))), std::nullopt);
    EXPECT_EQ(view.tabToolTip(QStringLiteral("m3")), QStringLiteral("M3"));
}

// The tab bar lists the view's tabs, a feature's among them, and its Ctrl+digit reaches it.
// A tab whose icon the settings cannot draw is refused as it is added, with a warning; a tab of that key already
// there stays as it was.
TEST(SettingsView, ATabWhoseIconCannotBeDrawnIsRefused) {
    Harness h;
    SettingsView &view = h.make();
    // Taken before the first attempt and compared after each one, so that even a tab that only
    // moved would be noticed.
    const QStringList before = view.tabs();
    for (const tarnwick::test::RefusedGlyph &c : tarnwick::test::refusedGlyphs()) {
        SCOPED_TRACE(c.name);
        // Each icon is tried under a new key and under one that exists. The new key must not
        // appear in the list, and About must keep its place and its title.
        for (const SettingsTab &key : {SettingsTab(QStringLiteral("broken")), SettingsTab::about}) {
            // The message is matched by a regular expression. The fault is plain text, so it is
            // escaped; otherwise a bracket or a dot in it would change the pattern. The allowance
            // lives for one attempt, so it must match exactly once in each round.
            const ScopedQtMessageAllowance warning(QStringLiteral("^The settings view refuses the tab \"") +
                                                   key.rawValue() + QStringLiteral("\": ") +
                                                   QRegularExpression::escape(QString::fromUtf8(c.fault)));
            // A refusal is reported by the return value as well as by the warning. The title
            // "Broken" would turn up in the check of About's title if the replacement had gone
            // through.
            EXPECT_FALSE(view.addTab({.key = key, .title = QStringLiteral("Broken"), .glyph = c.glyph, .order = 25}));
            EXPECT_EQ(warning.matched(), 1);
            EXPECT_EQ(view.tabs(), before);
            EXPECT_EQ(view.tabTitle(SettingsTab::about.rawValue()), QStringLiteral("About"));
        }
    }
}

TEST(SettingsView, TheTabBarListsAnAddedTabAndItsShortcutReachesIt) {
    Harness h;
    SettingsView &view = h.make();
    // Whether the tab belongs in the bar is not stated here, and the bar is still expected to list
    // it: the default is yes. Order 25 puts it between notifications and tools, which makes it the
    // third button, with Ctrl+3.
    view.addTab({.key = SettingsTab(QStringLiteral("counter")),
                 .title = QStringLiteral("Counter"),
                 .glyph = tarnwick::Glyph::twoTone(tarnwick::GlyphPaths::cloud),
                 .order = 25});
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Settings
import QtQuick
Item {
    property QtObject view
    property alias bar: bar
    property var asked: []
    width: 760
    height: 80
    SettingsTabBar { id: bar; width: parent.width; tabs: parent.view.tabBarTabs; onSelect: tab => parent.asked.push(tab) }
}
)",
                                                               {{"view", QVariant::fromValue(&view)}}));
    ASSERT_NE(root, nullptr);
    ASSERT_FALSE(qml.render(root, QSize(760, 80)).isNull());
    QStringList shown;
    QQuickItem *counter = nullptr;
    for (QQuickItem *button : partsNamed(root, "settingsTabButton")) {
        shown << button->property("tab").toString();
        if (button->property("tab").toString() == QStringLiteral("counter")) {
            counter = button;
        }
    }
    EXPECT_EQ(shown, QStringList({"preferences", "notifications", "counter", "tools", "account", "about"}));
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->property("title").toString(), QStringLiteral("Counter"));
    EXPECT_EQ(counter->property("toolTip").toString(), QStringLiteral("Counter (Ctrl+3)"));
    EXPECT_EQ(accessibleNameOf(part(counter, "settingsTabButtonPress")), QStringLiteral("Counter"));

    // Shortcuts work only in the active window, so the test asks for activation and waits for it;
    // keys sent earlier would be lost.
    root->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root->window()));
    // The bar has six tabs: 3 is the added one, 6 is About and 7 belongs to none. The list of
    // requests must therefore hold two names, in the order the keys were pressed.
    QTest::keyClick(root->window(), Qt::Key_3, Qt::ControlModifier);
    QTest::keyClick(root->window(), Qt::Key_6, Qt::ControlModifier);
    QTest::keyClick(root->window(), Qt::Key_7, Qt::ControlModifier); // no tab
    EXPECT_EQ(root->property("asked").toStringList(), QStringList({"counter", "about"}));
}

TEST(SettingsView, StartsFromTheOwnersPreferencesWithNothingVisited) {
    // Nothing is stored, so these are the defaults: the alerts and the session details are on, the
    // repository in cloud sessions and the login item are off.
    Harness empty;
    SettingsView &fresh = empty.make();
    EXPECT_TRUE(fresh.paceAlerts());
    EXPECT_TRUE(fresh.townInvites());
    EXPECT_TRUE(costAlerts(fresh));
    EXPECT_TRUE(fresh.claudeSignInAlerts());
    EXPECT_TRUE(fresh.sendSessionDetails());
    EXPECT_FALSE(fresh.cloudIncludesRepository());
    EXPECT_FALSE(fresh.isLoginItem());
    EXPECT_EQ(fresh.pageState()->notificationPermission(), Permission::allowed);

    // Values of another type read as on; stored Booleans as they are.
    Harness odd;
    for (const char *key : {"paceNotificationsEnabled", "townInvitesEnabled", "awsCostAlertsEnabled",
                            "claudeSignInAlertsEnabled", "sendSessionDetails"}) {
        odd.preferences->setValue(QString::fromLatin1(key), QStringLiteral("no"));
    }
    // These two are off by default, so reading them as on shows that the stored Boolean and the
    // login item's state really arrive in the view.
    odd.preferences->setValue(QStringLiteral("cloudSessionsIncludeRepository"), true);
    odd.loginEnabled = true;
    SettingsView &oddView = odd.make();
    EXPECT_TRUE(oddView.paceAlerts() && oddView.townInvites() && costAlerts(oddView) && oddView.claudeSignInAlerts() &&
                oddView.sendSessionDetails());
    EXPECT_TRUE(oddView.cloudIncludesRepository());
    EXPECT_TRUE(oddView.isLoginItem());

    Harness off;
    off.preferences->setValue(QStringLiteral("townInvitesEnabled"), false);
    off.preferences->setValue(QStringLiteral("awsCostAlertsEnabled"), false);
    // This call makes the view, and the two lines after it read it through off.view, which is null
    // until then.
    EXPECT_FALSE(off.make().townInvites());
    EXPECT_FALSE(costAlerts(*off.view));
    EXPECT_TRUE(off.view->paceAlerts());

    // A second view over the same router: nothing visited, no answers, on the router's tab once shown.
    Harness again;
    SettingsView &first = again.make();
    // From here on the view records visits: first the router's current tab, preferences, then each
    // tab the router changes to. That gives preferences and tools in the list below.
    first.appeared();
    again.router.setTab(SettingsTab::tools);
    runTask(first.sendTest());
    EXPECT_TRUE(first.hasTestResult());
    EXPECT_EQ(first.visited(), QStringList({"preferences", "tools"}));
    // Destroys the first view, so `first` must not be used after this line. The router lives on
    // and still stands on tools, which is why the new view's list starts with tools and not with
    // preferences.
    SettingsView &second = again.make();
    EXPECT_TRUE(second.visited().isEmpty());
    EXPECT_FALSE(second.hasTestResult());
    EXPECT_FALSE(second.pageState()->hasAddToolError());
    second.appeared();
    EXPECT_EQ(second.visited(), QStringList({"tools"}));
    EXPECT_EQ(second.tabName(), QStringLiteral("tools"));
}

// The features' switches and General sections stand in their order, ties in the order added, and a second one of
// a name takes the first one's place in the order of its own.
TEST(SettingsView, FeaturesSwitchesAndSectionsKeepTheirOrderAndAreReplacedByName) {
    Harness h; // its view has the costs' switch, at 10
    SettingsView &view = h.make();
    // The descriptors take the key by its address. Static storage keeps that address valid for as
    // long as a view may hold on to it.
    static constexpr tarnwick::PreferenceKey early{QLatin1String("exampleEarly"),
                                                   tarnwick::PreferenceKey::Type::boolean,
                                                   tarnwick::PreferenceKey::ReadRule::booleanOrDefault, false};
    // Stored before the switches are added and opposite to the key's default of false, so
    // "earlyRow" can be on only if it was read from the preferences.
    h.preferences->setValue(QStringLiteral("exampleEarly"), true);
    // Order 10 ties with the costs' switch, which was added earlier and stays in front; order 5
    // goes ahead of both.
    view.addAlertSwitch({.name = QStringLiteral("lateRow"), .key = &early, .order = 10});
    view.addAlertSwitch({.name = QStringLiteral("earlyRow"), .key = &early, .order = 5});
    // "b" and "a" share order 20 and keep the order they were added in, not the alphabet's; "c"
    // with order 10 goes ahead: c, b, a.
    view.addGeneralSection({.name = QStringLiteral("b"), .order = 20});
    view.addGeneralSection({.name = QStringLiteral("a"), .order = 20});
    view.addGeneralSection({.name = QStringLiteral("c"), .order = 10});
    const auto switchNames = [&] {
        QStringList names;
        for (QObject *each : view.alertSwitchObjects()) {
            names << each->property("name").toString();
        }
        return names;
    };
    const auto sectionNames = [&] {
        QStringList names;
        for (const SettingsView::Section &section : view.generalSections()) {
            names << section.name;
        }
        return names;
    };
    EXPECT_EQ(switchNames(), QStringList({"earlyRow", "awsCostAlertsRow", "lateRow"}));
    EXPECT_EQ(sectionNames(), QStringList({"c", "b", "a"}));
    EXPECT_TRUE(view.alertSwitch(QStringLiteral("earlyRow"))->on()) << "read from its key";

    QSignalSpy switches(&view, &SettingsView::alertSwitchesChanged);
    // Going from order 5 to 30 moves the row from first to last. The replacement must be announced
    // once, not once for taking the old switch out and again for putting the new one in.
    view.addAlertSwitch({.name = QStringLiteral("earlyRow"), .key = &early, .order = 30});
    view.addGeneralSection({.name = QStringLiteral("c"), .order = 30});
    EXPECT_EQ(switches.count(), 1);
    EXPECT_EQ(switchNames(), QStringList({"awsCostAlertsRow", "lateRow", "earlyRow"}));
    EXPECT_EQ(sectionNames(), QStringList({"b", "a", "c"}));
    EXPECT_EQ(view.generalSectionMaps().size(), 3);
}

TEST(SettingsView, ReadsThePermissionWhenShownAndOnEveryActivation) {
    Harness h;
    // The view starts out as allowed, so denied can reach it only through a real read.
    h.permission = Permission::denied;
    SettingsView &view = h.make();
    // The signal is emitted by hand in place of the user coming back to the application.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(h.permissionReads, 0) << "not before it shows";
    view.appeared();
    ASSERT_TRUE(waitUntil([&] { return view.pageState()->notificationPermission() == Permission::denied; }));
    h.permission = Permission::unavailable;
    // Going inactive must not read, so the count stays at 1. The permission changed above is
    // picked up by the activation that follows, which brings the count to 2.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(h.permissionReads, 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] { return view.pageState()->notificationPermission() == Permission::unavailable; }));
    EXPECT_EQ(h.permissionReads, 2);
    EXPECT_EQ(view.permissionMessage(), QStringLiteral("Not available: no notification server is running."));
}

TEST(SettingsView, NotificationSwitchesWriteTheirKeysAndAskOnlyWhenUsageAlertsTurnOn) {
    Harness h;
    SettingsView &view = h.make();
    // Each call is stored together with what the preferences held at that moment; this tells
    // whether the callback runs before or after the write.
    QList<std::pair<bool, std::optional<bool>>> townCalls;
    view.onTownInvitesChanged = [&](bool on) {
        townCalls.append({on, h.preferences->boolValue(QStringLiteral("townInvitesEnabled"))});
    };
    // std::function accepts the view's member functions and the free functions for the costs'
    // switch alike, so one loop can run over the five switches.
    struct Row {
        std::function<void(SettingsView &, bool)> set;
        std::function<bool(const SettingsView &)> get;
        const char *key;
    };
    const Row rows[] = {
        {&SettingsView::setPaceAlerts, &SettingsView::paceAlerts, "paceNotificationsEnabled"},
        {&SettingsView::setTownInvites, &SettingsView::townInvites, "townInvitesEnabled"},
        {&setCostAlerts, &costAlerts, "awsCostAlertsEnabled"},
        {&SettingsView::setClaudeSignInAlerts, &SettingsView::claudeSignInAlerts, "claudeSignInAlertsEnabled"},
        {&SettingsView::setSendSessionDetails, &SettingsView::sendSessionDetails, "sendSessionDetails"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.key);
        // The switches start as on, so this is a real change for each of them and not a write of
        // the same value.
        row.set(view, false);
        EXPECT_FALSE(row.get(view));
        EXPECT_EQ(h.preferences->boolValue(QString::fromLatin1(row.key)), std::optional<bool>(false));
    }
    // Lets queued work run before the counters are read; a request that was only scheduled would
    // otherwise go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(h.permissionRequests, 0) << "turning off asks nothing";
    EXPECT_EQ(h.permissionReads, 0);

    view.setPaceAlerts(true);
    // Turning usage alerts on asks for the permission and then reads it. The test waits for the
    // read, the later of the two, and expects the request to be counted by then.
    ASSERT_TRUE(waitUntil([&] { return h.permissionReads == 1; }));
    EXPECT_EQ(h.permissionRequests, 1);
    view.setPaceAlerts(false);
    view.setPaceAlerts(true);
    ASSERT_TRUE(waitUntil([&] { return h.permissionReads == 2; }));
    EXPECT_EQ(h.permissionRequests, 2) << "every turn on asks again";

    // The loop above turned the invites off, which was the first call. The first line here is the
    // second call; the repeated one changes nothing and must not call back again.
    view.setTownInvites(true);
    view.setTownInvites(true);
    ASSERT_EQ(townCalls.size(), 2) << "once per change";
    EXPECT_EQ(townCalls[0], std::make_pair(false, std::optional<bool>(false)));
    EXPECT_EQ(townCalls[1], std::make_pair(true, std::optional<bool>(true))) << "told after the write";
}

TEST(SettingsView, TestAlertTextsAndColoursAndPermissionRows) {
    struct Case {
        Permission permission;
        QString dot;
        QString message;
        QString resultColour;
    };
    // The last column is the colour of a test alert's answer: secondary when alerts are allowed,
    // danger in the other three states. The answer itself is the same failure text in every case,
    // so the colour cannot come from the text.
    const Case cases[] = {
        {Permission::allowed, "good",
         "Allowed. Banner style and sounds are set in your desktop's notification settings.", "secondaryText"},
        {Permission::denied, "danger", "Off for Tarnwick, so alerts can't appear.", "danger"},
        {Permission::notAsked, "warn", "Not asked yet. Turning on an alert asks.", "danger"},
        {Permission::unavailable, "warn", "Not available: no notification server is running.", "danger"},
    };
    for (const Case &c : cases) {
        Harness h;
        h.permission = c.permission;
        h.testAnswer = QStringLiteral("Couldn't send: no server");
        SettingsView &view = h.make();
        // The first read, run to its end, so that the view knows the permission before the checks.
        // The second read comes as the test alert ends, which makes the 2 expected further down.
        runTask(view.refreshNotificationPermission());
        EXPECT_EQ(view.permissionDotColour(), c.dot);
        EXPECT_EQ(view.permissionMessage(), c.message);
        QList<bool> sending;
        // Keeps the state seen at each signal. The list must begin with true and hold false
        // exactly once, although sendTestAlert() is called twice; a second alert would end a
        // second time.
        QObject::connect(&view, &SettingsView::testChanged, [&] { sending.append(view.isSendingTest()); });
        EXPECT_EQ(view.sendTestTitle(), QStringLiteral("Send a test alert"));
        QPromise<void> gate;
        gate.start();
        // Must be set before the alert is sent, because the fake looks for the gate when it is
        // called. While the promise is unfinished the answer is held back and the "Sending…" state
        // can be examined.
        h.testGate = gate.future();
        view.sendTestAlert();
        EXPECT_TRUE(view.isSendingTest());
        EXPECT_EQ(view.sendTestTitle(), QStringLiteral("Sending…"));
        // Pressing again while an alert is under way must change nothing; the count of reads at
        // the end shows that a single alert ran.
        view.sendTestAlert();
        QCoreApplication::processEvents();
        EXPECT_TRUE(view.isSendingTest()) << "until the answer comes";
        gate.finish();
        ASSERT_TRUE(waitUntil([&] { return !view.isSendingTest(); }));
        EXPECT_EQ(view.testResultText().toStdString(), h.testAnswer.toStdString());
        EXPECT_EQ(view.testResultColour(), c.resultColour) << "the colour follows the permission";
        EXPECT_EQ(h.permissionReads, 2) << "one test only, and a read at its end";
        EXPECT_EQ(sending.first(), true);
        EXPECT_EQ(sending.count(false), 1) << "one test, ended once";
        view.openNotificationSettings();
        EXPECT_EQ(h.settingsOpened, 1) << "in every state";
    }
}

TEST(SettingsView, LoginSwitchPutsItselfBackOnceWhenTheWriteFails) {
    Harness h;
    SettingsView &view = h.make();
    view.setLoginItem(true);
    ASSERT_TRUE(waitUntil([&] { return h.loginCalls.size() == 1; }));
    EXPECT_TRUE(view.isLoginItem());
    view.setLoginItem(false);
    ASSERT_TRUE(waitUntil([&] { return h.loginCalls.size() == 2; }));
    EXPECT_FALSE(view.isLoginItem());

    // From here the write fails. The view shows the wanted value at once and takes it back when
    // the answer is false, so two signals are expected: true, then false.
    h.loginWorks = false;
    QList<bool> shown;
    QObject::connect(&view, &SettingsView::isLoginItemChanged, [&] { shown.append(view.isLoginItem()); });
    view.setLoginItem(true);
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 2; }));
    // Putting the switch back must not count as a change by the user, which would call the
    // callback with false. Queued events get their turn here, so such a fourth call would be in
    // the list.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, QList<bool>({true, false}));
    EXPECT_EQ(h.loginCalls, QList<bool>({true, false, true})) << "no second attempt";
}

TEST(SettingsView, AddToolErrorGoesAfterItsWait) {
    Harness h;
    SettingsView &view = h.make();
    QPromise<void> gate;
    gate.start();
    // Holds the search open long enough to see that adding has begun. When the gate finishes, the
    // search finds an empty list, and that is what produces the error text.
    h.findGate = gate.future();
    view.pageState()->openAddToolSheet();
    EXPECT_TRUE(view.pageState()->isAddingTool());
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return !view.pageState()->isAddingTool(); }));
    EXPECT_EQ(view.pageState()->addToolErrorText(), SettingsPageState::nothingToAddText);
    // The line's holding time is left at its default here, so this wait lasts as long as the line
    // stays.
    ASSERT_TRUE(waitUntil([&] { return !view.pageState()->hasAddToolError(); }));
}

TEST(SettingsView, SessionDetailsNoteFollowsTheSwitch) {
    Harness h;
    SettingsView &view = h.make();
    EXPECT_TRUE(view.sessionDetailsNote().startsWith(QStringLiteral("The first 500 characters")));
    view.setSendSessionDetails(false);
    // The note is chosen by the switch: while it is on, the text tells what is sent; once off, it
    // tells what is still sent and whom to ask to have the rest deleted.
    EXPECT_EQ(view.sessionDetailsNote(),
              QStringLiteral("Off: only usage numbers, the project folder and the branch are sent. What was sent "
                             "before stays until you ask ") +
                  SettingsView::privacyContact() + QStringLiteral(" to delete it."));
    EXPECT_EQ(h.preferences->boolValue(QStringLiteral("sendSessionDetails")), std::optional<bool>(false));
    view.setSendSessionDetails(true);
    EXPECT_EQ(h.preferences->boolValue(QStringLiteral("sendSessionDetails")), std::optional<bool>(true));
}

// ---- The views ----------------------------------------------------------------------------------------------

TEST_P(SettingsViewPages, PagesAreBuiltOnTheirFirstVisitAndKeepTheirScroll) {
    AppearanceScope appearance(GetParam());
    Harness h;
    // Set before the page is loaded, so that the router's starting tab, preferences, is not
    // visited; its page must then not exist at all.
    h.router.setTab(SettingsTab::notifications);
    SettingsView &view = h.make();
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view, QSize(640, 400));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(view.visited(), QStringList({"notifications"}));
    EXPECT_EQ(partsNamed(root, "settingsNotificationsPage").size(), 1);
    EXPECT_TRUE(partsNamed(root, "settingsToolsPage").isEmpty());
    EXPECT_TRUE(partsNamed(root, "settingsGeneralPage").isEmpty());
    QQuickItem *notifications = layerItem(root, "notifications");
    ASSERT_NE(notifications, nullptr);
    // The window is only 400 high so that this page has something to scroll. If the page fitted,
    // the scroll position kept below would prove nothing.
    ASSERT_GT(notifications->property("contentHeight").toDouble(), notifications->height());
    notifications->setProperty("contentY", 120);

    h.router.setTab(SettingsTab::tools);
    EXPECT_EQ(partsNamed(root, "settingsToolsPage").size(), 1);
    // The page left behind stays in the tree, transparent and disabled. Being disabled matters as
    // much as being unseen: a disabled item takes no clicks or keys meant for the page now shown.
    QQuickItem *notificationsLayer = partsNamed(root, "settingsLayer_notifications").first();
    EXPECT_DOUBLE_EQ(notificationsLayer->opacity(), 0);
    EXPECT_FALSE(notificationsLayer->isEnabled());
    EXPECT_DOUBLE_EQ(partsNamed(root, "settingsLayer_tools").first()->opacity(), 1);
    h.router.setTab(SettingsTab::notifications);
    // The same pointer means the same item. A page built anew would be another object, with its
    // scroll position back at 0 and not at 120.
    EXPECT_EQ(layerItem(root, "notifications"), notifications) << "kept, not rebuilt";
    EXPECT_DOUBLE_EQ(notifications->property("contentY").toDouble(), 120);
    EXPECT_EQ(view.visited(), QStringList({"notifications", "tools"}));
}

TEST_P(SettingsViewPages, HeadingsOffsetsAndTheWayBackToAbout) {
    AppearanceScope appearance(GetParam());
    Harness h;
    SettingsView &view = h.make();
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    QQuickItem *heading = part(root, "settingsHeading");
    QQuickItem *area = part(root, "settingsPageArea");
    // A feature's tab with a heading and one whose page carries its own.
    view.addTab({.key = SettingsTab(QStringLiteral("headed")),
                 .title = QStringLiteral("Headed"),
                 .glyph = tarnwick::Glyph::twoTone(tarnwick::GlyphPaths::info),
                 .shellPageTitle = QStringLiteral("A heading"),
                 .order = 55});
    // It has no shellPageTitle, so the heading must stay hidden while it shows, and no page, so
    // its layer holds an empty frame. Both tabs are added after the page was loaded, so a page
    // already running has to take them in.
    view.addTab({.key = SettingsTab(QStringLiteral("bare")),
                 .title = QStringLiteral("Bare"),
                 .glyph = tarnwick::Glyph::twoTone(tarnwick::GlyphPaths::info),
                 .order = 75});
    // An empty string stands for a tab that must show no heading.
    const std::pair<SettingsTab, QString> headings[] = {
        {SettingsTab::preferences, "General"},
        {SettingsTab::notifications, "Notifications"},
        {SettingsTab::tools, "Tools"},
        {SettingsTab(QStringLiteral("headed")), "A heading"},
        {SettingsTab::account, "Account"},
        {SettingsTab(QStringLiteral("bare")), ""},
        {SettingsTab::about, ""},
    };
    for (const auto &[tab, title] : headings) {
        h.router.setTab(tab);
        EXPECT_EQ(heading->isVisible(), !title.isEmpty()) << title.toStdString();
        // The title is compared only where the heading shows; what a hidden heading still holds
        // does not matter.
        if (!title.isEmpty()) {
            EXPECT_EQ(heading->property("title").toString(), title);
        }
    }

    h.router.setTab(SettingsTab::about);
    // value(0) gives null for an empty list, where first() may not be called; the assertion after
    // it then reports the missing item.
    QQuickItem *about = partsNamed(root, "aboutIdentity").value(0);
    ASSERT_NE(about, nullptr);
    EXPECT_DOUBLE_EQ(about->mapToItem(root, QPointF(0, 0)).y(), 70);
    // A tab without a page: an empty frame right below the top.
    h.router.setTab(SettingsTab(QStringLiteral("bare")));
    EXPECT_DOUBLE_EQ(area->y(), 0);
    QQuickItem *bare = layerItem(root, "bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->objectName(), QStringLiteral("settingsEmptyPage"));

    h.router.setTab(SettingsTab::diagnostics);
    QQuickItem *diagnostics = layerItem(root, "diagnostics");
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_TRUE(shownNamed(diagnostics, "backToAboutRow").isEmpty()) << "nothing without a diagnostics view";
    h.router.setTab(SettingsTab::logs);
    QQuickItem *logs = layerItem(root, "logs");
    ASSERT_NE(logs, nullptr);
    QQuickItem *back = part(logs, "backToAboutButton");
    ASSERT_TRUE(back->isVisible());
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(back);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Back to About"));
    // Gives the layout its turn after the change of tab, so that centreOf() finds the button where
    // it finally stands.
    QCoreApplication::processEvents();
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(back));
    EXPECT_EQ(h.router.tab(), SettingsTab::about);
    // The area begins 30 below the top on About but at 0 on the "bare" tab, and neither has a
    // heading. The offset therefore depends on the tab and not just on whether a heading shows.
    EXPECT_DOUBLE_EQ(area->y(), 30);
}

TEST_P(SettingsViewPages, GeneralPageRowsAndSections) {
    AppearanceScope appearance(GetParam());
    Harness h;
    SettingsView &view = h.make();
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    QQuickItem *page = layerItem(root, "preferences");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(shownHeadings(page).isEmpty()) << "no \"General\" title under the heading";
    EXPECT_TRUE(part(page, "settingsGeneralSection")->isVisible());
    EXPECT_EQ(part(page, "settingsDictationSection"), nullptr) << "one section without a feature's";
    EXPECT_FALSE(part(page, "setupGuideRow")->isVisible());

    int guideRuns = 0;
    // A plain assignment sends no signal. The page, already loaded, takes the callback up when
    // servicesSet() is called below, and the row that was hidden before then shows.
    view.onRunSetupGuide = [&] { ++guideRuns; };
    // A feature's section (dictation's, here without its rows) stands under the app's own.
    view.addGeneralSection({.name = QStringLiteral("settingsDictationSection"), .title = QStringLiteral("Dictation")});
    view.servicesSet();
    ASSERT_NE(part(page, "settingsDictationSection"), nullptr);
    EXPECT_EQ(shownHeadings(page), QStringList({"Dictation"}));
    QQuickItem *guide = part(page, "setupGuideButton");
    ASSERT_TRUE(guide->isVisible());
    QCoreApplication::processEvents();
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(guide));
    EXPECT_EQ(guideRuns, 1);
    // The accessible name belongs to the press area inside the pill button, not to the button's
    // outer item.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(part(guide, "pillButtonPress"));
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Open guide")) << "named by what it shows";
    // The row's own text must be exposed as well, or a listener would hear "Open guide" without
    // learning which guide is meant.
    EXPECT_NE(showingNamed(root->window(), QStringLiteral("Run the setup guide again"), QAccessible::StaticText),
              nullptr);

    QQuickItem *login = switchOf(part(page, "launchAtLoginRow"));
    ASSERT_NE(login, nullptr);
    h.loginWorks = false;
    login->forceActiveFocus();
    QTest::keyClick(root->window(), Qt::Key_Space);
    // Both conditions are needed: isLoginItem() is false before the key is handled too, so on its
    // own it would end the wait at once.
    ASSERT_TRUE(waitUntil([&] { return h.loginCalls.size() == 1 && !view.isLoginItem(); }));
    QCoreApplication::processEvents();
    // Read from the control itself: the view's value may be back while the switch still shows the
    // position it was flicked to.
    EXPECT_FALSE(login->property("checked").toBool()) << "back off after one flick";
    EXPECT_EQ(h.loginCalls.size(), 1);
    EXPECT_FALSE(qml.render(root, QSize(640, 900)).isNull());
}

TEST_P(SettingsViewPages, NotificationsPageSwitchesNoteAndTestAlert) {
    const bool dark = GetParam();
    AppearanceScope appearance(dark);
    Harness h;
    h.router.setTab(SettingsTab::notifications);
    h.permission = Permission::denied;
    SettingsView &view = h.make();
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    // The page is loaded with the view's starting value, allowed. The checks of the note and its
    // texts make sense only after the first read has brought in denied.
    ASSERT_TRUE(waitUntil([&] { return view.pageState()->notificationPermission() == Permission::denied; }));
    QQuickItem *page = layerItem(root, "notifications");
    EXPECT_EQ(shownHeadings(page), QStringList({"Alerts", "What an alert looks like", "Desktop"}));
    QQuickItem *note = part(page, "notificationPermissionNote");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(part(page, "permissionMessage")->property("text").toString(),
              QStringLiteral("Off for Tarnwick, so alerts can't appear."));
    EXPECT_EQ(part(page, "permissionDot")->property("color").value<QColor>(), Palette::danger.resolve(dark));

    QQuickItem *pace = switchOf(part(page, "paceAlertsRow"));
    QCoreApplication::processEvents();
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(pace));
    EXPECT_FALSE(view.paceAlerts());
    EXPECT_FALSE(note->isVisible()) << "only while the switch is on";
    EXPECT_EQ(h.preferences->boolValue(QStringLiteral("paceNotificationsEnabled")), std::optional<bool>(false));

    // The first switch was worked with the mouse; these three are worked with the Space key, so
    // both ways in are covered.
    for (const char *rowName : {"townInvitesRow", "awsCostAlertsRow", "claudeSignInAlertsRow"}) {
        QQuickItem *toggle = switchOf(part(page, rowName));
        toggle->forceActiveFocus();
        QTest::keyClick(root->window(), Qt::Key_Space);
        EXPECT_FALSE(toggle->property("checked").toBool()) << rowName;
    }
    // The loop looked at the controls; this looks at the values behind them, which must have
    // changed with the controls.
    EXPECT_FALSE(view.townInvites() || costAlerts(view) || view.claudeSignInAlerts());

    h.testAnswer = QStringLiteral("Couldn't send: broken");
    QQuickItem *test = part(page, "sendTestButton");
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(test));
    ASSERT_TRUE(waitUntil([&] { return part(page, "testResultText")->isVisible(); }));
    QQuickItem *result = part(page, "testResultText");
    EXPECT_EQ(result->property("text").toString(), h.testAnswer);
    EXPECT_EQ(result->property("color").value<QColor>(), Palette::danger.resolve(dark));
    // The answer on screen remains the same failure, yet its colour must turn to the secondary one
    // as soon as the permission reads as allowed. The colour is bound to the permission even for a
    // result that is already showing.
    h.permission = Permission::allowed;
    runTask(view.refreshNotificationPermission());
    EXPECT_EQ(result->property("color").value<QColor>(), Palette::secondaryText.resolve(dark));

    QQuickItem *open = part(page, "openNotificationSettingsButton");
    EXPECT_EQ(open->property("title").toString(), QStringLiteral("Open Settings"));
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(open));
    EXPECT_EQ(h.settingsOpened, 1);
    EXPECT_FALSE(qml.render(root, QSize(640, 900)).isNull());
}

// A screen reader's Press or Toggle on a switch does what a click does: the setting is stored and the switch shows
// it, each way.
TEST(SettingsView, NotificationSwitchesAnswerTheScreenReadersActions) {
    struct Row {
        const char *name;
        std::function<bool(const SettingsView &)> stored;
        const char *key; // the preference it is kept under, where the view has one
    };
    const Row rows[] = {{"paceAlertsRow", &SettingsView::paceAlerts, "paceNotificationsEnabled"},
                        {"townInvitesRow", &SettingsView::townInvites, nullptr},
                        {"awsCostAlertsRow", &costAlerts, "awsCostAlertsEnabled"},
                        {"claudeSignInAlertsRow", &SettingsView::claudeSignInAlerts, nullptr}};
    // Assistive tools differ in which of the two actions they call. Each runs on a fresh view, so
    // the second begins with the same stored values as the first.
    for (const QString &action :
         {QAccessibleActionInterface::toggleAction(), QAccessibleActionInterface::pressAction()}) {
        SCOPED_TRACE(action.toStdString());
        Harness h;
        h.router.setTab(SettingsTab::notifications);
        SettingsView &view = h.make();
        QmlTestEngine qml;
        QQuickItem *root = load(qml, view);
        ASSERT_NE(root, nullptr);
        QQuickItem *page = layerItem(root, "notifications");
        for (const Row &row : rows) {
            SCOPED_TRACE(row.name);
            QQuickItem *toggle = switchOf(part(page, row.name));
            ASSERT_NE(toggle, nullptr);
            // Two rounds take the switch off and on again; an action that could only switch one
            // way would pass the first round and fail the second.
            for (int round = 0; round < 2; ++round) {
                const bool before = row.stored(view);
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toggle);
                ASSERT_NE(face, nullptr);
                ASSERT_NE(face->actionInterface(), nullptr);
                face->actionInterface()->doAction(action);
                // Lets changes that are only queued reach both the store and the control before
                // the two are compared.
                QCoreApplication::processEvents();
                const bool after = row.stored(view);
                EXPECT_EQ(after, !before) << "the action changed nothing that is kept";
                EXPECT_EQ(toggle->property("checked").toBool(), after) << "the switch shows another value";
                if (row.key != nullptr) {
                    EXPECT_EQ(h.preferences->boolValue(QString::fromLatin1(row.key)), std::optional<bool>(after));
                }
            }
        }
    }
}

TEST_P(SettingsViewPages, ToolsPageListsToolsAddsAndShowsItsSections) {
    AppearanceScope appearance(GetParam());
    Harness h;
    h.router.setTab(SettingsTab::tools);
    SettingsView &empty = h.make();
    QmlTestEngine qml;
    QQuickItem *root = load(qml, empty);
    ASSERT_NE(root, nullptr);
    QQuickItem *page = layerItem(root, "tools");
    ASSERT_NE(page, nullptr);
    QQuickItem *connected = part(page, "connectedTools");
    EXPECT_TRUE(part(page, "connectedToolsEmpty")->isVisible());
    EXPECT_EQ(part(page, "connectedToolsEmptyTitle")->property("text").toString(),
              QStringLiteral("No tools connected yet"));
    // One divider with the empty card and three with three tools further down: the dividers go
    // with the rows, and the empty text counts like a single row.
    EXPECT_EQ(shownNamed(connected, "settingsDivider").size(), 1);
    EXPECT_EQ(shownHeadings(page), QStringList({"Connected tools", "In Claude Code", "What Claude Code sends"}));

    // Nothing left to add: the sheet opens, closes, and the error shows under "In Claude Code".
    QQuickItem *add = part(page, "addToolButton");
    QPromise<void> gate;
    gate.start();
    // In place before the key press below, as the search starts with the sheet. It keeps the sheet
    // open until the test has looked at the focus.
    h.findGate = gate.future();
    QCoreApplication::processEvents();
    // From the keyboard: the sheet takes the focus on its first control, not on itself, and gives it back to "Add"
    // as it closes.
    QQuickWindow *window = root->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem *addPress = part(add, "settingsRowButtonPress");
    addPress->forceActiveFocus(Qt::TabFocusReason);
    // The line is held while the test looks at it: a slow machine must not see it go early.
    EXPECT_EQ(empty.addToolErrorWait(), SettingsView::addToolErrorHold);
    empty.setAddToolErrorWait(std::chrono::hours(1));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(empty.pageState()->isAddingTool());
    // A Qt Quick popup reports `opened` when it is fully open and no transition is running, later
    // than `visible`; the focus is checked after that.
    ASSERT_TRUE(waitUntil([&] { return part<QObject>(root, "addToolSheetPopup")->property("opened").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() == part(root, "addToolSheetCancel"); }));
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return !empty.pageState()->isAddingTool(); }));
    QQuickItem *error = part(page, "addToolErrorLine");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("All detected tools are already configured."));
    QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(error);
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->role(), QAccessible::AlertMessage) << "read out as it shows, with the focus on \"Add tool\"";
    EXPECT_EQ(alert->text(QAccessible::Name), QStringLiteral("All detected tools are already configured."));
    ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() == addPress; }));
    // Rendering settles the layout, so that the positions compared next are the final ones.
    qml.render(root, root->size().toSize());
    QQuickItem *band = part(page, "settingsBandSection");
    // The line belongs directly under the section: its top is the section's bottom plus a gap of
    // 22.
    EXPECT_DOUBLE_EQ(error->y(), band->y() + band->height() + 22);
    EXPECT_TRUE(error->isVisible());
    // The new wait must take effect on the line that is already showing and not only on the next
    // one; otherwise the line would stay for the hour set above.
    empty.setAddToolErrorWait(std::chrono::milliseconds(0));
    ASSERT_TRUE(waitUntil([&] { return !error->isVisible(); }));

    QQuickItem *details = part(page, "sessionDetailsRow");
    QQuickItem *toggle = switchOf(details);
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(toggle));
    EXPECT_EQ(h.preferences->boolValue(QStringLiteral("sendSessionDetails")), std::optional<bool>(false));
    EXPECT_TRUE(part(details, "settingsSwitchRowNote")->property("text").toString().startsWith("Off: "));

    // A second harness, not a second make() on the first: the earlier page is still loaded and
    // shows the earlier view, which make() would destroy.
    Harness three;
    three.router.setTab(SettingsTab::tools);
    SettingsView &full = three.make(
        {status("claude-code", "Claude Code"), status("codex", "Codex"), status("mistral-vibe", "Mistral Vibe")});
    // With this callback and the connected tools above, the page gains the cloud section, whose
    // heading the empty view's list did not have.
    full.onMakeCloudKey = []() -> QCoro::Task<QString> { co_return QString(); };
    QmlTestEngine fullQml;
    QQuickItem *fullRoot = load(fullQml, full);
    ASSERT_NE(fullRoot, nullptr);
    QQuickItem *fullPage = layerItem(fullRoot, "tools");
    QQuickItem *list = part(fullPage, "connectedTools");
    EXPECT_EQ(shownNamed(list, "connectedToolRow").size(), 3);
    EXPECT_EQ(shownNamed(list, "settingsDivider").size(), 3);
    EXPECT_FALSE(part(fullPage, "connectedToolsEmpty")->isVisible());
    EXPECT_EQ(shownHeadings(fullPage),
              QStringList({"Connected tools", "In Claude Code", "Claude Code in the cloud", "What Claude Code sends"}));
    EXPECT_FALSE(fullQml.render(fullRoot, QSize(640, 900)).isNull());
}

// In a window too low for the whole sheet, the Add-tool sheet stays inside it with its title and Cancel, and its
// rows scroll: Tab brings the last one into view.
TEST_P(SettingsViewPages, TheAddToolSheetFitsALowWindowAndScrollsItsRows) {
    AppearanceScope appearance(GetParam());
    Harness h;
    h.router.setTab(SettingsTab::tools);
    // Three tools to choose from, so that the sheet opens with rows and does not close with the
    // "nothing to add" error.
    h.unconfigured = {{QStringLiteral("claude-code"), QStringLiteral("Claude Code"), {}},
                      {QStringLiteral("codex"), QStringLiteral("Codex"), {}},
                      {QStringLiteral("mistral-vibe"), QStringLiteral("Mistral Vibe"), {}}};
    SettingsView &view = h.make();
    QmlTestEngine qml;
    const QSize low(640, 260);
    QQuickItem *root = load(qml, view, low);
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem *add = part(layerItem(root, "tools"), "addToolButton");
    ASSERT_NE(add, nullptr);
    QQuickItem *addPress = part(add, "settingsRowButtonPress");
    addPress->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    // A Qt Quick popup is a QObject but not an item, so it is looked up as one. What it shows is
    // searched for from the window's content item.
    auto *sheet = part<QObject>(root, "addToolSheetPopup");
    ASSERT_TRUE(waitUntil([&] { return sheet->property("opened").toBool(); }));
    // The sheet lies over the window's overlay, outside the page.
    QQuickItem *scene = window->contentItem();
    ASSERT_TRUE(waitUntil([&] { return visibleItemsNamed(scene, "addToolSheetRow").size() == 3; }));
    qml.render(root, low);

    const auto inside = [&](const QQuickItem *item) {
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // The height must be above 0, or an item squeezed to nothing at a fitting position would
        // pass as visible in the window.
        return box.height() > 0 && box.top() >= 0 && box.bottom() <= low.height();
    };
    // With a window 260 high the sheet may take up to 220, which leaves a margin of 40 in all
    // above and below.
    EXPECT_LE(sheet->property("height").toReal(), low.height() - 40);
    EXPECT_TRUE(inside(part(scene, "addToolSheetTitle")));
    EXPECT_TRUE(inside(part(scene, "addToolSheetCancel")));
    const QList<QQuickItem *> rows = visibleItemsNamed(scene, "addToolSheetRow");
    QQuickItem *lastPress = part(rows.last(), "settingsRowButtonPress");
    ASSERT_NE(lastPress, nullptr);
    QQuickItem *body = part(scene, "addToolSheetBody");
    ASSERT_NE(body, nullptr);
    // Shown in the scrolling body's viewport, not clipped away under Cancel.
    const auto shown = [&](const QQuickItem *item) {
        const QRectF viewport = body->mapRectToScene(QRectF(0, 0, body->width(), body->height()));
        return viewport.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height())));
    };
    // The rest of the test depends on this: if the last row were in view from the start, reaching
    // it would say nothing about scrolling.
    EXPECT_FALSE(shown(lastPress)) << "the rows are taller than the room the sheet has for them";
    // Stops as soon as the last row has the focus. The limit of six keeps the loop from running on
    // if the focus goes elsewhere, and the assertion after it then fails.
    for (int i = 0; i < 6 && window->activeFocusItem() != lastPress; ++i)
        QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), lastPress);
    EXPECT_TRUE(waitUntil([&] { return shown(lastPress) && inside(lastPress); }))
        << "the focused row is scrolled into view";

    // Escape has to end the adding state as well as hide the sheet, and the focus must return to
    // the button that opened it.
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view.pageState()->isAddingTool(); }));
    EXPECT_TRUE(waitUntil([&] { return window->activeFocusItem() == addPress; }));
}

// The plug-ins section, loaded by URL, shows once it has rows: made while it had none, then given one.
TEST_P(SettingsViewPages, ToolsPageShowsThePluginsSectionOnceItHasRows) {
    AppearanceScope appearance(GetParam());
    Harness h;
    const QString section = h.dir.filePath(QStringLiteral("PluginsSection.qml"));
    QFile file(section);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The smallest section that serves the test: hasContent decides whether it is visible, and the
    // one rectangle gives it a height of 56.
    file.write("import QtQuick\n"
               "Column {\n"
               "    property bool hasContent: false\n"
               "    objectName: \"pluginsStandIn\"\n"
               "    width: parent ? parent.width : 360\n"
               "    visible: hasContent\n"
               "    Rectangle { width: parent.width; height: 56; color: \"red\" }\n"
               "}\n");
    // Closing writes the buffered text to disk, so the engine finds the whole file when it loads
    // it by its URL.
    file.close();
    h.router.setTab(SettingsTab::tools);
    SettingsView &view = h.make();
    view.toolPluginsSection = QUrl::fromLocalFile(section).toString();
    view.servicesSet();
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    QQuickItem *page = layerItem(root, "tools");
    ASSERT_NE(page, nullptr);
    QQuickItem *slot = part(page, "toolPluginsSlot");
    ASSERT_NE(slot, nullptr);
    // The section's item exists even while the slot is hidden. It has to: whether the slot shows
    // depends on the item's own hasContent, which could not be read from an item not yet made.
    QQuickItem *plugins = slot->property("item").value<QQuickItem *>();
    ASSERT_NE(plugins, nullptr);
    EXPECT_FALSE(slot->isVisible()) << "no rows: nothing, not even its spacing";
    QQuickItem *sends = part(page, "settingsSendsSection");
    // The starting point for measuring the shift. Once the section shows, the next one must move
    // down by its height of 56 and one gap of 22, so by 78; any other number means the hidden slot
    // took up room before.
    const double sendsWithout = sends->y();

    plugins->setProperty("hasContent", true);
    qml.render(root, root->size().toSize());
    EXPECT_TRUE(slot->isVisible());
    EXPECT_TRUE(plugins->isVisible());
    EXPECT_DOUBLE_EQ(slot->height(), 56);
    EXPECT_DOUBLE_EQ(sends->y(), sendsWithout + 56 + 22) << "the section stands above \"What Claude Code sends\"";

    // Its rows gone (an app removed): the slot goes with them.
    plugins->setProperty("hasContent", false);
    EXPECT_FALSE(slot->isVisible());
}

TEST_P(SettingsViewPages, ScreenshotsOfTheThreePages) {
    AppearanceScope appearance(GetParam());
    for (const SettingsTab &tab : {SettingsTab::preferences, SettingsTab::notifications, SettingsTab::tools}) {
        // A new harness and engine for each tab, so each picture shows a page opened first and not
        // one kept behind another.
        Harness h;
        h.router.setTab(tab);
        h.permission = Permission::notAsked;
        SettingsView &view = h.make({status("codex", "Codex")});
        view.onRunSetupGuide = [] {};
        view.servicesSet();
        QmlTestEngine qml;
        QQuickItem *root = load(qml, view);
        ASSERT_NE(root, nullptr);
        // The view starts as allowed; waiting for the read keeps that starting value out of the
        // picture, which is meant to show the "not asked" state.
        ASSERT_TRUE(waitUntil([&] { return h.permissionReads > 0; }));
        const QImage shot = qml.render(root, QSize(640, 900));
        ASSERT_FALSE(shot.isNull());
        // More than eight colours tells a drawn page from a blank or single-coloured one, without
        // comparing it with a stored picture.
        EXPECT_GT(distinctColours(shot), 8) << tab.rawValue().toStdString();
        // For a look by eye: TARNWICK_SCREENSHOT_DIR=/some/folder keeps the pictures.
        const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            shot.save(folder + QStringLiteral("/settings-") + tab.rawValue() +
                      (GetParam() ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        }
    }
}

TEST_P(SettingsViewPages, CloudSectionRowsSheetAndScreenshots) {
    AppearanceScope appearance(GetParam());
    Harness h;
    h.router.setTab(SettingsTab::tools);
    SettingsView &view = h.make({status("claude-code", "Claude Code")});
    QPromise<void> gate;
    gate.start();
    int keys = 0;
    // The call is counted before the wait on the gate, so a second call made while the first is
    // still waiting would be seen as well.
    view.onMakeCloudKey = [&]() -> QCoro::Task<QString> {
        ++keys;
        co_await gate.future();
        co_return QStringLiteral("tw_cloud");
    };
    int lists = 0;
    view.onLoadInstances = [&]() -> QCoro::Task<std::optional<std::vector<tarnwick::Instance>>> {
        ++lists;
        // No value means that the list could not be had. The section still has to show its steps;
        // the count serves the check of the watch near the end.
        co_return std::nullopt;
    };
    view.servicesSet();
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view, QSize(640, 1300));
    ASSERT_NE(root, nullptr);
    QQuickItem *page = layerItem(root, "tools");
    ASSERT_NE(page, nullptr);
    QQuickItem *section = part(page, "cloudSectionSlot");
    ASSERT_NE(section, nullptr);
    const QList<QQuickItem *> rows = shownNamed(section, QStringLiteral("cloudStepRow"));
    ASSERT_EQ(rows.size(), 3);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(rows.first());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Copy your cloud settings"));
    // The step that cannot be taken yet is dimmed to half; once the key is there, the same row is
    // expected at full opacity.
    EXPECT_DOUBLE_EQ(rows.at(1)->opacity(), 0.5);
    EXPECT_EQ(accessibleNameOf(part(section, "cloudShowMeButton")->property("control").value<QQuickItem *>()),
              QStringLiteral("Show me where to click"));

    const auto shoot = [&](const QString &name) {
        const QImage shot = qml.render(root, QSize(640, 1300));
        // An assertion inside a lambda leaves the lambda alone: a picture that fails ends this
        // shot, and the test goes on.
        ASSERT_FALSE(shot.isNull());
        EXPECT_GT(distinctColours(shot), 8);
        const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            shot.save(folder + QStringLiteral("/settings-cloud-") + name +
                      (GetParam() ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        }
    };
    shoot(QStringLiteral("not-started"));

    // "Copy and open", pressed twice: one key, "Making…" meanwhile.
    QQuickItem *button = part(rows.first(), "cloudStepButton");
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(button));
    QTest::mouseClick(root->window(), Qt::LeftButton, {}, centreOf(button));
    EXPECT_EQ(keys, 1);
    ASSERT_TRUE(waitUntil([&] { return part(rows.first(), "cloudStepButton")->property("title") == "Making…"; }));
    shoot(QStringLiteral("making"));
    // Only now does the key arrive. With it the settings are copied and the walkthrough opens,
    // which makes the two cloud events checked below; the secret must be the first, so that it is
    // on the clipboard before anything else happens.
    gate.finish();
    ASSERT_TRUE(waitUntil([&] { return view.cloud()->hasKey(); }));
    QObject *popup = part<QObject>(root, "cloudWalkthroughPopup");
    ASSERT_TRUE(waitUntil([&] { return popup->property("visible").toBool(); }));
    // The sheet takes the keyboard as it opens, and Tab stays within it.
    auto *sheetContent = popup->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(sheetContent, nullptr);
    // Goes up from the focused item until it meets the item that holds the sheet's content.
    // Starting the comparison one level above the content means that focus on the sheet itself
    // counts too, not just on a control within it. With no focused item the answer is false.
    const auto sheetHoldsFocus = [&] {
        for (QQuickItem *item = root->window()->activeFocusItem(); item != nullptr; item = item->parentItem()) {
            if (item == sheetContent->parentItem())
                return true;
        }
        return false;
    };
    ASSERT_TRUE(waitUntil(sheetHoldsFocus));
    QTest::keyClick(root->window(), Qt::Key_Tab);
    EXPECT_TRUE(sheetHoldsFocus());
    EXPECT_EQ(h.cloudEvents.size(), 2);
    EXPECT_TRUE(h.cloudEvents.value(0).startsWith("secret:CLAUDE_CODE_ENABLE_TELEMETRY=1\n"));
    shoot(QStringLiteral("sheet"));

    // The sheet's Done closes it; the card reads as a key in hand.
    for (int i = 0; i < 5; ++i) {
        view.cloud()->walkthrough()->forward();
    }
    ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
    // Looked up again, because the steps have changed with the card's state and rows that were
    // rebuilt would leave the earlier pointers dangling.
    const QList<QQuickItem *> keyRows = shownNamed(section, QStringLiteral("cloudStepRow"));
    ASSERT_EQ(keyRows.size(), 3);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(keyRows.first())->text(QAccessible::Name),
              QStringLiteral("Paste into your cloud environment"));
    EXPECT_DOUBLE_EQ(keyRows.at(1)->opacity(), 1.0);
    EXPECT_TRUE(part(keyRows.at(2), "cloudStepSpinner")->isVisible());
    shoot(QStringLiteral("key-in-hand"));

    // Another tab: the watch stops; back on Tools it looks again at once.
    const int before = lists;
    h.router.setTab(SettingsTab::preferences);
    ASSERT_TRUE(waitUntil([&] { return !view.cloud()->isWatching(); }));
    h.router.setTab(SettingsTab::tools);
    ASSERT_TRUE(waitUntil([&] { return lists > before && view.cloud()->isWatching(); }));

    // A failure shows under the rows.
    view.onMakeCloudKey = []() -> QCoro::Task<QString> {
        throw std::runtime_error("The service is down.");
        // Not reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself; with it the exception is kept in the task and thrown where the task is
        // awaited.
        co_return QString();
    };
    view.cloud()->requestCloudKey();
    QQuickItem *error = part(section, "cloudErrorLine");
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }));
    // The line joins a fixed beginning with the text of the exception.
    EXPECT_EQ(error->property("text").toString(), QStringLiteral("Couldn't make the key: The service is down."));
    shoot(QStringLiteral("error"));
}

TEST_P(SettingsViewPages, CloudSectionWithoutAKeyShowsTheStoredKeysProgress) {
    AppearanceScope appearance(GetParam());
    // The two states of a key made earlier: not yet used, and used at least once.
    for (const bool seen : {false, true}) {
        SCOPED_TRACE(seen);
        Harness h;
        h.router.setTab(SettingsTab::tools);
        // Only the id is stored, not the key. The loaded list below has an entry with the same id,
        // "k1", and its last use decides what the card shows.
        h.preferences->setValue(QStringLiteral("cloudSessionsKeyId"), QStringLiteral("k1"));
        SettingsView &view = h.make({status("claude-code", "Claude Code")});
        view.onMakeCloudKey = []() -> QCoro::Task<QString> { co_return QStringLiteral("tw_cloud"); };
        view.onLoadInstances = [seen]() -> QCoro::Task<std::optional<std::vector<tarnwick::Instance>>> {
            tarnwick::Instance key;
            key.id = QStringLiteral("k1");
            key.label = QStringLiteral("Claude Code cloud");
            // A key that has not been used keeps an empty lastSeenAt; that is the whole difference
            // between the two rounds.
            if (seen) {
                key.lastSeenAt = QStringLiteral("2026-12-20T09:00:00Z");
            }
            co_return std::vector<tarnwick::Instance>{key};
        };
        view.servicesSet();
        QmlTestEngine qml;
        QQuickItem *root = load(qml, view, QSize(640, 1100));
        ASSERT_NE(root, nullptr);
        QQuickItem *section = part(layerItem(root, "tools"), "cloudSectionSlot");
        ASSERT_NE(section, nullptr);
        // There is no progress until the list has been loaded, so the rows are read after this
        // wait and not before.
        ASSERT_TRUE(waitUntil([&] { return view.cloud()->progress().has_value(); }));
        const QList<QQuickItem *> rows = shownNamed(section, QStringLiteral("cloudStepRow"));
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(accessibleNameOf(rows.at(0)), seen ? QStringLiteral("Done: Paste into your cloud environment")
                                                     : QStringLiteral("Paste into your cloud environment"));
        // With just the id kept, there is nothing left to copy, so the button offers a new key in
        // both states.
        EXPECT_EQ(part(rows.at(0), "cloudStepButton")->property("title").toString(),
                  QStringLiteral("New key and copy"));
        EXPECT_EQ(accessibleNameOf(rows.at(2)),
                  seen ? QStringLiteral("Done: Cloud sessions are counting") : QStringLiteral("Start a cloud session"));
        // The spinner means waiting for the first session, so it must be gone as soon as the key
        // has been seen.
        EXPECT_EQ(part(rows.at(2), "cloudStepSpinner")->isVisible(), !seen);
        const QImage shot = qml.render(root, QSize(640, 1100));
        ASSERT_FALSE(shot.isNull());
        const QString folder = qEnvironmentVariable("TARNWICK_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            shot.save(folder + QStringLiteral("/settings-cloud-") +
                      (seen ? QStringLiteral("receiving") : QStringLiteral("waiting")) +
                      (GetParam() ? QStringLiteral("-dark.png") : QStringLiteral("-light.png")));
        }
    }
}

// Runs the suite's tests once in light and once in dark. Those defined below this line are
// included, since GoogleTest joins tests and parameters when the run starts.
INSTANTIATE_TEST_SUITE_P(Appearances, SettingsViewPages, ::testing::Bool(), appearanceName);

TEST_P(SettingsViewPages, OnlyTheCurrentPageIsExposedAndItsTextsAreReadOut) {
    AppearanceScope appearance(GetParam());
    Harness h;
    SettingsView &view = h.make({status(QStringLiteral("claude-code"), QStringLiteral("Claude Code"))});
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    ASSERT_NE(showingNamed(window, QStringLiteral("Launch at login")), nullptr);

    // Each visited page is kept; only the current one is seen, by the eye and by a screen reader.
    struct Case {
        SettingsTab tab;
        const char *shown;      // a name only this page has
        QAccessible::Role role; // and its role
    };
    const Case cases[] = {
        {SettingsTab::notifications, "Send a test alert", QAccessible::Button},
        {SettingsTab::tools, "Disconnect Claude Code", QAccessible::Button},
        {SettingsTab::preferences, "Launch at login", QAccessible::NoRole},
    };
    // Goes through the tabs and looks for the names of all three pages each time, nine checks in
    // all, of which one per tab may find something. Pages visited earlier are still alive, so a
    // name found for another tab means that its page is still exposed.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        h.router.setTab(c.tab);
        for (const Case &other : cases) {
            const bool current = other.tab == c.tab;
            EXPECT_EQ(showingNamed(window, QString::fromUtf8(other.shown), other.role) != nullptr, current)
                << other.shown;
            QQuickItem *layer = partsNamed(root, QStringLiteral("settingsLayer_") + view.tabName()).first();
            EXPECT_TRUE(layer->isVisible());
        }
        // Layers left behind are disabled, so if one of them were still exposed, its controls
        // would be listed here by name.
        EXPECT_TRUE(showingDisabled(window).isEmpty()) << showingDisabled(window).join(", ").toStdString();
    }
    // The list of visited tabs names the layers that are kept, so the check covers each page built
    // in this test.
    for (const QString &tab : view.visited()) {
        QQuickItem *layer = partsNamed(root, QStringLiteral("settingsLayer_") + tab).first();
        EXPECT_EQ(layer->isVisible(), tab == view.tabName()) << tab.toStdString();
    }

    // What a page says is read out; its scroll bar is named by the page.
    h.router.setTab(SettingsTab::notifications);
    // The search below goes by this text, and with an empty one it would say nothing.
    ASSERT_FALSE(view.permissionMessage().isEmpty());
    EXPECT_NE(showingNamed(window, view.permissionMessage(), QAccessible::StaticText), nullptr);
    for (QAccessibleInterface *face : showingAccessibles(window)) {
        if (face->role() == QAccessible::ScrollBar) {
            EXPECT_FALSE(face->text(QAccessible::Name).isEmpty());
        }
    }
}

// A page reached from a control of the page before it takes the focus that control's going out of sight
// dropped, on its first control: Logs from About's row, About again from "Back to About". Each page is a pane
// named by its title, which is said as the focus moves into it. A tab chosen from elsewhere (the tab bar) leaves
// the focus where it is.
TEST(SettingsViewFocus, APageReachedFromThePageBeforeTakesTheFocusOnItsFirstControl) {
    Harness h;
    h.router.setTab(SettingsTab::about);
    SettingsView &view = h.make();
    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    QQuickWindow *window = root->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const tarnwick::LanternFocus focus;
    struct Step {
        const char *control;
        SettingsTab tab;
        const char *title;
    };
    // The steps build on each other: the first starts on About and ends on Logs, where the second
    // begins.
    const Step steps[] = {
        {"logsLinkRow", SettingsTab::logs, "Logs"},
        {"backToAboutButton", SettingsTab::about, "About"},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.control);
        QQuickItem *control = part(layerItem(root, view.tabName()), step.control);
        ASSERT_NE(control, nullptr);
        // The named item may be a wrapper that does not take the focus itself. Space then has to
        // go to the first control inside it.
        if (!control->activeFocusOnTab()) {
            control = focus.firstControl(control);
            ASSERT_NE(control, nullptr);
        }
        control->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Space);
        ASSERT_EQ(h.router.tab(), step.tab);
        QQuickItem *page = layerItem(root, view.tabName());
        ASSERT_NE(page, nullptr);
        // Asked of the new page with the same helper as above, so the test does not have to know
        // which control comes first there.
        QQuickItem *first = focus.firstControl(page);
        ASSERT_NE(first, nullptr);
        // The focus may move only once the new page is in place, so the test waits for it and does
        // not expect it right after the key.
        ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() == first; }));
        QAccessibleInterface *pane = QAccessible::queryAccessibleInterface(
            partsNamed(root, QStringLiteral("settingsLayer_") + view.tabName()).value(0));
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->role(), QAccessible::Pane);
        EXPECT_EQ(pane->text(QAccessible::Name), QString::fromLatin1(step.title));
    }

    // From a control that stays in sight, the focus stays on it.
    QQuickItem *stays = qobject_cast<QQuickItem *>(
        qml.createFromText("import QtQuick\nimport QtQuick.Controls\nButton { text: \"Tab bar\" }"));
    ASSERT_NE(stays, nullptr);
    // Placed beside the settings page and not in one of its layers, so the change of tab does not
    // hide it and its focus is not dropped.
    stays->setParentItem(window->contentItem());
    stays->forceActiveFocus(Qt::TabFocusReason);
    h.router.setTab(SettingsTab::tools);
    // Gives a late change of focus the chance to happen before the test says that there was none.
    QCoreApplication::processEvents();
    EXPECT_EQ(window->activeFocusItem(), stays);
}

namespace {

// The scrolling areas `item` lies in whose viewport does not wholly hold it.
QStringList areasHiding(QQuickItem *item) {
    QStringList hiding;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Goes on past the first area it finds, because areas can lie in one another: an item in a
    // strip must be in view in the strip and in the page around it.
    for (QQuickItem *up = item->parentItem(); up != nullptr; up = up->parentItem()) {
        // Scrolling areas are told by their properties and not by their type: an item that has
        // both of these is taken for a Flickable or something built on one.
        if (!up->property("contentY").isValid() || !up->property("flickableDirection").isValid()) {
            continue;
        }
        const QRectF viewport = up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
        // Half a pixel of room on each side, so that rounding in a scrolled position does not
        // count as hidden.
        if (!viewport.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect)) {
            hiding << up->objectName();
        }
    }
    return hiding;
}

} // namespace

// Tab walks each page in a window too short to show it whole: every control that takes the focus (the Tools
// page's last switch, a sound pack further along the strip) is scrolled into view in each area it lies in.
TEST(SettingsViewFocus, EveryControlTabReachesIsScrolledIntoView) {
    const SettingsTab tabs[] = {SettingsTab::notifications, SettingsTab::tools, tarnwick::SoundsSettingsTab::key,
                                SettingsTab::about};
    // The Tools page lists a connected tool per row, each with its switch.
    const QList<SourceStatus> tools{status("claude-code", "Claude Code"), status("codex", "Codex"),
                                    status("cursor", "Cursor"), status("gemini", "Gemini CLI"),
                                    status("vibe", "Mistral Vibe")};
    for (const SettingsTab &tab : tabs) {
        Harness h;
        h.router.setTab(tab);
        SettingsView &view = h.make(tools);
        // The router already stands on this tab's key, but the view has no such tab until it is
        // added here, before the page is loaded.
        if (tab == tarnwick::SoundsSettingsTab::key) {
            h.addSoundsTab();
        }
        SCOPED_TRACE(view.tabName().toStdString());
        QmlTestEngine qml;
        QQuickItem *root = load(qml, view, QSize(560, 300));
        ASSERT_NE(root, nullptr);
        QQuickWindow *window = root->window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QQuickItem *page = layerItem(root, view.tabName());
        ASSERT_NE(page, nullptr);
        QQuickItem *first = tarnwick::LanternFocus().firstControl(page);
        ASSERT_NE(first, nullptr);
        first->forceActiveFocus(Qt::TabFocusReason);
        int reached = 0;
        double scrolled = 0;
        // One round with Tab: it starts on the page's first control and ends when the focus is
        // back there. The limit of 80 ends a round that does not close.
        for (QQuickItem *focused = first; reached < 80; ++reached) {
            // The furthest position is kept, because at the end of a round the focus returns to
            // the first control and the page may have scrolled back to 0.
            scrolled = std::max(scrolled, page->property("contentY").toDouble());
            ASSERT_NE(focused, nullptr);
            EXPECT_TRUE(areasHiding(focused).isEmpty())
                << "Tab " << reached << " (" << focused->objectName().toStdString() << ") lies outside "
                << areasHiding(focused).join(QLatin1String(", ")).toStdString();
            QTest::keyClick(window, Qt::Key_Tab);
            focused = window->activeFocusItem();
            if (focused == first) {
                break;
            }
        }
        // The press that closes the round is not counted, so four controls give 3: the walk must
        // have met at least four.
        EXPECT_GT(reached, 2);
        // Without this, a page that fits the window would pass although nothing had to scroll.
        EXPECT_GT(scrolled, 0) << "the page scrolled to follow the focus";
    }
}

// A feature the settings have never heard of adds a tab: it takes its place in the tabs' order, its page is made
// from its own file on the first visit with what the feature hands it, it is told while its tab shows, and the
// heading and page title are its own. A shell window's place of its raw value reaches it through the router.
TEST(SettingsView, AFeaturesOwnTabShowsItsPageInItsPlace) {
    Harness harness;
    SettingsView &view = harness.make();
    QFile file(harness.dir.filePath(QStringLiteral("CounterTab.qml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(import QtQuick
Item {
    property QtObject view
    property QtObject counter
    property bool current: false
    objectName: "counterTab"
    Text { objectName: "counterTabText"; text: parent.counter ? parent.counter.objectName : ""; textFormat: Text.PlainText }
}
)");
    file.close();
    // Declared before the engine, so it outlives the page that shows its name. The tab's
    // properties carry a plain pointer and do not own it.
    QObject counter;
    counter.setObjectName(QStringLiteral("sheep"));
    // Order 35 puts the tab between notifications and tools. It stays out of the bar, so the
    // router is the way to it here, and toldWhenCurrent makes the page's `current` follow whether
    // its tab shows.
    view.addTab({.key = SettingsTab(QStringLiteral("counter")),
                 .title = QStringLiteral("Counter"),
                 .glyph = tarnwick::Glyph::twoTone(tarnwick::GlyphPaths::info),
                 .shellPageTitle = QStringLiteral("Counting"),
                 .inTabBar = false,
                 .page = QUrl::fromLocalFile(file.fileName()),
                 .properties = {{QStringLiteral("counter"), QVariant::fromValue(&counter)}},
                 .toldWhenCurrent = true,
                 .order = 35});
    EXPECT_EQ(view.tabs(), QStringList({"preferences", "notifications", "counter", "tools", "account", "diagnostics",
                                        "logs", "about"}));

    // The way a shell window takes: the place is made from the raw value, gives back the tab's
    // name, and the router goes there by that name.
    harness.router.showTab(tarnwick::ShellPlace::settings(QStringLiteral("counter")).settingsTab().value());
    EXPECT_EQ(harness.router.tabName(), QStringLiteral("counter"));
    EXPECT_EQ(harness.router.tab(), SettingsTab(QStringLiteral("counter")));
    // Heading and page title both come from shellPageTitle, not from the tab's own title:
    // "Counting", not "Counter".
    EXPECT_EQ(view.heading(), QStringLiteral("Counting"));
    EXPECT_EQ(view.pageTitle(), QStringLiteral("Counting"));

    QmlTestEngine qml;
    QQuickItem *root = load(qml, view);
    ASSERT_NE(root, nullptr);
    // Loading the view shows the router's tab, which counts as its first visit and makes the page
    // from its file.
    EXPECT_TRUE(view.hasVisited(QStringLiteral("counter")));
    QQuickItem *tab = layerItem(root, QStringLiteral("counter"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->objectName(), QStringLiteral("counterTab"));
    EXPECT_TRUE(tab->property("current").toBool());
    // The page's text is the name of the object given under "counter", so the value has reached
    // the page's property of that name.
    EXPECT_EQ(partsNamed(root, QStringLiteral("counterTabText")).value(0)->property("text").toString(),
              QStringLiteral("sheep"));
    // The page is kept while another tab shows, so `tab` stays valid: the same item must report
    // false here and true again once its tab returns.
    harness.router.setTab(SettingsTab::tools);
    EXPECT_FALSE(tab->property("current").toBool());
    EXPECT_EQ(view.heading(), QStringLiteral("Tools"));
    harness.router.showTab(QStringLiteral("counter"));
    EXPECT_TRUE(tab->property("current").toBool());
}
