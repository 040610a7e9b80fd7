// The setup guide where the user meets it: the real delegate and its setup window (offscreen), the guide run again
// from the settings, and Return pressed as each step opens, from the tools to the done screen. Return goes on with
// each step's choices as they stand, so the user who accepts the defaults with it gets the defaults: the Pemble
// pack, keep-awake on, dictation off and usage cap alerts on.
#include "DelegateTestSupport.h"
#include "QtMessageGuard.h"
#include "RunTask.h"
#include "ShownItems.h"

#include "app/SetupWindow.h"
#include "awake/AwakeGuideState.h"
#include "awake/AwakeSettings.h"
#include "dictation/DictationGuideState.h"
#include "platform/Notifications.h"
#include "quota/AlertsGuideState.h"
#include "service/KeychainService.h"
#include "setup/SetupGuide.h"
#include "setup/SetupWizardModel.h"
#include "sounds/SoundCueSettings.h"
#include "sounds/SoundsGuideState.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <vector>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using Step = SetupGuide::Step;

// The step's page the setup window shows, once it is there.
QQuickItem *stepPage(const SetupWindow &setup) {
    QQuickItem *screen = shownNamed(setup.content(), QStringLiteral("setupGuideScreen"));
    auto *page = screen != nullptr ? screen->property("screen").value<QQuickItem *>() : nullptr;
    return page != nullptr && page->isVisible() ? page : nullptr;
}

// Whether the window's focus stands on the page or inside it: where each step puts it as it opens.
bool focusIsOn(QQuickWindow *window, QQuickItem *page) {
    QQuickItem *focused = window->activeFocusItem();
    return page != nullptr && focused != nullptr && (focused == page || page->isAncestorOf(focused));
}

// Every choice the guide's steps hold, in one line.
QString choicesOf(const SetupGuide &guide) {
    QStringList tracked;
    for (const SetupGuide::Tool tool : guide.tracked()) {
        tracked << SetupGuide::rawValue(tool);
    }
    const auto *sounds = guide.stateOf<SoundsGuideState>(Step::sounds);
    const auto *awake = guide.stateOf<AwakeGuideState>(Step::awake);
    const auto *dictation = guide.stateOf<DictationGuideState>(Step::dictation);
    const auto *alerts = guide.stateOf<AlertsGuideState>(Step::alerts);
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    return QStringLiteral("tracked %1; sounds %2; awake %3; dictation %4; alerts %5")
        .arg(tracked.join(QLatin1Char(',')), sounds->packID().value_or(QStringLiteral("(none)")), onOff(awake->on()),
             onOff(dictation->on()), onOff(alerts->on()));
}

class AppSetupReturnTest : public DelegateFixture {
protected:
    AppSetupReturnTest() {
        // Connecting a tool mints its key through a fresh id token.
        server.route("POST", QStringLiteral("/oauth2/token"),
                     FakeResponse::json(200, R"({"id_token": "id-token-2", "access_token": "a", "expires_in": 3600,
                         "token_type": "Bearer", "refresh_token": "refresh-2"})"));
        server.route("POST", QStringLiteral("/v1/api-keys"),
                     FakeResponse::json(200, R"({"id": "key-cc", "key_prefix": "tw_cckey00", "label": "Claude Code",
                         "created_at": "2026-12-30T10:00:00Z", "key": "tw_cckey0123456789abcdef"})"));
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(404, "{}"); });
    }

    ~AppSetupReturnTest() override { stopDelegateAndEmptyKeyring(KeychainService(serviceName)); }

    std::unique_ptr<platform::Notifications> notifications = std::make_unique<platform::Notifications>();
};

} // namespace

TEST_F(AppSetupReturnTest, ReturnOnEveryStepReachesTheEndWithTheDefaultsKept) {
    // Claude Code is on the computer: the tools step opens on its switch.
    home.write(QStringLiteral(".claude/settings.json"), "{}");
    // The launch's own push-to-talk dictation, kept off any X server and any sound server of the machine.
    const ScopedEnvironment display("DISPLAY", std::nullopt);
    const ScopedEnvironment sound("PULSE_SERVER", ("unix:" + home.file(QStringLiteral("no-sound-server"))).toUtf8());
    const ScopedQtMessageAllowance noSoundServer(QStringLiteral("^PulseAudioService: pa_context_connect\\(\\) failed"));
    AppDelegate::Environment env = baseEnvironment();
    env.showSetup = {}; // the real window
    env.notifications = notifications.get();
    env.featureSettings.set(tarnwick::DictationSwitch{.startsAtLaunch = true});
    // Signed in: the tools step connects Claude Code with a key of its own.
    KeychainService keychain(serviceName);
    runTask(keychain.save(QStringLiteral("tw_returnkey0123456789abcdef"), KeychainService::Account::apiKey));
    runTask(keychain.save(QStringLiteral("id-token-1"), KeychainService::Account::idToken));
    runTask(keychain.save(QStringLiteral("refresh-1"), KeychainService::Account::refreshToken));
    launchDelegate(std::move(env));
    ASSERT_EQ(delegate->setupWindow(), nullptr) << "signed in: no setup at launch";

    // "Run the setup guide again": the guide from its first step after the sign-in.
    delegate->showSetup(true);
    SetupWindow *setup = delegate->setupWindow();
    ASSERT_NE(setup, nullptr);
    SetupGuide &guide = setup->guide();
    QQuickWindow *window = setup->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(waitUntil([&] { return guide.tools().has_value(); }, 10s));
    ASSERT_EQ(guide.step(), Step::tools);
    const QString defaults = choicesOf(guide);
    EXPECT_EQ(defaults, QStringLiteral("tracked claude-code; sounds pemble; awake on; dictation off; alerts on"));

    const std::vector<Step> steps = guide.steps();
    std::vector<Step> walked;
    while (guide.step() != Step::done && walked.size() < steps.size()) {
        const Step step = guide.step();
        SCOPED_TRACE(step.key().toStdString());
        walked.push_back(step);
        // The step takes the focus as it opens (on its first control, else on its page); Return at once.
        ASSERT_TRUE(waitUntil([&] { return focusIsOn(window, stepPage(*setup)); }, 10s));
        // What the step's button does is known (Claude Code was asked about its band).
        ASSERT_TRUE(waitUntil([&] { return setup->model().primaryEnabled(); }, 10s));
        QQuickItem *focused = window->activeFocusItem();
        const QString on = focused != nullptr ? focused->objectName() : QStringLiteral("nothing");
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return guide.step() != step && !guide.isApplying(); }, 20s))
            << "Return on " << on.toStdString() << " left the guide on its step, under \""
            << setup->model().primaryTitle().toStdString() << "\": " << guide.problemText().toStdString();
        EXPECT_EQ(choicesOf(guide), defaults) << "Return changed no choice";
    }
    const std::vector<Step> expected(steps.begin() + 1, steps.end() - 1);
    EXPECT_EQ(walked, expected) << "every step from the tools on, one Return each";
    ASSERT_EQ(guide.step(), Step::done);
    ASSERT_TRUE(waitUntil([&] {
        QQuickItem *page = stepPage(*setup);
        return page != nullptr && page->objectName() == QLatin1String("doneScreen");
    }));

    // The defaults are what the app now has.
    const SoundCueSettings cues = SoundCueSettings::load(preferences);
    EXPECT_TRUE(cues.enabled) << "the chosen pack plays";
    ASSERT_TRUE(cues.packInUse().has_value());
    EXPECT_EQ(cues.packInUse()->id, QStringLiteral("pemble"));
    EXPECT_TRUE(AwakeSettings::load(preferences).agents) << "stay awake on, as its switch showed";
    EXPECT_TRUE(guide.stateOf<AwakeGuideState>(Step::awake)->access().enabled());
    EXPECT_FALSE(guide.stateOf<DictationGuideState>(Step::dictation)->access().enabled()) << "dictation stays off";
    EXPECT_TRUE(guide.stateOf<AlertsGuideState>(Step::alerts)->access().enabled()) << "usage cap alerts stay on";

    // Return on the done screen ends the guide: the window goes.
    QPointer<SetupWindow> gone(setup);
    ASSERT_TRUE(waitUntil([&] { return focusIsOn(window, stepPage(*setup)); }, 10s));
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return delegate->setupWindow() == nullptr; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return gone.isNull(); }, 10s));
}
