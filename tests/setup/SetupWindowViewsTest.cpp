// The setup window's content over a real wizard (its roads against a fake auth server and service on
// 127.0.0.1, the keyring on the test's private session bus) and a guide with a fake environment, offscreen: the
// guide's screen switch, the header, every phase screen, the footer's buttons in every state, and pictures of
// each phase and of the footer in two guide states, light and dark (test-artifacts/setup-window-*.png).
#include "../ui/kit/LanternTestSupport.h"
#include "CounterFeature.h"
#include "FakeGuideEnvironment.h"
#include "TempHome.h"

#include "AccessibleTree.h"
#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "KeyringCleanUp.h"
#include "dictation/GuideDictation.h"
#include "platform/Preferences.h"
#include "service/APIClient.h"
#include "service/AuthError.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/PreferenceKeys.h"
#include "service/WebAuthSession.h"
#include "setup/SetupGuide.h"
#include "setup/SetupWizard.h"
#include "setup/SetupWizardModel.h"
#include "ui/kit/LanternFocus.h"
#include "ui/kit/Palette.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QAccessible>
#include <QCoroSignal>
#include <QDir>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <memory>

// The QML modules are imported once for this test program, by the screens' test.

using namespace tarnwick;
using namespace tarnwick::test;
using tarnwick::platform::Preferences;

namespace {

using Step = SetupGuide::Step;
using Tool = SetupGuide::Tool;
using Outcome = SetupGuide::Outcome;
using BandState = ClaudeCodeGuideState::Band;
using Kind = SetupStep::Kind;

// The "browser": answers the login page at once with a code for its state, or, while `hang` is set, waits
// until cancelled and ends as the user's cancel.
class Browser : public WebAuthSession {
public:
    // Read once, on entry to authenticate(), so a test sets it before it starts the sign-in.
    // Clearing it later does not free a call that already waits; that takes cancel().
    bool hang = false;
    int opened = 0;
    int cancels = 0;
    // Held shut while a sign-in waits. Tests poll `gate.closed` to learn that the sign-in has
    // reached the browser, and cancel() opens it to let the waiting call end.
    Gate gate;

    QCoro::Task<QUrl> authenticate(QUrl url, QString callbackScheme) override {
        ++opened;
        if (hang) {
            // Closed before the suspension, so from the moment a test sees the closed gate,
            // cancel() has something to open. The throw after the wait is reached by the opening
            // of the gate and ends the call as a cancel instead of returning a URL.
            gate.closed = true;
            co_await qCoro(&gate, &Gate::opened);
            throw AuthError(AuthError::Kind::cancelled);
        }
        // The login's own `state` goes back in the callback, as an OAuth server does, so each
        // sign-in gets an answer that belongs to its request. It is read fully decoded and joined
        // on as plain text, while the code is the same `code-1` for each sign-in.
        const QString state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        co_return QUrl(callbackScheme + QStringLiteral("://auth/callback?code=code-1&state=") + state);
    }
    void cancel() override {
        ++cancels;
        // A cancel that comes while no sign-in waits is counted but opens nothing, so `cancels`
        // tells how often the cancel road was taken, whether or not there was something to end.
        if (gate.closed) {
            gate.open();
        }
    }
};

// The dictation controller with fixed answers: microphone and accessibility are granted, there is
// no stored language, and the setters do nothing. A case changes just the availability, which is
// enough to move the dictation step between its footer states.
class FakeDictation : public GuideDictation {
public:
    // Empty stands for an availability that is not known yet, which the step treats differently
    // from `available`: the footer then offers "Continue" alone. Set it before make() when the
    // step is to open as available.
    std::optional<DictationAvailability> availabilityValue;
    std::optional<DictationAvailability> availability() const override { return availabilityValue; }
    Permission microphone() const override { return Permission::allowed; }
    bool accessibility() const override { return true; }
    QString shortcutTitle() const override { return QStringLiteral("Right Alt"); }
    std::optional<QString> availabilityText() const override { return std::nullopt; }
    void refreshPermissions() override {}
    std::optional<QString> storedLanguage() const override { return std::nullopt; }
    void setLanguage(std::optional<QString>) override {}
    QList<DictationLanguage::Option> supportedLanguages() override { return {}; }
};

// Builds a JWT in its compact form, three parts joined by dots, where the first and last are fixed
// and the middle carries the given JSON. JWT parts use the URL alphabet of base64 without `=`
// padding, hence both options; plain base64 could put `+`, `/` or `=` into the token.
QString idTokenWith(const QByteArray &payload) {
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") +
           QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           QStringLiteral(".c2lnbmF0dXJl");
}

// Whether the item and each of its ancestors are visible. A null item counts as not shown, so the
// result of part() or of a page's `screen` property can be passed straight in, and a negative
// check accepts an absent item as well as a hidden one.
bool shown(QQuickItem *item) {
    for (QQuickItem *i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible()) {
            return false;
        }
    }
    return item != nullptr;
}

// Depth first, a parent before its children and siblings in their child order, so the indexes
// tests use (`dots[0]`, `rows[1]`) follow the order of the item tree. A hidden item ends the walk
// for its whole subtree, and a match is still searched for further matches inside it. The item
// must not be null; named() sees to that.
void collectNamed(QQuickItem *item, const QString &name, QList<QQuickItem *> &found) {
    if (!item->isVisible()) {
        return;
    }
    if (item->objectName() == name) {
        found.append(item);
    }
    for (QQuickItem *child : item->childItems()) {
        collectNamed(child, name, found);
    }
}

// The visible items with this object name under `root`. A null root gives an empty list, so a
// count check after it fails in the ordinary way and nothing is dereferenced.
QList<QQuickItem *> named(QQuickItem *root, const char *name) {
    QList<QQuickItem *> found;
    if (root != nullptr) {
        collectNamed(root, QString::fromLatin1(name), found);
    }
    return found;
}

// A missing item gives the text "(missing)", so a comparison fails with a readable message where a
// null item would crash the test. An item that exists but has no `text` property gives an empty
// string.
QString textOf(QQuickItem *root, const char *name) {
    QQuickItem *item = part(root, name);
    return item != nullptr ? item->property("text").toString() : QStringLiteral("(missing)");
}

// One signed-out computer per case: a home folder, a keyring, a server and a browser, with the
// guide, wizard and model that make() builds over them. The order of the members matters, since
// later ones are built from earlier ones and C++ destroys them in reverse: the QML engine goes
// first, then the model, the wizard and the guide that its views read.
class SetupWindowView : public ::testing::Test {
protected:
    TempHome home;
    SessionKeyring keyring;
    FakeHttpServer server;
    QNetworkAccessManager network;
    Browser browser;
    // Takes references to `network` and `browser` and asks `server` for its address while it is
    // being built, so those three have to be declared above it. The same holds for `api` below.
    AuthService auth{network, browser,
                     AuthService::Endpoints{QUrl(server.url().toString() + QStringLiteral("/auth/login")),
                                            QUrl(server.url().toString() + QStringLiteral("/oauth2/token")),
                                            QStringLiteral("client-1")}};
    APIClient api{server.url().toString(), std::nullopt, &network};
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    FakeGuideEnvironment fake;
    FakeDictation dictation;
    // Earlier ones stay until the views that show them have gone (with the engine, declared after them).
    std::vector<std::unique_ptr<SetupGuide>> oldGuides;
    // These three lists keep what make() replaces. A model was built on its wizard and a wizard on
    // its guide, so the lists stand in the order guide, wizard, model, and the dependents are
    // destroyed before what they refer to.
    std::vector<std::unique_ptr<SetupWizard>> oldWizards;
    std::vector<std::unique_ptr<SetupWizardModel>> oldModels;
    std::unique_ptr<SetupGuide> guide;
    std::unique_ptr<SetupWizard> wizard;
    std::unique_ptr<SetupWizardModel> model;
    QmlTestEngine qml;
    // One entry for each time a wizard finished: true when it handed over a place to open, false
    // when it handed over none. It is not cleared by make(), so `QList<bool>{false}` means one
    // finish in the whole case so far, without a place.
    QList<bool> finished;
    // The body that the key listing answers with. The route reads it at each request, so a case
    // can change it between two sign-ins. An empty array leaves no earlier installs to link to.
    QByteArray listing = "[]";
    // Looked at by make() alone: set it before the guide is made, or the guide gets the fake's
    // ordinary answer about the band.
    bool holdBand = false;
    Gate bandGate;
    // The status for a request to create a key, read as the request comes in. A value other than
    // 200 sends the error body, which ends the sign-in on the error screen.
    int mintStatus = 200;

    SetupWindowView() {
        fake.defaults = &defaults;
        fake.home = home.path();
        // The token exchange succeeds for whatever code it is sent. The address inside the ID
        // token is the one the complete screen is later expected to show, so the two have to be
        // changed together.
        server.route("POST", QStringLiteral("/oauth2/token"), [](const RecordedRequest &) {
            return FakeResponse::json(
                200, QByteArray::fromStdString(nlohmann::json{
                         {"id_token", idTokenWith(R"({"sub":"u-1","email":"ada@example.com"})").toStdString()},
                         {"access_token", "access-1"},
                         {"refresh_token", "refresh-1"},
                         {"expires_in", 3600},
                         {"token_type", "Bearer"}}.dump()));
        });
        // The new key's id, `key-new`, also appears in the pick list's data, where it stands for
        // the install that has just been made. Changing it here alone would make the list offer
        // this computer to itself.
        server.route("POST", QStringLiteral("/v1/api-keys"), [this](const RecordedRequest &) {
            return mintStatus != 200 ? FakeResponse::json(mintStatus, R"({"error": "no keys today"})")
                                     : FakeResponse::json(200, R"({"id": "key-new", "key_prefix": "tw_newkey0",
                "label": "Tarnwick Mac App", "created_at": "2026-12-27T07:00:00Z", "key": "tw_newkey0123456789"})");
        });
        server.route("GET", QStringLiteral("/v1/api-keys"),
                     [this](const RecordedRequest &) { return FakeResponse::json(200, listing); });
        // The `max5` tier is what the complete screen turns into "Max 5x plan".
        server.route("GET", QStringLiteral("/v1/usage/quota"),
                     FakeResponse::json(200, R"({"plan_tier": "max5", "plan_tier_source": "oauth", "window_hours": 5,
                "limit_requests": 900, "used_requests": 12, "used_tokens": 345, "percent_used": 12.5,
                "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120}})"));
    }

    // A finished sign-in leaves entries in the keyring, and the welcome case expects to find no
    // API key there. Emptying it after each case keeps the result independent of the order in
    // which cases run.
    ~SetupWindowView() override { emptyKeyringAfterCase(KeychainService()); }

    // Steps of features beyond the app's, added after theirs.
    std::function<void(SetupGuide::Environment &)> moreSteps;

    // Builds guide, wizard and model in that order, since each refers to the one before. A second
    // call retires the current three without destroying them and starts over, so pointers into the
    // old guide must be fetched again and a new view loaded. With the default first step the guide
    // waits for a sign-in; `Step::tools` starts it past that, as when the guide is run again.
    SetupWizardModel &make(Step firstStep = Step::signIn, GuideDictation *withDictation = nullptr) {
        // The three are made and retired together, so the model alone tells whether there is a set
        // to put away. On the first call there is none.
        if (model) {
            oldModels.push_back(std::move(model));
            oldWizards.push_back(std::move(wizard));
            oldGuides.push_back(std::move(guide));
        }
        // The dictation step over the test's controller, which outlives every guide.
        SetupGuide::Environment env =
            fake.make(withDictation != nullptr ? std::shared_ptr<GuideDictation>(withDictation, [](GuideDictation *) {})
                                               : std::shared_ptr<GuideDictation>());
        // Steps have to be added before the environment is moved into the guide just below; after
        // that `env` is no longer ours to change.
        if (moreSteps) {
            moreSteps(env);
        }
        if (holdBand) {
            // The band's state stays unknown until the test opens the gate.
            fake.readBand = [this]() -> QCoro::Task<BandState> {
                // Closed at the moment the guide asks, not when the reader is installed, so a test
                // can check `bandGate.closed` to prove that the question was really put.
                bandGate.closed = true;
                co_await qCoro(&bandGate, &Gate::opened);
                co_return BandState{BandState::Kind::installed, std::nullopt};
            };
        }
        guide = std::make_unique<SetupGuide>(std::move(env), firstStep);
        SetupWizard::Dependencies dependencies;
        dependencies.homeDirectory = home.path();
        dependencies.log = &log;
        dependencies.config.log = &log;
        // No command is ever found, so what the wizard sees does not depend on what is installed
        // on the machine that runs the tests.
        dependencies.config.commandLookup = [](QString) -> QCoro::Task<bool> { co_return false; };
        // Links the wizard's cancel to the fake browser. Without it a sign-in started with `hang`
        // set would go on waiting after the user pressed "Cancel", and isRunning() would not turn
        // false.
        dependencies.cancelSignIn = [this] { browser.cancel(); };
        wizard = std::make_unique<SetupWizard>(
            *guide, auth, api, [] {}, [this](std::optional<ShellPlace> place) { finished.append(place.has_value()); },
            dependencies);
        model = std::make_unique<SetupWizardModel>(*wizard);
        return *model;
    }

    // The window's content over the model, drawn once at the window's size.
    QQuickItem *load() {
        auto *view = qobject_cast<QQuickItem *>(
            qml.createFromText("import Tarnwick.Setup\nSetupWizardView {}\n",
                               {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
        if (view != nullptr) {
            EXPECT_FALSE(qml.render(view, QSize(720, 550)).isNull());
        }
        return view;
    }
    // Called after a state change and before reading items, so that bindings, loaders and layout
    // have caught up with the guide.
    QImage redraw(QQuickItem *view) { return qml.render(view, QSize(720, 550)); }

    // Runs the sign-in road to its end.
    void signIn() {
        wizard->beginSignIn();
        ASSERT_TRUE(waitUntil([&] { return !wizard->isRunning(); }));
    }

    // The guide past its sign-in, at `at`, with tool detection done.
    void walkTo(Step at) {
        runTask(guide->start());
        // Stopping at the last step too keeps the loop finite when `at` is not ahead, for example
        // because it lies behind the current step. The guide then ends on `done`, and the caller's
        // check of the step fails.
        while (guide->step() != at && guide->step() != Step::done) {
            guide->complete(Outcome::on(QStringLiteral("On")));
        }
    }
};

} // namespace

// ---- The guide's screen switch ---------------------------------------------------------------------------------

TEST_F(SetupWindowView, GuideScreenSwitchShowsEachStepsScreen) {
    fake.detected = {{Tool::claudeCode, {true, true}}};
    make();
    // The screen is wrapped with a property `g` of its own, so that the test can later hand the
    // same screen another guide by setting one property.
    auto *host = qobject_cast<QQuickItem *>(qml.createFromText(
        "import QtQuick\nimport Tarnwick.Setup\nSetupGuideScreen { property QtObject g; guide: g }\n",
        {{QStringLiteral("g"), QVariant::fromValue<QObject *>(guide.get())}}));
    ASSERT_NE(host, nullptr);
    ASSERT_FALSE(qml.render(host, QSize(720, 460)).isNull());
    EXPECT_EQ(host->property("screen").value<QQuickItem *>(), nullptr) << "nothing on the sign-in step";

    guide->beginAfterSignIn();
    runTask(guide->start());
    const struct {
        Step step;
        const char *screen;
    } table[] = {
        {Step::tools, "toolsScreen"},
        {Step::claudeCode, "claudeCodeScreen"},
        {Step::sounds, "soundsScreen"},
        {Step::awake, "awakeScreen"},
        {Step::dictation, "noDictationPage"},
        {Step::alerts, "alertsScreen"},
        {Step::screensaver, "screensaverScreen"},
        {Step::aws, "awsScreen"},
        {Step::done, "doneScreen"},
    };
    // The guide only moves forward here, so the rows must stand in the guide's own order. A row
    // out of order would run the guide to `done`, and the comparison of the screen's name would
    // report it.
    for (const auto &row : table) {
        SCOPED_TRACE(row.screen);
        while (guide->step() != row.step && guide->step() != Step::done) {
            guide->complete(Outcome::skipped());
        }
        ASSERT_FALSE(qml.render(host, QSize(720, 460)).isNull());
        auto *screen = host->property("screen").value<QQuickItem *>();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->objectName(), QString::fromLatin1(row.screen));
        if (row.step == Step::sounds) {
            // Six columns of 82 with five gaps of 18 make a grid 582 wide (492 + 90), which fits
            // the 720 of the window.
            EXPECT_EQ(screen->property("columns").toInt(), 6);
            EXPECT_DOUBLE_EQ(screen->property("columnWidth").toDouble(), 82);
            EXPECT_DOUBLE_EQ(screen->property("columnSpacing").toDouble(), 18);
        }
        // This guide was made without a dictation controller, so the step falls back to a plain
        // page that says so, with the microphone as its badge and a mascot that neither walks nor
        // animates.
        if (row.step == Step::dictation) {
            EXPECT_EQ(textOf(screen, "guidePageTitle"), QStringLiteral("Dictation"));
            EXPECT_EQ(textOf(screen, "guidePageDetail"), QStringLiteral("Not available in this build."));
            EXPECT_EQ(screen->property("prop").toMap().value(QStringLiteral("symbol")).toString(),
                      QStringLiteral("mic"));
            EXPECT_TRUE(part(screen, "pembleOnHisLineSymbol")->isVisible()) << "the mic badge";
            EXPECT_FALSE(screen->property("walking").toBool()) << "a standing mascot";
            EXPECT_FALSE(part(screen, "pembleOnHisLineSprite")->property("animating").toBool());
        }
    }

    // With a controller the dictation step is the dictation screen.
    make(Step::tools, &dictation);
    // Until this moment the screen still reads the first guide, which make() has kept alive for
    // it. Setting `g` moves it over to the new one, and the step's page must change with it.
    host->setProperty("g", QVariant::fromValue<QObject *>(guide.get()));
    walkTo(Step::dictation);
    ASSERT_EQ(guide->step(), Step::dictation);
    ASSERT_FALSE(qml.render(host, QSize(720, 460)).isNull());
    EXPECT_EQ(host->property("screen").value<QQuickItem *>()->objectName(), QStringLiteral("dictationScreen"));
}

// ---- A feature's own step -------------------------------------------------------------------------------------

TEST_F(SetupWindowView, AFeatureOutsideTheGuideAddsAStepWithItsScreenInItsPlaceAndNumber) {
    CounterFeature counter(home.path());
    // Set before make(), which calls it while the environment can still be changed. The lambda
    // holds `counter` by reference, so the counter has to live as long as guides are made with it.
    moreSteps = [&counter](SetupGuide::Environment &env) { counter.addGuideStep(env); };
    make(Step::tools);
    QQuickItem *view = load();
    ASSERT_NE(view, nullptr);

    // Last in the feature list: after the app's steps, before the end.
    const std::vector<Step> steps = guide->steps();
    // The app has ten steps, from sign-in to the end, and the counter makes eleven. At index 9 it
    // sits between AWS (8) and the end (10), and the header counts from one, which gives the "10
    // of 11" expected below.
    ASSERT_EQ(steps.size(), 11u);
    EXPECT_EQ(steps.at(8), Step::aws);
    EXPECT_EQ(steps.at(9), CounterFeature::step);
    EXPECT_EQ(steps.at(10), Step::done);
    EXPECT_EQ(guide->title(CounterFeature::step), QStringLiteral("Counter"));
    EXPECT_EQ(SetupGuide::rawValue(CounterFeature::step), std::nullopt) << "no raw value of old";

    walkTo(CounterFeature::step);
    ASSERT_EQ(guide->step(), CounterFeature::step);
    redraw(view);
    EXPECT_EQ(textOf(view, "setupHeaderCount"), QStringLiteral("10 of 11"));
    EXPECT_EQ(named(view, "stepDot").size(), 11);
    EXPECT_EQ(textOf(view, "counterScreen"), QStringLiteral("Counted 0"));
    EXPECT_EQ(model->primaryTitle(), QStringLiteral("Count me in"));
    EXPECT_EQ(model->secondaryTitle(), QStringLiteral("Not now"));
    EXPECT_TRUE(model->backShown());

    // Its action changes its own state and records its outcome; the summary lists it under its title.
    model->runPrimary();
    // The step's action runs as a task, so the guide may move on only after runPrimary() has
    // returned. The outcome and the count are read once the last step is reached.
    ASSERT_TRUE(waitUntil([&] { return guide->step() == Step::done; }));
    EXPECT_EQ(counter.state->count(), 1);
    EXPECT_EQ(guide->outcomes().at(CounterFeature::step), Outcome::on(QStringLiteral("Counted 1")));
    redraw(view);
    EXPECT_EQ(textOf(view, "setupHeaderCount"), QStringLiteral("11 of 11"));
    QStringList titles;
    QStringList details;
    for (QQuickItem *row : named(view, "doneScreenRow")) {
        titles << textOf(row, "doneScreenTitle");
        details << textOf(row, "doneScreenDetail");
    }
    // Eleven steps less the sign-in and the end itself leave nine rows in the summary. The
    // feature's step is the last before the end, so its row is the last one too.
    ASSERT_EQ(titles.size(), 9);
    EXPECT_EQ(titles.back(), QStringLiteral("Counter"));
    EXPECT_EQ(details.back(), QStringLiteral("Counted 1"));

    // Back on it, its screen and footer follow its state.
    guide->back();
    ASSERT_EQ(guide->step(), CounterFeature::step);
    redraw(view);
    EXPECT_EQ(textOf(view, "counterScreen"), QStringLiteral("Counted 1"));
    EXPECT_EQ(model->primaryTitle(), QStringLiteral("Count again"));
}

// ---- Header ------------------------------------------------------------------------------------------------------

TEST_F(SetupWindowView, HeaderShowsDotsCountAndWordmarkByState) {
    make();
    QQuickItem *view = load();
    ASSERT_NE(view, nullptr);
    QQuickItem *header = part(view, "setupHeader");
    // A fresh install: dots and "1 of N", no wordmark before the guide takes over.
    const int count = static_cast<int>(guide->steps().size());
    EXPECT_TRUE(shown(part(view, "setupHeaderDots")));
    EXPECT_EQ(textOf(view, "setupHeaderCount"), QStringLiteral("1 of ") + QString::number(count));
    EXPECT_EQ(accessibleName(header), QStringLiteral("Step 1 of ") + QString::number(count));
    EXPECT_FALSE(shown(part(view, "setupHeaderMark")));
    EXPECT_FALSE(shown(part(view, "setupHeaderWordmark")));
    const QList<QQuickItem *> dots = named(view, "stepDot");
    ASSERT_EQ(dots.size(), count);
    // The current step's dot is told apart by width as well as colour: 16 wide against 6 for a
    // step still to come.
    EXPECT_DOUBLE_EQ(dots[0]->width(), 16);
    EXPECT_EQ(dots[0]->property("color").value<QColor>(), Palette::accent.resolve(false));
    EXPECT_DOUBLE_EQ(dots[1]->width(), 6);
    EXPECT_EQ(dots[1]->property("color").value<QColor>(), Palette::track.resolve(false));

    // The guide takes over: the claw and wordmark, the dots move on.
    guide->beginAfterSignIn();
    runTask(guide->start());
    // The start leaves the guide on its second step, the tools; completing that one brings it to
    // the third, hence "3 of N" and the wide dot at index 2. The dot of a step already passed
    // takes the soft accent.
    guide->complete(Outcome::skipped());
    redraw(view);
    EXPECT_TRUE(shown(part(view, "setupHeaderMark")));
    EXPECT_EQ(textOf(view, "setupHeaderWordmark"), QStringLiteral("Tarnwick"));
    EXPECT_EQ(textOf(view, "setupHeaderCount"), QStringLiteral("3 of ") + QString::number(count));
    const QList<QQuickItem *> moved = named(view, "stepDot");
    EXPECT_EQ(moved[0]->property("color").value<QColor>(), Palette::accentSoft.resolve(false));
    EXPECT_DOUBLE_EQ(moved[2]->width(), 16);

    // Set up before: no count, and the header reads as the setup.
    defaults.setValue(PreferenceKeys::setupGuideSeen.key(), true);
    make();
    view = load();
    EXPECT_FALSE(shown(part(view, "setupHeaderDots")));
    EXPECT_FALSE(shown(part(view, "setupHeaderCount")));
    EXPECT_EQ(accessibleName(part(view, "setupHeader")), QStringLiteral("Tarnwick setup"));
}

// ---- Phases ------------------------------------------------------------------------------------------------------

TEST_F(SetupWindowView, WelcomeSigningInAndCancel) {
    make();
    QQuickItem *view = load();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(textOf(view, "welcomeTitle"), QStringLiteral("Tarnwick"));
    EXPECT_EQ(textOf(view, "welcomeTagline"), QStringLiteral("Know where every token goes."));
    EXPECT_EQ(textOf(view, "welcomeNote"),
              QStringLiteral("Signing in opens your browser. A few optional choices follow, each one skippable."));
    EXPECT_EQ(accessibleName(part(view, "welcomeSignUp")), QStringLiteral("Sign up"));
    EXPECT_EQ(part(view, "setupPrimary")->property("title").toString(), QStringLiteral("Get started"));
    EXPECT_FALSE(shown(part(view, "setupSecondary")));
    // Opacity and enabled are checked together: in Qt Quick an item with opacity 0 still takes
    // input, so an invisible "Back" that was left enabled could be pressed from the keyboard.
    EXPECT_DOUBLE_EQ(part(view, "setupBack")->opacity(), 0.0);
    EXPECT_FALSE(part(view, "setupBack")->isEnabled());

    int signUps = 0;
    // Counts the presses of "Sign up" in place of the app's own handling. The press comes from the
    // keyboard, which also proves that the link can be focused and answers Space.
    model->onSignUp = [&] { ++signUps; };
    QQuickItem *signUp = part(view, "welcomeSignUp");
    signUp->forceActiveFocus();
    QTest::keyClick(signUp->window(), Qt::Key_Space);
    EXPECT_EQ(signUps, 1);

    // "Log in" starts the browser sign-in; its wait can be cancelled, back on welcome with nothing stored.
    browser.hang = true;
    QQuickItem *logIn = part(view, "welcomeLogIn");
    logIn->forceActiveFocus();
    QTest::keyClick(logIn->window(), Qt::Key_Return);
    // The key press only starts the sign-in. Waiting for the closed gate makes sure the browser
    // has been opened and the wizard really waits, so the texts below are not read too early.
    ASSERT_TRUE(waitUntil([&] { return browser.gate.closed; }));
    redraw(view);
    EXPECT_EQ(model->phase(), QStringLiteral("signingIn"));
    EXPECT_EQ(textOf(view, "signingInTitle"), QStringLiteral("Signing in…"));
    EXPECT_EQ(textOf(view, "signingInDetail"), QStringLiteral("Finish in your browser, then come back here."));
    QQuickItem *primary = part(view, "setupPrimary");
    EXPECT_EQ(primary->property("title").toString(), QStringLiteral("Waiting for the browser…"));
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_DOUBLE_EQ(primary->opacity(), 0.8);
    QQuickItem *cancel = part(view, "setupSecondary");
    ASSERT_TRUE(shown(cancel));
    EXPECT_EQ(cancel->property("title").toString(), QStringLiteral("Cancel"));
    // A pill button is an outer item with the title and an inner one that takes the keys, so the
    // focus goes to the inner one.
    QQuickItem *cancelPress = part(cancel, "pillButtonPress");
    cancelPress->forceActiveFocus();
    QTest::keyClick(cancelPress->window(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return !wizard->isRunning(); }));
    EXPECT_EQ(wizard->step().kind, Kind::welcome);
    // One cancel reached the browser, and no token was asked for: the exchange needs the code from
    // the callback, which a cancelled login never delivers. The keyring has no API key either, so
    // a cancel leaves no half-made sign-in.
    EXPECT_EQ(browser.cancels, 1);
    EXPECT_FALSE(runTask(KeychainService().read(KeychainService::Account::apiKey)).has_value());
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/oauth2/token")).isEmpty());
}

TEST_F(SetupWindowView, PickListNamesTagsAndLinking) {
    // Five keys for four rows. `key-new` is the key this sign-in has just created and is left out.
    // The others show the ways to a name: the label, without one the key prefix, without both the
    // first eight characters of the id, so `0123456789abcdef` becomes `01234567`. The last label
    // looks like markup to test that it is shown as typed.
    listing = R"([
        {"id": "key-new", "label": "Tarnwick Mac App"},
        {"id": "inst-one", "label": "Ada's laptop", "source_type": "claude-code"},
        {"id": "inst-two", "key_prefix": "tw_abc1234", "revoked_at": "2026-01-01T00:00:00Z"},
        {"id": "0123456789abcdef", "revoked_at": "2026-01-01T00:00:00Z", "orphaned": true},
        {"id": "inst-four", "label": "<b>bold</b>"}
    ])";
    make();
    signIn();
    ASSERT_EQ(wizard->step().kind, Kind::pickInstance);
    QQuickItem *view = load();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(textOf(view, "guidePageTitle"), QStringLiteral("Used Tarnwick before?"));
    QStringList names;
    for (QQuickItem *name : named(view, "pickInstanceName")) {
        names << name->property("text").toString();
        // Labels are text that a user can choose, so they must be drawn as plain text; with Qt's
        // automatic format the last one would appear in bold without its tags.
        EXPECT_EQ(name->property("textFormat").toInt(), int(Qt::PlainText));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("Ada's laptop"), QStringLiteral("tw_abc1234"),
                                  QStringLiteral("01234567"), QStringLiteral("<b>bold</b>")}));
    QStringList tags;
    for (QQuickItem *tag : named(view, "pickInstanceTagText")) {
        tags << tag->property("text").toString();
    }
    // A key with `revoked_at` is tagged revoked, unless it is orphaned too, as the third row is:
    // then orphaned wins. A key with neither is active.
    EXPECT_EQ(tags, (QStringList{QStringLiteral("active"), QStringLiteral("revoked"), QStringLiteral("orphaned"),
                                 QStringLiteral("active")}));
    // Just one key in the data has a `source_type`, so one row shows a source.
    EXPECT_EQ(named(view, "pickInstanceSource").size(), 1);

    // No row chosen: "Link this computer" dimmed and off, "Start fresh" on.
    QQuickItem *primary = part(view, "setupPrimary");
    QQuickItem *secondary = part(view, "setupSecondary");
    EXPECT_EQ(primary->property("title").toString(), QStringLiteral("Link this computer"));
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_DOUBLE_EQ(primary->opacity(), 0.8);
    EXPECT_EQ(secondary->property("title").toString(), QStringLiteral("Start fresh"));
    EXPECT_TRUE(secondary->isEnabled());
    EXPECT_DOUBLE_EQ(secondary->opacity(), 1.0);

    QList<QQuickItem *> rows = named(view, "pickInstanceRow");
    ASSERT_EQ(rows.size(), 4);
    EXPECT_TRUE(rows[1]->activeFocusOnTab());
    // The second row is a revoked key, and it can be chosen all the same: a link to an earlier
    // install does not need its key to be active.
    rows[1]->forceActiveFocus();
    QTest::keyClick(rows[1]->window(), Qt::Key_Space);
    EXPECT_EQ(wizard->linkTo(), QStringLiteral("inst-two"));
    redraw(view);
    EXPECT_TRUE(primary->isEnabled());
    EXPECT_TRUE(primary->property("prominent").toBool());
    EXPECT_DOUBLE_EQ(primary->opacity(), 1.0);
    // Looked up afresh after the redraw, so the checks read the rows as they are now and do not
    // rely on pointers taken before the choice.
    rows = named(view, "pickInstanceRow");
    QAccessibleInterface *chosen = QAccessible::queryAccessibleInterface(rows[1]);
    ASSERT_NE(chosen, nullptr);
    // The choice must reach assistive technology as a selected state, and the row above must not
    // claim it too; the thicker ring of the radio mark shows the same to the eye.
    EXPECT_TRUE(chosen->state().selected);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(rows[0])->state().selected);
    EXPECT_EQ(named(view, "pickInstanceRadio")[1]->property("border").value<QObject *>()->property("width").toDouble(),
              5.0);
}

TEST_F(SetupWindowView, CompleteAndErrorScreens) {
    // With the guide seen before and no earlier installs in the listing, a successful sign-in ends
    // on the complete screen and the guide does not follow.
    defaults.setValue(PreferenceKeys::setupGuideSeen.key(), true);
    make();
    signIn();
    ASSERT_EQ(wizard->step().kind, Kind::complete);
    QQuickItem *view = load();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(textOf(view, "completeTitle"), QStringLiteral("You're all set"));
    EXPECT_EQ(textOf(view, "completeEmail"), QStringLiteral("ada@example.com"));
    EXPECT_EQ(textOf(view, "completePlan"), QStringLiteral("Max 5x plan"));
    // A plan name the app does not know is still shown, with a capital first letter and "plan"
    // after it.
    EXPECT_EQ(SetupWizardModel::planLine(QStringLiteral("foo")), QStringLiteral("Foo plan"));
    QQuickItem *primary = part(view, "setupPrimary");
    EXPECT_EQ(primary->property("title").toString(), QStringLiteral("Start monitoring"));
    // The focus is put on the view as a whole and not on the button, so it is the window's
    // handling of Return that is tested, not the button's own.
    view->forceActiveFocus();
    QTest::keyClick(view->window(), Qt::Key_Return);
    EXPECT_EQ(finished, QList<bool>{false}) << "Return presses the default button";

    // The first sign-in has left its entries in the keyring; they are removed so that the second
    // one starts from nothing and meets the failing key request.
    runTask(KeychainService().deleteAll());
    mintStatus = 500;
    make();
    signIn();
    ASSERT_EQ(wizard->step().kind, Kind::error);
    view = load();
    EXPECT_EQ(textOf(view, "errorTitle"), QStringLiteral("Something went wrong"));
    EXPECT_EQ(textOf(view, "errorMessage"), wizard->step().message);
    EXPECT_EQ(part(view, "errorMessage")->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(part(view, "setupPrimary")->property("title").toString(), QStringLiteral("Try again"));
    // "Try again" goes back to the welcome screen and does not open the browser by itself, so the
    // kind can be checked at once, with no wait.
    model->runPrimary();
    EXPECT_EQ(wizard->step().kind, Kind::welcome);
}

// ---- Footer ------------------------------------------------------------------------------------------------------

TEST_F(SetupWindowView, FooterActionTableOfTheGuide) {
    fake.detected = {{Tool::claudeCode, {true, true}}};
    struct Row {
        const char *name;
        Step step;
        // Run after the guide has reached the step and before the footer is read, so it changes a
        // state that is already on show. The footer has to follow such a change and may not keep
        // what it found when the step opened.
        std::function<void()> arrange;
        QString primary;
        bool enabled;
        QString secondary; // empty: none
    };
    // Writes the band's state straight into the step, past the question to Claude Code. It looks
    // up `guide` when called, because each row of the table makes a new one.
    const auto band = [this](BandState::Kind kind) {
        guide->stateOf<ClaudeCodeGuideState>(Step::claudeCode)->setBand(BandState{kind, std::nullopt});
    };
    const std::vector<Row> table = {
        {"tools", Step::tools, [] {}, QStringLiteral("Continue"), true, QStringLiteral("Not now")},
        {"band missing", Step::claudeCode, [&] { band(BandState::Kind::notInstalled); },
         QStringLiteral("Add to Claude Code"), true, QStringLiteral("Not now")},
        {"band off", Step::claudeCode, [&] { band(BandState::Kind::switchedOff); }, QStringLiteral("Turn back on"),
         true, QStringLiteral("Not now")},
        {"band on", Step::claudeCode, [&] { band(BandState::Kind::installed); }, QStringLiteral("Continue"), true, {}},
        {"no claude",
         Step::claudeCode,
         [&] { band(BandState::Kind::claudeMissing); },
         QStringLiteral("Continue"),
         true,
         {}},
        {"sounds", Step::sounds, [] {}, QStringLiteral("Use these sounds"), true, QStringLiteral("Not now")},
        {"awake", Step::awake, [] {}, QStringLiteral("Turn on"), true, QStringLiteral("Not now")},
        {"awake kept", Step::awake, [this] { fake.awakeEnabled = true; }, QStringLiteral("Continue"), true,
         QStringLiteral("Not now")},
        {"dictation unavailable", Step::dictation, [] {}, QStringLiteral("Continue"), true, {}},
        {"alerts asked", Step::alerts, [] {}, QStringLiteral("Continue"), true, QStringLiteral("Not now")},
        {"alerts not asked", Step::alerts,
         [this] { guide->stateOf<AlertsGuideState>(Step::alerts)->setPermission(PaceNotifier::Permission::notAsked); },
         QStringLiteral("Turn on alerts"), true, QStringLiteral("Not now")},
        {"saver", Step::screensaver, [] {}, QStringLiteral("Install screensaver"), true, QStringLiteral("Not now")},
        {"aws", Step::aws, [] {}, QStringLiteral("Set up AWS"), true, QStringLiteral("Not now")},
        {"done first run", Step::done, [] {}, QStringLiteral("Start monitoring"), true, {}},
    };
    for (const Row &row : table) {
        SCOPED_TRACE(row.name);
        // The fake is shared by all rows, and "awake kept" switches `awakeEnabled` on. Both values
        // are put back before make(), so a row does not inherit what an earlier one arranged.
        fake.awakeEnabled = false;
        fake.bandStates = {BandState{BandState::Kind::notInstalled, std::nullopt}};
        make();
        guide->beginAfterSignIn();
        walkTo(row.step);
        row.arrange();
        const SetupWizardModel::Actions actions = model->primaryAction();
        EXPECT_EQ(actions.primary.title, row.primary);
        EXPECT_EQ(actions.primary.enabled, row.enabled);
        // An empty title in the table means that there must be no second button at all, which is
        // not the same as a button that is there but disabled.
        EXPECT_EQ(actions.secondary.has_value(), !row.secondary.isEmpty());
        if (actions.secondary) {
            EXPECT_EQ(actions.secondary->title, row.secondary);
            EXPECT_TRUE(actions.secondary->enabled);
        }
    }

    // The band's state not known yet: nothing to press but "Not now".
    holdBand = true;
    make();
    guide->beginAfterSignIn();
    walkTo(Step::claudeCode);
    ASSERT_TRUE(bandGate.closed);
    EXPECT_EQ(model->primaryTitle(), QStringLiteral("Asking Claude Code…"));
    EXPECT_FALSE(model->primaryEnabled());
    EXPECT_EQ(model->secondaryTitle(), QStringLiteral("Not now"));
    EXPECT_TRUE(model->secondaryEnabled());
    bandGate.open();
    // The held answer is "installed", so the footer ends in the same state as the table's "band
    // on" row. It arrives through the event loop, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return model->primaryTitle() == QStringLiteral("Continue"); }));
    holdBand = false;

    // The states the table gives by model: installed saver, connected AWS, a guide run again.
    fake.screensaverInstalled = true;
    fake.awsConnected = true;
    // Started at the tools, the guide counts as run again, so its last button reads "Done", where
    // the table's first run has "Start monitoring". Both end the wizard, here without a place to
    // open.
    make(Step::tools);
    walkTo(Step::screensaver);
    EXPECT_EQ(model->primaryTitle(), QStringLiteral("Use this design"));
    guide->complete(Outcome::skipped());
    EXPECT_EQ(model->primaryTitle(), QStringLiteral("Continue"));
    EXPECT_FALSE(model->hasSecondary());
    guide->complete(Outcome::skipped());
    EXPECT_EQ(model->primaryTitle(), QStringLiteral("Done"));
    model->runPrimary();
    EXPECT_EQ(finished, QList<bool>{false});
    fake.screensaverAvailable = false;
    make(Step::tools);
    walkTo(Step::screensaver);
    EXPECT_EQ(model->primaryTitle(), QStringLiteral("Continue"));
    EXPECT_FALSE(model->hasSecondary());

    // Dictation unavailable: "Continue" records "Not available on this computer"; available, the guide's own.
    make(Step::tools, &dictation);
    walkTo(Step::dictation);
    EXPECT_EQ(model->primaryTitle(), QStringLiteral("Continue"));
    EXPECT_FALSE(model->hasSecondary()) << "availability not known yet";
    model->runPrimary();
    // With the availability unknown the step can still be left: it is recorded as off with a
    // reason and the guide moves on to the alerts, so a missing answer does not hold the user up.
    EXPECT_EQ(guide->outcomes().at(Step::dictation), Outcome::off(QStringLiteral("Not available on this computer")));
    EXPECT_EQ(guide->step(), Step::alerts);
    dictation.availabilityValue = DictationAvailability::available;
    make(Step::tools, &dictation);
    walkTo(Step::dictation);
    // The step's switch starts off, so the choice is made here first; the button then names what
    // it will do, and "Not now" appears as the way round it.
    dictationOf(*guide).setOn(true);
    EXPECT_EQ(model->primaryTitle(), QStringLiteral("Turn on dictation"));
    EXPECT_EQ(model->secondaryTitle(), QStringLiteral("Not now"));
}

TEST_F(SetupWindowView, FooterWhileTheGuideApplies) {
    // The second flag is false, so Claude Code is found but still has to be connected. That gives
    // the tools step real work on "Continue", which is what can be held up below.
    fake.detected = {{Tool::claudeCode, {true, false}}};
    make();
    guide->beginAfterSignIn();
    runTask(guide->start());
    guide->complete(Outcome::skipped()); // on to claudeCode: back is offered from here
    QQuickItem *view = load();
    ASSERT_NE(view, nullptr);
    EXPECT_DOUBLE_EQ(part(view, "setupBack")->opacity(), 1.0);
    EXPECT_TRUE(part(view, "setupBack")->isEnabled());
    EXPECT_EQ(accessibleName(part(view, "setupBack")), QStringLiteral("Back"));
    part(view, "setupBack")->forceActiveFocus();
    QTest::keyClick(view->window(), Qt::Key_Space);
    EXPECT_EQ(guide->step(), Step::tools);

    // Connecting the tool waits: the footer shows the guide applying.
    fake.gate.closed = true;
    model->runPrimary();
    ASSERT_TRUE(guide->isApplying());
    redraw(view);
    QQuickItem *back = part(view, "setupBack");
    QQuickItem *secondary = part(view, "setupSecondary");
    QQuickItem *primary = part(view, "setupPrimary");
    EXPECT_DOUBLE_EQ(back->opacity(), 0.0);
    EXPECT_FALSE(back->isEnabled());
    EXPECT_EQ(secondary->property("title").toString(), QStringLiteral("Not now"));
    // While the guide applies, neither button may be pressed: a second press or a "Not now" would
    // act on a step whose work is still under way. The opacities differ, 0.5 for the second button
    // and 0.8 for the main one, which keeps its title readable as a progress line.
    EXPECT_FALSE(secondary->isEnabled());
    EXPECT_DOUBLE_EQ(secondary->opacity(), 0.5);
    EXPECT_EQ(primary->property("title").toString(), QStringLiteral("Connecting…"));
    EXPECT_FALSE(primary->isEnabled());
    EXPECT_DOUBLE_EQ(primary->opacity(), 0.8);
    fake.gate.open();
    ASSERT_TRUE(waitUntil([&] { return !guide->isApplying(); }));
    // Once the gate opens, the guide moves on by itself; the user does not press again.
    EXPECT_EQ(guide->step(), Step::claudeCode);
}

// ---- Pictures ----------------------------------------------------------------------------------------------------

class SetupWindowPictures : public SetupWindowView, public ::testing::WithParamInterface<bool> {};

TEST_P(SetupWindowPictures, EveryPhaseAndTheFooterDrawWithoutWarnings) {
    const bool dark = GetParam();
    // Put in place before the first view is made, and lasts to the end of the case, so all
    // pictures of one run share an appearance.
    AppearanceScope appearance(dark);
    fake.detected = {{Tool::claudeCode, {true, false}}, {Tool::codex, {true, true}}};
    listing = R"([{"id": "inst-one", "label": "Ada's laptop", "source_type": "claude-code"},
                  {"id": "inst-two", "key_prefix": "tw_abc1234", "revoked_at": "2026-01-01T00:00:00Z"}])";
    const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Draws the view as it stands and stores it under the phase's name. The failed ASSERT ends
    // just this picture, so the case goes on to the next one.
    const auto save = [&](QQuickItem *view, const char *name) {
        const QImage picture = redraw(view);
        ASSERT_FALSE(picture.isNull());
        // Guards against a picture that exists but shows nothing: a blank or single-coloured
        // window would save without an error, yet has too few colours to pass.
        EXPECT_GT(distinctColours(picture, 32), 8) << name;
        // The appearance is part of the name, for example `setup-window-welcome-dark.png`, so the
        // dark and light runs do not write over each other.
        EXPECT_TRUE(picture.save(
            folder + QStringLiteral("/setup-window-%1-%2.png")
                         .arg(QLatin1String(name), dark ? QStringLiteral("dark") : QStringLiteral("light")),
            "PNG"));
    };

    make();
    QQuickItem *view = load();
    ASSERT_NE(view, nullptr);
    save(view, "welcome");
    browser.hang = true;
    wizard->beginSignIn();
    ASSERT_TRUE(waitUntil([&] { return browser.gate.closed; }));
    save(view, "signing-in");
    // This goes through the wizard and the browser's cancel(), which opens the gate. `hang` has to
    // be cleared afterwards, or the next sign-in would wait in the same place with nobody to end
    // it.
    wizard->cancelSignIn();
    ASSERT_TRUE(waitUntil([&] { return !wizard->isRunning(); }));
    browser.hang = false;
    signIn();
    ASSERT_EQ(wizard->step().kind, Kind::pickInstance);
    save(view, "pick-instance");
    // The same view is kept for this picture: choosing a row changes the model, and the redraw in
    // save() shows it.
    model->choose(QStringLiteral("inst-one"));
    save(view, "pick-instance-chosen");
    runTask(KeychainService().deleteAll());

    defaults.setValue(PreferenceKeys::setupGuideSeen.key(), true);
    listing = "[]";
    make();
    signIn();
    view = load();
    save(view, "complete");
    mintStatus = 500;
    make();
    signIn();
    view = load();
    save(view, "error");
    runTask(KeychainService().deleteAll());

    // The footer in two guide states: a step with "Back" and "Not now", and the guide applying.
    make(Step::tools);
    // The sounds step has earlier steps behind it and a choice to decline, so its footer shows
    // "Back", "Not now" and the main button together.
    walkTo(Step::sounds);
    view = load();
    save(view, "footer-sounds");
    make(Step::tools);
    runTask(guide->start());
    // Leaves Claude Code as the one tracked tool, the one that is not connected yet, so pressing
    // the button has work to do and stops at the closed gate.
    guide->setTracked({Tool::claudeCode});
    fake.gate.closed = true;
    view = load();
    model->runPrimary();
    ASSERT_TRUE(guide->isApplying());
    save(view, "footer-applying");
    // The waiting task is let through and awaited before the case ends, so no half-applied step is
    // left behind while the fixture is taken down.
    fake.gate.open();
    ASSERT_TRUE(waitUntil([&] { return !guide->isApplying(); }));
    // Any warning printed meanwhile fails the test (the test program's message guard).
}

// The bool becomes the end of the test's name, so a failure says Dark or Light and not just an
// index.
INSTANTIATE_TEST_SUITE_P(Appearances, SetupWindowPictures, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "Dark" : "Light"; });

// Each step that appears takes the focus inside its page, named by the step's title, so the title is said as the
// focus moves in: on its first control, or on the page itself when the step has nothing to use (no tool found, a
// Claude Code already set up, the AWS and last steps). The focus is never left on nothing, nor on the footer.
TEST_F(SetupWindowView, EachStepThatAppearsTakesTheFocusInsideItsPageNamedByItsTitle) {
    struct Case {
        const char *name;
        SetupGuide::ToolMap detected;
        BandState band;
    };
    // The cases differ in which pages have something to use. With no tool found the tools page has
    // no switch, and a band already added leaves the Claude Code page without a control, so both
    // ways of taking the focus are met.
    const Case cases[] = {
        {"Claude Code found, its band not added",
         {{Tool::claudeCode, {true, true}}},
         BandState{BandState::Kind::notInstalled, std::nullopt}},
        {"Claude Code found, its band added",
         {{Tool::claudeCode, {true, true}}},
         BandState{BandState::Kind::installed, std::nullopt}},
        {"no tool found", {}, BandState{BandState::Kind::claudeMissing, std::nullopt}},
    };
    const tarnwick::LanternFocus focus;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.detected = c.detected;
        fake.bandStates = {c.band};
        make();
        guide->beginAfterSignIn();
        walkTo(Step::tools);
        // A window of its own for each case: the focus goes in as the window takes the keyboard.
        QmlTestEngine own;
        auto *view = qobject_cast<QQuickItem *>(
            own.createFromText("import Tarnwick.Setup\nSetupWizardView {}\n",
                               {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(own.render(view, QSize(720, 550)).isNull());
        QQuickWindow *window = view->window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        for (const Step &step : guide->steps()) {
            if (step == Step::signIn) {
                continue;
            }
            SCOPED_TRACE(step.key().toStdString());
            while (guide->step() != step && guide->step() != Step::done) {
                guide->complete(Outcome::skipped());
            }
            ASSERT_EQ(guide->step(), step);
            own.render(view, QSize(720, 550));
            // The step's page is made by a loader of its own: its controls are there once it is.
            const auto screen = [&] {
                // Read again at each poll, since the loader replaces the page when the step
                // changes and a pointer kept from before would be that of the old page.
                return part(view, "setupGuideScreen")->property("screen").value<QQuickItem *>();
            };
            ASSERT_TRUE(waitUntil([&] { return shown(screen()); }));
            QQuickItem *page = screen();
            QQuickItem *first = focus.firstControl(page);
            // The first control if the page has one, else the page itself. This is the rule that
            // the window has to follow on its own; the test only works out the answer and
            // compares.
            QQuickItem *wanted = first != nullptr ? first : page;
            // The focus moves some time after the page appears, so it is waited for. The message
            // is built only on failure and thus names where the focus had ended up when the time
            // ran out.
            EXPECT_TRUE(waitUntil([&] { return window->activeFocusItem() == wanted; }))
                << "the focus is on " << qPrintable(accessibleName(window->activeFocusItem())) << " ("
                << qPrintable(window->activeFocusItem() != nullptr ? window->activeFocusItem()->objectName()
                                                                   : QStringLiteral("nothing"))
                << "), not " << qPrintable(accessibleName(wanted));
            EXPECT_FALSE(focus.isDropped(window));
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(page);
            ASSERT_NE(face, nullptr);
            // A pane with the step's title as its name is what lets a screen reader announce the
            // step as the focus enters it, even when the focus lands on a control inside.
            EXPECT_EQ(face->role(), QAccessible::Pane);
            EXPECT_EQ(face->text(QAccessible::Name), textOf(page, "guidePageTitle"));
            // The page can be given the focus by the program but is no stop in the Tab order, so
            // it does not add an empty stop for keyboard users.
            EXPECT_FALSE(page->activeFocusOnTab()) << "Tab passes the page by";
            if (first == nullptr) {
                // Tab goes on from the page to the footer, not back to the top of the window.
                QTest::keyClick(window, Qt::Key_Tab);
                QQuickItem *next = window->activeFocusItem();
                ASSERT_NE(next, nullptr);
                EXPECT_TRUE(part(view, "setupFooter")->isAncestorOf(next)) << qPrintable(accessibleName(next));
                // Tab has just carried the focus into the footer. It is put back on the page, so
                // that the next step opens as it would for a user who had not pressed Tab.
                ASSERT_TRUE(focus.focusPanel(page));
            }
        }
    }
}

namespace {

// Every choice the guide's steps hold, in one line: Return on a step must leave them all as they stood.
QString choicesOf(const SetupGuide &guide) {
    QStringList tracked;
    for (const Tool tool : guide.tracked()) {
        tracked << SetupGuide::rawValue(tool);
    }
    const AwakeGuideState *awake = guide.stateOf<AwakeGuideState>(Step::awake);
    const AlertsGuideState *alerts = guide.stateOf<AlertsGuideState>(Step::alerts);
    const ScreensaverGuideState *saver = guide.stateOf<ScreensaverGuideState>(Step::screensaver);
    return QStringLiteral("tracked %1; sounds %2; awake %3 %4; dictation %5; alerts %6; saver %7")
        .arg(tracked.join(QLatin1Char(',')), soundsOf(guide).packID().value_or(QStringLiteral("(none)")),
             awake->on() ? QStringLiteral("on") : QStringLiteral("off"), QString::number(awake->quietMinutes()),
             dictationOf(guide).on() ? QStringLiteral("on") : QStringLiteral("off"),
             alerts->on() ? QStringLiteral("on") : QStringLiteral("off"), saver->style().rawValue());
}

// For failure messages: the object name and, in quotes, the name a screen reader would say. A
// window without a focused item gives "nothing".
std::string focusedName(QQuickWindow *window) {
    QQuickItem *item = window->activeFocusItem();
    return item == nullptr
               ? std::string("nothing")
               : (item->objectName() + QStringLiteral(" \"") + accessibleName(item) + QLatin1Char('"')).toStdString();
}

} // namespace

// The guide's Return goes on with a step's choices as they stand, wherever the step put the focus as it opened: on
// its first switch, on the chosen tile of its row (the Pemble pack, the stored design), on the page when it has
// nothing to use. Each step in turn, from the tools to the end: the focus as the step opens, then Return at once
// moves to the next step, every choice as it was and the step's setting stored as its switch showed it.
TEST_F(SetupWindowView, ReturnAsEachStepOpensGoesOnWithItsChoicesAsTheyStand) {
    fake.detected = {{Tool::claudeCode, {true, false}}, {Tool::codex, {true, true}}};
    // Claude Code lacks the band until "Add to Claude Code" adds it.
    fake.bandStates = {BandState{BandState::Kind::notInstalled, std::nullopt},
                       BandState{BandState::Kind::installed, std::nullopt}};
    dictation.availabilityValue = DictationAvailability::available;
    make(Step::tools, &dictation);
    // The guide already stands on the tools, so no step is completed here; the call is for its
    // start, which detects the tools.
    walkTo(Step::tools);
    QQuickItem *view = load();
    ASSERT_NE(view, nullptr);
    QQuickWindow *window = view->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // A lambda and not a stored pointer, as each step has a page of its own.
    const auto screen = [&] { return part(view, "setupGuideScreen")->property("screen").value<QQuickItem *>(); };
    const auto awakeStored = [this] { return fake.awakeEnabled; };
    const auto dictationStored = [this] { return fake.dictationEnabled; };
    const auto alertsStored = [this] { return fake.paceAlertsEnabled; };
    const struct {
        Step step;
        Step next;
        const char *focused;          // the object the focus lands on as the step opens; nullptr: the step's page
        const char *named;            // how a reader names it, from its start; nullptr: not asked
        std::function<bool()> stored; // the step's setting as stored once it went on; none: no setting of its own
        bool storedValue;
    } table[] = {
        {Step::tools, Step::claudeCode, "toolsScreenSwitch", "Track Claude Code", {}, false},
        {Step::claudeCode, Step::sounds, nullptr, nullptr, {}, false},
        {Step::sounds, Step::awake, "soundPackCoverPress", "Pemble pack", {}, false},
        {Step::awake, Step::dictation, "awakeScreenSwitch", nullptr, awakeStored, true},
        {Step::dictation, Step::alerts, "dictationScreenSwitch", nullptr, dictationStored, false},
        {Step::alerts, Step::screensaver, "alertsScreenSwitch", nullptr, alertsStored, true},
        {Step::screensaver, Step::aws, "screensaverScreenTile", nullptr, {}, false},
        {Step::aws, Step::done, nullptr, nullptr, {}, false},
    };
    // The rows form a chain: the Return of one row has to bring the guide to the step of the next.
    // That is why the step is asserted first, as a row that failed to move on would make all later
    // ones meaningless.
    for (const auto &row : table) {
        SCOPED_TRACE(row.step.key().toStdString());
        ASSERT_EQ(guide->step(), row.step);
        ASSERT_TRUE(waitUntil([&] { return shown(screen()); }));
        QQuickItem *page = screen();
        const auto landed = [&] {
            QQuickItem *focused = window->activeFocusItem();
            // A row without an object name expects the focus on the page itself. Otherwise it must
            // be on an item of that name inside the current page, so an item of the same name left
            // elsewhere does not count.
            if (row.focused == nullptr) {
                return focused == page;
            }
            return focused != nullptr && page->isAncestorOf(focused) &&
                   focused->objectName() == QLatin1String(row.focused);
        };
        EXPECT_TRUE(waitUntil(landed)) << "the focus is on " << focusedName(window);
        if (row.named != nullptr) {
            EXPECT_TRUE(accessibleName(window->activeFocusItem()).startsWith(QLatin1String(row.named)))
                << focusedName(window);
        }
        // Tiles in a row have a `group`, and there the focus must open on the chosen tile, not
        // just on the first. Switches and pages have none and are passed over.
        if (window->activeFocusItem()->property("group").value<QQuickItem *>() != nullptr) {
            EXPECT_TRUE(window->activeFocusItem()->property("chosen").toBool()) << "a row opens on its chosen tile";
        }
        // What the step's button does is known (Claude Code was asked about its band).
        ASSERT_TRUE(waitUntil([&] { return model->primaryEnabled(); }));
        const QString before = choicesOf(*guide);
        QTest::keyClick(window, Qt::Key_Return);
        // Both conditions are needed: a step with work to do, such as connecting a tool, is
        // finished only when the guide has moved on and is no longer applying.
        ASSERT_TRUE(waitUntil([&] { return guide->step() == row.next && !guide->isApplying(); }))
            << "still on " << guide->step().key().toStdString();
        EXPECT_EQ(choicesOf(*guide), before);
        // An empty function marks a step without a setting to look up. For the others the stored
        // value must be what the switch showed: on for awake and alerts, off for dictation, which
        // starts off.
        if (row.stored) {
            EXPECT_EQ(row.stored(), row.storedValue);
        }
        // Lets the next step's page be made and laid out before the next row looks for the focus
        // in it.
        redraw(view);
    }
    // The default pack is the first in the list, and going on with Return counts as choosing it,
    // so the sounds are recorded as on. Dictation, left off, is recorded as off and not as
    // skipped.
    EXPECT_EQ(soundsOf(*guide).packID(), SoundPack::all().front().id);
    EXPECT_EQ(guide->outcomes().at(Step::sounds).kind, Outcome::Kind::on);
    EXPECT_EQ(guide->outcomes().at(Step::awake).kind, Outcome::Kind::on);
    EXPECT_EQ(guide->outcomes().at(Step::dictation), Outcome::off(QStringLiteral("Off")));
    EXPECT_EQ(guide->outcomes().at(Step::alerts), Outcome::on(QStringLiteral("On")));
    EXPECT_EQ(fake.screensaverStyle, ScreensaverStyle::matrix);
    // The last step's Return ends the guide.
    ASSERT_TRUE(waitUntil([&] { return shown(screen()) && screen()->objectName() == QLatin1String("doneScreen"); }));
    EXPECT_TRUE(waitUntil([&] { return window->activeFocusItem() == screen(); })) << focusedName(window);
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return finished.size() == 1; }));
}

// Space still changes the control the step put the focus on (a row's tile once the arrows moved to it), and the
// step stays; Return then goes on with the changed choice, never with a tile the focus only passed over.
TEST_F(SetupWindowView, SpaceChangesTheFocusedControlAndReturnGoesOnWithTheChange) {
    fake.detected = {{Tool::claudeCode, {true, false}}, {Tool::codex, {true, true}}};
    dictation.availabilityValue = DictationAvailability::available;
    // `before` is the choice as the step opens and `after` the one Space must lead to. An empty
    // `after`, as for the screensaver, asks only that the choice is a different one, so the test
    // does not depend on which design stands next in the row.
    const struct {
        Step step;
        int rights; // right arrows before Space: along a row of tiles
        std::function<QString()> choice;
        QString before;
        QString after;
    } table[] = {
        {Step::tools, 0,
         [this] {
             return guide->tracked().contains(Tool::claudeCode) ? QStringLiteral("tracked") : QStringLiteral("not");
         },
         QStringLiteral("tracked"), QStringLiteral("not")},
        {Step::sounds, 1, [this] { return soundsOf(*guide).packID().value_or(QString()); }, QStringLiteral("pemble"),
         QStringLiteral("soldier")},
        {Step::awake, 0,
         [this] {
             return guide->stateOf<AwakeGuideState>(Step::awake)->on() ? QStringLiteral("on") : QStringLiteral("off");
         },
         QStringLiteral("on"), QStringLiteral("off")},
        {Step::dictation, 0, [this] { return dictationOf(*guide).on() ? QStringLiteral("on") : QStringLiteral("off"); },
         QStringLiteral("off"), QStringLiteral("on")},
        {Step::alerts, 0,
         [this] {
             return guide->stateOf<AlertsGuideState>(Step::alerts)->on() ? QStringLiteral("on") : QStringLiteral("off");
         },
         QStringLiteral("on"), QStringLiteral("off")},
        {Step::screensaver, 1,
         [this] { return guide->stateOf<ScreensaverGuideState>(Step::screensaver)->style().rawValue(); },
         ScreensaverStyle(ScreensaverStyle::matrix).rawValue(), QString()},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.step.key().toStdString());
        // A new guide for each row, so a choice changed in one step does not carry over into the
        // next row's starting point.
        make(Step::tools, &dictation);
        walkTo(row.step);
        ASSERT_EQ(guide->step(), row.step);
        // A window of its own for each case: the focus goes in as the window takes the keyboard.
        QmlTestEngine own;
        auto *view = qobject_cast<QQuickItem *>(
            own.createFromText("import Tarnwick.Setup\nSetupWizardView {}\n",
                               {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(own.render(view, QSize(720, 550)).isNull());
        QQuickWindow *window = view->window();
        window->requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QQuickItem *page = nullptr;
        // Assigns `page` while it waits, so on success it holds the page that passed. The order of
        // the conditions matters: shown() is false for null, which keeps a page that has not been
        // made yet from being dereferenced.
        ASSERT_TRUE(waitUntil([&] {
            page = part(view, "setupGuideScreen")->property("screen").value<QQuickItem *>();
            return shown(page) && window->activeFocusItem() != nullptr && page->isAncestorOf(window->activeFocusItem());
        })) << "the focus is on "
            << focusedName(window);
        EXPECT_EQ(row.choice(), row.before);
        for (int step = 0; step < row.rights; ++step) {
            QTest::keyClick(window, Qt::Key_Right);
            // Lets changes that were queued by the key take effect before the choice is read;
            // without it a choice that followed the arrows late would go unnoticed.
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(row.choice(), row.before) << "the arrows only move the focus";
        if (row.rights > 0) {
            // Return on a tile the arrows moved to goes on all the same, with the choice as it stood.
            const Step next = guide->steps().at(static_cast<std::size_t>(guide->position()));
            QTest::keyClick(window, Qt::Key_Return);
            ASSERT_TRUE(waitUntil([&] { return guide->step() == next && !guide->isApplying(); }));
            EXPECT_EQ(row.choice(), row.before);
            // Returns to the step to try Space from the same starting point. The focus opens on
            // the chosen tile again, not where the arrows had left it, so the page is fetched anew
            // and the arrows are pressed once more.
            guide->back();
            ASSERT_EQ(guide->step(), row.step);
            ASSERT_TRUE(waitUntil([&] {
                page = part(view, "setupGuideScreen")->property("screen").value<QQuickItem *>();
                return shown(page) && window->activeFocusItem() != nullptr &&
                       page->isAncestorOf(window->activeFocusItem());
            }));
            for (int step = 0; step < row.rights; ++step) {
                QTest::keyClick(window, Qt::Key_Right);
                QCoreApplication::processEvents();
            }
        }
        QTest::keyClick(window, Qt::Key_Space);
        QCoreApplication::processEvents();
        EXPECT_EQ(guide->step(), row.step) << "Space stays on the step";
        if (row.after.isEmpty()) {
            EXPECT_NE(row.choice(), row.before);
        } else {
            EXPECT_EQ(row.choice(), row.after);
        }
        // Taken after Space and compared after Return, so the step must keep exactly the choice
        // the user saw as it goes on.
        const QString changed = row.choice();
        const Step next = guide->steps().at(static_cast<std::size_t>(guide->position()));
        QTest::keyClick(window, Qt::Key_Return);
        ASSERT_TRUE(waitUntil([&] { return guide->step() == next && !guide->isApplying(); }));
        EXPECT_EQ(row.choice(), changed) << "Return goes on with the change";
    }
}

// Tab or Shift+Tab coming into the sounds step's row of tiles lands on the chosen pack, the Pemble pack by default,
// not on the row's first tile.
TEST_F(SetupWindowView, EnteringTheSoundsTilesByTabLandsOnTheChosenPack) {
    make(Step::tools);
    walkTo(Step::sounds);
    QQuickItem *view = load();
    ASSERT_NE(view, nullptr);
    QQuickWindow *window = view->window();
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_TRUE(waitUntil([&] { return shown(part(view, "soundsScreenGrid")); }));
    ASSERT_EQ(soundsOf(*guide).packID(), QStringLiteral("pemble"));
    // Both the chosen mark and the spoken name are asked for: the first alone would accept another
    // pack that had become the chosen one, the second alone a tile that is not marked as chosen.
    const auto onPemble = [&] {
        QQuickItem *focused = window->activeFocusItem();
        return focused != nullptr && focused->property("chosen").toBool() &&
               accessibleName(focused).startsWith(QLatin1String("Pemble pack"));
    };
    EXPECT_TRUE(waitUntil(onPemble)) << "the step opens on it: " << focusedName(window);
    // The two ways in from the footer. Shift+Tab from "Back", its first button, goes backwards
    // into the tiles; Tab from the main button, its last, runs off the end of the window and comes
    // round to them from the front. Qt reports Shift+Tab as `Key_Backtab`, so that key is sent.
    const struct {
        const char *from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } entries[] = {
        {"setupBack", Qt::Key_Backtab, Qt::ShiftModifier},
        {"setupPrimary", Qt::Key_Tab, Qt::NoModifier},
    };
    for (const auto &entry : entries) {
        SCOPED_TRACE(entry.from);
        ASSERT_TRUE(tarnwick::LanternFocus().focusOr(part(view, entry.from), view));
        // Makes sure that the focus has really left the tile; otherwise the check after the key
        // would pass even if the key had done nothing.
        ASSERT_FALSE(onPemble());
        QTest::keyClick(window, entry.key, entry.modifiers);
        QCoreApplication::processEvents();
        EXPECT_TRUE(onPemble()) << "the focus came in on " << focusedName(window);
    }
}

// A screen reader's Press or Toggle on each step's switch does what a click does: the choice is kept, and the
// switch shows the kept value, both ways.
TEST_F(SetupWindowView, EachStepsSwitchAnswersTheScreenReadersPressAndToggle) {
    fake.detected = {{Tool::claudeCode, {true, false}}, {Tool::codex, {true, true}}};
    dictation.availabilityValue = DictationAvailability::available;
    // `kept` reads the choice from the guide and not from the switch, so the two can be compared.
    // The lambdas look up `guide` when called, as each round below makes a new one.
    const struct {
        Step step;
        const char *switchName;
        std::function<bool()> kept;
    } table[] = {
        {Step::tools, "toolsScreenSwitch", [this] { return guide->tracked().contains(Tool::claudeCode); }},
        {Step::awake, "awakeScreenSwitch", [this] { return guide->stateOf<AwakeGuideState>(Step::awake)->on(); }},
        {Step::dictation, "dictationScreenSwitch", [this] { return dictationOf(*guide).on(); }},
        {Step::alerts, "alertsScreenSwitch", [this] { return guide->stateOf<AlertsGuideState>(Step::alerts)->on(); }},
    };
    // Both actions are tried, since screen readers differ in which of the two they send to a
    // switch, and each must lead to the same result.
    for (const QString &action :
         {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::toggleAction()}) {
        for (const auto &row : table) {
            SCOPED_TRACE(row.step.key().toStdString() + ", " + action.toStdString());
            make(Step::tools, &dictation);
            walkTo(row.step);
            ASSERT_EQ(guide->step(), row.step);
            QmlTestEngine own;
            auto *view = qobject_cast<QQuickItem *>(
                own.createFromText("import Tarnwick.Setup\nSetupWizardView {}\n",
                                   {{QStringLiteral("model"), QVariant::fromValue<QObject *>(model.get())}}));
            ASSERT_NE(view, nullptr);
            ASSERT_FALSE(own.render(view, QSize(720, 550)).isNull());
            QQuickItem *toggle = nullptr;
            // The switch appears once the step's page has been loaded. The window need not be
            // active here, unlike in the keyboard cases, because the action is sent to the switch
            // itself and not to whatever has the focus.
            ASSERT_TRUE(waitUntil([&] {
                toggle = part(view, row.switchName);
                return toggle != nullptr && shown(toggle);
            })) << "no switch "
                << row.switchName;
            // Two rounds bring the choice to the other value and back again, so a switch that
            // could only be turned one way fails in the second.
            for (int round = 0; round < 2; ++round) {
                const bool before = row.kept();
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(toggle);
                ASSERT_NE(face, nullptr);
                ASSERT_NE(face->actionInterface(), nullptr);
                face->actionInterface()->doAction(action);
                QCoreApplication::processEvents();
                const bool after = row.kept();
                EXPECT_EQ(after, !before) << "the action changed nothing that is kept";
                // Compares the switch with the guide after each action. A switch that flipped its
                // own mark and lost touch with the stored choice, or a choice that changed behind
                // an unmoved switch, would show up here.
                EXPECT_EQ(toggle->property("checked").toBool(), after) << "the switch shows another value";
                EXPECT_EQ(guide->step(), row.step) << "the action stays on the step";
            }
        }
    }
}
