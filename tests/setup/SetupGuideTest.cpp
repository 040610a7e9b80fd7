// The guide's data, navigation, start-up and step actions, over a recording fake environment.
#include "setup/SetupGuide.h"

#include "platform/Preferences.h"
#include "sounds/SoundCueInstaller.h"

#include "CounterFeature.h"
#include "FakeGuideEnvironment.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <memory>

using tarnwick::AlertsGuideState;
using tarnwick::AwakeGuideState;
using tarnwick::AWSGuideState;
using tarnwick::ClaudeCodeGuideState;
using tarnwick::PaceNotifier;
using tarnwick::ScreensaverGuideState;
using tarnwick::ScreensaverStyle;
using tarnwick::SetupGuide;
using tarnwick::SoundCue;
using tarnwick::SoundCueInstaller;
using tarnwick::SoundCueSettings;
using tarnwick::SoundPack;
using tarnwick::SoundTool;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;

namespace {

using Step = SetupGuide::Step;
using Tool = SetupGuide::Tool;
using Outcome = SetupGuide::Outcome;
using BandState = ClaudeCodeGuideState::Band;
using Permission = PaceNotifier::Permission;

// The order of the members matters: `defaults` takes its path from `home`, and `guide` comes last
// so that it is destroyed first, before the fake and the preferences its functions point to.
class SetupGuideTest : public ::testing::Test {
protected:
    TempHome home;
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    FakeGuideEnvironment fake;
    std::unique_ptr<SetupGuide> guide;

    SetupGuideTest() {
        // Set here because `make` copies both, and each test calls it later.
        fake.defaults = &defaults;
        fake.home = home.path();
    }

    // A guide opened at `first`, standing on `at`, with the construction's calls forgotten.
    SetupGuide &open(Step first = Step::tools, std::optional<Step> at = std::nullopt) {
        // This destroys the guide of an earlier call, so a reference that call returned must not
        // be used any more.
        guide = std::make_unique<SetupGuide>(fake.make(), first);
        // Also stops at done, where advance stays put; without that, asking for a step the guide
        // does not walk would loop for ever. Advancing presses nothing, so no outcomes are
        // recorded on the way.
        while (at && guide->step() != *at && guide->step() != Step::done) {
            guide->advance();
        }
        // Drops the reads made on arriving at Claude Code and alerts as well, so the list starts
        // with what the test does next. The fake's other fields keep their values.
        fake.calls.clear();
        return *guide;
    }

    // Runs the current step's action to its end. A test that needs to look in halfway calls
    // primary itself and keeps the task.
    void press() { runTask(guide->primary()); }

    // Empty means that nothing was recorded for the step, which is not the same as a recorded
    // skipped.
    std::optional<Outcome> outcome(Step step) const {
        const auto found = guide->outcomes().find(step);
        return found == guide->outcomes().end() ? std::nullopt : std::optional<Outcome>(found->second);
    }

    // Call it before the guide is built: the initial pack is chosen from the stored settings at
    // construction.
    void storeSounds(const SoundCueSettings &settings) { settings.save(defaults); }
};

} // namespace

// ---- Data ------------------------------------------------------------------------------------------------------

TEST(SetupGuideTypes, StepsToolsAndTheirTexts) {
    // Both lists are indexed by raw value, so index 3 is the sounds step in each. The last title
    // is empty because done has none.
    const QStringList titles{"Account",          "Tools",       "In Claude Code", "Sounds", "Stay awake", "Dictation",
                             "Usage cap alerts", "Screensaver", "AWS costs",      ""};
    const QStringList keys{"signIn",    "tools",  "claudeCode",  "sounds", "awake",
                           "dictation", "alerts", "screensaver", "aws",    "done"};
    TempHome home;
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    FakeGuideEnvironment fake;
    fake.defaults = &defaults;
    fake.home = home.path();
    const SetupGuide guide(fake.make(), Step::signIn);
    for (int raw = 0; raw < 10; ++raw) {
        const std::optional<Step> step = SetupGuide::stepFromRawValue(raw);
        ASSERT_TRUE(step.has_value());
        EXPECT_EQ(step->key(), keys.at(raw));
        EXPECT_EQ(SetupGuide::rawValue(*step), raw);
        EXPECT_EQ(guide.title(*step), titles.at(raw));
        // The stored raw values count the steps as the guide walks them.
        EXPECT_EQ(guide.steps().at(static_cast<std::size_t>(raw)), *step);
    }
    // The nearest values on either side of the valid range 0 to 9.
    EXPECT_EQ(SetupGuide::stepFromRawValue(-1), std::nullopt);
    EXPECT_EQ(SetupGuide::stepFromRawValue(10), std::nullopt);
    // A feature's own step has a key but no stored number, and a guide that was not given the step
    // has no title for it.
    EXPECT_EQ(SetupGuide::rawValue(Step(QStringLiteral("counter"))), std::nullopt);
    EXPECT_EQ(guide.title(Step(QStringLiteral("counter"))), QString());

    const std::pair<Tool, std::pair<const char *, const char *>> tools[] = {
        {Tool::claudeCode, {"claude-code", "Claude Code"}},
        {Tool::codex, {"codex", "Codex"}},
        {Tool::mistralVibe, {"mistral-vibe", "Mistral Vibe"}},
    };
    for (const auto &[tool, texts] : tools) {
        EXPECT_EQ(SetupGuide::rawValue(tool), QString::fromUtf8(texts.first));
        EXPECT_EQ(SetupGuide::displayName(tool), QString::fromUtf8(texts.second));
        EXPECT_EQ(SetupGuide::toolFromRawValue(QString::fromUtf8(texts.first)), tool);
    }
    // The match is exact, upper and lower case included: "codex" is the raw value, "Codex" only
    // the name on screen.
    EXPECT_EQ(SetupGuide::toolFromRawValue(QStringLiteral("Codex")), std::nullopt);
}

TEST(SetupGuideTypes, JoinedNames) {
    // Commas part the names up to the last two, which "and" joins with no comma before it.
    const std::pair<QStringList, QString> cases[] = {
        {{}, ""},
        {{"Codex"}, "Codex"},
        {{"Claude Code", "Codex"}, "Claude Code and Codex"},
        {{"Claude Code", "Codex", "Mistral Vibe"}, "Claude Code, Codex and Mistral Vibe"},
    };
    for (const auto &[names, joined] : cases) {
        EXPECT_EQ(SetupGuide::joinedNames(names), joined);
    }
}

// The features' steps say what counts as set up: the nine keys among them, which the guide itself names none of.
TEST_F(SetupGuideTest, TheOfferRuleLooksAtTheSeenFlagAndTheNineKeys) {
    // Opened on sign-in, because a guide opened further on stores the seen flag, and that alone
    // would end the offer.
    const SetupGuide &offered = open(Step::signIn);
    EXPECT_TRUE(offered.shouldOffer()) << "an empty store";
    const QStringList nine{"soundCueSettings",       "paceNotificationsEnabled", "townInvitesEnabled",
                           "awsCostAlertsEnabled",   "dictationEnabled",         "dictationShortcut",
                           "dictationMicrophoneUID", "screensaverStyle",         "screensaverInviteDismissed"};
    QStringList keys = SetupGuide::setUpKeys(offered.definitions());
    QStringList sortedNine = nine;
    // Both lists are sorted since the order of the definitions does not matter here; a key named
    // twice or left out would still make them differ.
    keys.sort();
    sortedNine.sort();
    EXPECT_EQ(keys, sortedNine);
    defaults.setValue(QStringLiteral("exampleCount"), 1);
    EXPECT_TRUE(offered.shouldOffer()) << "a key no step names";
    // The same store, now judged by a key list passed in: once a step names the key, it counts.
    EXPECT_FALSE(SetupGuide::shouldOffer(defaults, {QStringLiteral("exampleCount")})) << "a new step's own key";
    defaults.remove(QStringLiteral("exampleCount"));
    // With false, 0 and an empty text among them, this shows that a key counts by being there,
    // whatever its value.
    const QVariant values[] = {true, false, QStringLiteral("text"), QString(), 0, 2.5, QByteArray("{}")};
    for (const QString &key : nine) {
        for (const QVariant &value : values) {
            defaults.setValue(key, value);
            EXPECT_FALSE(offered.shouldOffer()) << key.toStdString() << " = " << value.toString().toStdString();
            // Taken out again at once, so each key is shown to end the offer on its own.
            defaults.remove(key);
        }
    }
    EXPECT_TRUE(offered.shouldOffer());

    defaults.setValue(QStringLiteral("setupGuideSeen"), false);
    EXPECT_TRUE(offered.shouldOffer()) << "only a stored true counts as seen";
    defaults.setValue(QStringLiteral("setupGuideSeen"), QStringLiteral("true"));
    EXPECT_TRUE(offered.shouldOffer()) << "a text is not the Boolean";
    defaults.setValue(QStringLiteral("setupGuideSeen"), true);
    EXPECT_FALSE(offered.shouldOffer());
    // Removed so that the last check depends on `otherKey` alone.
    defaults.remove(QStringLiteral("setupGuideSeen"));
    defaults.setValue(QStringLiteral("otherKey"), true);
    EXPECT_TRUE(offered.shouldOffer()) << "keys of other features do not count";
}

// ---- Construction and start-up -----------------------------------------------------------------------------

TEST_F(SetupGuideTest, ConstructionReadsTheEnvironmentInOrderAndSetsTheInitialValues) {
    // Nearly all of these differ from the fake's initial values, so an answer the guide failed to
    // take over would show in the checks below.
    fake.awakeQuietMinutes = 25;
    fake.otherAwakeApps = {QStringLiteral("Caffeine")};
    fake.dictationEnabled = true;
    fake.selectedMicrophone = QStringLiteral("usb-mic");
    fake.paceAlertsEnabled = false;
    fake.screensaverStyle = ScreensaverStyle::den;
    fake.screensaverInstalled = true;
    fake.awsConnected = true;
    fake.awakeEnabled = false;
    SetupGuide made(fake.make(), Step::signIn);
    // The whole list is compared, so each function is read just once and in this order.
    // awakeEnabled is not in it, and neither are the tools, the band nor the notification
    // permission, which are not read at construction.
    EXPECT_EQ(fake.calls, (QStringList{"awakeQuietMinutes", "awakeAvailable", "otherAwakeApps", "dictationEnabled",
                                       "selectedMicrophone", "paceAlertsEnabled", "screensaverStyle",
                                       "screensaverInstalled", "screensaverAvailable", "awsConnected"}));
    EXPECT_EQ(made.step(), Step::signIn);
    EXPECT_FALSE(made.isApplying());
    EXPECT_EQ(made.problem(), std::nullopt);
    EXPECT_TRUE(made.outcomes().empty());
    // No value means not looked for yet; an empty map would mean that nothing was found.
    EXPECT_EQ(made.tools(), std::nullopt);
    EXPECT_TRUE(made.tracked().empty());
    const AwakeGuideState *awake = made.stateOf<AwakeGuideState>(Step::awake);
    ASSERT_NE(awake, nullptr);
    EXPECT_TRUE(awake->on()) << "whatever the current Awake setting";
    EXPECT_EQ(awake->quietMinutes(), 25);
    EXPECT_EQ(awake->otherApps(), QStringList{"Caffeine"});
    EXPECT_TRUE(dictationOf(made).on());
    EXPECT_EQ(dictationOf(made).microphoneUID(), QStringLiteral("usb-mic"));
    const AlertsGuideState *alerts = made.stateOf<AlertsGuideState>(Step::alerts);
    ASSERT_NE(alerts, nullptr);
    EXPECT_FALSE(alerts->on());
    EXPECT_EQ(alerts->permission(), std::nullopt);
    const ScreensaverGuideState *screensaver = made.stateOf<ScreensaverGuideState>(Step::screensaver);
    ASSERT_NE(screensaver, nullptr);
    EXPECT_EQ(screensaver->style(), ScreensaverStyle::den);
    EXPECT_TRUE(screensaver->installed());
    // Stays unset until the guide arrives on the Claude Code step.
    EXPECT_EQ(made.stateOf<ClaudeCodeGuideState>(Step::claudeCode)->band(), std::nullopt);
    const AWSGuideState *aws = made.stateOf<AWSGuideState>(Step::aws);
    ASSERT_NE(aws, nullptr);
    EXPECT_FALSE(aws->wantsSettings());
    EXPECT_TRUE(aws->connected());

    fake.selectedMicrophone.reset();
    // An unset microphone in the environment becomes an empty text in the step's state; the step
    // turns it back into an unset one when it stores the choice.
    EXPECT_EQ(dictationOf(SetupGuide(fake.make(), Step::signIn)).microphoneUID(), QString()) << "the system default";
}

TEST_F(SetupGuideTest, TheInitialPackIsTheFirstPackWhenOffTheMatchingPackOrCustomWhenOn) {
    ASSERT_FALSE(SoundPack::all().empty());
    // With sounds off the guide proposes the first pack, so pressing on without a choice switches
    // that one on.
    EXPECT_EQ(soundsOf(SetupGuide(fake.make(), Step::signIn)).packID(), SoundPack::all().front().id)
        << "nothing stored";

    SoundCueSettings settings = SoundCueSettings::defaults();
    settings.enabled = true;
    // Settings that are on and hold what a pack applies are recognised as that pack.
    settings.apply(SoundPack::all().at(2));
    storeSounds(settings);
    EXPECT_EQ(soundsOf(SetupGuide(fake.make(), Step::signIn)).packID(), SoundPack::all().at(2).id);

    // One cue that differs is enough: no pack matches any more, and the state says "custom".
    settings.cues[SoundCue::waiting].sound = tarnwick::SoundChoice::system(QStringLiteral("bell"));
    storeSounds(settings);
    EXPECT_EQ(soundsOf(SetupGuide(fake.make(), Step::signIn)).packID(), QStringLiteral("custom"));

    // The picks of one's own are still stored, but with sounds off they are passed over for the
    // first pack.
    settings.enabled = false;
    storeSounds(settings);
    EXPECT_EQ(soundsOf(SetupGuide(fake.make(), Step::signIn)).packID(), SoundPack::all().front().id);
}

TEST_F(SetupGuideTest, SetupGuideSeenIsWrittenPastSignInAtConstructionAndAtBeginAfterSignInNeverAtDone) {
    const QString seen = QStringLiteral("setupGuideSeen");
    {
        SetupGuide atSignIn(fake.make(), Step::signIn);
        EXPECT_FALSE(defaults.contains(seen));
        while (atSignIn.step() != Step::done) {
            // Completing a step also moves on, so this walks from sign-in to done without
            // beginAfterSignIn, the call that would store the flag.
            atSignIn.complete(Outcome::skipped());
        }
        EXPECT_FALSE(defaults.contains(seen)) << "reaching done writes nothing";
    }
    {
        SetupGuide again(fake.make(), Step::tools);
        EXPECT_EQ(defaults.boolValue(seen), true) << "a guide opened past sign-in writes it at once";
        EXPECT_EQ(fake.count("detectTools"), 0) << "the application starts detection itself";
    }
    // The guide in the block above stored the flag, and the next checks need it gone.
    defaults.remove(seen);

    // Each pair is installed, then connected. Codex is connected without being installed, the less
    // usual way to count as present.
    fake.detected = {
        {Tool::claudeCode, {true, false}}, {Tool::codex, {false, true}}, {Tool::mistralVibe, {false, false}}};
    SetupGuide &fresh = open(Step::signIn);
    EXPECT_FALSE(defaults.contains(seen));
    fresh.beginAfterSignIn();
    EXPECT_EQ(defaults.boolValue(seen), true);
    EXPECT_EQ(fresh.step(), Step::tools);
    // beginAfterSignIn starts the detection without handing back a task, so the test has to wait
    // for the result to appear.
    ASSERT_TRUE(waitUntil([&] { return fresh.tools().has_value(); }));
    EXPECT_EQ(fake.count("detectTools"), 1);
    EXPECT_EQ(*fresh.tools(), fake.detected);
    // Tracked begins with the tools that have at least one of the two flags; Mistral Vibe has
    // neither.
    EXPECT_EQ(fresh.tracked(), (std::set<Tool>{Tool::claudeCode, Tool::codex})) << "installed or connected";
}

TEST_F(SetupGuideTest, DetectionReplacesTrackedAndAnEmptyAnswerIsAnEmptyMap) {
    SetupGuide &made = open();
    // A tool the detection will not report, to show that its result replaces the earlier choice
    // and is not merged into it.
    made.setTracked({Tool::mistralVibe});
    runTask(made.start());
    ASSERT_TRUE(made.tools().has_value());
    // The map is there but empty: the detection ran and found nothing.
    EXPECT_TRUE(made.tools()->empty());
    EXPECT_TRUE(made.tracked().empty());
}

// ---- Navigation --------------------------------------------------------------------------------------------------

TEST_F(SetupGuideTest, BackIsOffOnToolsAndOnForClaudeCodeFromEitherFirstStep) {
    for (const Step &first : {Step::signIn, Step::tools}) {
        SetupGuide &made = open(first);
        if (first == Step::signIn) {
            // Brings the guide from sign-in to tools, so both rounds go on from the same step.
            made.beginAfterSignIn();
        }
        EXPECT_EQ(made.step(), Step::tools);
        EXPECT_FALSE(made.canGoBack());
        // Calling back where canGoBack is false must change nothing: the guide does not return to
        // sign-in.
        made.back();
        EXPECT_EQ(made.step(), Step::tools);
        made.advance();
        EXPECT_EQ(made.step(), Step::claudeCode);
        EXPECT_TRUE(made.canGoBack());
        made.back();
        EXPECT_EQ(made.step(), Step::tools);
    }
}

TEST_F(SetupGuideTest, AFeaturesStepIsWalkedWhereItsFeatureAddsItWhileItIsAvailable) {
    const CounterFeature counter(home.path());
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available);
        SetupGuide::Environment own;
        counter.addGuideStep(own);
        ASSERT_EQ(own.steps.size(), 1u);
        // Availability is a function of the definition and is called later by the guide, so the
        // loop's value is captured by copy.
        own.steps.front().available = [available](const SetupGuide &) { return available; };
        // A feature listed between the sounds and keep-awake; a key the guide has already is not taken twice.
        SetupGuide::Environment env = fake.make();
        // The environment's list holds only the features' steps: claudeCode is 0 and sounds is 1,
        // so index 2 falls right before awake.
        env.steps.insert(env.steps.begin() + 2, own.steps.front());
        for (const Step &taken : {Step::tools, Step::done, Step::sounds}) {
            SetupGuide::StepDefinition again;
            again.step = taken;
            // A title of its own, so a replaced definition would show up in the title checks
            // below. Tools and done are the guide's own keys, sounds is one a feature added
            // before.
            again.title = QStringLiteral("Again");
            env.addStep(again);
        }
        guide = std::make_unique<SetupGuide>(std::move(env), Step::tools);

        std::vector<Step> expected{Step::signIn, Step::tools, Step::claudeCode, Step::sounds};
        if (available) {
            expected.push_back(CounterFeature::step);
        }
        for (const Step &step :
             {Step::awake, Step::dictation, Step::alerts, Step::screensaver, Step::aws, Step::done}) {
            expected.push_back(step);
        }
        EXPECT_EQ(guide->steps(), expected);
        EXPECT_EQ(guide->title(Step::sounds), QStringLiteral("Sounds"));
        EXPECT_EQ(guide->title(Step::done), QString());
        while (guide->step() != Step::sounds) {
            guide->advance();
        }
        guide->advance();
        EXPECT_EQ(guide->step(), available ? CounterFeature::step : Step::awake);
        // The position counts from 1 and includes sign-in: signIn, tools, claudeCode and sounds
        // come first, so the next step is 5, whichever it is.
        EXPECT_EQ(guide->position(), 5);
        if (available) {
            // The counter's action records its own outcome through the guide, which then moves on
            // as it does for the built-in steps.
            press();
            EXPECT_EQ(outcome(CounterFeature::step), Outcome::on(QStringLiteral("Counted 1")));
            EXPECT_EQ(guide->step(), Step::awake);
            EXPECT_EQ(guide->position(), 6);
            guide->back();
            EXPECT_EQ(guide->step(), CounterFeature::step);
        }
    }
}

TEST_F(SetupGuideTest, TheAwakeStepIsWalkedOnlyWhereAwakeExists) {
    for (const bool available : {false, true}) {
        fake.awakeAvailable = available;
        // Stops on sounds, the step right before awake, and the availability is set before the
        // guide is made.
        SetupGuide &made = open(Step::tools, Step::sounds);
        EXPECT_EQ(made.steps().size(), available ? 10u : 9u);
        made.advance();
        EXPECT_EQ(made.step(), available ? Step::awake : Step::dictation);
        if (available) {
            made.advance();
        }
        EXPECT_EQ(made.step(), Step::dictation);
        // A step that is not walked is not counted either: dictation is the sixth step with awake
        // and the fifth without.
        EXPECT_EQ(made.position(), available ? 6 : 5);
        // Going back passes over the unavailable step in the same way as going forward.
        made.back();
        EXPECT_EQ(made.step(), available ? Step::awake : Step::sounds);
    }
    fake.awakeAvailable = true;
    SetupGuide &made = open(Step::tools, Step::done);
    // On the last step the position equals the number of steps.
    EXPECT_EQ(made.position(), 10);
}

TEST_F(SetupGuideTest, AdvanceClearsTheProblemAndStaysOnDone) {
    // A failing install is a simple way to get a problem: the guide stays on the step and shows
    // the text.
    fake.installFailure = QStringLiteral("disk full");
    SetupGuide &made = open(Step::tools, Step::screensaver);
    press();
    ASSERT_TRUE(made.problem().has_value());
    // Advancing leaves the failed step without trying it again, and the problem must not follow to
    // the next screen.
    made.advance();
    EXPECT_EQ(made.problem(), std::nullopt);
    EXPECT_EQ(made.step(), Step::aws);
    made.advance();
    EXPECT_EQ(made.step(), Step::done);
    made.advance();
    EXPECT_EQ(made.step(), Step::done);
    // Done has no action: the press ends at once and leaves no running state behind.
    press();
    EXPECT_EQ(made.step(), Step::done);
    EXPECT_FALSE(made.isApplying());
}

TEST_F(SetupGuideTest, PrimaryDoesNothingOnSignInOrDone) {
    SetupGuide &made = open(Step::signIn);
    // Sign-in is left through beginAfterSignIn, so the main action must neither move the guide nor
    // call the environment.
    press();
    EXPECT_EQ(made.step(), Step::signIn);
    EXPECT_FALSE(made.isApplying());
    EXPECT_TRUE(made.outcomes().empty());
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(SetupGuideTest, ArrivingOnAlertsAndClaudeCodeFetchesTheirStateOnce) {
    // One answer each, which the fake repeats. A second read would get the same value, so only the
    // call counts can reveal it.
    fake.permissions = {Permission::denied};
    fake.bandStates = {BandState{BandState::Kind::switchedOff, QStringLiteral("1.2")}};
    SetupGuide &made = open();
    made.advance();
    EXPECT_EQ(made.step(), Step::claudeCode);
    // Arriving starts the read without waiting for it, hence the wait here.
    ASSERT_TRUE(waitUntil([&] { return made.stateOf<ClaudeCodeGuideState>(Step::claudeCode)->band().has_value(); }));
    EXPECT_EQ(made.stateOf<ClaudeCodeGuideState>(Step::claudeCode)->band()->kind, BandState::Kind::switchedOff);
    // Leaving and coming back finds the state already known, so the count must stay at one.
    made.back();
    made.advance();
    EXPECT_EQ(fake.count("claudeCodeMod"), 1);

    while (made.step() != Step::alerts) {
        made.advance();
    }
    ASSERT_TRUE(waitUntil([&] { return made.stateOf<AlertsGuideState>(Step::alerts)->permission().has_value(); }));
    EXPECT_EQ(made.stateOf<AlertsGuideState>(Step::alerts)->permission(), Permission::denied);
    made.back();
    made.advance();
    EXPECT_EQ(fake.count("notificationPermission"), 1);
}

TEST_F(SetupGuideTest, SkippingAwsClearsWantsAWSSetByItsAction) {
    SetupGuide &made = open(Step::tools, Step::aws);
    // The fake has no AWS login here, so the action notes that the settings page is wanted and
    // finishes the step.
    press();
    EXPECT_TRUE(made.stateOf<AWSGuideState>(Step::aws)->wantsSettings());
    EXPECT_EQ(made.step(), Step::done);
    made.back();
    EXPECT_EQ(made.step(), Step::aws);
    // Skipping replaces the outcome recorded by the press and takes back the wish for the settings
    // page.
    made.complete(Outcome::skipped());
    EXPECT_FALSE(made.stateOf<AWSGuideState>(Step::aws)->wantsSettings());
    EXPECT_EQ(outcome(Step::aws), Outcome::skipped());
    EXPECT_EQ(made.step(), Step::done);
}

TEST_F(SetupGuideTest, WhileAnActionRunsPrimaryCompleteAndBackDoNothing) {
    // The first state answers the read on arrival, the second the check after the band was added.
    fake.bandStates = {BandState{BandState::Kind::notInstalled, {}}, BandState{BandState::Kind::installed, {}}};
    SetupGuide &made = open(Step::tools, Step::claudeCode);
    // The arrival's read must be over by now. Otherwise the action would read the state itself
    // first, and the call lists below would begin with claudeCodeMod.
    ASSERT_TRUE(made.stateOf<ClaudeCodeGuideState>(Step::claudeCode)->band().has_value());
    ASSERT_TRUE(made.canGoBack());
    fake.gate.closed = true;
    fake.calls.clear();
    // Not run through `press`, which would wait for the end. The action stops at the closed gate
    // inside addClaudeCodeMod, and the task is kept to be finished below.
    auto running = made.primary();
    EXPECT_TRUE(made.isApplying());
    EXPECT_FALSE(made.canGoBack());
    // This second press comes back although the gate is still closed: it does nothing and does not
    // wait for the first.
    runTask(made.primary());
    made.complete(Outcome::skipped());
    made.back();
    EXPECT_EQ(made.step(), Step::claudeCode);
    EXPECT_TRUE(made.outcomes().empty());
    EXPECT_EQ(fake.calls, QStringList{"addClaudeCodeMod"});
    // Opened before the task is run to its end, as it could not finish otherwise.
    fake.gate.open();
    runTask(std::move(running));
    EXPECT_FALSE(made.isApplying());
    EXPECT_EQ(made.step(), Step::sounds);
    EXPECT_EQ(outcome(Step::claudeCode), Outcome::on(QStringLiteral("Band added")));
    // One add and one check in all: the press, the skip and the step back made meanwhile left no
    // trace.
    EXPECT_EQ(fake.calls, (QStringList{"addClaudeCodeMod", "claudeCodeMod"}));
}

// ---- Tools ----------------------------------------------------------------------------------------------------------

TEST_F(SetupGuideTest, ToolsConnectTrackedOnesAndDisconnectUntrackedOnesInToolOrder) {
    // One tool to connect, one to disconnect and one that is absent, each pair being installed,
    // then connected.
    fake.detected = {
        {Tool::claudeCode, {true, false}}, {Tool::codex, {true, true}}, {Tool::mistralVibe, {false, false}}};
    SetupGuide &made = open();
    runTask(made.start());
    // Set after the detection, which would replace the choice.
    made.setTracked({Tool::claudeCode, Tool::mistralVibe});
    fake.calls.clear();
    press();
    // The blank in "Tool " keeps the lines of connectTool and disconnectTool and leaves out
    // detectTools and the next screen's claudeCodeMod.
    EXPECT_EQ(fake.calls.filter(QStringLiteral("Tool ")),
              (QStringList{"connectTool claude-code", "disconnectTool codex"}))
        << "Mistral Vibe is tracked but not installed: left alone";
    // The guide updates its own map from what succeeded, without detecting again: Claude Code is
    // now connected, and Codex stays installed but is no longer connected.
    EXPECT_EQ(*made.tools(), (SetupGuide::ToolMap{{Tool::claudeCode, {true, true}},
                                                  {Tool::codex, {true, false}},
                                                  {Tool::mistralVibe, {false, false}}}));
    // Names the tools that are tracked and connected, so Mistral Vibe is left out although it is
    // tracked.
    EXPECT_EQ(outcome(Step::tools), Outcome::on(QStringLiteral("Claude Code")));
    EXPECT_EQ(made.step(), Step::claudeCode);
}

// The app's own failure texts are whole sentences: the problem line never shows two full stops.
TEST_F(SetupGuideTest, AFailureThatIsASentenceKeepsOneFullStop) {
    fake.detected = {
        {Tool::claudeCode, {true, false}}, {Tool::codex, {false, false}}, {Tool::mistralVibe, {false, false}}};
    // The text ends in a full stop of its own, so the guide must add none before "Try again"; the
    // next test has "refused", which does get one.
    fake.connectFailures[Tool::claudeCode] = QStringLiteral("Not signed in. Sign out and sign in again.");
    SetupGuide &made = open();
    runTask(made.start());
    press();
    EXPECT_EQ(made.problem(), QStringLiteral("Couldn't connect Claude Code: Not signed in. Sign out and sign in "
                                             "again. Try again, or skip and add it later in Settings."));
    EXPECT_EQ(made.step(), Step::tools);
}

TEST_F(SetupGuideTest, AFailedConnectionNamesOnlyThatToolAndARetryTriesOnlyIt) {
    // All three are installed and so tracked from the start; Claude Code is connected already and
    // needs no call.
    fake.detected = {
        {Tool::claudeCode, {true, true}}, {Tool::codex, {true, false}}, {Tool::mistralVibe, {true, false}}};
    fake.connectFailures[Tool::codex] = QStringLiteral("refused");
    SetupGuide &made = open();
    runTask(made.start());
    fake.calls.clear();
    press();
    // Codex fails first, and Mistral Vibe is still tried: one failure does not end the round.
    EXPECT_EQ(fake.calls, (QStringList{"connectTool codex", "connectTool mistral-vibe"}));
    EXPECT_EQ(made.problem(),
              QStringLiteral("Couldn't connect Codex: refused. Try again, or skip and add it later in Settings."));
    EXPECT_EQ(made.tools()->at(Tool::mistralVibe), (SetupGuide::ToolPresence{true, true}));
    EXPECT_EQ(made.tools()->at(Tool::codex), (SetupGuide::ToolPresence{true, false}));
    // Nothing is recorded while a tracked tool is unconnected, though another tool did connect.
    EXPECT_EQ(outcome(Step::tools), std::nullopt);
    EXPECT_EQ(made.step(), Step::tools);
    EXPECT_FALSE(made.isApplying());

    // The retry works from the updated map, where Mistral Vibe is connected, so Codex is the only
    // one left to do.
    fake.connectFailures.clear();
    fake.calls.clear();
    press();
    EXPECT_EQ(fake.calls.filter(QStringLiteral("Tool ")), QStringList{"connectTool codex"});
    // Lists all the tracked tools, not just the one connected by this press.
    EXPECT_EQ(outcome(Step::tools), Outcome::on(QStringLiteral("Claude Code, Codex and Mistral Vibe")));
    EXPECT_EQ(made.problem(), std::nullopt);
}

TEST_F(SetupGuideTest, NothingTrackedIsNoneTrackedWithoutAnyCallAndNoDetectionRecordsNothing) {
    // Neither tool is present, so the detection tracks nothing, and the press has nothing to
    // connect or disconnect.
    fake.detected = {{Tool::claudeCode, {false, false}}, {Tool::codex, {false, false}}};
    SetupGuide &made = open();
    runTask(made.start());
    fake.calls.clear();
    press();
    EXPECT_EQ(fake.calls, QStringList{"claudeCodeMod"}) << "only the next screen's prefetch";
    EXPECT_EQ(outcome(Step::tools), Outcome::off(QStringLiteral("None tracked")));

    // Opened without start, so there is no map at all. That records nothing, whereas a detection
    // that found nothing records "None tracked".
    SetupGuide &undetected = open();
    press();
    EXPECT_TRUE(undetected.outcomes().empty());
    EXPECT_EQ(undetected.step(), Step::claudeCode) << "moves on";
}

// ---- Claude Code band --------------------------------------------------------------------------------------------

TEST_F(SetupGuideTest, TheBandStepByState) {
    using Kind = BandState::Kind;
    // One row is one press. The states are handed out in order: the first to the read that decides
    // what to do, the second to the check after adding. Each row expects either an outcome, and
    // the guide moves on, or a problem, and it stays.
    struct Case {
        const char *name;
        std::deque<BandState> states;
        std::optional<QString> addFailure;
        QStringList calls;
        std::optional<Outcome> outcome;
        std::optional<QString> problem;
    };
    const QString unconfirmed = QStringLiteral(
        "Claude Code didn't confirm the band was added. Try again, or skip and add it in Settings, Tools.");
    // Installed, claude missing and not bundled are settled by one read. Switched off and not
    // installed lead to an add and a second read, and only a state of installed counts as
    // confirmed then. When the add itself throws, there is no second read.
    const Case cases[] = {
        {"installed", {{Kind::installed, "2.0"}}, {}, {"claudeCodeMod"}, Outcome::on("Band added"), {}},
        {"claude missing",
         {{Kind::claudeMissing, {}}},
         {},
         {"claudeCodeMod"},
         Outcome::off("The claude command was not found"),
         {}},
        {"not bundled", {{Kind::notBundled, {}}}, {}, {"claudeCodeMod"}, Outcome::skipped(), {}},
        {"switched off, then on",
         {{Kind::switchedOff, "2.0"}, {Kind::installed, "2.0"}},
         {},
         {"claudeCodeMod", "addClaudeCodeMod", "claudeCodeMod"},
         Outcome::on("Band added"),
         {}},
        {"not installed, then installed",
         {{Kind::notInstalled, {}}, {Kind::installed, {}}},
         {},
         {"claudeCodeMod", "addClaudeCodeMod", "claudeCodeMod"},
         Outcome::on("Band added"),
         {}},
        {"switched off and not confirmed",
         {{Kind::switchedOff, {}}, {Kind::switchedOff, {}}},
         {},
         {"claudeCodeMod", "addClaudeCodeMod", "claudeCodeMod"},
         {},
         unconfirmed},
        {"adding failed",
         {{Kind::notInstalled, {}}},
         QStringLiteral("Claude Code said: no marketplace"),
         {"claudeCodeMod", "addClaudeCodeMod"},
         {},
         QStringLiteral("Claude Code said: no marketplace")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // Opened on the band step, so no prefetch has read the state: the action reads it first.
        fake.bandStates = row.states;
        // Set for each row, empty ones too, so that no failure is carried over from the row
        // before.
        fake.addFailure = row.addFailure;
        open(Step::claudeCode);
        press();
        // The whole list is compared, so an extra read or an add that was not needed fails the
        // row.
        EXPECT_EQ(fake.calls, row.calls);
        EXPECT_EQ(outcome(Step::claudeCode), row.outcome);
        EXPECT_EQ(guide->problem(), row.problem);
        EXPECT_EQ(guide->step(), row.problem ? Step::claudeCode : Step::sounds);
    }
}

// ---- Sounds --------------------------------------------------------------------------------------------------------

TEST_F(SetupGuideTest, SoundsOffBeforeWithNoTrackedToolGoToClaudeCodeAlone) {
    const SoundPack &pack = SoundPack::all().front();
    // The guide is opened without a detection, so no tool is tracked and the step falls back to
    // Claude Code.
    SetupGuide &made = open(Step::tools, Step::sounds);
    EXPECT_EQ(soundsOf(made).packID(), pack.id);
    press();
    const SoundCueSettings saved = SoundCueSettings::load(defaults);
    EXPECT_TRUE(saved.enabled);
    EXPECT_EQ(saved.tools, std::set<SoundTool>{SoundTool::claude});
    // The user chose nothing: the pack proposed at construction is the one stored.
    EXPECT_EQ(saved.packInUse(), pack);
    EXPECT_EQ(outcome(Step::sounds), Outcome::on(pack.name + QStringLiteral(" pack in Claude Code")));
    EXPECT_EQ(made.step(), Step::awake);
}

TEST_F(SetupGuideTest, SoundsOffBeforeTakeTheTrackedToolsThatArePresent) {
    // Claude Code is absent, Codex only installed and Mistral Vibe only connected; either flag is
    // enough to be given sounds.
    fake.detected = {
        {Tool::claudeCode, {false, false}}, {Tool::codex, {true, false}}, {Tool::mistralVibe, {false, true}}};
    SetupGuide &made = open(Step::tools);
    runTask(made.start());
    // Claude Code is tracked on purpose although it is absent, and must be missing from the stored
    // tools.
    made.setTracked({Tool::codex, Tool::mistralVibe, Tool::claudeCode});
    while (made.step() != Step::sounds) {
        // Goes past the tools step without pressing it, as its action would connect Codex and
        // change the map.
        made.advance();
    }
    const SoundPack &pack = SoundPack::all().at(1);
    // Previewing is also how a pack is chosen: it sets the state's packID, which the action then
    // applies.
    soundsOf(made).previewSound(pack.id);
    press();
    EXPECT_EQ(SoundCueSettings::load(defaults).tools, (std::set<SoundTool>{SoundTool::codex, SoundTool::vibe}));
    EXPECT_EQ(outcome(Step::sounds), Outcome::on(pack.name + QStringLiteral(" pack in Codex and Mistral Vibe")));
}

TEST_F(SetupGuideTest, SoundsThatWereOnKeepTheirToolsAndOwnPicksStay) {
    SoundCueSettings before = SoundCueSettings::defaults();
    before.enabled = true;
    // Neither all the tools nor the Claude Code fallback, so it shows that the stored choice is
    // kept. The outcome names Claude Code first, whatever the order here.
    before.tools = {SoundTool::vibe, SoundTool::claude};
    before.cues[SoundCue::waiting].sound = tarnwick::SoundChoice::system(QStringLiteral("bell"));
    storeSounds(before);
    // The raw bytes are kept and compared after the press, so even a rewrite that loads as equal
    // settings but is stored differently would show.
    const QByteArray stored = *defaults.dataValue(QStringLiteral("soundCueSettings"));
    SetupGuide &made = open(Step::tools, Step::sounds);
    ASSERT_EQ(soundsOf(made).packID(), QStringLiteral("custom"));
    press();
    EXPECT_EQ(*defaults.dataValue(QStringLiteral("soundCueSettings")), stored);
    EXPECT_FALSE(home.exists(QStringLiteral(".claude/settings.json"))) << "unchanged settings install nothing";
    EXPECT_EQ(outcome(Step::sounds), Outcome::on(QStringLiteral("Your own picks in Claude Code and Mistral Vibe")));

    // A pack chosen now keeps the tools that were on.
    const SoundPack &pack = SoundPack::all().back();
    // The press moved on to awake; going back reuses the same guide and its state for a second
    // choice.
    made.back();
    soundsOf(made).previewSound(pack.id);
    press();
    const SoundCueSettings after = SoundCueSettings::load(defaults);
    EXPECT_EQ(after.tools, before.tools);
    EXPECT_EQ(after.packInUse(), pack);
    EXPECT_EQ(outcome(Step::sounds), Outcome::on(pack.name + QStringLiteral(" pack in Claude Code and Mistral Vibe")));
}

TEST_F(SetupGuideTest, NoSoundsSwitchesThemOffAndUnchangedOffSettingsAreNotSaved) {
    SetupGuide &made = open(Step::tools, Step::sounds);
    // No pack means no sounds. They are off already, so the settings do not change and are not
    // written.
    soundsOf(made).previewSound(std::nullopt);
    press();
    EXPECT_FALSE(defaults.contains(QStringLiteral("soundCueSettings"))) << "off stays off: nothing to save";
    EXPECT_EQ(outcome(Step::sounds), Outcome::off(QStringLiteral("No sounds")));

    // Now sounds are on, so that switching them off is a change and has to be stored.
    SoundCueSettings on = SoundCueSettings::defaults();
    on.enabled = true;
    storeSounds(on);
    SetupGuide &again = open(Step::tools, Step::sounds);
    // An id that belongs to no pack is treated like no choice at all: the sounds go off.
    soundsOf(again).previewSound(QStringLiteral("no-such-pack"));
    press();
    EXPECT_FALSE(SoundCueSettings::load(defaults).enabled) << "saved switched off";
    EXPECT_EQ(outcome(Step::sounds), Outcome::off(QStringLiteral("No sounds")));
}

TEST_F(SetupGuideTest, AFailedHookWriteIsTheFirstFailingToolsOutcome) {
    // Claude Code's settings file cannot be parsed, and Claude Code is the tool the step falls
    // back to, so writing its hooks fails.
    home.write(QStringLiteral(".claude/settings.json"), "not json");
    SetupGuide &made = open(Step::tools, Step::sounds);
    press();
    // Taken from the installer's own failure, so the test follows any change to the wording.
    const QString text = SoundCueInstaller::Failure(SoundCueInstaller::Failure::Kind::unreadableSettings).userText();
    EXPECT_EQ(outcome(Step::sounds), Outcome::failed(QStringLiteral("Claude Code: ") + text));
    // The failure is kept as the step's outcome and not as a problem, which would hold the guide
    // on this screen.
    EXPECT_EQ(made.problem(), std::nullopt);
    EXPECT_EQ(made.step(), Step::awake) << "the sounds step always moves on";
}

TEST_F(SetupGuideTest, APreviewPlaysThePacksFirstCueAtTheSettingsVolumeAndAnUnknownIdPlaysNothing) {
    SoundCueSettings settings = SoundCueSettings::defaults();
    settings.volume = 0.5;
    settings.cues[SoundCue::sessionStart].level = 0.4;
    // The cue is switched off as well: a preview must play it all the same, since the user is
    // asking to hear it.
    settings.cues[SoundCue::sessionStart].on = false;
    storeSounds(settings);
    SetupGuide &made = open(Step::tools, Step::sounds);
    const SoundPack &pack = SoundPack::all().at(3);
    soundsOf(made).previewSound(pack.id);
    EXPECT_EQ(soundsOf(made).packID(), pack.id);
    ASSERT_EQ(fake.previews.size(), 1u);
    // The pack's first sound goes with sessionStart, the cue whose level was set above.
    EXPECT_EQ(fake.previews[0].first.sound, tarnwick::SoundChoice::pemble(pack.ids.at(0)));
    EXPECT_TRUE(fake.previews[0].first.random);
    // The overall volume times the cue's own level, 0.5 * 0.4 = 0.2.
    EXPECT_DOUBLE_EQ(fake.previews[0].second, 0.5 * 0.4);
    EXPECT_EQ(soundsOf(made).selectedPack(), pack);
    EXPECT_EQ(SoundCueSettings::load(defaults), settings) << "a preview saves nothing";

    soundsOf(made).previewSound(QStringLiteral("no-such-pack"));
    // The id is kept as it was given, although no pack answers to it, so selectedPack is empty and
    // nothing plays.
    EXPECT_EQ(soundsOf(made).packID(), QStringLiteral("no-such-pack"));
    EXPECT_EQ(soundsOf(made).selectedPack(), std::nullopt);
    // "custom" means the user's own picks and is no pack either, so it has nothing to preview.
    soundsOf(made).previewSound(QStringLiteral("custom"));
    soundsOf(made).previewSound(std::nullopt);
    EXPECT_EQ(soundsOf(made).packID(), std::nullopt);
    EXPECT_EQ(fake.previews.size(), 1u);
}

// ---- Awake, dictation, alerts -------------------------------------------------------------------------------------

TEST_F(SetupGuideTest, AwakeStoresOnlyAChangeAndSaysTheMinutes) {
    // The step starts switched on with the stored minutes. With 30 and on stored already, pressing
    // changes nothing and setAwake is not called.
    fake.awakeEnabled = true;
    fake.awakeQuietMinutes = 30;
    SetupGuide &made = open(Step::tools, Step::awake);
    press();
    EXPECT_EQ(fake.calls.filter(QStringLiteral("setAwake")), QStringList());
    EXPECT_EQ(outcome(Step::awake), Outcome::on(QStringLiteral("While agents work, then 30 minutes")));

    made.back();
    made.stateOf<AwakeGuideState>(Step::awake)->setOn(false);
    press();
    // The minutes go along unchanged when the switch goes off, so the 30 is still there for the
    // next time.
    EXPECT_EQ(fake.calls.filter(QStringLiteral("setAwake")), QStringList{"setAwake off 30"});
    EXPECT_EQ(outcome(Step::awake), Outcome::off(QStringLiteral("Off")));
}

TEST_F(SetupGuideTest, DictationSetsTheMicrophoneFirstAndOnlyWhenSwitchedOn) {
    // `storedOn` and `storedMicrophone` are what the application has, `on` and `microphone` what
    // the user picks. An empty microphone is the system default, and `setters` lists the expected
    // writes in order.
    struct Case {
        const char *name;
        bool storedOn;
        std::optional<QString> storedMicrophone;
        bool on;
        QString microphone;
        QStringList setters;
        Outcome outcome;
    };
    const Case cases[] = {
        {"switched on with a microphone",
         false,
         {},
         true,
         "usb-2",
         {"setMicrophone usb-2", "setDictationEnabled on"},
         Outcome::on("On")},
        {"on, back to the default",
         true,
         QStringLiteral("usb-2"),
         true,
         "",
         {"setMicrophone (default)"},
         Outcome::on("On")},
        {"on, nothing changed", true, QStringLiteral("usb-2"), true, "usb-2", {}, Outcome::on("On")},
        {"switched off with a microphone chosen",
         true,
         {},
         false,
         "usb-3",
         {"setDictationEnabled off"},
         Outcome::off("Off")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        fake.dictationEnabled = row.storedOn;
        fake.selectedMicrophone = row.storedMicrophone;
        // Opened after the stored values are set, because the step reads them at construction.
        SetupGuide &made = open(Step::tools, Step::dictation);
        dictationOf(made).setOn(row.on);
        dictationOf(made).setMicrophoneUID(row.microphone);
        press();
        // Keeps just the writes. The list comparison also fixes their order: the microphone is
        // stored before dictation is switched on. In the last row "usb-3" is dropped, since the
        // step ends switched off.
        EXPECT_EQ(fake.calls.filter(QStringLiteral("set")), row.setters);
        EXPECT_EQ(outcome(Step::dictation), row.outcome);
        EXPECT_EQ(made.step(), Step::alerts);
    }
}

TEST_F(SetupGuideTest, AlertsByPermission) {
    // `reads` and `requests` are the calls made by the press alone. With alerts on, the permission
    // is read twice whether or not the user is asked; with alerts off, it is not read at all.
    struct Case {
        const char *name;
        bool on;
        std::deque<Permission> permissions;
        int reads;
        int requests;
        Outcome outcome;
    };
    // Only notAsked leads to a request. An answer that is still undecided afterwards counts as on,
    // while denied and unavailable are recorded as failed; even then the guide moves on.
    const Case cases[] = {
        {"off", false, {Permission::allowed}, 0, 0, Outcome::off("Off")},
        {"allowed", true, {Permission::allowed}, 2, 0, Outcome::on("On")},
        {"not asked, then allowed", true, {Permission::notAsked, Permission::allowed}, 2, 1, Outcome::on("On")},
        {"not asked, still not decided", true, {Permission::notAsked}, 2, 1, Outcome::on("On")},
        {"denied",
         true,
         {Permission::denied},
         2,
         0,
         Outcome::failed("On, but notifications are off for Tarnwick in the desktop's notification settings")},
        {"no notification server",
         true,
         {Permission::unavailable},
         2,
         0,
         Outcome::failed("On, but notifications aren't available: no notification server is running.")},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The first row's press switches the alerts off in the fake, so each row starts again from
        // on.
        fake.paceAlertsEnabled = true;
        fake.permissions = {Permission::allowed};
        SetupGuide &made = open(Step::tools, Step::screensaver);
        made.back(); // on alerts, its prefetch done
        // Queued only after the arrival's read. Had notAsked and allowed been there earlier, that
        // read would have used up notAsked, and the press would find allowed and ask nobody.
        fake.permissions = row.permissions;
        fake.calls.clear();
        made.stateOf<AlertsGuideState>(Step::alerts)->setOn(row.on);
        press();
        EXPECT_EQ(fake.count("notificationPermission"), row.reads);
        EXPECT_EQ(fake.count("requestNotificationPermission"), row.requests);
        // The rows that stay on have nothing to store, so only the first row writes.
        EXPECT_EQ(fake.count("setPaceAlertsEnabled off"), row.on ? 0 : 1);
        EXPECT_EQ(outcome(Step::alerts), row.outcome);
        if (row.reads > 0) {
            // The state shows the last answer, that of the second read, and not the one fetched on
            // arrival.
            EXPECT_EQ(made.stateOf<AlertsGuideState>(Step::alerts)->permission(), row.permissions.back());
        }
        EXPECT_EQ(made.step(), Step::screensaver);
    }
}

// ---- Screen saver and AWS ---------------------------------------------------------------------------------------

TEST_F(SetupGuideTest, TheScreensaverStepStoresTheDesignInstallsAndRecordsItsTitle) {
    SetupGuide &made = open(Step::tools, Step::screensaver);
    // Differs from the fake's matrix, so there is a change to store.
    made.stateOf<ScreensaverGuideState>(Step::screensaver)->setStyle(ScreensaverStyle::leaderboard);
    press();
    // The order is fixed: compare with the stored design, store the new one, see whether the saver
    // is installed, install it, then ask again. That last read is what the step shows as
    // installed.
    EXPECT_EQ(fake.calls, (QStringList{"screensaverStyle", "setScreensaverStyle leaderboard", "screensaverInstalled",
                                       "installScreensaver", "screensaverInstalled"}));
    EXPECT_TRUE(made.stateOf<ScreensaverGuideState>(Step::screensaver)->installed());
    EXPECT_EQ(outcome(Step::screensaver), Outcome::on(QStringLiteral("Leaderboard")));

    fake.screensaverInstalled = true;
    // The same design the new guide takes over at construction, so neither the design nor the
    // install needs a write.
    fake.screensaverStyle = ScreensaverStyle::matrix;
    SetupGuide &installed = open(Step::tools, Step::screensaver);
    press();
    EXPECT_EQ(fake.count("installScreensaver"), 0);
    EXPECT_EQ(fake.count("setScreensaverStyle matrix"), 0);
    // The outcome carries the design's title, not its raw value "matrix".
    EXPECT_EQ(outcome(Step::screensaver), Outcome::on(QStringLiteral("Token rain")));
    EXPECT_EQ(installed.step(), Step::aws);
}

TEST_F(SetupGuideTest, AFailedInstallIsAProblemAndAnUnavailableSaverIsSkippedWithoutCalls) {
    fake.installFailure = QStringLiteral("The saver folder is a file.");
    SetupGuide &made = open(Step::tools, Step::screensaver);
    made.stateOf<ScreensaverGuideState>(Step::screensaver)->setStyle(ScreensaverStyle::den);
    press();
    // The failure's text ends in its own full stop, and the guide adds no second one.
    EXPECT_EQ(made.problem(), QStringLiteral("Couldn't install it: The saver folder is a file."));
    EXPECT_FALSE(made.stateOf<ScreensaverGuideState>(Step::screensaver)->installed());
    EXPECT_EQ(outcome(Step::screensaver), std::nullopt);
    // The design is stored before the install is tried and is not taken back when that fails, so a
    // retry has only the install left.
    EXPECT_EQ(fake.screensaverStyle, ScreensaverStyle::den) << "the design is already stored";
    EXPECT_EQ(made.step(), Step::screensaver);

    // Read at construction, so it is set before the next guide is made. An unavailable saver is
    // still walked, unlike an unavailable awake step, but pressing its button records skipped.
    fake.screensaverAvailable = false;
    SetupGuide &unavailable = open(Step::tools, Step::screensaver);
    press();
    // The action goes by what was read at construction and asks nothing again; the install
    // failure, still set in the fake, is not met.
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_EQ(outcome(Step::screensaver), Outcome::skipped());
    EXPECT_EQ(unavailable.step(), Step::aws);
}

TEST_F(SetupGuideTest, AwsWantsTheSettingsPageOnlyWithoutALogin) {
    for (const bool connected : {true, false}) {
        // Set before opening, as the guide reads the login while it is built and the press does
        // not ask again.
        fake.awsConnected = connected;
        SetupGuide &made = open(Step::tools, Step::aws);
        press();
        EXPECT_EQ(made.stateOf<AWSGuideState>(Step::aws)->wantsSettings(), !connected);
        // Both cases are recorded as on; only the text and the wish for the settings page tell
        // them apart.
        EXPECT_EQ(outcome(Step::aws),
                  Outcome::on(connected ? QStringLiteral("Connected") : QStringLiteral("Settings opens on AWS next")));
        EXPECT_TRUE(fake.calls.isEmpty());
    }
}
