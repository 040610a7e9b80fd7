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

// Only the id and the name vary between the entries made here; the reason text is fixed and the
// time is a null QDateTime, so the cases can differ in nothing else.
AwakeOther other(const QString &id, const QString &name) {
    return AwakeOther{id, name, QStringLiteral("Asked the computer not to sleep"), QDateTime()};
}

} // namespace

// Pins three rules of otherNames: a repeated program is named once, at the place it first appears;
// the order is that of the input, not the alphabet (VLC, VLC, Caffeine gives VLC, Caffeine); and
// an entry with an empty name is shown by its id.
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

TEST(AwakeGuideStep, TheStepFollowsTheModelAndAnswersTheDefaultsOnceItIsGone) {
    // Held by a unique_ptr so that the test can destroy the model while the environment's
    // functions live on.
    auto model = std::make_unique<AwakeModel>();
    AwakeSettings settings = model->settings();
    // Both values differ from the true and 30 sent through setAwake below, so each check there
    // proves that a write arrived.
    settings.agents = false;
    settings.quietMinutes = 5;
    model->setSettings(settings);
    model->setOthers({other(QStringLiteral("caffeine"), QStringLiteral("Caffeine")),
                      other(QStringLiteral("caffeine"), QStringLiteral("Caffeine"))});

    SetupGuide::Environment env;
    AwakeGuideStep::wire(env, model.get());
    EXPECT_TRUE(env.awakeAvailable());
    EXPECT_FALSE(env.awakeEnabled());
    EXPECT_EQ(env.awakeQuietMinutes(), 5);
    EXPECT_EQ(env.otherAwakeApps(), QStringList{QStringLiteral("Caffeine")});

    // The other direction: one call carries the switch and the minutes, and both must land in the
    // model's settings.
    env.setAwake(true, 30);
    EXPECT_TRUE(model->settings().agents);
    EXPECT_EQ(model->settings().quietMinutes, 30);
    EXPECT_TRUE(env.awakeEnabled());

    // Nothing wires the environment again after this, so its functions have to notice by
    // themselves that the model is gone.
    model.reset();
    EXPECT_FALSE(env.awakeAvailable());
    EXPECT_FALSE(env.awakeEnabled());
    // Compared with a fresh AwakeSettings, not with a literal, so the test holds whatever the
    // default is. The 30 stored above went with the model.
    EXPECT_EQ(env.awakeQuietMinutes(), static_cast<int>(AwakeSettings().quietMinutes));
    EXPECT_TRUE(env.otherAwakeApps().isEmpty());
    env.setAwake(false, 5); // nothing to change, and no crash

    SetupGuide::Environment without;
    AwakeGuideStep::wire(without, nullptr);
    EXPECT_FALSE(without.awakeAvailable());
}

TEST(AwakeGuideStep, AGuideOverTheModelWalksTheAwakeStep) {
    TempHome home;
    platform::Preferences defaults(home.file(QStringLiteral(".config/Tarnwick/preferences.json")));
    FakeGuideEnvironment fake;
    fake.defaults = &defaults;
    fake.home = home.path();
    SetupGuide::Environment env = fake.make();
    AwakeModel model;
    model.setOthers({other(QStringLiteral("caffeine"), QStringLiteral("Caffeine"))});
    // Wired before the guide is built, because the guide is constructed from `env`.
    AwakeGuideStep::wire(env, &model);

    SetupGuide guide(env, SetupGuide::Step::tools);
    const std::vector<SetupGuide::Step> steps = guide.steps();
    // Ten counts sign-in and the closing step too, although the guide opens on tools.
    EXPECT_EQ(steps.size(), 10u);
    EXPECT_NE(std::find(steps.begin(), steps.end(), SetupGuide::Step::awake), steps.end());
    EXPECT_TRUE(guide.awakeAvailable());
    EXPECT_EQ(guide.otherAwakeApps(), QStringList{QStringLiteral("Caffeine")});
}
