/*
 * Drives a StatusBarController through its public calls and checks which hooks ran, which pages or
 * files went to the workspace and what state the popover was left in. The fixture builds one
 * controller with the features' rows, small QML contents written to a temporary home, and
 * recorders that turn hook calls into strings such as "refreshTeam:60". A test first calls
 * setupStatusItem, then opens the popover, clears the recorded calls and acts, because setup and
 * opening make calls of their own. Closing happens in two steps: popoverShown() falls at once and
 * popoverOpen() on a later turn of the event loop, so tests wait for the second before they go on.
 * The placement and size rules are static functions, tested without a fixture.
 */
#include "app/StatusBarController.h"
#include "app/StatusItemState.h"
#include "crew/team/CrewTrayPiece.h"

#include "crew/views/CrewPlace.h"
#include "dashboard/DashboardPlace.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/ServiceConfig.h"
#include "settings/SettingsPlace.h"

#include "FeatureRows.h"
#include "QtMessageGuard.h"
#include "RefusedGlyphs.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using tarnwick::ClientPolicy;
using tarnwick::ClientPolicyLevel;
using tarnwick::DebugLog;
using tarnwick::StatusBarController;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using Action = StatusBarController::PopoverAction;
using Kind = StatusBarController::PopoverAction::Kind;

namespace {

// Records what would have been opened instead of starting the desktop's opener.
class RecordingWorkspace : public tarnwick::platform::Workspace {
public:
    // One opening that passed the refusal check. The policy is kept beside the address because it
    // is how the tests tell the app's own web pages from outside addresses.
    struct Opened {
        QUrl url;
        OpenPolicy policy;
    };
    // Asks the base class's refusal() first, so a refused address gets its reason back and leaves
    // no entry in opened. An empty opened list therefore means that nothing was asked for or that
    // what was asked for was turned down.
    OpenResult open(const QUrl &url, OpenPolicy policy) const override {
        const QString refused = refusal(url, policy);
        if (!refused.isEmpty()) {
            return {false, refused};
        }
        opened.push_back({url, policy});
        return {true, {}};
    }
    // The path is taken by value so that the coroutine frame owns its copy. The body has no
    // suspension point and QCoro tasks start at once, so the entry is in revealed by the time the
    // call returns and the tests can check it without waiting.
    QCoro::Task<RevealResult> reveal(QString path, std::chrono::milliseconds) const override {
        revealed.push_back(path);
        co_return RevealResult::ShownByFileManager;
    }
    // Answers with the editor for text/plain and with nothing for other content types. A launcher
    // or script can thus reach the editor here only when the controller asks for text/plain on its
    // behalf.
    QCoro::Task<std::optional<Application>> defaultApplication(QString contentType) const override {
        std::optional<Application> named = contentType == QStringLiteral("text/plain") ? editor : std::nullopt;
        co_return named;
    }
    // Records the application's id and the file as one string, "quill.desktop /path/main.cpp" for
    // instance, and reports success without starting a process.
    bool openWith(const Application &application, const QString &file) const override {
        edited << application.id + QStringLiteral(" ") + file;
        return true;
    }
    // The records are mutable because the Workspace functions they are filled from are const.
    mutable std::vector<Opened> opened;
    mutable QStringList revealed;
    // Empty until a test sets it, which stands for a desktop without a text editor:
    // defaultApplication then returns nothing for text/plain as well.
    std::optional<Application> editor;
    mutable QStringList edited;
};

// The menu content. Its size of 320 by 240 differs from the block content's 300 by 200, so the
// window's size tells which of the two is installed, as objectName does. The controller property
// has to exist because a test reads back what was put in it.
const QByteArray kMenuQml = R"(import QtQuick
Item {
    property QtObject controller
    objectName: "menu"
    implicitWidth: 320
    implicitHeight: 240
}
)";

// The content for a blocked client. It declares the message property and the two signals that the
// tests read and emit; renaming one here breaks the checks on the block screen.
const QByteArray kBlockQml = R"(import QtQuick
Item {
    property string message
    signal download()
    signal quit()
    objectName: "block"
    implicitWidth: 300
    implicitHeight: 200
}
)";

// Message and address are optional so that "absent" and "present but empty" stay different inputs:
// policy(soft) carries no message, while policy(soft, QString()) carries an empty one.
ClientPolicy policy(ClientPolicyLevel level, std::optional<QString> message = {},
                    std::optional<QString> downloadUrl = {}) {
    ClientPolicy result;
    result.level = level;
    result.message = std::move(message);
    result.downloadUrl = std::move(downloadUrl);
    return result;
}

// An argument as the recorded calls show it; a place by its name, with a crew member's id after a slash.
QString argumentText(const QString &value) {
    return value;
}
QString argumentText(const tarnwick::ShellPlace &place) {
    // page() gives nothing for a place outside the crew, which then falls through to its bare
    // name. A crew page is extended only when its payload holds a string: the changes of "scout"
    // print as "crew(changes)/scout", the hire page as "crew(hire)".
    if (const std::optional<tarnwick::CrewPage> page = tarnwick::CrewPlace::page(place)) {
        if (const QString *member = std::get_if<QString>(&page->payload())) {
            return place.name() + QLatin1Char('/') + *member;
        }
    }
    return place.name();
}
QString argumentText(int value) {
    return QString::number(value);
}
// Needed beside the int overload: a 64-bit argument would otherwise convert equally well to int
// and to bool, and the call would be ambiguous.
QString argumentText(qint64 value) {
    return QString::number(value);
}
// Without this overload a bool would be promoted to int and print as 0 or 1, and an expectation
// such as "refreshDashboard:false" would no longer match.
QString argumentText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Every call of a hook or closure, in order, as "name" or "name:argument".
struct Calls {
    QStringList list;
    void add(const QString &name) { list << name; }
    // Matches the whole entry, argument included: count("refreshTeam") does not find
    // "refreshTeam:60".
    int count(const QString &name) const { return int(list.count(name)); }
};

// Holds one controller and what it works with. The controller gets plain pointers to the engine,
// preferences, workspace and log, and the recorders capture the fixture itself, so these members
// have to outlive it; TearDown sees to that by destroying the controller first.
class StatusBarControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The contents are real files because the controller loads them by URL. They must be
        // written before makeBar() passes menuUrl on.
        menuUrl = QUrl::fromLocalFile(home.write(QStringLiteral("qml/Menu.qml"), kMenuQml));
        blockUrl = QUrl::fromLocalFile(home.write(QStringLiteral("qml/Block.qml"), kBlockQml));
        preferences = std::make_unique<tarnwick::platform::Preferences>(home.file(QStringLiteral("prefs.json")));
        // The log is given no file; the tests read its lines back through entries().
        log = std::make_unique<DebugLog>(std::unique_ptr<tarnwick::DebugLogFile>());
        bar = makeBar();
        bar->setBlockContentUrl(blockUrl);
        // Comes last because it writes into both bar and rows, and rows is filled by makeBar().
        installRecorders();
    }

    // A controller wired to the test's engine, preferences, workspace, log and menu content, with no hooks, and
    // every feature's row in the order the app's features install them.
    std::unique_ptr<StatusBarController> makeBar() {
        auto made = std::make_unique<StatusBarController>();
        made->setQmlEngine(&engine);
        made->setPreferences(preferences.get());
        made->setWorkspace(&workspace);
        made->setLog(log.get());
        made->setMenuContentUrl(menuUrl);
        // Overwrites rows, so they belong to the controller made last. A test that calls makeBar()
        // again gets a controller and rows without recorders until installRecorders() is run for
        // them.
        rows = tarnwick::test::addFeatureRows(*made);
        return made;
    }

    void TearDown() override {
        // The controller goes before the members are destroyed. Left to member order, calls and
        // removalError would go first, since they are declared after bar, while closures that use
        // them still existed.
        bar.reset();
        // Delivers pending deleteLater() requests now, to whatever object they were posted for,
        // while the engine and the fixture are still there. With no event loop running after the
        // test, they would otherwise stay queued.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Every closure and hook records its call.
    void installRecorders() {
        StatusBarController &b = *bar;
        // Builds a recorder for a hook without arguments. It keeps the bare character pointer,
        // which is sound for the string literals passed below, as they live as long as the
        // program.
        auto rec = [this](const char *name) { return [this, name] { calls.add(QString::fromLatin1(name)); }; };
        // "name:argument", or "name:first,second" for two.
        auto recWith = [this](const char *name) {
            // Taking a pack of values lets one recorder fit hooks of different signatures. The
            // matching argumentText overload is picked for each value and the texts are joined by
            // a comma, so refreshInbox with 3 and 2 becomes "refreshInbox:3,2".
            return [this, name](auto... values) {
                calls.add(QString::fromLatin1(name) + QLatin1Char(':') +
                          QStringList{argumentText(values)...}.join(','));
            };
        };
        b.onSignOut = rec("onSignOut");
        b.onQuit = rec("onQuit");
        b.onSettings = rec("onSettings");
        b.onCheckForUpdates = rec("onCheckForUpdates");
        b.onRefreshNow = rec("onRefreshNow");
        b.onShowDiagnostics = rec("onShowDiagnostics");
        rows.costs->onAWSSignIn = rec("onAWSSignIn");
        rows.costs->onAWSCancelSignIn = rec("onAWSCancelSignIn");
        rows.costs->onAWSPageOpened = rec("onAWSPageOpened");
        b.onAddClaudeCodeBand = rec("onAddClaudeCodeBand");
        rows.quota->onClaudeSignIn = rec("onClaudeSignIn");
        b.onNotificationsViewed = rec("onNotificationsViewed");
        b.onPopoverOpened = rec("onPopoverOpened");
        b.onJoinTown = recWith("onJoinTown");
        b.onPolicyDownload = recWith("onPolicyDownload");
        // Recorded under the shorter name "show", so opening the dashboard reads "show:dashboard"
        // in the expectations.
        b.showShellPlace = recWith("show");
        rows.costs->refreshCosts = recWith("refreshCosts");
        rows.costs->refreshActions = recWith("refreshActions");
        rows.crew->refreshTeam = recWith("refreshTeam");
        rows.disk->refreshDisk = recWith("refreshDisk");
        rows.dashboard->refreshDashboard = recWith("refreshDashboard");
        rows.inbox->refreshInbox = recWith("refreshInbox");
        rows.inbox->pruneInbox = recWith("pruneInbox");
        rows.inbox->clearInbox = rec("clearInbox");
        rows.crew->runCrewJob = recWith("runCrewJob");
        rows.crew->loadCrewCalendar = rec("loadCrewCalendar");
        rows.crew->markCrewNoticed = rec("markCrewNoticed");
        // Returns a reason for a refused removal, or nothing for one that worked. removalError is
        // read when the hook is called, so a test can change the outcome between two actions
        // without installing the hook again.
        rows.crew->removeCrewMember = [this](QString id) -> std::optional<QString> {
            calls.add(QStringLiteral("removeCrewMember:") + id);
            return removalError;
        };
    }

    // Sets up and opens the popover, then forgets the calls made so far.
    void setUpAndOpen() {
        // The order matters: openPopover() does nothing before the status item exists, and the
        // list is cleared last because setup records "refreshDisk:0" and opening records its own
        // refreshes. A failed ASSERT leaves this helper but not the test that called it.
        bar->setupStatusItem();
        bar->openPopover();
        ASSERT_TRUE(bar->popoverShown());
        calls.list.clear();
    }

    // Waits for popoverOpen() and not popoverShown(), which is already false once a close has been
    // asked for. A test that opens again or reads state reset by the close should pass through
    // here first.
    bool closesSettled() {
        return waitUntil([&] { return !bar->popoverOpen(); }, 5s);
    }

    // Closes the popover and waits until the close is applied.
    bool closeAndSettle() {
        bar->closePopover();
        return closesSettled();
    }

    // The calls `change` makes, and only those.
    QStringList callsDuring(const std::function<void()> &change) {
        // Clears the list before the change, so what earlier steps recorded is lost; afterwards
        // the list still holds the calls of this change.
        calls.list.clear();
        change();
        return calls.list;
    }

    // Compares the complete message, so a test has to spell out the whole line, including a reason
    // taken from a hook.
    bool logged(const QString &line) const {
        for (const auto &entry : log->entries()) {
            if (entry.message == line) {
                return true;
            }
        }
        return false;
    }

    TempHome home;
    QQmlEngine engine;
    RecordingWorkspace workspace;
    std::unique_ptr<tarnwick::platform::Preferences> preferences;
    std::unique_ptr<DebugLog> log;
    tarnwick::test::FeatureRows rows;
    std::unique_ptr<StatusBarController> bar;
    QUrl menuUrl;
    QUrl blockUrl;
    Calls calls;
    // What the removeCrewMember recorder answers. Left empty, the removal counts as done.
    std::optional<QString> removalError;
};

// ---- The actions ----------------------------------------------------------------------------------------------

struct RoutingCase {
    // One row of the routing table: an action, whether the popover stays shown after it, and its
    // complete effects. An empty effects list states that nothing was called or opened.
    Action action;
    bool keepsOpen;
    QStringList effects; // the calls made, in order; "url:<path>" for a page opened in the browser
};

// Builds the expected address from the same base the app reads, so the expectations follow a base
// set through the environment.
QString web(const QString &path) {
    return tarnwick::ServiceConfig::webBaseURL() + path;
}

// The app's own kinds, and the features' actions by their keys (a feature action's kind is `feature`).
std::vector<RoutingCase> routingCases() {
    // Unwraps the optional without a check, so it may be given just the kinds that plain()
    // accepts; Kind::feature, for one, yields nothing there.
    auto plain = [](Kind kind) { return *Action::plain(kind); };
    auto feature = [](const char *key, const char *text = "") {
        return Action::feature(QString::fromLatin1(key), QString::fromLatin1(text));
    };
    // The order of the feature rows counts, because the routing test compares the keys it meets
    // with kFeatureKeys in sequence. The openSource row names a file that does not exist: it has
    // no effect but still closes the popover. The removeCrew row shows two effects of one action,
    // the removal and then a refresh of the team.
    return {
        {Action::open(tarnwick::SettingsPlace::of(tarnwick::SettingsTab::tools)), false, {"show:settings(tools)"}},
        {Action::joinTown(QStringLiteral("inv-9")), false, {"onJoinTown:inv-9"}},
        {Action::openURL(QUrl(QStringLiteral("https://example.com/x"))), false, {"url:https://example.com/x"}},
        {Action::openSource(QUrl(QStringLiteral("file:///nonexistent/file.txt"))), false, {}},
        {plain(Kind::refresh), true, {"onRefreshNow"}},
        {plain(Kind::settings), false, {"onSettings"}},
        {plain(Kind::diagnostics), false, {"onShowDiagnostics"}},
        {plain(Kind::checkForUpdates), false, {"onCheckForUpdates"}},
        {plain(Kind::signOut), false, {"onSignOut"}},
        {plain(Kind::quit), false, {"onQuit"}},
        {plain(Kind::banner), false, {"url:" + web("/notifications"), "onNotificationsViewed"}},
        {plain(Kind::openApp), false, {"show:dashboard"}},
        {plain(Kind::openMessages), false, {"url:" + web("/messages")}},
        {plain(Kind::addClaudeCodeBand), false, {"onAddClaudeCodeBand"}},
        {plain(Kind::openNotifications), false, {"url:" + web("/notifications"), "onNotificationsViewed"}},
        {feature("removeCrew", "scout"), true, {"removeCrewMember:scout", "refreshTeam:0"}},
        {feature("crewChanges", "scout"), false, {"show:crew(changes)/scout"}},
        {feature("dashboard"), false, {"show:dashboard"}},
        {feature("refreshCosts"), true, {"refreshCosts:300", "refreshActions:60"}},
        {feature("refreshTeam"), true, {"refreshTeam:0"}},
        {feature("hireCrew"), false, {"show:crew(hire)"}},
        {feature("crewDigest"), false, {"show:crew(digest)"}},
        {feature("crewCalendar"), false, {"show:crew(calendar)"}},
        {feature("disk"), false, {"show:cleanUp(overview)"}},
        {feature("awake"), false, {"show:awake(overview)"}},
        {feature("awsSettings"), false, {"show:settings(aws)"}},
        {feature("awsSignIn"), true, {"onAWSSignIn"}},
        {feature("awsCancelSignIn"), true, {"onAWSCancelSignIn"}},
        {feature("claudeSignIn"), true, {"onClaudeSignIn"}},
    };
}

// The features' actions, as the features' rows register them.
const QStringList kFeatureKeys{"removeCrew",  "crewChanges", "dashboard",       "refreshCosts", "refreshTeam",
                               "hireCrew",    "crewDigest",  "crewCalendar",    "disk",         "awake",
                               "awsSettings", "awsSignIn",   "awsCancelSignIn", "claudeSignIn"};

TEST_F(StatusBarControllerTest, EveryActionIsRoutedAndClosesThePopoverUnlessItKeepsItOpen) {
    const std::vector<RoutingCase> cases = routingCases();
    // Marks each kind that has a case. The feature actions share a single kind, so they are
    // followed separately, by key.
    std::vector<bool> seen(Action::kindCount, false);
    QStringList keys;
    for (const RoutingCase &c : cases) {
        SCOPED_TRACE(c.action.name().toStdString());
        seen[std::size_t(c.action.kind())] = true;
        if (c.action.kind() == Kind::feature) {
            keys << c.action.key();
        }
        // A case that keeps the popover open hands it to the next one still shown; after one that
        // closed it, it is opened again here. Calling setupStatusItem() once more is harmless
        // because a second call does not wire things up twice.
        if (!bar->popoverShown()) {
            bar->setupStatusItem();
            bar->openPopover();
        }
        ASSERT_TRUE(bar->popoverShown());
        // Opening records refreshes of its own, so both lists are emptied after it and just before
        // the action.
        calls.list.clear();
        workspace.opened.clear();

        // As QML names it.
        const std::optional<Action> named =
            bar->actionFromQml(c.action.name(), c.action.kind() == Kind::open ? QVariant::fromValue(c.action.place())
                                                : !c.action.url().isEmpty()   ? QVariant(c.action.url())
                                                : !c.action.text().isEmpty()  ? QVariant(c.action.text())
                                                                              : QVariant());
        // The way through QML has to give an action equal to the one built in C++. The payload
        // handed over follows what the action carries: a place for open, else a non-empty address,
        // else a non-empty text, else an invalid QVariant.
        EXPECT_EQ(named, std::optional<Action>(c.action));

        bar->handle(c.action);

        QStringList effects = calls.list;
        for (const auto &opened : workspace.opened) {
            // Putting addresses at the front keeps the comparison simple, but it would reverse two
            // of them; the table has at most one address per row.
            effects.insert(0, QStringLiteral("url:") + opened.url.toString());
        }
        // Pages opened in the browser come before the closure that follows them.
        EXPECT_EQ(effects, c.effects);
        EXPECT_EQ(bar->keepsPopoverOpen(c.action), c.keepsOpen);
        EXPECT_EQ(bar->popoverShown(), c.keepsOpen);
        if (!c.keepsOpen) {
            // The next case must not open the popover while this close is still pending. The
            // unread number behind the banner is also checked here, since it is reset when the
            // close is applied.
            ASSERT_TRUE(closesSettled());
            EXPECT_EQ(bar->bannerUnreadCount(), 0);
        }
    }
    // A kind added to the enumeration without a row in the table fails here, by name.
    for (int i = 0; i < Action::kindCount; ++i) {
        EXPECT_TRUE(seen[std::size_t(i)]) << "no case for " << Action::kindName(Kind(i)).toStdString();
    }
    // Compares order and number as well as names, so a feature key that is missing from the table,
    // listed twice or moved fails too.
    EXPECT_EQ(keys, kFeatureKeys);
}

TEST_F(StatusBarControllerTest, FeatureActionsAreRefusedWithAWrongPayloadOrATakenKey) {
    // The payload must be a non-empty text. No value, the number 7 and an empty string are each
    // turned down, and the result is an empty optional rather than an action without a member.
    EXPECT_EQ(bar->actionFromQml(QStringLiteral("removeCrew")), std::nullopt) << "it takes the member's id";
    EXPECT_EQ(bar->actionFromQml(QStringLiteral("removeCrew"), 7), std::nullopt);
    EXPECT_EQ(bar->actionFromQml(QStringLiteral("removeCrew"), QString()), std::nullopt);
    EXPECT_EQ(bar->actionFromQml(QStringLiteral("noSuchAction")), std::nullopt);
    EXPECT_EQ(bar->actionFromQml(QString()), std::nullopt);
    // The same unknown name through handleAction() gives false and leaves a line in the log, so a
    // misspelt name in QML can be found.
    EXPECT_FALSE(bar->handleAction(QStringLiteral("noSuchAction")));
    EXPECT_TRUE(logged(QStringLiteral("Popover: unknown action noSuchAction")));
    QObject owner;
    const auto nothing = [](const Action &) {};
    // A key must be new, non-empty and come with an owner. Feature keys and the names of the app's
    // own kinds share one namespace, which is why "quit" is taken although no feature registered
    // it.
    EXPECT_FALSE(bar->addAction(&owner, {QStringLiteral("disk"), false, false, nothing})) << "a feature's key";
    EXPECT_FALSE(bar->addAction(&owner, {QStringLiteral("quit"), false, false, nothing})) << "one of the app's";
    EXPECT_FALSE(bar->addAction(&owner, {QString(), false, false, nothing}));
    EXPECT_FALSE(bar->addAction(nullptr, {QStringLiteral("mine"), false, false, nothing}));
    // The counterpart of the refusals above: with an owner and a free key the same kind of
    // registration is accepted.
    EXPECT_TRUE(bar->addAction(&owner, {QStringLiteral("mine"), false, false, nothing}));
}

// A drawn row whose icon the launcher card cannot draw is refused as it is added, with a warning, never drawn
// as a blank; the rows already there stay.
TEST_F(StatusBarControllerTest, ADrawnRowWhoseIconCannotBeDrawnIsRefused) {
    QObject model;
    const auto names = [this] {
        QStringList list;
        for (const tarnwick::DrawnRow &row : bar->drawnRows()) {
            list << row.name;
        }
        return list;
    };
    // The names are noted before the attempts, so each refusal can be shown to have left the
    // existing rows and their order alone.
    const QStringList before = names();
    for (const tarnwick::test::RefusedGlyph &c : tarnwick::test::refusedGlyphs()) {
        SCOPED_TRACE(c.name);
        // Expects the warning for this fault. The fault text is escaped because it becomes part of
        // a regular expression and may hold characters with a meaning there.
        const tarnwick::test::ScopedQtMessageAllowance warning(
            QStringLiteral("^The popover's launcher card refuses the row \"brokenRow\": ") +
            QRegularExpression::escape(QString::fromUtf8(c.fault)));
        EXPECT_FALSE(bar->addDrawnRow({.name = QStringLiteral("brokenRow"),
                                       .order = 5,
                                       .glyph = c.glyph,
                                       .component = QUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherModelRow.qml")),
                                       .model = &model}));
        // One refusal, one warning. Zero would mean that the row was dropped silently.
        EXPECT_EQ(warning.matched(), 1);
        EXPECT_EQ(names(), before);
    }
    // Same order, component and model as the refused rows, with a glyph that can be drawn, so the
    // refusals above are down to the glyph.
    EXPECT_TRUE(bar->addDrawnRow({.name = QStringLiteral("wholeRow"),
                                  .order = 5,
                                  .glyph = tarnwick::Glyph::symbol("trophy"),
                                  .component = QUrl(QStringLiteral("qrc:/Tarnwick/Popover/LauncherModelRow.qml")),
                                  .model = &model}));
    EXPECT_TRUE(names().contains(QStringLiteral("wholeRow")));
}

TEST_F(StatusBarControllerTest, ActionsWithoutHooksOnlyCloseThePopover) {
    // Replaces the recorded controller with a bare one. installRecorders() is not called for it,
    // so the hooks are unset and handling an action has to cope with that.
    bar = makeBar();
    bar->setupStatusItem();
    std::vector<Action> actions;
    for (int i = 0; i < Action::kindCount; ++i) {
        const auto kind = Kind(i);
        if (kind == Kind::openURL || kind == Kind::openSource || kind == Kind::banner || kind == Kind::openMessages ||
            kind == Kind::openNotifications || kind == Kind::feature) {
            continue; // these open pages through the workspace, not through hooks; the features' come below
        }
        // Gives each kind the sort of payload it needs: a place, the text "id", or none. Kinds
        // that take an address were skipped above, so there is no branch for them.
        const std::optional<Action> action =
            Action::hasPlacePayload(kind)
                ? Action::fromQml(Action::kindName(kind), QVariant::fromValue(tarnwick::DashboardPlace::leaderboard()))
            : Action::hasTextPayload(kind) ? Action::fromQml(Action::kindName(kind), QStringLiteral("id"))
                                           : Action::plain(kind);
        ASSERT_TRUE(action);
        actions.push_back(*action);
    }
    for (const QString &key : kFeatureKeys) {
        // Finds out from the controller whether a key needs a text: it does when "id" is accepted
        // and no payload is refused, as for removeCrew. Other keys are named without a payload.
        const std::optional<Action> action =
            bar->actionFromQml(key, QStringLiteral("id")).has_value() && !bar->actionFromQml(key).has_value()
                ? bar->actionFromQml(key, QStringLiteral("id"))
                : bar->actionFromQml(key);
        ASSERT_TRUE(action) << key.toStdString();
        actions.push_back(*action);
    }
    for (const Action &action : actions) {
        SCOPED_TRACE(action.name().toStdString());
        // Some actions leave the popover shown and others close it. closeAndSettle() at the end of
        // the pass brings both to the same closed state, so this opening starts afresh for the
        // next action.
        bar->openPopover();
        bar->handle(action);
        EXPECT_EQ(bar->popoverShown(), bar->keepsPopoverOpen(action));
        ASSERT_TRUE(closeAndSettle());
    }
    EXPECT_TRUE(workspace.opened.empty());
}

TEST_F(StatusBarControllerTest, JoinTownWithoutItsClosureOnlyClosesThePopover) {
    setUpAndOpen();
    // The other recorders stay in place, so the empty list below also shows that no other hook is
    // called instead.
    bar->onJoinTown = nullptr;
    bar->handle(Action::joinTown(QStringLiteral("inv")));
    EXPECT_FALSE(bar->popoverShown());
    EXPECT_TRUE(calls.list.isEmpty());
}

TEST_F(StatusBarControllerTest, TheBannerChecksForUpdatesWhileThePolicyIsSoft) {
    setUpAndOpen();
    // A soft policy changes what the banner does. Without one, as in the routing table, the same
    // action opens the notifications page and calls onNotificationsViewed; here it asks for an
    // update check and opens no page.
    bar->setClientPolicy(policy(ClientPolicyLevel::soft, QStringLiteral("Please update")));
    bar->handle(*Action::plain(Kind::banner));
    EXPECT_EQ(calls.list, QStringList{QStringLiteral("onCheckForUpdates")});
    EXPECT_TRUE(workspace.opened.empty());
}

TEST_F(StatusBarControllerTest, WebPagesOpenAsTheAppsOwnAddressesAndOutsideAddressesAreChecked) {
    setUpAndOpen();
    bar->handle(*Action::plain(Kind::openMessages));
    ASSERT_EQ(workspace.opened.size(), 1u);
    // The app's own page goes out under the policy for its own addresses. The https address
    // further down is opened as well, but as outside data, which is what the workspace bases its
    // refusal on.
    EXPECT_EQ(workspace.opened[0].policy, tarnwick::platform::Workspace::OpenPolicy::Trusted);
    EXPECT_EQ(calls.count(QStringLiteral("onNotificationsViewed")), 0) << "messages do not mark notifications";

    workspace.opened.clear();
    // Both addresses are passed to the same action as a normal link. The recording workspace
    // applies the real refusal rule, so they would show up in opened if the rule let them through.
    bar->handle(Action::openURL(QUrl(QStringLiteral("file:///etc/passwd"))));
    bar->handle(Action::openURL(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_TRUE(workspace.opened.empty()) << "an outside address opens only with an allowed scheme";
    bar->handle(Action::openURL(QUrl(QStringLiteral("https://example.com/"))));
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.opened[0].policy, tarnwick::platform::Workspace::OpenPolicy::OutsideData);

    // A message thread's page is the app's own web page, opened as "See all" opens its list: on a local web app
    // of plain http too. Only that web app: its host on another port, or with a login in the address, is not it.
    const tarnwick::test::ScopedEnvironment web("TARNWICK_WEB_URL", QByteArray("http://127.0.0.1:4321"));
    workspace.opened.clear();
    bar->handle(Action::openURL(QUrl(QStringLiteral("http://127.0.0.1:4321/messages?thread=t1"))));
    bar->handle(Action::openURL(QUrl(QStringLiteral("http://127.0.0.1:4322/messages"))));
    bar->handle(Action::openURL(QUrl(QStringLiteral("http://me@127.0.0.1:4321/messages"))));
    // The other two are outside addresses of plain http, which never open.
    ASSERT_EQ(workspace.opened.size(), 1u);
    EXPECT_EQ(workspace.opened[0].policy, tarnwick::platform::Workspace::OpenPolicy::Trusted);
    EXPECT_EQ(workspace.opened[0].url, QUrl(QStringLiteral("http://127.0.0.1:4321/messages?thread=t1")));
}

TEST_F(StatusBarControllerTest, OpenAppShowsTheDashboardFirstAndLaterTheWindowsLastPlace) {
    setUpAndOpen();
    bar->handle(*Action::plain(Kind::openApp));
    // Three states of the same question: at first the hook is unset, then it answers with no
    // place, then with the digest. The first two both fall back to the dashboard. The closure
    // reads place by reference, so assigning to it is enough to change the answer.
    std::optional<tarnwick::ShellPlace> place;
    bar->shellWindowPlace = [&] { return place; };
    bar->handle(*Action::plain(Kind::openApp));
    place = tarnwick::CrewPlace::of(tarnwick::CrewPage::digest());
    bar->handle(*Action::plain(Kind::openApp));
    EXPECT_EQ(calls.list, (QStringList{"show:dashboard", "show:dashboard", "show:crew(digest)"}));
}

TEST_F(StatusBarControllerTest, ARefusedCrewRemovalIsLoggedAndTheTeamStillRefreshes) {
    setUpAndOpen();
    removalError = QStringLiteral("Tarnwick didn't write scout, so it won't remove it.");
    bar->handle(Action::feature(QStringLiteral("removeCrew"), QStringLiteral("scout")));
    EXPECT_TRUE(
        logged(QStringLiteral("Crew: could not remove scout: Tarnwick didn't write scout, so it won't remove it.")));
    // The refresh follows a refused removal too, and removeCrew keeps the popover open either way.
    EXPECT_EQ(calls.list, (QStringList{"removeCrewMember:scout", "refreshTeam:0"}));
    EXPECT_TRUE(bar->popoverShown());

    removalError.reset();
    // A new log makes the emptiness check speak for the second removal alone. The controller was
    // given a plain pointer to the old log, which this assignment destroys, so setLog() has to
    // follow before the next action is handled.
    log = std::make_unique<DebugLog>(std::unique_ptr<tarnwick::DebugLogFile>());
    bar->setLog(log.get());
    bar->handle(Action::feature(QStringLiteral("removeCrew"), QStringLiteral("scout")));
    EXPECT_TRUE(log->entries().isEmpty()) << "a removal that worked logs nothing";
}

TEST_F(StatusBarControllerTest, SourceFilesGoToTheEditorAsAnArgumentAndNeverToTheOpener) {
    setUpAndOpen();
    // Four sorts of path: a plain source, a desktop launcher, a script with its executable bit set
    // and a folder. The first three could be mistaken for one another by type or mode, and the
    // expectations treat them alike: as text to show or edit.
    const QString text = home.write(QStringLiteral("src/main.cpp"), "int main() {}\n");
    const QString launcher = home.write(QStringLiteral("src/evil.desktop"), "[Desktop Entry]\nExec=rm -rf /\n");
    const QString script = home.write(QStringLiteral("src/run.sh"), "#!/bin/sh\n", 0755);
    const QString folder = home.mkdir(QStringLiteral("src/folder"));

    // Without an editor every file is shown in the file manager.
    for (const QString &path : {text, launcher, script, folder}) {
        bar->handle(Action::openSource(QUrl::fromLocalFile(path)));
    }
    // Order is kept, one entry per path. This part runs with no editor set, so it also covers the
    // fallback for plain text.
    EXPECT_EQ(workspace.revealed, (QStringList{text, launcher, script, folder}));
    EXPECT_TRUE(workspace.edited.isEmpty());

    workspace.revealed.clear();
    // The fields are the id, the display name and the command. openWith() records the id, hence
    // the "quill.desktop " prefix in the expected lines.
    workspace.editor = RecordingWorkspace::Application{QStringLiteral("quill.desktop"), QStringLiteral("Quill"),
                                                       QStringLiteral("quill %F")};
    for (const QString &path : {text, launcher, script, folder}) {
        bar->handle(Action::openSource(QUrl::fromLocalFile(path)));
    }
    // Launchers and scripts are text to edit, never run; a folder is shown.
    EXPECT_EQ(workspace.edited,
              (QStringList{"quill.desktop " + text, "quill.desktop " + launcher, "quill.desktop " + script}));
    // The folder is the one path that still goes to the file manager once there is an editor.
    EXPECT_EQ(workspace.revealed, QStringList{folder});
    EXPECT_TRUE(workspace.opened.empty()) << "no file is ever handed to the opener";

    workspace.revealed.clear();
    workspace.edited.clear();
    // A path that does not exist and an address that is not a local file are both dropped: not
    // edited, not revealed and not opened.
    bar->handle(Action::openSource(QUrl::fromLocalFile(home.file(QStringLiteral("missing.txt")))));
    bar->handle(Action::openSource(QUrl(QStringLiteral("https://example.com/a.txt"))));
    EXPECT_TRUE(workspace.opened.empty());
    EXPECT_TRUE(workspace.edited.isEmpty());
    EXPECT_TRUE(workspace.revealed.isEmpty());
}

TEST_F(StatusBarControllerTest, QmlNamesTheActionsByKindWithTheirPayloads) {
    for (int i = 0; i < Action::kindCount; ++i) {
        const auto kind = Kind(i);
        if (kind == Kind::feature) {
            // A feature's action goes by its key, never by the kind's name.
            EXPECT_EQ(Action::kindName(kind), QString());
            EXPECT_FALSE(Action::plain(kind));
            continue;
        }
        const QString name = Action::kindName(kind);
        // Names and kinds must convert both ways, since QML passes the name and the controller
        // works with the kind.
        EXPECT_EQ(Action::kindFromName(name), kind);
        if (Action::hasPlacePayload(kind)) {
            // A place comes as a shellPlace value, never as text.
            const tarnwick::ShellPlace place =
                tarnwick::CrewPlace::of(tarnwick::CrewPage::changes(QStringLiteral("scout")));
            // Refused without a value, with a text that looks like a place and with a number. The
            // place has to arrive as the typed value itself.
            EXPECT_FALSE(Action::fromQml(name, {}));
            EXPECT_FALSE(Action::fromQml(name, QStringLiteral("crew/changes/scout")));
            EXPECT_FALSE(Action::fromQml(name, 3));
            ASSERT_TRUE(Action::fromQml(name, QVariant::fromValue(place)));
            EXPECT_EQ(Action::fromQml(name, QVariant::fromValue(place))->place(), place);
            EXPECT_EQ(*Action::fromQml(name, QVariant::fromValue(place)), Action::open(place));
            // Equality takes the payload into account: the same page for the members "scout" and
            // "x" makes two different actions.
            EXPECT_NE(Action::open(place),
                      Action::open(tarnwick::CrewPlace::of(tarnwick::CrewPage::changes(QStringLiteral("x")))));
        } else if (Action::hasTextPayload(kind)) {
            EXPECT_FALSE(Action::fromQml(name, {}));
            // An empty text is refused like a missing one, so an action of such a kind does not
            // come out of QML without its text.
            EXPECT_FALSE(Action::fromQml(name, QString()));
            EXPECT_FALSE(Action::fromQml(name, 3));
            ASSERT_TRUE(Action::fromQml(name, QStringLiteral("x")));
            EXPECT_EQ(Action::fromQml(name, QStringLiteral("x"))->text(), QStringLiteral("x"));
        } else if (Action::hasUrlPayload(kind)) {
            EXPECT_FALSE(Action::fromQml(name, {}));
            // An address may come from QML as a string or as a QUrl. The scheme is not judged at
            // this point: a file address makes a valid action, and whether it opens is decided
            // when it is handled.
            EXPECT_EQ(Action::fromQml(name, QStringLiteral("https://a.example/"))->url(),
                      QUrl(QStringLiteral("https://a.example/")));
            EXPECT_EQ(Action::fromQml(name, QUrl(QStringLiteral("file:///tmp/a")))->url(),
                      QUrl(QStringLiteral("file:///tmp/a")));
        } else {
            EXPECT_EQ(Action::fromQml(name, {}), Action::plain(kind));
        }
    }
    EXPECT_FALSE(Action::fromQml(QStringLiteral("rm"), {}));
    EXPECT_EQ(Action::joinTown(QStringLiteral("a")), Action::joinTown(QStringLiteral("a")));
    EXPECT_NE(Action::joinTown(QStringLiteral("a")), Action::joinTown(QStringLiteral("b")));
    // Feature actions are equal only if key and text both agree; these two checks vary one of them
    // at a time.
    EXPECT_NE(Action::feature(QStringLiteral("removeCrew"), QStringLiteral("a")),
              Action::feature(QStringLiteral("crewChanges"), QStringLiteral("a")));
    EXPECT_NE(Action::feature(QStringLiteral("removeCrew"), QStringLiteral("a")),
              Action::feature(QStringLiteral("removeCrew"), QStringLiteral("b")));

    setUpAndOpen();
    EXPECT_TRUE(bar->handleAction(QStringLiteral("refresh")));
    EXPECT_FALSE(bar->handleAction(QStringLiteral("nope")));
    // A known name that lacks its payload is refused just like an unknown one. The list below
    // holds the refresh alone, so neither refused name reached a hook.
    EXPECT_FALSE(bar->handleAction(QStringLiteral("joinTown")));
    EXPECT_EQ(calls.list, QStringList{QStringLiteral("onRefreshNow")});
}

// ---- Crew-job answers -------------------------------------------------------------------------------------------

TEST_F(StatusBarControllerTest, CrewJobAnswersRunTheJobOrOpenTheCalendar) {
    bar->setupStatusItem();
    calls.list.clear();
    const QString key = QStringLiteral("key");
    const QString run = QStringLiteral("run");
    // The answer is a map with a text under "key" and a bool under "run". Posting only queues it,
    // which the empty list right after shows.
    rows.crew->postJobAnswered({{key, QStringLiteral("job-1")}, {run, true}});
    EXPECT_TRUE(calls.list.isEmpty()) << "delivered on a later turn";
    // These three have a usable key but do not say run: it is false, absent, or the string "true"
    // instead of a bool. Each opens the calendar rather than running the job.
    rows.crew->postJobAnswered({{key, QStringLiteral("job-2")}, {run, false}});
    rows.crew->postJobAnswered({{key, QStringLiteral("job-3")}});
    rows.crew->postJobAnswered({{key, QStringLiteral("job-4")}, {run, QStringLiteral("true")}});
    // No key, and a key that is a number: both answers are dropped although run is true. So six
    // answers are posted and four calls are expected.
    rows.crew->postJobAnswered({{run, true}});
    rows.crew->postJobAnswered({{key, 7}, {run, true}});
    ASSERT_TRUE(waitUntil([&] { return calls.list.size() >= 4; }, 5s));
    // The wait above ends at the fourth call. One more turn gives a wrong fifth one the chance to
    // arrive before the list is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.list,
              (QStringList{"runCrewJob:job-1", "show:crew(calendar)", "show:crew(calendar)", "show:crew(calendar)"}));
    EXPECT_FALSE(bar->popoverShown()) << "the popover is not touched";
}

TEST_F(StatusBarControllerTest, WithTheTeamTabOffTheCrewIsNeverWired) {
    preferences->setValue(QStringLiteral("teamTabEnabled"), false);
    // Says that a member is waiting, which would normally move the popover to the team page. The
    // last check shows that the page stays "claude", the one used when no page is stored.
    rows.crew->crewAttentionWaiting = [] { return true; };
    bar->setupStatusItem();
    EXPECT_EQ(calls.count(QStringLiteral("loadCrewCalendar")), 0);
    rows.crew->postJobAnswered({{QStringLiteral("key"), QStringLiteral("job")}, {QStringLiteral("run"), true}});
    // Delivers the posted answer if anything is listening for it; without this turn the checks
    // below would pass simply because nothing had arrived yet.
    QCoreApplication::processEvents();
    bar->openPopover();
    EXPECT_EQ(calls.count(QStringLiteral("runCrewJob:job")), 0);
    EXPECT_EQ(calls.count(QStringLiteral("refreshTeam:60")), 0);
    EXPECT_EQ(calls.count(QStringLiteral("markCrewNoticed")), 0);
    EXPECT_FALSE(rows.crew->crewInMenuBar());
    EXPECT_EQ(bar->popoverPage(), QStringLiteral("claude"));
}

TEST_F(StatusBarControllerTest, WithTheTeamTabOnTheCrewIsWiredOnce) {
    bar->setupStatusItem();
    // The second call must add nothing: a repeated wiring would show as a second
    // "loadCrewCalendar" and would run a job answer twice.
    bar->setupStatusItem();
    EXPECT_EQ(calls.list, (QStringList{"refreshDisk:0", "loadCrewCalendar"}));
}

// A feature that installs itself after the tray item was made still has its row told of it, once, and its row
// then takes part in each opening and action like the others.
TEST_F(StatusBarControllerTest, ARowAddedAfterTheTrayItemIsToldAtOnce) {
    bar->setupStatusItem();
    calls.list.clear();
    // A row that records what it is told. It keeps a reference to the fixture's calls, which works
    // because the controller owns the row and is destroyed in TearDown, before calls.
    class Recording final : public tarnwick::StatusBarRow {
    public:
        Recording(StatusBarController &owner, Calls &calls)
            : StatusBarRow(owner)
            , calls_(calls) {}
        void statusItemCreated() override { calls_.add(QStringLiteral("late:created")); }
        void popoverOpening() override { calls_.add(QStringLiteral("late:opening")); }
        // Returning true means that the row has dealt with the action and routing stops. It claims
        // settings alone and lets other actions pass on.
        bool handle(const Action &action) override {
            calls_.add(QStringLiteral("late:handle"));
            return action.kind() == Kind::settings;
        }

    private:
        Calls &calls_;
    };
    bar->addRow(std::make_unique<Recording>(*bar, calls));
    EXPECT_EQ(calls.list, (QStringList{"late:created"}));
    // Setting up again must not tell the row a second time; the count stays at one.
    bar->setupStatusItem();
    EXPECT_EQ(calls.count(QStringLiteral("late:created")), 1);
    calls.list.clear();
    bar->openPopover();
    EXPECT_TRUE(calls.list.contains(QStringLiteral("late:opening")));
    calls.list.clear();
    bar->handle(*Action::plain(Kind::settings));
    // "onSettings" is absent because rows are asked before the app's own handling, and this one
    // returned true.
    EXPECT_EQ(calls.list, QStringList{QStringLiteral("late:handle")}) << "the late row took it before the app";
    calls.list.clear();
    bar->handle(Action::openURL(QUrl(QStringLiteral("https://example.com/"))));
    EXPECT_FALSE(calls.list.contains(QStringLiteral("late:handle"))) << "the links row took the address first";
    bar->handle(Action::feature(QStringLiteral("refreshTeam")));
    EXPECT_FALSE(calls.list.contains(QStringLiteral("late:handle"))) << "a feature's action goes to its feature";
}

// The tray item's pieces come from the rows: the crew's dot while a member waits, which the crew's row hides by
// its own preferences (an explicit false under "crewInMenuBar", or the team tab off); the costs' money not without
// a cost monitor.
TEST_F(StatusBarControllerTest, TheRowsGiveTheTrayItemTheirPieces) {
    // Cost display is switched on and the account counts as connected, yet no piece is expected at
    // first: the cost monitor is what is lacking.
    rows.costs->costInMenuBar = true;
    rows.costs->setAwsConnected(true);
    // Fills a fresh state at each call, so pieces from an earlier description cannot carry over.
    const auto pieces = [&] {
        tarnwick::StatusItemState state;
        bar->describeStatusItem(state);
        return state.pieces;
    };
    EXPECT_TRUE(pieces().empty());
    rows.crew->unnoticedMembers = [] { return std::vector<QString>{QStringLiteral("ada"), QStringLiteral("bo")}; };
    const auto dotShown = [&] {
        // Requires the dot to be the sole piece and checks its place, its character and its spoken
        // text. The number in that text comes from the hook: two members give "2 crew members need
        // your attention".
        const std::vector<tarnwick::StatusItemPiece> given = pieces();
        return given.size() == 1 && given[0].order == tarnwick::CrewTrayPiece::order && given[0].symbol &&
               given[0].symbol->character == tarnwick::CrewTrayPiece::dotSymbol() &&
               given[0].symbol->spoken == QStringLiteral("2 crew members need your attention");
    };
    EXPECT_TRUE(dotShown());
    // Values of another type do not count as false: the string "false" and the integer 0 leave the
    // dot shown, as true does.
    for (const QVariant &value : {QVariant(true), QVariant(QStringLiteral("false")), QVariant(qint64(0))}) {
        preferences->setValue(QStringLiteral("crewInMenuBar"), value);
        EXPECT_TRUE(dotShown()) << value.toString().toStdString();
    }
    preferences->setValue(QStringLiteral("crewInMenuBar"), false);
    EXPECT_TRUE(pieces().empty());
    // Set back to true first, so that the empty result after the next line is due to the team tab
    // and not to this preference.
    preferences->setValue(QStringLiteral("crewInMenuBar"), true);
    preferences->setValue(QStringLiteral("teamTabEnabled"), false);
    EXPECT_TRUE(pieces().empty());
}

TEST_F(StatusBarControllerTest, OnlyAnExplicitFalseHidesTheCrewDot) {
    // With nothing stored the dot is allowed; showing it is the default.
    EXPECT_TRUE(rows.crew->crewInMenuBar());
    for (const QVariant &value : {QVariant(true), QVariant(QStringLiteral("false")), QVariant(qint64(0))}) {
        preferences->setValue(QStringLiteral("crewInMenuBar"), value);
        EXPECT_TRUE(rows.crew->crewInMenuBar()) << value.toString().toStdString();
    }
    preferences->setValue(QStringLiteral("crewInMenuBar"), false);
    EXPECT_FALSE(rows.crew->crewInMenuBar());
}

// ---- Opening and closing ------------------------------------------------------------------------------------------

TEST_F(StatusBarControllerTest, NothingOpensBeforeTheStatusItemExists) {
    // All three ways in are tried before setupStatusItem(). They return without making a window,
    // so popoverWindow() is null until then and tests that use it must set up first.
    bar->openPopover();
    bar->togglePopover(QPoint(10, 10));
    bar->installPopoverContent();
    EXPECT_FALSE(bar->popoverOpen());
    EXPECT_EQ(bar->popoverWindow(), nullptr);
    EXPECT_TRUE(calls.list.isEmpty());
}

TEST_F(StatusBarControllerTest, OpeningStartsTheRefreshesInOrderAndShowsTheMenu) {
    bar->setupStatusItem();
    calls.list.clear();
    bar->setNotificationCount(3);
    bar->setMessagesUnread(2);
    // Cleared again after the counts are set, so that the list compared below belongs to the
    // opening alone.
    calls.list.clear();
    QSignalSpy opened(bar.get(), &StatusBarController::popoverOpenChanged);
    bar->openPopover();
    // The sequence is part of the check. The inbox receives both counts, notifications before
    // messages, so 3 and 2 read "refreshInbox:3,2".
    EXPECT_EQ(calls.list, (QStringList{"refreshDisk:600", "refreshInbox:3,2", "refreshTeam:60", "onPopoverOpened",
                                       "refreshDashboard:false"}));
    EXPECT_TRUE(bar->popoverOpen());
    EXPECT_EQ(opened.count(), 1);
    ASSERT_TRUE(bar->popoverShown());
    QQuickItem *content = bar->popoverContent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->objectName(), QStringLiteral("menu"));
    // The content reaches the controller through this property, which is filled in when the
    // content is built.
    EXPECT_EQ(content->property("controller").value<QObject *>(), bar.get());
    EXPECT_EQ(bar->popoverWindow()->size(), QSize(320, 240)) << "the popover takes its content's size";
    EXPECT_TRUE(bar->popoverWindow()->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(bar->popoverWindow()->flags().testFlag(Qt::Tool));

    // A second opening is ignored as a whole: no refresh, no hook, and the same content object.
    calls.list.clear();
    bar->openPopover();
    EXPECT_TRUE(calls.list.isEmpty()) << "opening while shown changes nothing";
    EXPECT_EQ(bar->popoverContent(), content);
}

TEST_F(StatusBarControllerTest, TheAwsPageRefreshesCostsAndActionsOnlyWhenConnectedAndSet) {
    bar->setupStatusItem();
    struct Case {
        QString page;
        bool aws;
        bool actions;
        QStringList expected;
    };
    // The two refreshes have separate conditions, both on top of the page being "aws". Costs,
    // together with onAWSPageOpened, need the connection; actions need their own switch and run
    // without the connection, as the fourth row shows. An empty page name stands for no stored
    // preference.
    const std::vector<Case> cases = {
        {QStringLiteral("claude"), true, true, {}},
        {QString(), true, true, {}},
        {QStringLiteral("aws"), true, true, {"refreshCosts:3600", "onAWSPageOpened", "refreshActions:900"}},
        {QStringLiteral("aws"), false, true, {"refreshActions:900"}},
        {QStringLiteral("aws"), true, false, {"refreshCosts:3600", "onAWSPageOpened"}},
        {QStringLiteral("team"), true, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.page.toStdString());
        if (c.page.isEmpty()) {
            preferences->remove(QStringLiteral("popoverPage"));
        } else {
            preferences->setValue(QStringLiteral("popoverPage"), c.page);
        }
        rows.costs->setAwsConnected(c.aws);
        rows.costs->setActionsEnabled(c.actions);
        calls.list.clear();
        bar->openPopover();
        // Opening also refreshes the disk, inbox, team and dashboard, so the calls are narrowed to
        // those this table is about, in their order.
        QStringList costs;
        for (const QString &call : calls.list) {
            if (call.startsWith(QStringLiteral("refreshCosts")) || call.startsWith(QStringLiteral("refreshActions")) ||
                call == QStringLiteral("onAWSPageOpened")) {
                costs << call;
            }
        }
        EXPECT_EQ(costs, c.expected);
        ASSERT_TRUE(closeAndSettle());
    }
    // Without the monitors nothing is refreshed, even on the AWS page.
    preferences->setValue(QStringLiteral("popoverPage"), QStringLiteral("aws"));
    // Taking the refresh closures away also silences onAWSPageOpened, although the page is "aws"
    // and the last case left the account connected.
    rows.costs->refreshCosts = nullptr;
    rows.costs->refreshActions = nullptr;
    calls.list.clear();
    bar->openPopover();
    EXPECT_EQ(calls.count(QStringLiteral("onAWSPageOpened")), 0);
}

TEST_F(StatusBarControllerTest, CrewAttentionSwitchesThePageToTeamBeforeThePopoverShows) {
    bar->setupStatusItem();
    preferences->setValue(QStringLiteral("popoverPage"), QStringLiteral("aws"));
    rows.costs->setAwsConnected(true);
    bool waiting = true;
    rows.crew->crewAttentionWaiting = [&] { return waiting; };
    QString pageWhenShown;
    QObject context;
    // Notes the page at the moment the window becomes visible. Checking after openPopover() would
    // not reveal a switch made too late, with the old page shown first. The context object is
    // destroyed before the captured text, which ends the connection in time.
    QObject::connect(bar->popoverWindow(), &QWindow::visibleChanged, &context, [&](bool visible) {
        if (visible) {
            pageWhenShown = bar->popoverPage();
        }
    });
    QSignalSpy pageChanges(bar.get(), &StatusBarController::popoverPageChanged);
    calls.list.clear();
    bar->openPopover();
    // The switch is stored as well, so the team page replaces "aws" as the remembered one.
    EXPECT_EQ(preferences->stringValue(QStringLiteral("popoverPage")), QStringLiteral("team"));
    EXPECT_EQ(pageWhenShown, QStringLiteral("team"));
    EXPECT_EQ(pageChanges.count(), 1);
    EXPECT_EQ(calls.count(QStringLiteral("markCrewNoticed")), 1);
    EXPECT_EQ(calls.count(QStringLiteral("refreshTeam:60")), 1);
    // The order inside the opening shows here: the cost refresh runs because the stored page is
    // still "aws" when it is read, and the switch to "team" comes after.
    EXPECT_EQ(calls.count(QStringLiteral("refreshCosts:3600")), 1) << "the AWS refreshes read the page first";

    ASSERT_TRUE(closeAndSettle());
    preferences->setValue(QStringLiteral("popoverPage"), QStringLiteral("claude"));
    // With nobody waiting the stored page is respected and no notice is marked, while the team is
    // refreshed as before.
    waiting = false;
    calls.list.clear();
    bar->openPopover();
    EXPECT_EQ(bar->popoverPage(), QStringLiteral("claude"));
    EXPECT_EQ(calls.count(QStringLiteral("markCrewNoticed")), 0);
    EXPECT_EQ(calls.count(QStringLiteral("refreshTeam:60")), 1);
}

TEST_F(StatusBarControllerTest, ToggleOpensAtThePointAndClosesAgain) {
    bar->setupStatusItem();
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // The middle of the top edge, two pixels down, where a panel's tray item would be. The
    // expected position comes from placement(), whose numbers are checked on their own further
    // down.
    const QPoint point(area.left() + area.width() / 2, area.top() + 2);
    bar->togglePopover(point);
    ASSERT_TRUE(bar->popoverShown());
    EXPECT_EQ(bar->popoverWindow()->position(), StatusBarController::placement(point, QSize(320, 240), area));
    bar->togglePopover(point);
    EXPECT_FALSE(bar->popoverShown());
    EXPECT_TRUE(bar->popoverOpen()) << "the close is applied on a later turn";
    ASSERT_TRUE(closesSettled());
    bar->togglePopover(point);
    EXPECT_TRUE(bar->popoverShown());
}

// A click on the tray item of an open popover takes the focus first (the popover closes) and then activates the
// item: that activation must not open it again, while a later one does.
TEST_F(StatusBarControllerTest, AnActivationRightAfterTheFocusWentLeavesThePopoverClosed) {
    // Time moves only through advance(), so the distance between the loss of focus and the
    // activation is exact and does not depend on how long the waits take.
    tarnwick::platform::ManualClock manual;
    bar->setClock(&manual);
    bar->setupStatusItem();
    const QPoint point(10, 10);
    bar->togglePopover(point);
    ASSERT_TRUE(bar->popoverShown());
    // The window has to be active first; a window without the focus cannot lose it, and the close
    // under test would not happen.
    bar->popoverWindow()->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return bar->popoverWindow()->isActive(); }));
    QWindow elsewhere;
    elsewhere.resize(50, 50);
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return !bar->popoverShown(); })) << "losing the focus closes the popover";
    ASSERT_TRUE(closesSettled());

    // One millisecond short of the guard: the activation is taken to be the click that closed the
    // popover and is swallowed.
    manual.advance(StatusBarController::reopenGuard - std::chrono::milliseconds(1));
    bar->togglePopover(point);
    EXPECT_FALSE(bar->popoverShown()) << "the click that took the focus reopened it";
    // No time has passed since the swallowed activation, yet this one opens the popover. The guard
    // is used up by the first activation and does not simply block the whole interval.
    bar->togglePopover(point);
    EXPECT_TRUE(bar->popoverShown()) << "the guard holds for one activation only";

    // Past the guard an activation opens it again.
    bar->popoverWindow()->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return bar->popoverWindow()->isActive(); }));
    elsewhere.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return !bar->popoverShown(); }));
    ASSERT_TRUE(closesSettled());
    // Exactly the guard's length already counts as past it, so the limit itself is outside the
    // guarded time.
    manual.advance(StatusBarController::reopenGuard);
    bar->togglePopover(point);
    EXPECT_TRUE(bar->popoverShown());
}

TEST_F(StatusBarControllerTest, EscapeClosesThePopover) {
    setUpAndOpen();
    // An ordinary key first, to show that the popover does not close on just any key press.
    // sendEvent() delivers directly, so the state can be checked on the next line.
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(bar->popoverWindow(), &other);
    EXPECT_TRUE(bar->popoverShown());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(bar->popoverWindow(), &escape);
    EXPECT_FALSE(bar->popoverShown());
    EXPECT_TRUE(closesSettled());
}

TEST_F(StatusBarControllerTest, LosingFocusClosesThePopover) {
    setUpAndOpen();
    // Waits until the popover holds the focus, since the close is triggered by losing it to the
    // second window.
    ASSERT_TRUE(waitUntil([&] { return bar->popoverWindow()->isActive(); }, 5s));
    QWindow elsewhere;
    elsewhere.resize(50, 50);
    elsewhere.show();
    elsewhere.requestActivate();
    ASSERT_TRUE(waitUntil([&] { return !bar->popoverShown(); }, 5s));
    EXPECT_TRUE(closesSettled());
}

TEST_F(StatusBarControllerTest, AReopeningBeforeTheCloseIsAppliedStaysOpen) {
    setUpAndOpen();
    bar->closePopover();
    bar->openPopover();
    // Gives the pending close two turns to be applied. It has to notice that the popover was
    // opened again in the meantime and leave it alone.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->popoverShown());
    EXPECT_TRUE(bar->popoverOpen());
}

// ---- Placement ----------------------------------------------------------------------------------------------------

TEST(StatusBarPlacement, KeepsThePopoverBesideThePointAndOnItsScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(400, 300);
    const int gap = StatusBarController::popoverGap;
    struct Case {
        QPoint point;
        QPoint expected;
        const char *what;
    };
    // The popover is centred on the point, then moved inside the screen: 960 - 400/2 = 760, while
    // 1910 - 200 = 1710 would end at 2110 and is pulled back to 1920 - 400 = 1520. It hangs below
    // the point by the gap, or sits above it when there is no room: 900 + 300 passes 1080, so its
    // top is 900 - gap - 300.
    const std::vector<Case> cases = {
        {{960, 10}, {760, 10 + gap}, "centred under a point at the top"},
        {{1910, 10}, {1520, 10 + gap}, "pulled left at the right edge"},
        {{5, 10}, {0, 10 + gap}, "pulled right at the left edge"},
        {{960, 1070}, {760, 1070 - gap - 300}, "above a point at the bottom"},
        {{1915, 1075}, {1520, 1075 - gap - 300}, "bottom right corner"},
        {{960, 900}, {760, 900 - gap - 300}, "above when below does not fit"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(StatusBarController::placement(c.point, size, screen), c.expected) << c.what;
    }
    // A second screen to the right, starting at 1920, with a panel at its top.
    const QRect right(1920, 40, 1280, 984);
    // Limits count from the screen's own corner. Across, 3190 - 200 = 2990 is held to 1920 + 1280
    // - 400 = 2800; down, 20 plus the gap lies above the usable area and becomes 40.
    EXPECT_EQ(StatusBarController::placement({3190, 20}, size, right), QPoint(2800, 40)) << "kept below the panel";
    // Across, 1925 - 200 = 1725 would lie on the first screen and becomes 1920. Down, the literal
    // 506 is 500 plus the gap, so this line also pins the gap to 6; changing popoverGap means
    // changing it here.
    EXPECT_EQ(StatusBarController::placement({1925, 500}, size, right), QPoint(1920, 506));
    // Larger than the screen: its top left corner.
    EXPECT_EQ(StatusBarController::placement({100, 100}, {3000, 2000}, screen), QPoint(0, 0));
    // The same cases once more, as a general rule: whatever position is chosen, the whole
    // rectangle lies on the screen.
    for (const Case &c : cases) {
        const QRect placed(StatusBarController::placement(c.point, size, screen), size);
        EXPECT_TRUE(screen.contains(placed)) << c.what;
    }
}

TEST(StatusBarPlacement, ThePopoverNeverOutgrowsItsScreen) {
    const QRect screen(0, 27, 1600, 1000);
    // The bound is the screen's height of 1000. Its top offset of 27 plays no part, so a height of
    // 1031 becomes 1000 and not 1027.
    EXPECT_EQ(StatusBarController::fittedSize({344, 1031}, screen), QSize(344, 1000)) << "held to the screen";
    // Rounded up, because rounding 640.2 down to 640 would cut off a part of the content's last
    // line of pixels.
    EXPECT_EQ(StatusBarController::fittedSize({344, 640.2}, screen), QSize(344, 641)) << "whole pixels, up";
    EXPECT_EQ(StatusBarController::fittedSize({2000, 300}, screen), QSize(1600, 300));
    // Zero and negative sizes become one pixel, so the window has a valid size even while its
    // content reports none.
    EXPECT_EQ(StatusBarController::fittedSize({0, -4}, screen), QSize(1, 1));
    EXPECT_EQ(StatusBarController::fittedSize({344, 1031}, QRect()), QSize(344, 1031)) << "no screen, no bound";
}

// The window takes the content's size, but never more than the screen's usable height: the content scrolls.
TEST_F(StatusBarControllerTest, ATallContentIsHeldToTheScreen) {
    const QString file = home.write(QStringLiteral("qml/Tall.qml"),
                                    "import QtQuick\nRectangle { implicitWidth: 344; implicitHeight: 5000 }\n");
    // Set before setupStatusItem(), which builds the menu content; the short menu from the fixture
    // would be installed otherwise.
    bar->setMenuContentUrl(QUrl::fromLocalFile(file));
    bar->setupStatusItem();
    bar->openPopover();
    ASSERT_TRUE(bar->popoverShown());
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(bar->popoverWindow()->height(), screen->availableGeometry().height());
    ASSERT_NE(bar->popoverContent(), nullptr);
    // The content is resized along with the window. Left at its 5000 pixels it would run past the
    // window's edge instead of scrolling. The width of 344 is untouched, as the bound applies to
    // each direction on its own.
    EXPECT_EQ(bar->popoverContent()->height(), screen->availableGeometry().height());
    EXPECT_EQ(bar->popoverContent()->width(), 344);
}

// ---- Counts, bell and banner --------------------------------------------------------------------------------------

TEST_F(StatusBarControllerTest, ANegativeCountReadsAsNone) {
    // The count is held at zero as it comes in, so bell, badge and backend number agree and no
    // later sum has to deal with a negative value.
    bar->setNotificationCount(-3);
    EXPECT_EQ(bar->bell().unread, 0);
    EXPECT_EQ(bar->unreadNotificationCount(), 0);
    EXPECT_EQ(bar->backendNotificationsUnread(), 0);
}

TEST_F(StatusBarControllerTest, TheBellShowsOnlyRisesSinceTheLastOpening) {
    bar->setupStatusItem();
    bar->setNotificationCount(5);
    bar->openPopover();
    ASSERT_TRUE(closeAndSettle());
    ASSERT_EQ(bar->bell().seen, 5);

    // After 5 was seen, a count of 7 shows as 7 and not as the difference of 2. The seen number
    // only decides whether something is shown: 6 is still above 5 and shows as 6.
    bar->setNotificationCount(7);
    EXPECT_EQ(bar->unreadNotificationCount(), 7);
    bar->setNotificationCount(6);
    EXPECT_EQ(bar->unreadNotificationCount(), 6);
    const int updates = bar->statusItemUpdates();
    // Opening moves the number from the bell to the banner: the banner takes 6, the seen mark
    // rises to 6 and the bell falls to 0.
    bar->openPopover();
    EXPECT_EQ(bar->bannerUnreadCount(), 6);
    EXPECT_EQ(bar->bell().seen, 6);
    EXPECT_EQ(bar->unreadNotificationCount(), 0);
    // Exactly one update of the tray item, so the opening neither forgets to remove the bell nor
    // redraws more than once.
    EXPECT_EQ(bar->statusItemUpdates(), updates + 1) << "the bell leaves the menu bar";
    EXPECT_EQ(bar->bannerText(), QStringLiteral("You have 6 new notifications"));
    // The same count again is no rise over what was seen, so the bell stays empty.
    bar->setNotificationCount(6);
    EXPECT_EQ(bar->unreadNotificationCount(), 0);
    ASSERT_TRUE(closeAndSettle());
    EXPECT_EQ(bar->bannerUnreadCount(), 0);
}

TEST_F(StatusBarControllerTest, TheInboxFollowsCountsThatFall) {
    bar->setNotificationCount(4);
    bar->setMessagesUnread(2);
    // The two arguments are flags, not counts: 0 for the side that has just fallen to zero and 1
    // for the side that still has unread items, even though two messages are unread here.
    EXPECT_EQ(callsDuring([&] { bar->setNotificationCount(0); }), QStringList{QStringLiteral("pruneInbox:0,1")})
        << "only the notification items go";
    // Now both counts are zero, so the inbox is cleared as a whole instead of being pruned.
    EXPECT_EQ(callsDuring([&] { bar->setMessagesUnread(0); }), QStringList{QStringLiteral("clearInbox")});

    EXPECT_EQ(callsDuring([&] {
                  // The rises to 3 and 2 record nothing while the popover is closed. Only the last
                  // step, messages falling to zero, makes a call, with the flags the other way
                  // round.
                  bar->setMessagesUnread(3);
                  bar->setNotificationCount(2);
                  bar->setMessagesUnread(0);
              }),
              QStringList{QStringLiteral("pruneInbox:1,0")})
        << "only the message items go";
    EXPECT_EQ(callsDuring([&] { bar->setNotificationCount(0); }), QStringList{QStringLiteral("clearInbox")});
    EXPECT_TRUE(callsDuring([&] { bar->setNotificationCount(0); }).isEmpty()) << "nothing was cleared";

    // While the popover is open the inbox is asked again with the new counts.
    bar->setupStatusItem();
    bar->setNotificationCount(2);
    bar->openPopover();
    // Falling from 2 to 1 leaves something unread, so there is nothing to prune; the open popover
    // asks for the inbox again with 1 notification and 0 messages.
    EXPECT_EQ(callsDuring([&] { bar->setNotificationCount(1); }), QStringList{QStringLiteral("refreshInbox:1,0")});
}

TEST_F(StatusBarControllerTest, TheBannerTextAndCountBanner) {
    bar->setupStatusItem();
    QSignalSpy texts(bar.get(), &StatusBarController::bannerTextChanged);
    EXPECT_EQ(bar->bannerText(), std::nullopt);
    EXPECT_FALSE(bar->showsCountBanner());
    bar->setClientPolicy(policy(ClientPolicyLevel::soft, QStringLiteral("Update soon")));
    EXPECT_EQ(bar->bannerText(), QStringLiteral("Update soon"));
    // Reads the text as QML does, through the property, which has to agree with the C++ getter.
    EXPECT_EQ(bar->property("bannerText").toString(), QStringLiteral("Update soon"));
    EXPECT_GE(texts.count(), 1);
    bar->setClientPolicy(policy(ClientPolicyLevel::soft, QString()));
    EXPECT_EQ(bar->bannerText(), std::nullopt) << "an empty message falls through to the count";
    // The count reaches the banner at the next opening, which is why the popover is opened before
    // the text is read. One notification takes the singular wording.
    bar->setNotificationCount(1);
    bar->openPopover();
    EXPECT_EQ(bar->bannerText(), QStringLiteral("You have 1 new notification"));
    EXPECT_TRUE(bar->showsCountBanner());
    bool inboxHasItems = true;
    // The closure reads the local flag by reference, so the inbox can be emptied further down
    // without replacing the hook.
    rows.inbox->inboxHasItems = [&] { return inboxHasItems; };
    EXPECT_FALSE(bar->showsCountBanner()) << "not while the inbox holds items";
    ASSERT_TRUE(closeAndSettle());
    bar->setNotificationCount(12);
    bar->openPopover();
    EXPECT_EQ(bar->bannerText(), QStringLiteral("You have 12 new notifications"));
    bar->setClientPolicy(policy(ClientPolicyLevel::block, QStringLiteral("Blocked")));
    EXPECT_EQ(bar->bannerText(), QStringLiteral("You have 12 new notifications")) << "only a soft message replaces it";

    inboxHasItems = false;
    ASSERT_TRUE(closeAndSettle());
    // The close has reset the banner's notification number, so the unread message is what makes
    // the banner appear here.
    bar->setMessagesUnread(1);
    EXPECT_TRUE(bar->showsCountBanner()) << "unread messages alone show the banner";
}

// ---- Content --------------------------------------------------------------------------------------------------

TEST_F(StatusBarControllerTest, TheMenuIsBuiltOnceAndTheBlockViewReplacesItWhileBlocked) {
    bar->setupStatusItem();
    // A QPointer turns null when its object is destroyed, which is how the end of the old menu can
    // be seen further down.
    QPointer<QQuickItem> menu = bar->popoverContent();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(bar->showingBlockScreen());
    bar->installPopoverContent();
    bar->openPopover();
    EXPECT_EQ(bar->popoverContent(), menu.data()) << "kept across installs and openings";
    ASSERT_TRUE(closeAndSettle());

    bar->setClientPolicy(
        policy(ClientPolicyLevel::block, QStringLiteral("This version is too old"), QStringLiteral("https://dl/x")));
    // Setting the policy does not swap the content by itself in this test; installPopoverContent()
    // picks the view that fits the policy of the moment.
    bar->installPopoverContent();
    QPointer<QQuickItem> block = bar->popoverContent();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->objectName(), QStringLiteral("block"));
    EXPECT_EQ(block->property("message").toString(), QStringLiteral("This version is too old"));
    EXPECT_TRUE(bar->showingBlockScreen());
    EXPECT_EQ(bar->popoverWindow()->size(), QSize(300, 200));
    // The old menu is removed on a later turn, hence the wait. Code that still holds a pointer to
    // it has to expect it to vanish after the swap.
    ASSERT_TRUE(waitUntil([&] { return !menu; }, 5s)) << "the old menu is destroyed";

    calls.list.clear();
    // Invoking a signal by name emits it, as a press on the view's own button would. The address
    // in the expected call comes from the policy, since the signal carries none.
    QMetaObject::invokeMethod(block, "download");
    QMetaObject::invokeMethod(block, "quit");
    EXPECT_EQ(calls.list, (QStringList{"onPolicyDownload:https://dl/x", "onQuit"}));

    // Unlike the menu, the block view is not kept between installs, so each one takes its message
    // from the current policy.
    bar->installPopoverContent();
    EXPECT_NE(bar->popoverContent(), block.data()) << "a new view on every install while blocked";
    calls.list.clear();
    // Blocked with an empty message and no address: the view still appears, with an empty text,
    // and its download signal does nothing.
    bar->setClientPolicy(policy(ClientPolicyLevel::block, QString()));
    bar->installPopoverContent();
    EXPECT_EQ(bar->popoverContent()->property("message").toString(), QString());
    QMetaObject::invokeMethod(bar->popoverContent(), "download");
    EXPECT_TRUE(calls.list.isEmpty()) << "no download address, no download";

    bar->setClientPolicy(policy(ClientPolicyLevel::ok));
    // Back from the block screen the menu has to be built anew, as the first one was destroyed,
    // and the window returns to the menu's size.
    bar->installPopoverContent();
    ASSERT_NE(bar->popoverContent(), nullptr);
    EXPECT_EQ(bar->popoverContent()->objectName(), QStringLiteral("menu"));
    EXPECT_FALSE(bar->showingBlockScreen());
    EXPECT_EQ(bar->popoverWindow()->size(), QSize(320, 240));
}

TEST_F(StatusBarControllerTest, AContentThatDoesNotLoadIsLoggedAndThePopoverStillOpens) {
    // The path lies inside the temporary home, but nothing was written there, so loading fails in
    // a predictable way.
    bar->setMenuContentUrl(QUrl::fromLocalFile(home.file(QStringLiteral("qml/Missing.qml"))));
    bar->setupStatusItem();
    bar->openPopover();
    EXPECT_TRUE(bar->popoverOpen());
    // The popover opens without content, so callers of popoverContent() must be ready for null
    // even while it is open.
    EXPECT_EQ(bar->popoverContent(), nullptr);
    bool found = false;
    for (const auto &entry : log->entries()) {
        // Compares the beginning of the line only, because what follows depends on the file and
        // the loader.
        found = found || entry.message.startsWith(QStringLiteral("Popover: could not load "));
    }
    EXPECT_TRUE(found);
}

} // namespace
