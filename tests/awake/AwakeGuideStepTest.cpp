// The setup guide's Stay-awake step over a real Awake model: offered while the model is there, its switch and
// quiet minutes are the model's settings, the other programs holding sleep off are named once each, and the
// guide built over it walks ten steps.
#include "awake/AwakeGuideStep.h"

#include "awake/AwakeModel.h"
#include "platform/Preferences.h"
#include "setup/SetupGuide.h"

#include "FakeGuideEnvironment.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// The reason is the same for every entry and the time is left null, so cases differ by id and name
// alone.
AwakeOther other(const QString &id, const QString &name) {
    return AwakeOther{id, name, QStringLiteral("Asked the computer not to sleep"), QDateTime()};
}

} // namespace

// A repeated program keeps its first place, so VLC, VLC, Caffeine gives VLC, Caffeine. One without
// a name is shown by its id.
TEST(AwakeGuideStep, NamesEachOtherProgramOnceInOrder) {
    const struct {
        const char *what;
        QList<AwakeOther> others;
        QStringList names;
    } cases[] = {
        {"none", {}, {}},
        {"one", {other(QStringLiteral("caffeine"), QStringLiteral("Caffeine"))}, {QStringLiteral("Caffeine")}},
        {"two processes of one program",
         {other(QStringLiteral("vlc"), QStringLiteral("VLC")), other(QStringLiteral("vlc"), QStringLiteral("VLC")),
          other(QStringLiteral("caffeine"), QStringLiteral("Caffeine"))},
         {QStringLiteral("VLC"), QStringLiteral("Caffeine")}},
        {"a program without a name", {other(QStringLiteral("pid-42"), QString())}, {QStringLiteral("pid-42")}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(AwakeGuideStep::otherNames(c.others), c.names) << c.what;
    }
}

// One Access object is used throughout: it reads the model afresh on each call, writes through to
// it, and must notice when the model is destroyed.
TEST(AwakeGuideStep, TheStepFollowsTheModelAndAnswersTheDefaultsOnceItIsGone) {
    auto model = std::make_unique<AwakeModel>();
    AwakeSettings settings = model->settings();
    settings.agents = false;
    settings.quietMinutes = 5;
    model->setSettings(settings);
    model->setOthers({other(QStringLiteral("caffeine"), QStringLiteral("Caffeine")),
                      other(QStringLiteral("caffeine"), QStringLiteral("Caffeine"))});

    const AwakeGuideState::Access access = AwakeGuideStep::over(model.get());
    EXPECT_TRUE(access.available());
    EXPECT_FALSE(access.enabled());
    EXPECT_EQ(access.quietMinutes(), 5);
    EXPECT_EQ(access.otherApps(), QStringList{QStringLiteral("Caffeine")});

    // Switch and minutes go in together, and the same Access then reads the new state.
    access.set(true, 30);
    EXPECT_TRUE(model->settings().agents);
    EXPECT_EQ(model->settings().quietMinutes, 30);
    EXPECT_TRUE(access.enabled());

    // Destroys the model while the Access lives on, as happens when a guide outlasts it.
    model.reset();
    EXPECT_FALSE(access.available());
    EXPECT_FALSE(access.enabled());
    // The fallback is whatever a fresh AwakeSettings holds, so the test follows a changed default.
    // The cast bridges the setting's wider integer and the int the step answers.
    EXPECT_EQ(access.quietMinutes(), static_cast<int>(AwakeSettings().quietMinutes));
    EXPECT_TRUE(access.otherApps().isEmpty());
    access.set(false, 5); // nothing to change, and no crash

    EXPECT_FALSE(AwakeGuideStep::over(nullptr).available());
}

TEST(AwakeGuideStep, AGuideOverTheModelWalksTheAwakeStep) {
    TempHome home;
    // The preferences live in the temporary home, which keeps the test away from the user's own.
    // They are declared before the fake environment that points at them, so they outlive it.
    platform::Preferences defaults(home.file(QStringLiteral(".config/Tarnwick/preferences.json")));
    FakeGuideEnvironment fake;
    fake.defaults = &defaults;
    fake.home = home.path();
    AwakeModel model;
    model.setOthers({other(QStringLiteral("caffeine"), QStringLiteral("Caffeine"))});
    SetupGuide::Environment env = fake.make();
    // The model's step in the fake's place of it.
    for (SetupGuide::StepDefinition &step : env.steps) {
        if (step.step == SetupGuide::Step::awake) {
            // Replaced in place, so the step keeps its position and the guide its number of steps.
            step = AwakeGuideStep::definition(AwakeGuideStep::over(&model));
        }
    }

    SetupGuide guide(env, SetupGuide::Step::tools);
    const std::vector<SetupGuide::Step> steps = guide.steps();
    // The guide is opened at the tools step, yet steps() still lists all ten.
    EXPECT_EQ(steps.size(), 10u);
    EXPECT_NE(std::find(steps.begin(), steps.end(), SetupGuide::Step::awake), steps.end());
    const AwakeGuideState *state = guide.stateOf<AwakeGuideState>(SetupGuide::Step::awake);
    // An assertion, since the lines below dereference the state.
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->isAvailable());
    EXPECT_EQ(state->otherApps(), QStringList{QStringLiteral("Caffeine")});
}
