// The setup window the delegate opens and what it hands the setup guide and the settings view: the window and
// its reuse, "Run the setup guide again", the end of the guide, the steps it offers, tool detection, the id token,
// account, instance and cloud key helpers, the town-invite switch against a mock notification server, and the
// fallbacks once the delegate is gone.
#include "DelegateTestSupport.h"
#include "QtMessageGuard.h"
#include "RunTask.h"

#include "app/SetupWindow.h"
#include "awake/AwakeGuideState.h"
#include "awake/AwakeOther.h"
#include "costs/CostsSettingsTab.h"
#include "costs/aws/AWSGuideState.h"
#include "costs/views/AWSSettingsPaneModel.h"
#include "dictation/DictationGuideState.h"
#include "platform/Notifications.h"
#include "quota/AlertsGuideState.h"
#include "saver-app/ScreensaverGuideState.h"
#include "saver-app/ScreensaverSettingsTab.h"
#include "service/AuthError.h"
#include "service/KeychainService.h"
#include "service/PreferenceKeys.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsView.h"
#include "setup/SetupGuide.h"
#include "setup/SetupWizard.h"
#include "setup/SetupWizardModel.h"
#include "sounds/SoundsSettingsTab.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QSet>
#include <QSignalSpy>
#include <QUrlQuery>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using Account = KeychainService::Account;
using Step = SetupGuide::Step;
using Tool = SetupGuide::Tool;

// Builds a three-part token in the JWT form. Only the middle part depends on `payload`, so a test
// chooses the claims, such as the email, and nothing else. JWT parts are base64url without
// padding, hence both encoding options: with plain base64 a payload could bring in '+', '/' or
// '='.
QString idTokenWith(const QByteArray &payload) {
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2lnbmF0dXJl");
}

// Runs the delegate against a local server, a keyring under the test's own service name and the
// real setup window. The constructor's routes are defaults: a test that needs other answers sets
// the same method and path again before it makes its delegate, as the sign-in test does.
class AppDelegateSetupTest : public DelegateFixture {
protected:
    AppDelegateSetupTest()
        : keychain(serviceName) {
        // A stand-in shell view: the window itself, not its content, is what the delegate drives.
        shellWindow.setContentUrl(QUrl::fromLocalFile(
            home.write(QStringLiteral("qml/Shell.qml"), "import QtQuick\nItem { property QtObject shell }\n")));
        // The refresh answer carries an id token and a refresh token that differ from the ones the
        // tests save. A test can therefore tell a refreshed token from the stored one, and see
        // that the new refresh token was kept.
        server.route("POST", QStringLiteral("/oauth2/token"),
                     FakeResponse::json(200, R"({"id_token": "new-id-token", "access_token": "a", "expires_in": 3600,
                         "token_type": "Bearer", "refresh_token": "rotated-refresh-token"})"));
        // Listing and minting share this path and differ only in the method. The list holds one
        // key, which is the one instance the settings test expects.
        server.route("GET", QStringLiteral("/v1/api-keys"),
                     FakeResponse::json(200, R"([{"id": "key-1", "label": "Tarnwick Mac App"}])"));
        // The answer holds both the key and its id. The two end up in different places: the key is
        // handed to the caller, the id goes into the preferences.
        server.route("POST", QStringLiteral("/v1/api-keys"),
                     FakeResponse::json(200, R"({"id": "cloud-1", "key_prefix": "tw_cloud00",
                         "label": "Claude Code cloud", "created_at": "2026-12-27T10:00:00Z", "key": "tw_cloudkey123"})"));
        // A request without a route is answered with 404 at once, so no test depends on a service
        // outside the process.
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(404, "{}"); });
    }

    // The delegate has to stop here, while this class's members still exist. It was given a bare
    // pointer to `notifications`, and the members of a derived class are destroyed before those of
    // its base, where `delegate` is held.
    ~AppDelegateSetupTest() override { stopDelegateAndEmptyKeyring(keychain); }

    // Makes the delegate without launching it: applicationDidFinishLaunching is not called, so
    // whatever a test sees was caused by its own calls. Tests that need the launch build the
    // delegate themselves. The reference is good until stopDelegate() or until `delegate` is set
    // again.
    AppDelegate &make() {
        AppDelegate::Environment env = baseEnvironment();
        env.showSetup = {}; // the real window
        env.notifications = notifications.get();
        delegate = std::make_unique<AppDelegate>(std::move(env));
        // What the launch hands the shell window.
        shellWindow.parts = delegate->makeShellParts();
        return *delegate;
    }

    // Made together with the fixture, so it exists before the mock notification server that some
    // tests start in their body. The delegate only borrows it, and tests read `delivered()` from
    // it directly.
    std::unique_ptr<platform::Notifications> notifications = std::make_unique<platform::Notifications>();
    KeychainService keychain;
};

} // namespace

// Follows one setup window through its three cases: none yet, shown, and closed but still held.
// Only the last makes showSetup build a new window; a visible one is used again.
TEST_F(AppDelegateSetupTest, ShowSetupOpensTheWindowBringsItForwardAndRebuildsAClosedOne) {
    AppDelegate &app = make();
    EXPECT_EQ(app.setupWindow(), nullptr);
    app.showSetup(false);
    SetupWindow *setup = app.setupWindow();
    ASSERT_NE(setup, nullptr);
    QQuickWindow *window = setup->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->title(), QStringLiteral("Tarnwick Setup"));
    EXPECT_EQ(window->size(), QSize(720, 550));
    // Minimum and maximum equal to the size are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), QSize(720, 550));
    EXPECT_EQ(window->maximumSize(), QSize(720, 550));
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window->flags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_NE(setup->content(), nullptr) << "the wizard's view loaded";
    // showSetup(false) begins with signing in. Compare the next test, where running the guide
    // again begins at the tools step.
    EXPECT_EQ(setup->guide().firstStep(), Step::signIn);
    EXPECT_EQ(setup->wizard().step().kind, SetupStep::Kind::welcome);

    // Shown: only brought forward, the guide keeps its state.
    setup->wizard().choose(QStringLiteral("kept"));
    app.showSetup(false);
    // The pointer alone would not show that the state survived. The choice "kept" lives in the
    // wizard, so finding it again shows that the wizard was not reset either.
    EXPECT_EQ(app.setupWindow(), setup);
    EXPECT_EQ(setup->wizard().linkTo(), QStringLiteral("kept"));

    // Closed with its close button: it stays, unseen, and the next setup is a fresh one.
    window->close();
    EXPECT_FALSE(setup->isVisible());
    EXPECT_EQ(app.setupWindow(), setup);
    // A QPointer becomes null when its object is destroyed, so the old window can still be watched
    // after it is replaced. From here on `setup` serves only as an address to compare with and
    // must not be dereferenced.
    QPointer<SetupWindow> old(setup);
    app.showSetup(false);
    ASSERT_NE(app.setupWindow(), nullptr);
    EXPECT_NE(app.setupWindow(), setup);
    EXPECT_TRUE(app.setupWindow()->isVisible());
    EXPECT_FALSE(app.setupWindow()->wizard().linkTo().has_value());
    // The old window need not be gone when showSetup returns; waitUntil gives its deletion time to
    // happen.
    EXPECT_TRUE(waitUntil([&] { return old.isNull(); })) << "the old one goes";
}

TEST_F(AppDelegateSetupTest, RunTheGuideAgainAndTheGuidesEnd) {
    // One settings file for each tool, with nothing in it: an empty JSON object for Claude Code,
    // empty text for the other two. This is what makes the detection below report each tool as
    // installed but not connected. The files have to be there before the guide opens, because
    // detection starts with it.
    home.write(QStringLiteral(".claude/settings.json"), "{}");
    home.write(QStringLiteral(".codex/config.toml"), "");
    home.write(QStringLiteral(".vibe/config.toml"), "");
    AppDelegate &app = make();
    shellWindow.show(SettingsPlace::of(SettingsTab::preferences));
    ASSERT_TRUE(shellWindow.isOpen());
    SettingsView *view = app.settingsView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->hasSetupGuide());
    // Goes through the view's own function, as the button would, so this covers the wiring from
    // the settings page back to the delegate as well as the guide itself.
    view->runSetupGuide();
    EXPECT_FALSE(shellWindow.isOpen()) << "the shell window closes";
    SetupWindow *setup = app.setupWindow();
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->guide().step(), Step::tools);
    // Detection runs at once: every tool present, none connected.
    ASSERT_TRUE(waitUntil([&] { return setup->guide().tools().has_value(); }, 10s));
    const SetupGuide::ToolMap tools = *setup->guide().tools();
    ASSERT_EQ(tools.size(), 3u);
    for (const Tool tool : SetupGuide::allTools) {
        EXPECT_TRUE(tools.at(tool).installed) << SetupGuide::rawValue(tool).toStdString();
        EXPECT_FALSE(tools.at(tool).connected);
    }
    // The mark is already set while the guide stands on its tools step. Leaving the guide half way
    // therefore counts as having seen it.
    EXPECT_TRUE(preferences.value(PreferenceKeys::setupGuideSeen.key()).toBool());

    // The end without AWS only hides the window.
    QPointer<SetupWindow> first(setup);
    setup->wizard().finishGuide();
    // The window may be hidden and waiting for deletion, or deleted already; testing `first`
    // before using it allows for both. Don't use `setup` after finishGuide.
    EXPECT_FALSE(first && first->isVisible());
    // Unlike the close button, which leaves the closed window in place until the next showSetup,
    // the end of the guide makes the delegate let go of it at once.
    EXPECT_EQ(app.setupWindow(), nullptr);
    EXPECT_FALSE(shellWindow.isOpen());
    EXPECT_TRUE(waitUntil([&] { return first.isNull(); }));

    // The end wanting AWS opens the settings on the AWS page.
    app.showSetup(true);
    ASSERT_NE(app.setupWindow(), nullptr);
    SetupGuide &guide = app.setupWindow()->guide();
    ASSERT_TRUE(waitUntil([&] { return guide.tools().has_value(); }, 10s));
    // Skips forward to the AWS step. `done` is the second way out, so the loop ends even if the
    // guide offers no AWS step; the checks after it would then fail instead of the test hanging.
    while (guide.step() != Step::aws && guide.step() != Step::done) {
        guide.complete(SetupGuide::Outcome::skipped());
    }
    runTask(guide.primary()); // "Set up AWS"
    // The primary button only records the wish. The settings open later, when finishGuide reads
    // it, which is why the shell window is checked after that call.
    ASSERT_TRUE(guide.stateOf<AWSGuideState>(Step::aws)->wantsSettings());
    app.setupWindow()->wizard().finishGuide();
    EXPECT_EQ(app.setupWindow(), nullptr);
    EXPECT_TRUE(shellWindow.isOpen());
    EXPECT_EQ(shellWindow.router().place(), SettingsPlace::of(CostsSettingsTab::key));
}

TEST_F(AppDelegateSetupTest, TheSettingsViewIsWired) {
    AppDelegate &app = make();
    // The three keyring entries feed different things: the API key gives the shown prefix, the id
    // token's payload gives the email, and the refresh token is needed to load instances and to
    // make the cloud key. They are saved before the account page is shown.
    runTask(keychain.save(QStringLiteral("tw_0123456789abcdef"), Account::apiKey));
    runTask(keychain.save(idTokenWith(R"({"email":"ada@example.com"})"), Account::idToken));
    runTask(keychain.save(QStringLiteral("refresh-1"), Account::refreshToken));
    shellWindow.show(SettingsPlace::of(SettingsTab::account));
    SettingsView *view = app.settingsView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->hasSetupGuide());
    EXPECT_TRUE(view->hasCloudSection());
    // The account is read from the keyring asynchronously, so the page is up before its email is.
    ASSERT_TRUE(waitUntil([&] { return view->account()->account().email.has_value(); }, 10s));
    EXPECT_EQ(view->account()->account().email, QStringLiteral("ada@example.com"));
    // The saved key is tw_0123456789abcdef. Its first 11 characters are "tw_" and eight digits,
    // 01234567, so no more than that of the key is shown.
    EXPECT_EQ(view->account()->account().keyPrefix, QStringLiteral("tw_01234567")) << "exactly 11 characters";

    // The instances and the cloud key go through a refreshed id token; the rotated refresh token is kept.
    const std::optional<std::vector<Instance>> instances = runTask(view->onLoadInstances(), 10s);
    ASSERT_TRUE(instances);
    ASSERT_EQ(instances->size(), 1u);
    // The token route answered with a new refresh token, which has to replace "refresh-1" in the
    // keyring: a service that rotates these tokens may refuse the old one at the next refresh.
    EXPECT_EQ(runTask(keychain.read(Account::refreshToken)), QStringLiteral("rotated-refresh-token"));
    EXPECT_EQ(runTask(view->onMakeCloudKey(), 10s), QStringLiteral("tw_cloudkey123"));
    // Only the id is looked for in the preferences; the key itself was the return value of the
    // call above.
    EXPECT_EQ(preferences.value(PreferenceKeys::cloudSessionsKeyId.key()).toString(), QStringLiteral("cloud-1"));
    // This matches by path and so can hold list requests too. The mint was made after the
    // instances were loaded, which is why the last request is the one examined.
    const QList<RecordedRequest> mints = server.requestsTo(QStringLiteral("/v1/api-keys"));
    ASSERT_FALSE(mints.isEmpty());
    // The token from the refresh answer, not the id token saved at the top of the test.
    EXPECT_EQ(QString::fromUtf8(mints.last().header("authorization")), QStringLiteral("Bearer new-id-token"));
    EXPECT_TRUE(mints.last().body.contains("Claude Code cloud"));
    EXPECT_TRUE(mints.last().body.contains("claude-code"));
}

// The app's settings: its own tabs with the Sounds, Screensaver and AWS tabs the features add, one table in
// today's order, with their titles, headings, tab-bar places and digits, and ten different icons.
TEST_F(AppDelegateSetupTest, TheFeaturesTabsStandAmongTheSettingsOwn) {
    AppDelegate &app = make();
    shellWindow.show(SettingsPlace::of(SettingsTab::preferences));
    SettingsView *view = app.settingsView();
    ASSERT_NE(view, nullptr);
    // The order of the rows matters: it is compared with the view's own order after the loop.
    // Digits count only the tabs that have one, so Diagnostics and Logs take none and About, the
    // tenth row, gets 8.
    const struct {
        SettingsTab tab;
        const char *title;
        const char *shellTitle; // nullptr: none
        int digit;              // 0: none
    } cases[] = {
        {SettingsTab::preferences, "Preferences", "General", 1},
        {SettingsTab::notifications, "Notifications", "Notifications", 2},
        {SoundsSettingsTab::key, "Sounds", nullptr, 3},
        {SettingsTab::tools, "Tools", "Tools", 4},
        {ScreensaverSettingsTab::key, "Screensaver", "Screensaver", 5},
        {SettingsTab::account, "Account", "Account", 6},
        {CostsSettingsTab::key, "AWS", "Infra costs", 7},
        {SettingsTab::diagnostics, "Diagnostics", nullptr, 0},
        {SettingsTab::logs, "Logs", nullptr, 0},
        {SettingsTab::about, "About", nullptr, 8},
    };
    QStringList order;
    // A set drops duplicates, so ten entries after ten rows mean that no two tabs share an icon
    // outline.
    QSet<QString> outlines;
    for (const auto &test : cases) {
        SCOPED_TRACE(test.title);
        order << test.tab.rawValue();
        const SettingsView::Tab *tab = view->tab(test.tab);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->title, QString::fromUtf8(test.title));
        EXPECT_EQ(tab->shellPageTitle,
                  test.shellTitle ? std::optional<QString>(QString::fromUtf8(test.shellTitle)) : std::nullopt);
        EXPECT_EQ(view->shortcutDigit(test.tab), test.digit > 0 ? std::optional<int>(test.digit) : std::nullopt);
        EXPECT_FALSE(tab->page.isEmpty());
        outlines.insert(tab->glyph.outline());
    }
    // Compares the whole list, so a tab that is added, missing or moved fails here even if each
    // row above passed.
    EXPECT_EQ(view->tabs(), order);
    EXPECT_EQ(outlines.size(), 10);
    // The shortcut is added to the tooltip only for a tab with a digit: Sounds has 3, Diagnostics
    // has none and shows its bare title.
    EXPECT_EQ(view->tabToolTip(QStringLiteral("sounds")), QStringLiteral("Sounds (Ctrl+3)"));
    EXPECT_EQ(view->tabToolTip(QStringLiteral("about")), QStringLiteral("About (Ctrl+8)"));
    EXPECT_EQ(view->tabToolTip(QStringLiteral("diagnostics")), QStringLiteral("Diagnostics"));
    shellWindow.show(SettingsPlace::of(CostsSettingsTab::key));
    // The heading is the tab's shell title, "Infra costs", and not its tab title "AWS". Sounds has
    // no shell title, so below it has no heading at all.
    EXPECT_EQ(view->heading(), QStringLiteral("Infra costs"));
    shellWindow.show(SettingsPlace::of(SoundsSettingsTab::key));
    EXPECT_FALSE(view->hasHeading());
}

TEST_F(AppDelegateSetupTest, TheAWSPageIsWired) {
    AppDelegate &app = make();
    shellWindow.show(SettingsPlace::of(CostsSettingsTab::key));
    SettingsView *view = app.settingsView();
    ASSERT_NE(view, nullptr);
    const QString aws = CostsSettingsTab::key.rawValue();
    EXPECT_EQ(view->tabPageUrl(aws), QUrl(QStringLiteral("qrc:/Tarnwick/Costs/AWSSettingsPane.qml")));
    // The cast gives null if the "pane" property is missing or holds an object of another type, so
    // the next check covers both cases.
    auto *pane = qobject_cast<AWSSettingsPaneModel *>(view->tabPageProperties(aws).value("pane").value<QObject *>());
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->hasActions());

    // Removing the keys asks through the app's prompt; "Notifications" moves the settings to that tab.
    prompt.answer = false;
    // The prompt is set to answer no, so this covers the question and its wording, with the user
    // declining. Exactly one question must have been asked.
    runTask(pane->runRemoveAccessKeys());
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked.last().message, QStringLiteral("Remove the access keys?"));
    EXPECT_EQ(prompt.asked.last().confirmTitle, QStringLiteral("Remove"));
    pane->openNotifications();
    EXPECT_EQ(app.settingsRouter().tab(), SettingsTab::notifications);
}

// Holds an id token but neither a refresh token nor an API key. The stored id token is not handed
// out as it is: without a refresh token there is no fresh one, and what depends on it gives
// nothing or throws.
TEST_F(AppDelegateSetupTest, AnIDTokenWithoutRefreshTokenGivesNothing) {
    AppDelegate &app = make();
    runTask(keychain.save(QStringLiteral("id-only"), Account::idToken));
    EXPECT_EQ(runTask(app.freshIDToken()), std::nullopt);
    // "id-only" does not have the three parts of a JWT, so there is no email to read from it. The
    // key prefix is missing for another reason: no API key was saved.
    EXPECT_EQ(runTask(app.makeSettingsAccount()).email, std::nullopt);
    EXPECT_EQ(runTask(app.makeSettingsAccount()).keyPrefix, std::nullopt);
    EXPECT_EQ(runTask(app.loadInstances()), std::nullopt);
    try {
        // Loading instances reports the lack of a token as an empty result, while making a key
        // throws. Only AuthError is caught; any other exception reaches the test framework and
        // fails the test.
        runTask(app.makeCloudSessionsKey());
        ADD_FAILURE() << "no key without an id token";
    } catch (const AuthError &error) {
        EXPECT_EQ(error.kind(), AuthError::Kind::tokenRefreshFailed);
    }
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing reached the service";
}

TEST_F(AppDelegateSetupTest, SwitchingTownInvitesOffOnlyRemovesTheirBanners) {
    // The mock has to be on the bus before the first post, since the posts below must succeed.
    DBusMock notificationServer(QStringLiteral("notification_daemon"));
    AppDelegate &app = make();
    for (const QString &identifier : {QStringLiteral("town-1"), QStringLiteral("town-2"), QStringLiteral("pace")}) {
        platform::Notifications::Request request;
        request.identifier = identifier;
        request.title = identifier;
        ASSERT_TRUE(runTask(notifications->post(request)).ok());
    }
    app.townInvitesChanged(false);
    // Removal is asynchronous, so the test waits for the count to fall from three to one and then
    // checks which banner is left. "pace" has no "town-" identifier and must stay.
    ASSERT_TRUE(waitUntil([&] { return notifications->delivered().size() == 1; }));
    EXPECT_EQ(notifications->delivered().first().identifier, QStringLiteral("pace"));
    EXPECT_TRUE(server.requests().isEmpty()) << "no device request, no fetch";
}

// Takes the functions the delegate handed out, destroys the delegate and then calls them. Each
// must give a harmless answer without reaching for the delegate, since a guide, a page or a
// running task may hold such a function longer than the delegate lives.
TEST_F(AppDelegateSetupTest, TheFunctionsAnswerTheirFallbacksOnceTheDelegateIsGone) {
    AppDelegate &app = make();
    SetupGuide::Environment env = app.makeSetupGuideEnvironment();
    shellWindow.show(SettingsPlace::of(SettingsTab::preferences));
    QPointer<SettingsView> view = app.settingsView();
    ASSERT_TRUE(view);
    // Copies, not references: the view they come from belongs to the window that is dropped below,
    // and the calls come after that.
    const CloudSectionState::MakeKey makeKey = view->onMakeCloudKey;
    const CloudSectionState::LoadInstances loadInstances = view->onLoadInstances;
    shellWindow.dropWindow();
    stopDelegate();

    const AwakeGuideState *awake = env.stateOf<AwakeGuideState>(Step::awake);
    ASSERT_NE(awake, nullptr);
    EXPECT_FALSE(awake->access().enabled());
    // With no delegate to ask, the quiet time is a plain 10 minutes. The set(true, 30) on the next
    // line has nowhere to go and must simply return.
    EXPECT_EQ(awake->access().quietMinutes(), 10);
    awake->access().set(true, 30);
    env.stateOf<DictationGuideState>(Step::dictation)->access().setEnabled(true);
    EXPECT_FALSE(env.stateOf<AWSGuideState>(Step::aws)->access().connected());
    EXPECT_FALSE(awake->access().available());
    EXPECT_TRUE(awake->access().otherApps().isEmpty());
    // These calls have no result to compare. What is tested is that they return, and that the
    // tasks among them finish instead of waiting for a delegate that is gone.
    env.disconnectTool(Tool::codex);
    runTask(env.connectTool(Tool::codex));
    env.stateOf<ScreensaverGuideState>(Step::screensaver)->access().setStyle(ScreensaverStyle::den);
    const AlertsGuideState *alerts = env.stateOf<AlertsGuideState>(Step::alerts);
    ASSERT_NE(alerts, nullptr);
    EXPECT_EQ(runTask(alerts->access().permission()), PaceNotifier::Permission::unavailable);
    runTask(alerts->access().requestPermission());
    EXPECT_EQ(runTask(loadInstances()), std::nullopt);
    try {
        runTask(makeKey());
        ADD_FAILURE() << "a cancellation error";
    } catch (const AuthError &error) {
        // `cancelled` sets this apart from a living delegate that has no refresh token, where the
        // same call fails with tokenRefreshFailed.
        EXPECT_EQ(error.kind(), AuthError::Kind::cancelled);
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

namespace {

// The browser of an in-process sign-in: it answers the login page at once with a code for the page's state, as
// the web app does for a signed-in user.
class AnsweringBrowser : public WebAuthSession {
public:
    int opened = 0;
    QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme) override {
        ++opened;
        // In OAuth the callback must bring back the state of the request it answers. It is read
        // from the login URL fully decoded, so that any percent-encoding is undone before it is
        // put into the callback.
        const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        co_return QUrl(callbackScheme + QStringLiteral("://auth/callback?code=code-1&state=") + state);
    }
    // Nothing is ever pending here: authenticate has no co_await and finishes in one go.
    void cancel() override {}
};

} // namespace

TEST_F(AppDelegateSetupTest, FromAFreshHomeThroughSignInLinkingAndTheGuideToTheSettings) {
    const QString idToken = idTokenWith(R"({"sub":"u-1","email":"ada@example.com"})");
    // This and the routes below replace the fixture's answers for the same method and path, so the
    // id token has a readable email and the minted key is one the test can recognise.
    server.route("POST", QStringLiteral("/oauth2/token"), [&](const RecordedRequest &) {
        return FakeResponse::json(200, "{\"id_token\":\"" + idToken.toUtf8() +
                                           "\",\"access_token\":\"at\",\"refresh_token\":\"refresh-1\","
                                           "\"expires_in\":3600,\"token_type\":\"Bearer\"}");
    });
    server.route("POST", QStringLiteral("/v1/api-keys"),
                 FakeResponse::json(200, R"({"id": "key-new", "key_prefix": "tw_newkey0", "label": "Tarnwick Mac App",
                     "created_at": "2026-12-27T10:00:00Z", "key": "tw_newkey0123456789abcdef"})"));
    // The list holds the key just minted beside an older one. The older one is what gives the
    // wizard something to link, so it stops at the choice of an instance.
    server.route("GET", QStringLiteral("/v1/api-keys"),
                 FakeResponse::json(200, R"([{"id": "key-new", "label": "Tarnwick Mac App"},
                     {"id": "key-old", "label": "Ada's old laptop", "source_type": "claude-code"}])"));
    server.route("POST", QStringLiteral("/v1/api-keys/key-old/merge"), FakeResponse::json(200, "{}"));
    server.route("PATCH", QStringLiteral("/v1/api-keys/key-new"), FakeResponse::json(200, "{}"));
    server.route("GET", QStringLiteral("/v1/usage/quota"),
                 FakeResponse::json(200, R"({"plan_tier": "max5", "plan_tier_source": "oauth", "window_hours": 5,
                     "limit_requests": 900, "used_requests": 12, "used_tokens": 345, "percent_used": 12.5,
                     "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120}})"));
    // The polling answer, whose total of 10 is the sum 1 + 2 + 3 + 4 of its token counts. The
    // checks below look at the request for it, not at these numbers.
    server.route("GET", QStringLiteral("/v1/usage/status"),
                 FakeResponse::json(200, R"({"realtime": {"tokens": {"input": 1, "output": 2, "cacheRead": 3,
                     "cacheCreation": 4, "total": 10}, "cost_usd": 0.1, "sessions": 1,
                     "lines": {"added": 0, "removed": 0, "net": 0}, "prs": 0, "commits": 0,
                     "active_seconds": {"user": 1, "cli": 1, "total": 2}, "seven_day": []},
                     "quota": {"plan_tier": "max5", "plan_tier_source": "oauth", "window_hours": 5,
                     "limit_requests": 900, "used_requests": 12, "used_tokens": 345, "percent_used": 12.5,
                     "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120}}})"));

    AnsweringBrowser answering;
    AppDelegate::Environment env = baseEnvironment();
    env.showSetup = {};
    env.webAuth = &answering;
    env.notifications = notifications.get();
    delegate = std::make_unique<AppDelegate>(std::move(env));
    // Has to be connected before the launch starts, or a signal sent during the call would be
    // missed and the wait would run out.
    QSignalSpy launched(delegate.get(), &AppDelegate::launchFinished);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(waitUntil([&] { return launched.count() > 0; }, 10s));

    // No key: the setup window is there, on its welcome screen.
    SetupWindow *setup = delegate->setupWindow();
    ASSERT_NE(setup, nullptr);
    ASSERT_TRUE(setup->isVisible());
    SetupWizardModel &model = setup->model();
    EXPECT_EQ(model.phase(), QStringLiteral("welcome"));
    model.runPrimary(); // "Get started"
    // One press sets off the whole sign-in: browser, token exchange, new key and list of keys. The
    // wait covers all of it.
    ASSERT_TRUE(waitUntil([&] { return setup->wizard().step().kind == SetupStep::Kind::pickInstance; }, 20s));
    EXPECT_EQ(answering.opened, 1);

    // The earlier instance is linked: merged into the new key, whose label it takes.
    model.choose(QStringLiteral("key-old"));
    ASSERT_TRUE(model.primaryEnabled());
    model.runPrimary(); // "Link this computer"
    ASSERT_TRUE(waitUntil([&] { return setup->guide().step() == Step::tools; }, 20s));
    ASSERT_EQ(server.requestsTo(QStringLiteral("/v1/api-keys/key-old/merge")).size(), 1);
    // Counts requests of any method for the new key, so the change of label is the only one made
    // to it.
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/api-keys/key-new")).size(), 1);

    // The keys are in the keyring and monitoring has started: the first status poll arrives.
    EXPECT_EQ(runTask(keychain.read(Account::apiKey)), QStringLiteral("tw_newkey0123456789abcdef"));
    EXPECT_EQ(runTask(keychain.read(Account::apiKeyID)), QStringLiteral("key-new"));
    EXPECT_EQ(runTask(keychain.read(Account::refreshToken)), QStringLiteral("refresh-1"));
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(QStringLiteral("/v1/usage/status")).isEmpty(); }, 20s));
    // The first poll must already carry the key minted a moment ago, which shows that monitoring
    // began with the new key.
    EXPECT_EQ(QString::fromUtf8(server.requestsTo(QStringLiteral("/v1/usage/status")).first().header("x-api-key")),
              QStringLiteral("tw_newkey0123456789abcdef"));

    // The guide runs to its end and the window goes.
    SetupGuide &guide = setup->guide();
    QPointer<SetupWindow> window(setup);
    ASSERT_TRUE(waitUntil([&] { return guide.tools().has_value(); }, 10s));
    // Every remaining step is skipped, AWS included. Nothing then asks for the settings at the
    // end, and the shell window stays closed.
    while (guide.step() != Step::done) {
        guide.complete(SetupGuide::Outcome::skipped());
    }
    EXPECT_EQ(model.primaryTitle(), QStringLiteral("Start monitoring"));
    model.runPrimary();
    EXPECT_EQ(delegate->setupWindow(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
    EXPECT_FALSE(shellWindow.isOpen());

    // Settings from the shell show the wired pages.
    delegate->showSettings();
    ASSERT_TRUE(shellWindow.isOpen());
    SettingsView *view = delegate->settingsView();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->hasSetupGuide());
    EXPECT_TRUE(view->hasCloudSection());
    ASSERT_TRUE(waitUntil([&] { return view->account()->account().email.has_value(); }, 10s));
    EXPECT_EQ(view->account()->account().email, QStringLiteral("ada@example.com"));
    // Cut from the stored key, whose first 11 characters are tw_newkey01. The service's own
    // key_prefix, tw_newkey0, is one shorter and is not what the page shows.
    EXPECT_EQ(view->account()->account().keyPrefix, QStringLiteral("tw_newkey01"));
}

TEST_F(AppDelegateSetupTest, TheGuideOffersTheAwakeAndDictationStepsTheAppHas) {
    // The launch's own push-to-talk dictation, kept off any X server and any sound server of the machine.
    const ScopedEnvironment display("DISPLAY", std::nullopt);
    // Points at a socket path in the test's home where nothing listens, so the connection fails.
    // The message this causes is expected, and the allowance on the next line lets it through.
    const ScopedEnvironment sound("PULSE_SERVER", ("unix:" + home.file(QStringLiteral("no-sound-server"))).toUtf8());
    const ScopedQtMessageAllowance noSoundServer(QStringLiteral("^PulseAudioService: pa_context_connect\\(\\) failed"));
    AppDelegate::Environment env = baseEnvironment();
    env.showSetup = {};
    env.notifications = notifications.get();
    env.featureSettings.set(tarnwick::DictationSwitch{.startsAtLaunch = true});
    // Another program holds sleep off, in two processes.
    env.featureSettings.find<tarnwick::AwakeSystem>()->others = [] {
        const AwakeOther caffeine{QStringLiteral("caffeine"), QStringLiteral("Caffeine"),
                                  QStringLiteral("Asked the computer not to sleep"), QDateTime()};
        // The same program appears twice, once for each process. The guide must name it once, as
        // the check of otherApps() below shows.
        return QList<AwakeOther>{caffeine, caffeine};
    };
    delegate = std::make_unique<AppDelegate>(std::move(env));
    shellWindow.parts = delegate->makeShellParts();
    QSignalSpy launched(delegate.get(), &AppDelegate::launchFinished);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(waitUntil([&] { return launched.count() > 0; }, 10s));
    ASSERT_NE(delegate->setupWindow(), nullptr) << "no key: the guide opens";
    // Only closes the window the launch opened. Since it is no longer visible, the showSetup(true)
    // below builds a fresh guide instead of bringing this one forward.
    delegate->setupWindow()->window()->close();

    // "Run the setup guide again": every step of the app, the header counting ten.
    delegate->showSetup(true);
    SetupWindow *setup = delegate->setupWindow();
    ASSERT_NE(setup, nullptr);
    SetupGuide &guide = setup->guide();
    SetupWizardModel &model = setup->model();
    const std::vector<Step> steps = guide.steps();
    std::vector<Step> stored;
    // Raw values 0 to 9 are the ten steps. Comparing them with the guide's list checks both that
    // none is left out and that they come in this order.
    for (int raw = 0; raw < 10; ++raw) {
        stored.push_back(*SetupGuide::stepFromRawValue(raw));
    }
    EXPECT_EQ(steps, stored) << "the steps in their stored order";
    const AwakeGuideState *awake = guide.stateOf<AwakeGuideState>(Step::awake);
    ASSERT_NE(awake, nullptr);
    EXPECT_TRUE(awake->isAvailable());
    EXPECT_EQ(awake->otherApps(), QStringList{QStringLiteral("Caffeine")});
    ASSERT_NE(guide.stateOf<DictationGuideState>(Step::dictation), nullptr);
    EXPECT_NE(guide.stateOf<DictationGuideState>(Step::dictation)->dictation(), nullptr) << "the dictation controller";
    ASSERT_TRUE(waitUntil([&] { return guide.tools().has_value(); }, 10s));
    // Sign-in is the first step and counts although this run starts after it, so the tools step
    // reads "2 of 10". By the same count awake is the fifth and dictation, right after it, the
    // sixth.
    EXPECT_EQ(model.countText(), QStringLiteral("2 of 10"));

    ASSERT_NE(setup->content(), nullptr);
    while (guide.step() != Step::awake && guide.step() != Step::done) {
        guide.complete(SetupGuide::Outcome::skipped());
    }
    EXPECT_EQ(guide.step(), Step::awake);
    EXPECT_EQ(model.countText(), QStringLiteral("5 of 10"));
    guide.complete(SetupGuide::Outcome::skipped());
    ASSERT_EQ(guide.step(), Step::dictation);
    // Looks in the loaded QML by object name: the real dictation screen has to be there and the
    // page that replaces it must not.
    EXPECT_NE(setup->content()->findChild<QObject *>(QStringLiteral("dictationScreen")), nullptr);
    EXPECT_EQ(setup->content()->findChild<QObject *>(QStringLiteral("noDictationPage")), nullptr)
        << "not \"Not available in this build.\"";
}

TEST_F(AppDelegateSetupTest, PushesRemoveTheirBanners) {
    DBusMock notificationServer(QStringLiteral("notification_daemon"));
    AppDelegate &app = make();
    // Posts one banner and checks that it was accepted. A failed ASSERT in here leaves only the
    // lambda, and the test goes on.
    const auto deliver = [&](const QString &identifier, const QString &thread, const QVariantMap &userInfo) {
        platform::Notifications::Request request;
        request.identifier = identifier;
        request.title = identifier;
        request.threadIdentifier = thread;
        request.userInfo = userInfo;
        ASSERT_TRUE(runTask(notifications->post(request)).ok());
    };
    // Sorted, so that the comparison at the end does not depend on the order in which the banners
    // were delivered.
    const auto deliveredIdentifiers = [&] {
        QStringList identifiers;
        for (const platform::Notifications::Delivered &banner : notifications->delivered()) {
            identifiers.append(banner.identifier);
        }
        identifiers.sort();
        return identifiers;
    };
    deliver(QStringLiteral("town-17"), QStringLiteral("town"), {});
    deliver(QStringLiteral("town-5"), QStringLiteral("town"), {});
    deliver(QStringLiteral("message"), QStringLiteral("dm-4"), {});
    deliver(QStringLiteral("other-message"), QStringLiteral("dm-8"), {});

    // A push that clears invites removes their banners.
    app.handlePush({{QStringLiteral("town_clear"), QVariantList{17}}});
    // The push names the invite by its number, 17, which matches the banner "town-17". "town-5" is
    // not named and is still there at the end.
    ASSERT_TRUE(waitUntil([&] { return !deliveredIdentifiers().contains(QStringLiteral("town-17")); }));

    // A thread read elsewhere loses its banners, and only that thread.
    app.handlePush(
        {{QStringLiteral("type"), QStringLiteral("dm_read")}, {QStringLiteral("thread_id"), QStringLiteral("4")}});
    // Thread id "4" stands for the banner thread "dm-4". The banner's identifier is just
    // "message", so it can only have been found by its thread; "dm-8" is left alone.
    ASSERT_TRUE(waitUntil([&] { return !deliveredIdentifiers().contains(QStringLiteral("message")); }));
    EXPECT_TRUE(deliveredIdentifiers().contains(QStringLiteral("other-message")));

    // A pushed invite is judged by the ledger, whatever the hour: the day is recorded.
    app.handlePush({{QStringLiteral("invite_id"), QStringLiteral("p1")}});
    // Read straight after the push with no wait, so handlePush has to write the ledger before it
    // returns.
    const std::optional<QByteArray> ledger = preferences.dataValue(QStringLiteral("townInvites.ledger"));
    ASSERT_TRUE(ledger);
    EXPECT_TRUE(QJsonDocument::fromJson(*ledger).object().contains(QStringLiteral("day")));

    // Of the four banners delivered, the cleared invite and the read thread's message are gone.
    // The pushed invite "p1" has added none at this point.
    EXPECT_EQ(deliveredIdentifiers(), (QStringList{QStringLiteral("other-message"), QStringLiteral("town-5")}));
}
