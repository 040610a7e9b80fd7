// The application's answers to the updater, its install hold and the "Check for Updates…" action.
#include "app/UpdateHooks.h"
#include "FakeUpdater.h"
#include "app/PackageManagedUpdater.h"
#include "app/UpdateInstallGate.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "RunTask.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <optional>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::PackageManagedUpdater;
using tarnwick::UpdateHooks;
using tarnwick::UpdateInstallGate;
using tarnwick::UpdateItem;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// The hooks stand between the gate, which holds a ready update, and the updater, which reports to
// them. The tests drive the fake updater from one side and call the gate from the other, and read
// the outcome from the counters and the log.
class UpdateHooksTest : public ::testing::Test {
protected:
    UpdateHooksTest() {
        // The updater is built with a reference to the hooks, so the hooks can learn of it only
        // once both exist.
        hooks.setUpdater(&updater);
        // The flag is read anew at each question, so a test opens or closes the popover by setting
        // popoverShown.
        hooks.setPopoverShown([this] { return popoverShown; });
        UpdateHooks::Presentation presentation;
        // Counters take the place of the real changes to the application, which lets the tests
        // tell a repeated activation from a repeated promotion.
        presentation.becomeRegular = [this] { ++becameRegular; };
        presentation.becomeAccessory = [this] { ++becameAccessory; };
        presentation.activate = [this] { ++activations; };
        hooks.setPresentation(std::move(presentation));
        hooks.installInterfaceTest();
    }

    // The idle time is captured by reference, so the variable must outlive the gate, and a test
    // changes the idle time by assigning to it.
    static UpdateInstallGate::Options gateOptions(DebugLog &log, std::optional<double> &idle) {
        UpdateInstallGate::Options options;
        options.idleSeconds = [&idle] { return idle; };
        options.log = &log;
        // An hour is far longer than a test runs, so the timer exists but does not tick. The tests
        // call installIfIdle() themselves, which makes the moment of each check exact.
        options.tickInterval = 1h;
        return options;
    }

    QStringList messages() const {
        QStringList result;
        for (const DebugLog::Entry &entry : log.entries()) {
            result.append(entry.message);
        }
        return result;
    }

    // A top-level window of the given kind, shown when asked.
    static std::unique_ptr<QWindow> window(Qt::WindowFlags flags, bool shown) {
        auto result = std::make_unique<QWindow>();
        // The flags decide what kind of window this is, so they are set before it is shown.
        result->setFlags(flags);
        result->resize(80, 60);
        if (shown) {
            result->show();
        }
        return result;
    }

    // The order of these members matters. Each one uses those above it: the gate the log and the
    // idle time, the hooks the gate and the log, the updater the hooks. Destruction runs the other
    // way, so the hooks go while their gate still exists.
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    std::optional<double> idle = 0;
    UpdateInstallGate gate{gateOptions(log, idle)};
    UpdateHooks hooks{gate, log};
    FakeUpdater updater{hooks};
    bool popoverShown = false;
    int becameRegular = 0;
    int becameAccessory = 0;
    int activations = 0;
};

// Version and build number; the log writes them as "2.4.0 (2400)".
const UpdateItem release{QStringLiteral("2.4.0"), QStringLiteral("2400")};

} // namespace

TEST_F(UpdateHooksTest, TheGateAsksTheHooksOnceInstalledAndNothingOnceTheyAreGone) {
    std::optional<double> ownIdle = 0;
    UpdateInstallGate ownGate(gateOptions(log, ownIdle));
    auto ownHooks = std::make_unique<UpdateHooks>(ownGate, log);
    // The popover counts as shown throughout, so the gate's changing answers below come from
    // installing and destroying the hooks alone.
    ownHooks->setPopoverShown([] { return true; });
    EXPECT_FALSE(ownGate.isInterfaceOpen()); // not installed yet
    ownHooks->installInterfaceTest();
    EXPECT_TRUE(ownGate.isInterfaceOpen());
    // The gate outlives its hooks here. It must then answer "closed" and not call into the
    // destroyed object.
    ownHooks.reset();
    EXPECT_FALSE(ownGate.isInterfaceOpen());
}

TEST_F(UpdateHooksTest, WhatCountsAsAnOpenInterface) {
    struct Case {
        const char *name;
        Qt::WindowFlags flags;
        bool shown;
        bool open;
    };
    // Dialog, Popup, Tool, ToolTip and SplashScreen all contain the bit of Qt::Window, so testing
    // for that bit would not tell these rows apart; the whole window type has to be compared. A
    // frameless hint rules out a window of an otherwise fitting type.
    const Case cases[] = {
        {"visible window", Qt::Window, true, true},
        {"visible dialog", Qt::Dialog, true, true},
        {"visible window with its own title hints", Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint, true,
         true},
        {"hidden window", Qt::Window, false, false},
        {"hidden dialog", Qt::Dialog, false, false},
        {"frameless window", Qt::Window | Qt::FramelessWindowHint, true, false},
        {"frameless dialog", Qt::Dialog | Qt::FramelessWindowHint, true, false},
        {"popup", Qt::Popup, true, false},
        {"tool panel", Qt::Tool, true, false},
        {"tooltip", Qt::ToolTip, true, false},
        {"splash screen", Qt::SplashScreen, true, false},
    };
    // The hooks look at the windows of the whole application, so one left over from elsewhere
    // would spoil the cases.
    ASSERT_TRUE(QGuiApplication::topLevelWindows().isEmpty());
    EXPECT_FALSE(hooks.isInterfaceOpen());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The window is destroyed at the end of each round, so the next case starts with none.
        const auto shownWindow = window(c.flags, c.shown);
        // Visibility is part of this test: a hidden window of a titled kind gives false.
        EXPECT_EQ(UpdateHooks::isTitledWindow(*shownWindow), c.open);
        EXPECT_EQ(hooks.isInterfaceOpen(), c.open);
        EXPECT_EQ(gate.isInterfaceOpen(), c.open);
    }
    // All windows are gone by now, so the popover alone makes the interface open.
    popoverShown = true;
    EXPECT_TRUE(hooks.isInterfaceOpen());
}

TEST_F(UpdateHooksTest, AnyOpenTitledWindowCountsWhereverItIsInTheList) {
    const auto panel = window(Qt::Tool, true);
    const auto hidden = window(Qt::Window, false);
    const auto frameless = window(Qt::Window | Qt::FramelessWindowHint, true);
    EXPECT_FALSE(hooks.isInterfaceOpen());
    // The three windows above do not count, and this one is created after them, so a search that
    // judged by the first window would miss it.
    const auto shell = window(Qt::Window, true);
    EXPECT_TRUE(hooks.isInterfaceOpen());
    shell->hide();
    EXPECT_FALSE(hooks.isInterfaceOpen());
}

TEST_F(UpdateHooksTest, AReadyUpdateIsHeldUntilTheUserIsAway) {
    const FakeUpdater::Offer offer = updater.offerInstallOnQuit(release);
    EXPECT_TRUE(offer.accepted);
    EXPECT_TRUE(gate.hasPendingInstall());
    EXPECT_TRUE(gate.hasTimer());
    EXPECT_TRUE(offer.actionAlive());
    EXPECT_TRUE(messages().contains(QStringLiteral("Updater: update 2.4.0 (2400) is ready and waits until you are "
                                                   "away to install")));

    // The limit is 180 seconds and includes its end: 179.9 still waits, 180 installs.
    idle = 179.9;
    gate.installIfIdle();
    EXPECT_EQ(*offer.installs, 0);
    idle = 180;
    gate.installIfIdle();
    EXPECT_EQ(*offer.installs, 1);
    EXPECT_FALSE(gate.hasPendingInstall());
    EXPECT_FALSE(offer.actionAlive()); // released once it ran
    // Installing a held update is not a check, so the updater is not asked for one.
    EXPECT_EQ(updater.userChecks, 0);
}

TEST_F(UpdateHooksTest, APopoverOrAnOpenWindowKeepsTheUpdateHeldHoweverLongTheUserIsAway) {
    const FakeUpdater::Offer offer = updater.offerInstallOnQuit(release);
    // Seven days, or 604,800 seconds, is far over the 180 needed, so only the open interface can
    // hold the update back.
    idle = 7 * 86400.0;

    popoverShown = true;
    gate.installIfIdle();
    EXPECT_EQ(*offer.installs, 0);
    popoverShown = false;

    {
        // The window closes at the end of this block, which clears the way for the last attempt.
        const auto setupWindow = window(Qt::Window, true);
        gate.installIfIdle();
        EXPECT_EQ(*offer.installs, 0);
        EXPECT_TRUE(gate.hasPendingInstall());
    }
    // An invisible titled window and a visible untitled one do not hold it back.
    const auto hidden = window(Qt::Window, false);
    const auto panel = window(Qt::Window | Qt::FramelessWindowHint, true);
    gate.installIfIdle();
    EXPECT_EQ(*offer.installs, 1);
}

TEST_F(UpdateHooksTest, ASecondReadyUpdateReplacesTheFirstWithoutRestartingTheTimer) {
    const FakeUpdater::Offer first = updater.offerInstallOnQuit(release);
    // The timer is a child of the gate. Its address is compared after the second offer to show
    // that the running timer was kept.
    QTimer *timer = gate.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    const FakeUpdater::Offer second = updater.offerInstallOnQuit({QStringLiteral("2.5.0"), QStringLiteral("2500")});
    EXPECT_TRUE(second.accepted);
    EXPECT_EQ(gate.findChild<QTimer *>(), timer);
    EXPECT_FALSE(first.actionAlive()); // released without running

    idle = 1000;
    gate.installIfIdle();
    EXPECT_EQ(*first.installs, 0);
    EXPECT_EQ(*second.installs, 1);
}

TEST_F(UpdateHooksTest, CheckingWhileAnUpdateIsHeldInstallsItAtOnceAndStartsNoCheck) {
    const FakeUpdater::Offer offer = updater.offerInstallOnQuit(release);
    // Each condition that would hold the update back is set: popover, open window, active user. An
    // explicit request passes over them all.
    popoverShown = true;
    const auto shell = window(Qt::Window, true);
    idle = 0;

    hooks.checkForUpdates();
    EXPECT_EQ(*offer.installs, 1);
    EXPECT_EQ(updater.userChecks, 0);
    EXPECT_FALSE(gate.hasPendingInstall());
    EXPECT_FALSE(gate.hasTimer());
    // With the install started at once there is no update window to show, so the application is
    // neither promoted nor activated.
    EXPECT_FALSE(hooks.updateUIPromotedApp());
    EXPECT_EQ(becameRegular, 0);
    EXPECT_EQ(activations, 0);
    EXPECT_TRUE(messages().contains(QStringLiteral("Updater: installing the held update on request")));

    // A tick that comes after finds nothing to do.
    idle = 1000;
    popoverShown = false;
    gate.installIfIdle();
    EXPECT_EQ(*offer.installs, 1);
}

TEST_F(UpdateHooksTest, CheckingWithoutAHeldUpdatePromotesAndStartsAUserCheck) {
    hooks.checkForUpdates();
    EXPECT_EQ(updater.userChecks, 1);
    EXPECT_TRUE(hooks.updateUIPromotedApp());
    EXPECT_EQ(becameRegular, 1);
    EXPECT_EQ(activations, 1);

    hooks.checkForUpdates();
    EXPECT_EQ(updater.userChecks, 2);
    EXPECT_EQ(becameRegular, 1); // already promoted: only activated again
    EXPECT_EQ(activations, 2);
}

TEST_F(UpdateHooksTest, CheckingWithoutAnUpdaterPromotesAndSaysSo) {
    // The promotion happens even though no check can follow, and the log gives the reason.
    hooks.setUpdater(nullptr);
    hooks.checkForUpdates();
    EXPECT_TRUE(hooks.updateUIPromotedApp());
    EXPECT_TRUE(messages().contains(QStringLiteral("Updater: no updater is running, so no check was started")));
    EXPECT_EQ(updater.userChecks, 0);
}

TEST_F(UpdateHooksTest, ModalAlertsPromoteAndTheSecondOnlyActivatesAgain) {
    updater.willShowAlert();
    EXPECT_TRUE(hooks.updateUIPromotedApp());
    EXPECT_EQ(becameRegular, 1);
    EXPECT_EQ(activations, 1);
    // The second alert call takes the same path as the first. The promotion is remembered and not
    // repeated, but activation is asked for again.
    updater.didShowAlert();
    EXPECT_EQ(becameRegular, 1);
    EXPECT_EQ(activations, 2);
}

TEST_F(UpdateHooksTest, ShowingAnUpdatePromotesOnlyWhenTheUpdaterShowsIt) {
    updater.handleShowingUpdate(false);
    EXPECT_FALSE(hooks.updateUIPromotedApp());
    EXPECT_EQ(becameRegular, 0);
    EXPECT_EQ(activations, 0);
    updater.handleShowingUpdate(true);
    EXPECT_TRUE(hooks.updateUIPromotedApp());
    EXPECT_EQ(becameRegular, 1);
    EXPECT_EQ(activations, 1);
}

TEST_F(UpdateHooksTest, TheEndOfASessionUndoesOnlyAPromotion) {
    // The session ends without a promotion, so the application's mode is not touched.
    updater.finishSession();
    EXPECT_FALSE(hooks.updateUIPromotedApp());
    EXPECT_EQ(becameAccessory, 0);

    updater.handleShowingUpdate(true);
    updater.finishSession();
    EXPECT_FALSE(hooks.updateUIPromotedApp());
    EXPECT_EQ(becameAccessory, 1);
    // The first finish cleared the promotion, so a second one changes nothing.
    updater.finishSession();
    EXPECT_EQ(becameAccessory, 1);
    EXPECT_EQ(activations, 1); // never deactivated, never activated by the return

    // A new session promotes again.
    updater.willShowAlert();
    EXPECT_EQ(becameRegular, 2);
}

TEST_F(UpdateHooksTest, TheUpdatersProgressIsLogged) {
    updater.loadFeed(3);
    updater.findUpdate(release);
    updater.findNoUpdate(QStringLiteral("You're up to date."));
    const QStringList expected{
        QStringLiteral("Updater: update feed loaded, items: 3"),
        QStringLiteral("Updater: found update 2.4.0 (2400)"),
        QStringLiteral("Updater: no update found: You're up to date."),
    };
    // The whole log is compared, so an extra line would fail too. Finding an update is merely
    // reported: it neither promotes the application nor hands the gate anything to install.
    EXPECT_EQ(messages(), expected);
    EXPECT_FALSE(hooks.updateUIPromotedApp());
    EXPECT_FALSE(gate.hasPendingInstall());
}

TEST_F(UpdateHooksTest, TheLaunchLinesTellTheUpdatersSettings) {
    struct Case {
        bool downloads;
        bool checks;
        double interval;
        QStringList lines;
    };
    const Case cases[] = {
        {true,
         true,
         86400,
         {QStringLiteral("Updater: downloads and installs updates automatically: true"),
          QStringLiteral("Updater: checks for updates automatically: true, interval: 86400s")}},
        {false,
         true,
         3600.9,
         {QStringLiteral("Updater: downloads and installs updates automatically: false"),
          QStringLiteral("Updater: checks for updates automatically: true, interval: 3600s")}},
        {true,
         false,
         0,
         {QStringLiteral("Updater: downloads and installs updates automatically: true"),
          QStringLiteral("Updater: checks for updates automatically: false, interval: 0s")}},
    };
    // The interval is cut to whole seconds, not rounded: 3600.9 is logged as 3600s.
    for (const Case &c : cases) {
        updater.downloadsAutomatically = c.downloads;
        updater.checksAutomatically = c.checks;
        updater.interval = c.interval;
        EXPECT_EQ(UpdateHooks::launchLines(updater), c.lines);
    }
    // The updater still has the settings of the last case, and launchLines() itself has logged
    // nothing, so the log holds exactly that case's lines.
    hooks.logLaunchLines();
    EXPECT_EQ(messages(), cases[2].lines);
}

TEST_F(UpdateHooksTest, TheDefaultActivationRaisesOnlyOpenTitledWindows) {
    std::optional<double> ownIdle = 0;
    UpdateInstallGate ownGate(gateOptions(log, ownIdle));
    // These hooks get no presentation, so the built-in behaviour runs instead of the fixture's
    // counters.
    UpdateHooks defaults(ownGate, log);
    const auto shell = window(Qt::Window, true);
    const auto hidden = window(Qt::Window, false);
    defaults.promoteForUpdateUI();
    EXPECT_TRUE(defaults.updateUIPromotedApp());
    EXPECT_TRUE(shell->isVisible());
    EXPECT_FALSE(hidden->isVisible()); // raising never shows a hidden window
    defaults.finishUpdateSession();
    EXPECT_FALSE(defaults.updateUIPromotedApp());
}

TEST_F(UpdateHooksTest, ThePackageUpdatersCheckEndsItsSessionAndReturnsTheApp) {
    PackageManagedUpdater packaged(&hooks);
    hooks.setUpdater(&packaged);
    packaged.start();
    // Both switches are turned on so that the log would have something to read out if it treated
    // this updater like the others.
    packaged.setAutomaticallyChecksForUpdates(true);
    packaged.setAutomaticallyDownloadsUpdates(true);

    hooks.checkForUpdates();
    EXPECT_TRUE(hooks.updateUIPromotedApp());
    EXPECT_EQ(becameRegular, 1);
    // The promotion is still in place when checkForUpdates() returns; the session ends a little
    // later, so the test has to wait for it.
    ASSERT_TRUE(waitUntil([this] { return !hooks.updateUIPromotedApp(); }));
    EXPECT_EQ(becameAccessory, 1);
    EXPECT_TRUE(
        messages().contains(QStringLiteral("Updater: no update found: ") + PackageManagedUpdater::noUpdateText()));

    // Its switches mean nothing here, and the log says so rather than read them out.
    hooks.logLaunchLines();
    EXPECT_TRUE(messages().contains(QStringLiteral(
        "Updater: the package manager that installed Tarnwick updates it; the app checks for, downloads and installs "
        "nothing")));
    EXPECT_FALSE(messages().join('\n').contains(QStringLiteral("automatically")));
    // The package updater is a local object and is destroyed before the fixture's hooks, which
    // must not keep a pointer to it.
    hooks.setUpdater(nullptr);
}
