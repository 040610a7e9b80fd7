// The delegate's list of features: a new setup guide gets every step's functions from the features (none left
// empty for the guide to fill with a placeholder), and the shell window's pages and parts are theirs.
#include "DelegateTestSupport.h"
#include "FeatureParts.h"

#include "agents/ClaudeCodeGuideState.h"
#include "awake/AwakeEngine.h"
#include "awake/AwakeGuideState.h"
#include "costs/aws/AWSGuideState.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/CrewRow.h"
#include "crew/team/CrewWiring.h"
#include "crew/team/TeamMonitor.h"
#include "dashboard/DashboardService.h"
#include "dictation/DictationGuideState.h"
#include "disk/DiskMonitor.h"
#include "quota/AlertsGuideState.h"
#include "saver-app/ScreensaverGuideState.h"
#include "service/PreferenceKeys.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsView.h"
#include "setup/SetupGuide.h"
#include "sounds/SoundsGuideState.h"
#include "ui/shell/ShellParts.h"
#include "ui/shell/ShellRegistry.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Builds the app's delegate over the fixture's environment and checks what its features
// contributed in four places: the setup guide, the shell window, the settings and the preference
// key table. Each test creates the delegate first, because registration and hand-over are then
// read back through it, the shared shellWindow or the preferences. A pointer or optional is
// asserted before it is dereferenced, so a missing one ends that test, while plain value checks
// carry on and report every mismatch. Expected names, orders and defaults are spelled out as
// literals, so adding or renaming a feature's entry means updating the lists here.
class AppFeatureListTest : public DelegateFixture {};

TEST_F(AppFeatureListTest, EveryStepOfANewSetupGuideIsAnsweredByAFeature) {
    delegate = std::make_unique<AppDelegate>(baseEnvironment());
    const SetupGuide::Environment env = delegate->makeSetupGuideEnvironment();
    // The state is looked up by step and by type together, so a step that is left without its
    // feature's state shows up as null here, before access() is called on it.
    const AwakeGuideState *awake = env.stateOf<AwakeGuideState>(SetupGuide::Step::awake);
    ASSERT_NE(awake, nullptr);
    const ScreensaverGuideState *screensaver = env.stateOf<ScreensaverGuideState>(SetupGuide::Step::screensaver);
    ASSERT_NE(screensaver, nullptr);
    const AlertsGuideState *alerts = env.stateOf<AlertsGuideState>(SetupGuide::Step::alerts);
    ASSERT_NE(alerts, nullptr);
    const AWSGuideState *aws = env.stateOf<AWSGuideState>(SetupGuide::Step::aws);
    ASSERT_NE(aws, nullptr);
    const ClaudeCodeGuideState *band = env.stateOf<ClaudeCodeGuideState>(SetupGuide::Step::claudeCode);
    ASSERT_NE(band, nullptr);
    const SoundsGuideState *sounds = env.stateOf<SoundsGuideState>(SetupGuide::Step::sounds);
    ASSERT_NE(sounds, nullptr);
    const DictationGuideState *dictation = env.stateOf<DictationGuideState>(SetupGuide::Step::dictation);
    ASSERT_NE(dictation, nullptr);
    // Pointers are compared, not contents: the guide must work on the fixture's own preferences
    // object, and the sounds step below on that same one, or a choice made in one would not be
    // seen in the other.
    EXPECT_EQ(env.defaults, &preferences);
    EXPECT_EQ(sounds->access().preferences, &preferences);
    EXPECT_EQ(sounds->access().home, home.path());
    // bool() asks only whether a function has been set and does not call it, so nothing is
    // installed, connected or asked permission for while this list is built. A function newly
    // added to a step's access is covered only once it has an entry here.
    const std::vector<std::pair<const char *, bool>> answered{
        {"detectTools", bool(env.detectTools)},
        {"connectTool", bool(env.connectTool)},
        {"disconnectTool", bool(env.disconnectTool)},
        {"sounds preview", bool(sounds->access().preview)},
        {"awake available", bool(awake->access().available)},
        {"awake enabled", bool(awake->access().enabled)},
        {"awake quietMinutes", bool(awake->access().quietMinutes)},
        {"awake set", bool(awake->access().set)},
        {"awake otherApps", bool(awake->access().otherApps)},
        {"dictation enabled", bool(dictation->access().enabled)},
        {"dictation setEnabled", bool(dictation->access().setEnabled)},
        {"dictation microphones", bool(dictation->access().microphones)},
        {"dictation systemMicrophoneName", bool(dictation->access().systemMicrophoneName)},
        {"dictation selectedMicrophone", bool(dictation->access().selectedMicrophone)},
        {"dictation setMicrophone", bool(dictation->access().setMicrophone)},
        {"alerts enabled", bool(alerts->access().enabled)},
        {"alerts setEnabled", bool(alerts->access().setEnabled)},
        {"alerts permission", bool(alerts->access().permission)},
        {"alerts requestPermission", bool(alerts->access().requestPermission)},
        {"screensaver available", bool(screensaver->access().available)},
        {"screensaver installed", bool(screensaver->access().installed)},
        {"screensaver style", bool(screensaver->access().style)},
        {"screensaver setStyle", bool(screensaver->access().setStyle)},
        {"screensaver install", bool(screensaver->access().install)},
        {"aws connected", bool(aws->access().connected)},
        {"band read", bool(band->access().read)},
        {"band add", bool(band->access().add)},
    };
    // An expectation rather than an assertion, so one run names every function left empty, not
    // just the first.
    for (const auto &[name, set] : answered) {
        EXPECT_TRUE(set) << name;
    }
    // The features that are built answer as built: keep-awake is offered.
    EXPECT_TRUE(awake->access().available());
}

TEST_F(AppFeatureListTest, TheFeaturesRegisterTheirShellPagesAndHandTheirParts) {
    delegate = std::make_unique<AppDelegate>(baseEnvironment());
    // These are looked up one by one, so a page may be registered without being listed in the
    // sidebar: awake is found here yet is absent from the list below.
    for (const char *feature : {"dashboard", "leaderboard", "awake", "cleanUp", "crew"}) {
        EXPECT_TRUE(shellWindow.registry().page(QString::fromLatin1(feature)).has_value()) << feature;
    }
    // Each feature's sidebar entry, in the sidebar's order.
    QStringList keys;
    for (const ShellRegistry::Feature &feature : shellWindow.registry().listedFeatures({})) {
        keys << feature.key;
    }
    // List equality covers order and length too, so a moved, missing or additional entry fails.
    EXPECT_EQ(keys, QStringList({"dashboard", "leaderboard", "crew", "cleanUp", "aws", "screensaver", "sounds"}))
        << "Awake waits for its model in the parts";
    // makeShellParts() returns a function, and the second pair of parentheses calls it at once.
    // Its result is an optional, so it has to hold parts before the lines below reach into it.
    const std::optional<ShellParts> parts = delegate->makeShellParts()();
    ASSERT_TRUE(parts);
    // The cast to the QObject base gives an address that can be compared with the stored object:
    // the shell must receive the delegate's own instance, not a second one of the same type.
    EXPECT_EQ(parts->object("dashboard"), static_cast<QObject *>(&partsOf(*delegate).dashboardService()));
    EXPECT_EQ(parts->object("disk"), static_cast<QObject *>(&partsOf(*delegate).diskMonitor()));
    EXPECT_EQ(parts->object("awake"), static_cast<QObject *>(&partsOf(*delegate).awake().model()));
    EXPECT_EQ(parts->object("team"), static_cast<QObject *>(&partsOf(*delegate).crew().monitor()));
    EXPECT_EQ(parts->object("calendar"), static_cast<QObject *>(partsOf(*delegate).crew().calendar()));
    // switchedOff lists what is off, so the negation turns it into "crew is on": with the tab
    // enabled, contains() is false and both sides are true. The test ties the two together without
    // fixing which value they have.
    EXPECT_EQ(!parts->switchedOff.contains("crew"), delegate->statusBar().row<CrewRow>()->teamTabEnabled());
}

// The settings name no feature: the costs' alert switch is the costs feature's, added to each new view.
TEST_F(AppFeatureListTest, TheFeaturesAddTheirAlertSwitchesToTheSettings) {
    delegate = std::make_unique<AppDelegate>(baseEnvironment());
    // The function itself is handed over here, not its result, and before show(), so that the
    // window has its parts source when the settings open.
    shellWindow.parts = delegate->makeShellParts(); // what the launch hands the shell window
    shellWindow.show(SettingsPlace::of(SettingsTab::notifications));
    SettingsView *view = delegate->settingsView();
    ASSERT_NE(view, nullptr);
    SettingsAlertSwitch *costs = view->alertSwitch(QStringLiteral("awsCostAlertsRow"));
    ASSERT_NE(costs, nullptr);
    EXPECT_EQ(costs->title(), QStringLiteral("AWS cost alerts"));
    costs->set(false);
    // The expected value is an optional holding false, so an empty one would not match. This
    // switch's preference defaults to true, so false can only come from the set() above.
    EXPECT_EQ(preferences.boolValue(QStringLiteral("awsCostAlertsEnabled")), std::optional<bool>(false));
}

// Each feature's keys are declared in its folder and join the app's table with it: every name once, under its
// feature, with the names the users' stored preferences are kept under and their defaults.
TEST_F(AppFeatureListTest, TheFeaturesDeclareTheirPreferenceKeysOnceEach) {
    delegate = std::make_unique<AppDelegate>(baseEnvironment());
    const PreferenceKeyTable &table = delegate->features().preferenceKeys();
    // A defaultValue of QVariant() means the key declares no default, which is different from a
    // default of false.
    struct Row {
        const char *name;
        const char *owner;
        QVariant defaultValue;
    };
    const Row rows[] = {
        {"awakeSettings", "awake", QVariant()},
        {"claudeSignIn.ledger", "quota", QVariant()},
        {"claudeSignInAlertsEnabled", "quota", true},
        {"paceNotificationLastWindow", "quota", QVariant()},
        {"paceNotificationLastWindow.week", "quota", QVariant()},
        {"paceNotificationsEnabled", "quota", true},
        {"dictationTypingRestoreToken", "dictation", QVariant()},
        {"diskAlertEnabled", "disk", false},
        {"diskAlertNotified", "disk", false},
        {"diskHideUnder50MB", "disk", true},
        {"diskProtectedFoldersAllowed", "disk", false},
        {"macSpeed.backups.autoSkip", "disk", false},
        {"awsCostAlertsEnabled", "costs", true},
        {"githubActionsEnabled", "costs", false},
        {"screensaverInviteDismissed", "screensaver", false},
        {"soundCueSettings", "sounds", QVariant()},
        {"teamTabEnabled", "crew", true},
        {"crewInMenuBar", "crew", true},
    };
    for (const Row &row : rows) {
        // Adds the row's name to any failure in this pass, since the checks below print only
        // values.
        SCOPED_TRACE(row.name);
        const PreferenceKey *key = table.find(QString::fromLatin1(row.name));
        // A missing key ends the whole test, so the rows after it go unchecked in that run.
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(table.owner(key->key()), QString::fromLatin1(row.owner));
        EXPECT_EQ(key->defaultValue(), row.defaultValue);
    }
    for (const PreferenceKey *shared : PreferenceKeys::all) {
        EXPECT_EQ(table.owner(shared->key()), QStringLiteral("shared")) << shared->key().toStdString();
    }
    // The checks above show that each expected key is present and has one owner, "shared" or a
    // feature, so the two groups do not overlap and their sizes can be added. With the 18 rows
    // here, a nineteenth feature key would make the table one larger than the sum and fail until
    // it gets a row.
    EXPECT_EQ(table.keys().size(), PreferenceKeys::all.size() + std::size(rows)) << "no key besides these";
}

} // namespace
