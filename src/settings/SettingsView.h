#pragma once

#include "service/PreferenceKeys.h"
#include "settings/CloudSectionState.h"
#include "settings/SettingsAboutPage.h"
#include "settings/SettingsAccountPage.h"
#include "settings/SettingsPageState.h"
#include "settings/SettingsRouter.h"
#include "settings/SettingsTab.h"
#include "ui/kit/Glyph.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

namespace platform {
class Preferences;
}

// A feature's switch among the Notifications page's alerts, kept under a Boolean preference of the feature's
// (a booleanOrDefault key): read as the view is made, written as the switch flips. Main thread only.
class SettingsAlertSwitch : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The row's object name, its title and the note under it.
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString note READ note CONSTANT)
    Q_PROPERTY(bool on READ on NOTIFY onChanged)

public:
    struct Entry {
        QString name;
        QString title;
        QString note;
        const PreferenceKey *key = nullptr;
        // Where it stands among the features' switches, which follow the app's town invites; ties keep the order
        // they were added in.
        int order = 0;
    };

    // `preferences` must outlive the switch.
    SettingsAlertSwitch(Entry entry, platform::Preferences &preferences, QObject *parent = nullptr);

    QString name() const { return entry_.name; }
    QString title() const { return entry_.title; }
    QString note() const { return entry_.note; }
    int order() const { return entry_.order; }
    bool on() const { return on_; }
    // Stores the choice under the key; the same choice again stores nothing.
    Q_INVOKABLE void set(bool on);

signals:
    void onChanged();

private:
    Entry entry_;
    platform::Preferences &preferences_;
    bool on_ = false;
};

// The settings content the shell window shows on its settings places: a heading over the page of the router's
// tab, with what the pages share. The application makes a new one for every new shell window; while the window
// stays open the view keeps the pages visited so far, and their state, alive. The switches start from their
// owners' preferences, read once here; the page state (tool rows, the Add-tool sheet, the notification
// permission) is the SettingsPageState it owns. Main thread only.
class SettingsView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application makes the settings view")
    Q_PROPERTY(tarnwick::SettingsPageState *pageState READ pageState CONSTANT)
    Q_PROPERTY(tarnwick::CloudSectionState *cloud READ cloud CONSTANT)
    Q_PROPERTY(QString tab READ tabName NOTIFY tabChanged)
    // The raw values of the tabs shown so far, in the tabs' order; only their pages are built.
    Q_PROPERTY(QStringList visited READ visited NOTIFY visitedChanged)
    // Every tab's raw value, in order, the app's own and those the features added: one page layer each.
    Q_PROPERTY(QStringList tabs READ tabs NOTIFY tabsChanged)
    // One map per tab of the tab bar, in order: "name" (raw value), "title", "digit" (of its Ctrl+digit shortcut,
    // 0 for none), "toolTip" and "icon" (its icon, as AccentGlyph draws it).
    Q_PROPERTY(QVariantList tabBarTabs READ tabBarTabs NOTIFY tabsChanged)
    Q_PROPERTY(QString heading READ heading NOTIFY tabChanged)
    Q_PROPERTY(bool hasHeading READ hasHeading NOTIFY tabChanged)
    // The title the current page is announced by: its heading, else its tab's title (Sounds, Diagnostics, …).
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY tabChanged)
    // The page area starts this much lower on tabs without a heading of their own below the top.
    Q_PROPERTY(double pageAreaOffset READ pageAreaOffset NOTIFY tabChanged)
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY embeddedChanged)

    Q_PROPERTY(bool isLoginItem READ isLoginItem NOTIFY isLoginItemChanged)
    Q_PROPERTY(bool paceAlerts READ paceAlerts NOTIFY paceAlertsChanged)
    Q_PROPERTY(bool townInvites READ townInvites NOTIFY townInvitesChanged)
    // The features' alert switches (SettingsAlertSwitch), in their order, after the app's town invites.
    Q_PROPERTY(QList<QObject *> alertSwitches READ alertSwitchObjects NOTIFY alertSwitchesChanged)
    Q_PROPERTY(bool claudeSignInAlerts READ claudeSignInAlerts NOTIFY claudeSignInAlertsChanged)
    Q_PROPERTY(bool sendSessionDetails READ sendSessionDetails NOTIFY sendSessionDetailsChanged)
    Q_PROPERTY(bool cloudIncludesRepository READ cloudIncludesRepository NOTIFY cloudIncludesRepositoryChanged)
    Q_PROPERTY(QString sessionDetailsNote READ sessionDetailsNote NOTIFY sendSessionDetailsChanged)

    Q_PROPERTY(bool isSendingTest READ isSendingTest NOTIFY testChanged)
    Q_PROPERTY(QString sendTestTitle READ sendTestTitle NOTIFY testChanged)
    Q_PROPERTY(bool hasTestResult READ hasTestResult NOTIFY testChanged)
    Q_PROPERTY(QString testResult READ testResultText NOTIFY testChanged)
    // Palette names: the test answer's colour follows the permission, not the outcome.
    Q_PROPERTY(QString testResultColour READ testResultColour NOTIFY permissionChanged)
    Q_PROPERTY(QString permissionDotColour READ permissionDotColour NOTIFY permissionChanged)
    Q_PROPERTY(QString permissionMessage READ permissionMessage NOTIFY permissionChanged)

    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(bool hasSetupGuide READ hasSetupGuide NOTIFY servicesChanged)
    // The features' sections of the General page, in their order, after the app's own: one map each, "name",
    // "title", "rows" (the rows' QML file) and "properties" (the rows' initial properties).
    Q_PROPERTY(QVariantList generalSections READ generalSectionMaps NOTIFY generalSectionsChanged)
    Q_PROPERTY(bool hasCloudSection READ hasCloudSection NOTIFY servicesChanged)
    Q_PROPERTY(bool hasDiagnostics READ hasDiagnostics NOTIFY servicesChanged)
    Q_PROPERTY(QString bandSectionUrl READ bandSectionUrl NOTIFY servicesChanged)
    Q_PROPERTY(QString toolPluginsSectionUrl READ toolPluginsSectionUrl NOTIFY servicesChanged)
    // The About page, and the Diagnostics and Logs pages it leads to (each page's URL empty while the app has
    // not handed the view over).
    Q_PROPERTY(tarnwick::SettingsAboutPage *about READ about CONSTANT)
    Q_PROPERTY(QObject *diagnosticsView READ diagnosticsView NOTIFY servicesChanged)
    Q_PROPERTY(QObject *debugLogView READ debugLogView NOTIFY servicesChanged)
    Q_PROPERTY(QUrl diagnosticsPageUrl READ diagnosticsPageUrl NOTIFY servicesChanged)
    Q_PROPERTY(QUrl debugLogPageUrl READ debugLogPageUrl NOTIFY servicesChanged)
    Q_PROPERTY(tarnwick::SettingsAccountPage *account READ account CONSTANT)

public:
    using Permission = PaceNotifier::Permission;

    // A tab of the settings, the app's own or a feature's: its page, made on the tab's first visit from its QML
    // file with the given properties, is kept while the view lives.
    struct Tab {
        // What the router and the shell window's places know it by.
        SettingsTab key;
        // As the tab bar shows it.
        QString title;
        // The tab bar's icon (a two-tone one, Glyph::twoTone, as the app's own tabs have).
        Glyph glyph = {};
        // The heading above its page in the shell window; none when the page carries its own.
        std::optional<QString> shellPageTitle = std::nullopt;
        // Whether it has a button in the tab bar; the first nine there are reached by Ctrl+1 to Ctrl+9.
        bool inTabBar = true;
        // The page's QML file (qrc:/Tarnwick/<Folder>/<Page>.qml); an empty frame without one.
        QUrl page = {};
        // The page's initial properties: its model, and `view` (the settings view) for a page that reads it.
        QVariantMap properties = {};
        // Whether the page has a `current` property the view keeps true while its tab shows.
        bool toldWhenCurrent = false;
        // Where it stands among the tabs: the app's own are 10 (Preferences) to 100 (About), in steps of 10; ties
        // keep the order they were added in.
        int order = 0;
        // How much lower the page area starts when the page has no heading above it.
        double pageAreaOffset = 0;
    };

    // A feature's section of the General page, under the app's own: a heading over rows from the feature's
    // module, made with the given properties (and `shown`, kept true while the General tab shows, for rows that
    // have it).
    struct Section {
        // The section's object name; its rows' is this with "Slot" after it.
        QString name;
        QString title;
        // The rows' QML file (qrc:/Tarnwick/<Folder>/<Rows>.qml); the heading alone without one.
        QUrl rows = {};
        QVariantMap properties = {};
        // Where it stands among the features' sections; ties keep the order they were added in.
        int order = 0;
    };

    // What the pages do outside the view. Each may be left empty: its action then does nothing.
    struct Services {
        // Whether the login entry starts the app at login now.
        std::function<bool()> loginItemEnabled = {};
        // Puts the login entry on or switches it off, off the main thread; whether that worked.
        std::function<QCoro::Task<bool>(bool on)> setLoginItem = {};
        // Posts the test alert and answers the text to show.
        std::function<QCoro::Task<QString>()> sendTest = {};
        // The cloud section's clipboard, browser and waits; empty members take the desktop's.
        CloudSectionState::Environment cloud = {};
    };

    static inline const QString sendSessionDetailsKey = QStringLiteral("sendSessionDetails");
    static inline const QString cloudIncludesRepositoryKey = CloudSectionState::includeRepositoryKey;
    static inline const QString townInvitesKey = QStringLiteral("townInvitesEnabled");
    static inline const QString claudeSignInAlertsKey = QStringLiteral("claudeSignInAlertsEnabled");
    // How long the add-tool error line stays.
    static constexpr std::chrono::milliseconds addToolErrorHold{3000};

    // `preferences` must outlive the view; the page state is made from `pageCallbacks`.
    SettingsView(SettingsRouter *router, QList<SourceStatus> sourceStatuses, platform::Preferences &preferences,
                 SettingsPageState::Callbacks pageCallbacks, Services services, QObject *parent = nullptr);
    ~SettingsView() override;

    SettingsRouter *router() const { return router_; }
    SettingsPageState *pageState() const { return pageState_; }
    CloudSectionState *cloud() const { return cloud_; }
    QString tabName() const;
    QStringList visited() const;
    bool hasVisited(const SettingsTab &tab) const { return visited_.contains(tab.rawValue()); }
    bool hasVisited(const QString &tab) const { return visited_.contains(tab); }
    QStringList tabs() const;
    // Adds a tab, in its order (a later one with the same key replaces it). The view adds the app's own as it is
    // made; the features add theirs in their addSettings. False, with a warning, for a tab whose icon cannot be
    // drawn (Glyph::fault), which is not added.
    bool addTab(Tab tab);
    // The tab of that key; null for none.
    const Tab *tab(const SettingsTab &key) const;
    // Adds a feature's switch to the Notifications page's alerts, or one of the General page's sections, in its
    // order; a later one with the same name replaces it. The features add theirs in their addSettings.
    void addAlertSwitch(SettingsAlertSwitch::Entry entry);
    void addGeneralSection(Section section);
    // The switch of that name; null for none.
    SettingsAlertSwitch *alertSwitch(const QString &name) const;
    QList<QObject *> alertSwitchObjects() const;
    const std::vector<Section> &generalSections() const { return generalSections_; }
    QVariantList generalSectionMaps() const;
    // The tab-bar tabs, in order.
    std::vector<SettingsTab> tabBarKeys() const;
    // The digit of the tab's Ctrl+digit shortcut: its place in the tab bar counted from 1, up to 9; none for a
    // tab without a place there.
    std::optional<int> shortcutDigit(const SettingsTab &key) const;
    QVariantList tabBarTabs() const;
    // A tab's title, and the tooltip of its button: the title and " (Ctrl+<digit>)", or the title alone without
    // a digit. Empty for a name that is no tab.
    Q_INVOKABLE QString tabTitle(const QString &key) const;
    Q_INVOKABLE QString tabToolTip(const QString &key) const;
    // A tab's page, its properties (with `current` for a page told when it shows), and whether it is told.
    Q_INVOKABLE QUrl tabPageUrl(const QString &key) const;
    Q_INVOKABLE QVariantMap tabPageProperties(const QString &key);
    Q_INVOKABLE bool tabToldWhenCurrent(const QString &key) const;
    QString heading() const;
    bool hasHeading() const;
    QString pageTitle() const;
    double pageAreaOffset() const;

    bool embedded() const { return embedded_; }
    void setEmbedded(bool embedded);

    // How long an add-tool error line stays (addToolErrorHold unless changed); a line already shown waits the new
    // length from now. Tests hold the line while they look at it, then let it go.
    std::chrono::milliseconds addToolErrorWait() const { return addToolErrorTimer_.intervalAsDuration(); }
    void setAddToolErrorWait(std::chrono::milliseconds wait);

    bool isLoginItem() const { return isLoginItem_; }
    bool paceAlerts() const { return paceAlerts_; }
    bool townInvites() const { return townInvites_; }
    bool claudeSignInAlerts() const { return claudeSignInAlerts_; }
    bool sendSessionDetails() const { return sendSessionDetails_; }
    bool cloudIncludesRepository() const { return cloud_->includesRepository(); }
    QString sessionDetailsNote() const;
    // The address named in the switched-off note; a setting of the build.
    static QString privacyContact();

    bool isSendingTest() const { return isSendingTest_; }
    QString sendTestTitle() const;
    const std::optional<QString> &testResult() const { return testResult_; }
    bool hasTestResult() const { return testResult_.has_value(); }
    QString testResultText() const { return testResult_.value_or(QString()); }
    QString testResultColour() const;
    QString permissionDotColour() const;
    QString permissionMessage() const;

    // ---- Set right after construction by the application --------------------------------------------------

    std::function<void(bool)> onTownInvitesChanged = [](bool) {};
    std::function<void()> onRunSetupGuide = {};
    // Makes the cloud sessions' key (labelled "Claude Code cloud", its id stored) and answers its text; throws.
    CloudSectionState::MakeKey onMakeCloudKey = {};
    // The account's keys, or nothing when they cannot be had.
    CloudSectionState::LoadInstances onLoadInstances = {};
    // The diagnostics view, when the application has one.
    QPointer<QObject> diagnostics;
    // The Tools page's sections from the agents' module (the band, the plug-ins in other agent apps), as qrc
    // URLs; empty: not shown.
    QString bandSection;
    QString toolPluginsSection;
    QString bandSectionUrl() const { return bandSection; }
    QString toolPluginsSectionUrl() const { return toolPluginsSection; }
    // Tells the pages that the callbacks and services above were set.
    void servicesSet() { emit servicesChanged(); }

    bool hasSetupGuide() const { return static_cast<bool>(onRunSetupGuide); }
    bool hasCloudSection() const { return static_cast<bool>(onMakeCloudKey); }
    bool hasDiagnostics() const { return diagnostics != nullptr; }
    // The debug log page's view (a DebugLogView of the shared log), when the application made one.
    QPointer<QObject> debugLog;
    SettingsAboutPage *about() const { return about_; }
    SettingsAccountPage *account() const { return account_; }
    QObject *diagnosticsView() const { return diagnostics; }
    QObject *debugLogView() const { return debugLog; }
    QUrl diagnosticsPageUrl() const;
    QUrl debugLogPageUrl() const;

    // ---- What the pages call -------------------------------------------------------------------------------

    // The view shows: its tab counts as visited from now on, with every tab it moves to, and the
    // notification permission is read now and each time the application becomes active.
    Q_INVOKABLE void appeared();
    // The login switch: puts the entry on or off; a failure puts the switch back without a word.
    Q_INVOKABLE void setLoginItem(bool on);
    Q_INVOKABLE void setPaceAlerts(bool on);
    Q_INVOKABLE void setTownInvites(bool on);
    Q_INVOKABLE void setClaudeSignInAlerts(bool on);
    Q_INVOKABLE void setSendSessionDetails(bool on);
    Q_INVOKABLE void sendTestAlert();
    Q_INVOKABLE void openNotificationSettings();
    Q_INVOKABLE void runSetupGuide();
    Q_INVOKABLE void backToAbout();
    // The tab bar's choice: shows the tab of that raw value.
    Q_INVOKABLE void select(const QString &tab);

    QCoro::Task<void> switchLoginItem(bool on);
    QCoro::Task<void> sendTest();
    QCoro::Task<void> refreshNotificationPermission();

    // ---- Texts -------------------------------------------------------------------------------------------------

    // The pages' fixed texts by name ("launchTitle", "alertsSection" ...).
    static QVariantMap texts();

signals:
    void tabChanged();
    void tabsChanged();
    void visitedChanged();
    void embeddedChanged();
    void isLoginItemChanged();
    void paceAlertsChanged();
    void townInvitesChanged();
    void alertSwitchesChanged();
    void generalSectionsChanged();
    void claudeSignInAlertsChanged();
    void sendSessionDetailsChanged();
    void cloudIncludesRepositoryChanged();
    void testChanged();
    void permissionChanged();
    void servicesChanged();

private:
    void visit(const QString &tab);
    void addOwnTabs();
    const Tab *current() const;
    void setIsLoginItem(bool on);
    void storeBool(const QString &key, bool value);

    QPointer<SettingsRouter> router_;
    platform::Preferences &preferences_;
    Services services_;
    SettingsPageState *pageState_ = nullptr;
    CloudSectionState *cloud_ = nullptr;
    SettingsAboutPage *about_ = nullptr;
    SettingsAccountPage *account_ = nullptr;
    QSet<QString> visited_;
    std::vector<Tab> tabs_;
    std::vector<SettingsAlertSwitch *> alertSwitches_;
    std::vector<Section> generalSections_;
    bool shown_ = false;
    bool embedded_ = false;
    bool isLoginItem_ = false;
    bool paceAlerts_ = true;
    bool townInvites_ = true;
    bool claudeSignInAlerts_ = true;
    bool sendSessionDetails_ = true;
    bool isSendingTest_ = false;
    std::optional<QString> testResult_;
    QTimer addToolErrorTimer_;
};

} // namespace tarnwick
