#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/UpdateInstallGate.h"
#include "app/Updater.h"
#include "costs/CostsRow.h"
#include "costs/actions/ActionsMonitor.h"
#include "crew/engine/CrewCalendarMonitor.h"
#include "crew/team/CrewRow.h"
#include "crew/team/CrewWiring.h"
#include "dashboard/DashboardRow.h"
#include "dashboard/DashboardService.h"
#include "dashboard/InboxRow.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskRow.h"

#include "agents/ConfigService.h"
#include "agents/ConfigWatcher.h"
#include "agents/DiagnosticCheck.h"
#include "app/LoginItem.h"
#include "awake/AwakeEngine.h"
#include "crew/views/CrewPlace.h"
#include "dashboard/DashboardPlace.h"
#include "disk/DiskPlace.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/Notifications.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "quota/AnthropicQuotaService.h"
#include "quota/PollingService.h"
#include "saver/ScreensaverSnapshot.h"
#include "service/AuthError.h"
#include "service/AuthRecoveryCoordinator.h"
#include "service/ClientPolicyService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/KeychainService.h"
#include "service/ServiceConfig.h"
#include "service/WebAuthSession.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsRouter.h"
#include "settings/SettingsView.h"
#include "ui/shell/AppShellWindow.h"
#include "usage/ActivityMonitor.h"
#include "usage/ClaudeSessionScanner.h"
#include "usage/CodexSessionScanner.h"
#include "usage/LiveActivityWatcher.h"
#include "usage/MistralVibeSessionScanner.h"

#include "DBusHarness.h"
#include "DelegateTestSupport.h"
#include "FakeHttpServer.h"
#include "FeatureParts.h"
#include "QtMessageGuard.h"
#include "RunTask.h"
#include "ScopedEnvironment.h"
#include "TempHome.h"
#include "costs/CostsSettingsTab.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <sys/stat.h>

using namespace std::chrono_literals;
using nlohmann::json;
using tarnwick::AppDelegate;
using tarnwick::AppIdentity;
using tarnwick::CheckStatus;
using tarnwick::ConfigService;
using tarnwick::ConfirmationPrompt;
using tarnwick::CostsRow;
using tarnwick::CrewPage;
using tarnwick::CrewPlace;
using tarnwick::CrewRow;
using tarnwick::DashboardPlace;
using tarnwick::DashboardRow;
using tarnwick::DashboardService;
using tarnwick::DashboardState;
using tarnwick::DebugLog;
using tarnwick::DiagnosticCheck;
using tarnwick::DiagnosticsOperations;
using tarnwick::DiskPlace;
using tarnwick::DiskRow;
using tarnwick::DiskView;
using tarnwick::KeychainService;
using tarnwick::PollingService;
using tarnwick::ServiceConfig;
using tarnwick::SettingsAboutPage;
using tarnwick::SettingsPlace;
using tarnwick::SettingsTab;
using tarnwick::SettingsView;
using tarnwick::ShellPage;
using tarnwick::ShellParts;
using tarnwick::ShellPlace;
using tarnwick::ShellRegistry;
using tarnwick::StatusBarController;
using tarnwick::test::DelegateFixture;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::partsOf;
using tarnwick::test::RecordedRequest;
using tarnwick::test::runTask;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::SessionKeyring;
using tarnwick::test::settle;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;
using Account = KeychainService::Account;

namespace {

// Two different keys, so the x-api-key header of a recorded request tells whether it was sent
// before or after a recovery. firstKey is what signIn stores, and mintedKey is what the
// key-creation route hands out.
const QString firstKey = QStringLiteral("tw_firstkey0123456789abcdef");
const QString mintedKey = QStringLiteral("tw_mintedkey0123456789abcdef");
// These paths serve both to register the routes and to look up recorded requests. A count taken
// for a path stays meaningful only while both sides use the same constant.
const QString statusPath = QStringLiteral("/v1/usage/status");
const QString countPath = QStringLiteral("/v1/notifications/count");
const QString importPath = QStringLiteral("/v1/import/sessions");
const QString instancePath = QStringLiteral("/v1/instance/status");
const QString keysPath = QStringLiteral("/v1/api-keys");
const QString tokenPath = QStringLiteral("/oauth2/token");

// The percentage is spliced into the text, so 42.5 becomes "percent_used": 42.5.
// QByteArray::number keeps six significant digits by default, so a longer value would be rounded
// and an equality check against it could fail. Other figures are asserted too: 1234 tokens, 1 pull
// request and 4 commits are expected as the dashboard's figures for today.
QByteArray statusJson(double percent) {
    return R"({"realtime": {"tokens": {"input": 10, "output": 20, "cacheRead": 30, "cacheCreation": 40, "total": 1234},
        "cost_usd": 1.25, "sessions": 3, "lines": {"added": 5, "removed": 2, "net": 3}, "prs": 1, "commits": 4,
        "active_seconds": {"user": 60, "cli": 30.5, "total": 90.5},
        "seven_day": [{"date": "2024-05-01", "input_tokens": 100, "output_tokens": 50, "cost_usd": 0.5}]},
        "quota": {"plan_tier": "max5", "plan_tier_source": "oauth", "window_hours": 5, "limit_requests": 900,
        "used_requests": 12, "used_tokens": 999999, "percent_used": )" +
           QByteArray::number(percent) + R"(, "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120}}})";
}

// The 77 tokens here are what the source status is expected to show for today. They differ from
// the 1234 of the status answer, so a mix-up of the two answers would be noticed.
QByteArray instanceJson() {
    return R"({"instance_id": "inst-1", "last_seen_at": "2025-03-07T10:00:00.000Z",
        "today": {"metric_count": 3, "total_tokens": 77}, "status": "active", "has_otel_data": true})";
}

// Builds one record of a session log. dump() without an indent puts the whole object on one line,
// and the added newline ends the record, as a line-by-line format needs.
QByteArray assistantLine(const QString &sessionId) {
    // nlohmann turns a braced list into an object when each element is a pair that starts with a
    // string, and into an array otherwise. Adding an element here that is not such a pair would
    // silently change the shape of the JSON.
    const json line = {
        {"type", "assistant"},
        {"sessionId", sessionId.toStdString()},
        {"timestamp", "2025-03-07T10:00:00.000Z"},
        {"message",
         {{"model", "claude-test-1"},
          {"usage", {{"input_tokens", 12}, {"output_tokens", 3}, {"cache_read_input_tokens", 100}}}}},
    };
    return QByteArray::fromStdString(line.dump()) + '\n';
}

// The key sits inside a header list, not in a field of its own: key "tw_a" is written as
// "x-api-key=tw_a". Tests that look for a key in the settings file therefore search for the key as
// a substring.
QByteArray claudeSettingsWith(const QString &key) {
    const json settings = {
        {"env",
         {{"CLAUDE_CODE_ENABLE_TELEMETRY", "1"}, {"OTEL_EXPORTER_OTLP_HEADERS", ("x-api-key=" + key).toStdString()}}},
    };
    return QByteArray::fromStdString(settings.dump(2));
}

// Adds to the shared delegate fixture a server that answers a signed-in account, two keyrings (the
// current service and the former one) and records of the setup window. Tests change the server's
// behaviour by appending to rejected or by registering a route again, which has to take the place
// of the one made here.
class AppDelegateTest : public DelegateFixture {
protected:
    AppDelegateTest()
        : keychain(serviceName)
        , formerKeychain(formerServiceName) {
        // The lambda looks at rejected when a request comes in, not when the route is made, so
        // appending a key changes the very next answer. A key that is not listed, or a missing
        // header, gets the normal 200.
        server.route("GET", statusPath, [this](const RecordedRequest &request) {
            if (rejected.contains(QString::fromUtf8(request.header("x-api-key")))) {
                return FakeResponse::json(403, R"({"error": "forbidden"})");
            }
            return FakeResponse::json(200, statusJson(42.5));
        });
        server.route("GET", countPath, FakeResponse::json(200, R"({"unread": 0})"));
        server.route("POST", importPath, FakeResponse::json(200, R"({"imported_sessions": 1})"));
        server.route("POST", QStringLiteral("/v1/usage/claude-login"), FakeResponse::json(200, "{}"));
        // Follows the same refusal list as the status route. That lets a tool's own key be refused
        // here while the polling key is still accepted there, which is how the tests tell a
        // source's recovery from polling's.
        server.route("GET", instancePath, [this](const RecordedRequest &request) {
            if (rejected.contains(QString::fromUtf8(request.header("x-api-key")))) {
                return FakeResponse::json(403, "{}");
            }
            return FakeResponse::json(200, instanceJson());
        });
        // Answers 42.0 where the status route answers 42.5. The first test expects 42.5 in the
        // quota state and 42.0 in the source status, so each figure can be traced to its own
        // answer.
        server.route("GET", QStringLiteral("/v1/usage/quota"),
                     FakeResponse::json(200, R"({"plan_tier": "max5", "plan_tier_source": "oauth", "window_hours": 5,
                         "limit_requests": 900, "used_requests": 12, "used_tokens": 4000, "percent_used": 42.0,
                         "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120}})"));
        // The refresh token in the answer differs from the stored one, so a test can see that the
        // rotated token was saved over "stored-refresh-token".
        server.route("POST", tokenPath,
                     FakeResponse::json(200, R"({"id_token": "new-id-token", "access_token": "a", "expires_in": 3600,
                         "token_type": "Bearer", "refresh_token": "rotated-refresh-token"})"));
        // The new key comes with a new id. Sign-out addresses its DELETE by that id, so the id
        // key-2 has to replace key-1 in the keyring together with the key itself.
        server.route("POST", keysPath,
                     FakeResponse::json(200, R"({"id": "key-2", "key_prefix": "tw_minted",
            "label": "Tarnwick Mac App — Claude Code", "created_at": "2025-03-07T10:00:00Z", "key": ")" +
                                                 mintedKey.toUtf8() + R"("})"));
        // A prefix route, because the id of the key to revoke is the last part of the path, as in
        // /v1/api-keys/key-2.
        server.routePrefix("DELETE", keysPath + QStringLiteral("/"),
                           [](const RecordedRequest &) { return FakeResponse::json(200, "{}"); });
        // Paths without a route get a 404 at once, so a request that a test does not care about
        // fails quickly and does not hold up the delegate.
        server.setFallback([](const RecordedRequest &) { return FakeResponse::json(404, "{}"); });
    }

    // The body runs before the members are destroyed, so both keyring objects can still be used
    // here. The former service is emptied as well because the migration tests write to it.
    ~AppDelegateTest() override {
        // Whatever the test left in the keyring goes, so the next test starts empty.
        stopDelegateAndEmptyKeyring(keychain);
        stopDelegateAndEmptyKeyring(formerKeychain);
    }

    // Shortens the recovery grace to 10 ms so tests need not wait for it, and records each showing
    // of the setup window in place of opening one. The callback holds a pointer to the fixture, so
    // a delegate made with this environment must not call it after the fixture is gone.
    AppDelegate::Environment environment() {
        AppDelegate::Environment env = baseEnvironment();
        env.recoveryGrace = 10ms;
        env.showSetup = [this](bool resume) { setupShown.append(resume); };
        return env;
    }

    // Creates the delegate and waits until its launch has finished. Seed the keyring, files and
    // routes before calling it, since the launch looks up the key. The reference stays valid until
    // the delegate is stopped or replaced.
    AppDelegate &launch() {
        delegate = std::make_unique<AppDelegate>(environment());
        // The spy has to exist before the launch begins, or a signal emitted early would be missed
        // and the wait would run into its ten seconds.
        QSignalSpy finished(delegate.get(), &AppDelegate::launchFinished);
        delegate->applicationDidFinishLaunching();
        // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
        // function that returns a reference. A launch that times out is reported and the test
        // carries on.
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }, 10s));
        return *delegate;
    }

    // Leaves the state of a finished sign-in: key, key id and both tokens in the keyring, and the
    // same key in the Claude settings file. Tests that need a partial sign-in call this first and
    // then remove an entry, for example the refresh token.
    void signIn(const QString &key) {
        runTask(keychain.save(key, Account::apiKey));
        runTask(keychain.save(QStringLiteral("key-1"), Account::apiKeyID));
        runTask(keychain.save(QStringLiteral("stored-id-token"), Account::idToken));
        runTask(keychain.save(QStringLiteral("stored-refresh-token"), Account::refreshToken));
        home.write(QStringLiteral(".claude/settings.json"), claudeSettingsWith(key));
    }

    // Returns a fresh copy of the messages in the order the log gives them, so positions in the
    // list can be used to check the order of events.
    QStringList logLines() const {
        QStringList lines;
        for (const DebugLog::Entry &entry : log.entries()) {
            lines.append(entry.message);
        }
        return lines;
    }
    // Matches a whole message. For messages that end in a variable text, such as an error
    // description, use loggedStartingWith.
    bool logged(const QString &line) const { return logLines().contains(line); }
    bool loggedStartingWith(const QString &start) const {
        // Kept in a local so that begin() and end() belong to the same list. Calling logLines()
        // once for each would give iterators into two different copies.
        const QStringList lines = logLines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString &line) { return line.startsWith(start); });
    }

    // Reads the keyring directly, not through the delegate, so it shows what was really saved. An
    // account with no entry gives an empty optional, which is why tests can write
    // EXPECT_FALSE(stored(...)).
    std::optional<QString> stored(Account account) { return runTask(keychain.read(account)); }

    KeychainService keychain;
    KeychainService formerKeychain;
    // Keys that the status and instance routes answer with 403. It starts empty, so each key is
    // accepted until a test adds it.
    QStringList rejected;
    // One entry for each showing of the setup window, holding the resume flag it was given.
    // Comparing it with a list of one false checks the flag and also that the window was shown
    // once.
    QList<bool> setupShown;
};

// ---- The whole road ------------------------------------------------------------------------------------------------

TEST_F(AppDelegateTest, UploadsPollsRecoversARejectedKeyAndSignsOut) {
    // The credentials and one session file are in place before the launch, so the first scan has
    // something to upload and the first poll has a key.
    signIn(firstKey);
    home.write(QStringLiteral(".claude/projects/-work-app/S1.jsonl"), assistantLine(QStringLiteral("S1")));
    AppDelegate &app = launch();

    // Sessions go up with the key, the status is polled, and the quota reaches the status bar.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(importPath).isEmpty(); }, 20s));
    EXPECT_EQ(server.requestsTo(importPath).first().header("x-api-key"), firstKey.toUtf8());
    // The log, the keyring and the screen are reached by separate answers, so each result is
    // waited for on its own. 42.5 is the percentage the status route gives.
    ASSERT_TRUE(waitUntil([&] { return app.statusBar().quotaState().percentUsed == 42.5; }, 10s));
    EXPECT_FALSE(app.statusBar().quotaState().isOffline);
    EXPECT_EQ(server.requestsTo(statusPath).first().header("x-api-key"), firstKey.toUtf8());
    EXPECT_EQ(preferences.value(QStringLiteral("setupGuideSeen")), QVariant(true));
    // The source statuses come from a fetch of their own, which may finish after the quota is
    // already shown.
    ASSERT_TRUE(waitUntil([&] { return !app.statusBar().sourceStatuses().empty(); }, 10s));
    EXPECT_EQ(app.statusBar().sourceStatuses().front().todayTokens, 77);
    EXPECT_EQ(app.statusBar().sourceStatuses().front().percentUsed, 42.0);
    // The saver's snapshot follows what the status bar shows, readable by the user alone.
    const QString snapshot = tarnwick::ScreensaverSnapshot::filePath(home.path());
    // home.read takes a path relative to the home folder, so the home path and the slash after it
    // are cut off. With a home of "/tmp/h", six characters, "/tmp/h/a/b" is cut at position 7 and
    // becomes "a/b".
    ASSERT_TRUE(
        waitUntil([&] { return home.read(snapshot.mid(home.path().size() + 1)).contains("\"sources\""); }, 10s));
    EXPECT_EQ(QFileInfo(snapshot).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The service now refuses the key: recovery refreshes the sign-in, mints a new key and polls with it.
    rejected.append(firstKey);
    // The key is refused before the refresh is asked for, so the poll this starts is the first one
    // to meet the 403. Success is then seen from outside: the latest status request carries the
    // minted key.
    app.statusBar().onRefreshNow();
    ASSERT_TRUE(waitUntil(
        [&] {
            // last() needs a list that is not empty. The check of the first status request above
            // has already relied on at least one being recorded.
            const QList<RecordedRequest> polls = server.requestsTo(statusPath);
            return polls.last().header("x-api-key") == mintedKey.toUtf8();
        },
        20s))
        << logLines().join("\n").toStdString();

    const QStringList lines = logLines();
    const QStringList expectedOrder{
        QStringLiteral("Primary key rejected (403) — attempting in-place recovery"),
        QStringLiteral("Auth recovery [claude-code]: session refreshed, re-minting"),
        QStringLiteral("Auth recovery [claude-code]: re-minted key in place"),
    };
    // Looks for each message after the place of the one before, so unrelated lines may stand in
    // between. With matches at 4, 7 and 9 the searches start at 0, 5 and 8. A missing or misplaced
    // line gives -1, which is never greater than at, not even on the first round when at is -1
    // itself.
    qsizetype at = -1;
    for (const QString &line : expectedOrder) {
        const qsizetype found = lines.indexOf(line, at + 1);
        ASSERT_GT(found, at) << "missing or out of order: " << line.toStdString();
        at = found;
    }
    // Key, key id and refresh token have all been replaced, and the settings file has the new key
    // too. If the file kept the old one, the tool would go on sending a refused key.
    EXPECT_EQ(stored(Account::apiKey), mintedKey);
    EXPECT_EQ(stored(Account::apiKeyID), QStringLiteral("key-2"));
    EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("rotated-refresh-token"));
    EXPECT_TRUE(home.read(QStringLiteral(".claude/settings.json")).contains(mintedKey.toUtf8()));
    EXPECT_EQ(browser.opened, 0) << "a refreshed sign-in needs no browser";

    // Sign-out revokes the current key, keeps the tools' files (the user said "Keep") and stops everything. The
    // main window, open on the account's tools and their keys, goes with it.
    shellWindow.show(SettingsPlace::of(SettingsTab::tools));
    // A QPointer turns null when the window object is destroyed. That lets the test tell a window
    // that was merely closed from one that is gone, and the destruction may come a little later
    // than the close.
    const QPointer<QQuickWindow> open = shellWindow.window();
    ASSERT_TRUE(shellWindow.isOpen());
    // The answer has to be set before sign-out asks its question. False stands for the cancel
    // button, here titled "Keep".
    prompt.answer = false;
    app.statusBar().onSignOut();
    EXPECT_FALSE(shellWindow.isOpen());
    EXPECT_TRUE(waitUntil([&] { return open.isNull(); })) << "nothing of the account stays on screen";
    ASSERT_TRUE(waitUntil([&] { return !setupShown.isEmpty(); }, 10s));
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(keysPath + QStringLiteral("/key-2")).isEmpty(); }, 10s));
    // The request names the key by its id in the path and is signed with the key itself. Both must
    // be in hand before the keyring is emptied, or there would be nothing left to revoke with.
    const RecordedRequest revoke = server.requestsTo(keysPath + QStringLiteral("/key-2")).first();
    EXPECT_EQ(revoke.method, "DELETE");
    EXPECT_EQ(revoke.header("x-api-key"), mintedKey.toUtf8());
    EXPECT_FALSE(stored(Account::apiKey));
    EXPECT_FALSE(stored(Account::refreshToken));
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked[0].message, QStringLiteral("Remove telemetry config?"));
    EXPECT_EQ(prompt.asked[0].informativeText,
              QStringLiteral("Also remove Tarnwick telemetry config from your AI coding tools?"));
    EXPECT_EQ(prompt.asked[0].confirmTitle, QStringLiteral("Remove"));
    EXPECT_EQ(prompt.asked[0].cancelTitle, QStringLiteral("Keep"));
    EXPECT_TRUE(home.read(QStringLiteral(".claude/settings.json")).contains(mintedKey.toUtf8()));
    EXPECT_EQ(setupShown, QList<bool>{false});
    EXPECT_FALSE(app.isSignedIn());
    EXPECT_FALSE(QFileInfo::exists(snapshot)) << "the saver's snapshot goes with the sign-in";

    // A poller can be between two cycles and still have a timer waiting, so both flags are
    // checked. The scanners and the configuration watcher are separate parts, and each has to have
    // been stopped.
    EXPECT_FALSE(app.pollingService().isRunning());
    EXPECT_FALSE(app.pollingService().isTimerArmed());
    EXPECT_FALSE(partsOf(app).claudeScanner().isRunning());
    EXPECT_FALSE(partsOf(app).codexScanner().isRunning());
    EXPECT_FALSE(partsOf(app).mistralVibeScanner().isRunning());
    EXPECT_EQ(app.configWatcher(), nullptr);
    // The recorded requests are dropped first, so the empty checks below cover only the time after
    // sign-out. The new session file gives a scanner that was still running something to upload.
    server.clearRequests();
    home.write(QStringLiteral(".claude/projects/-work-app/S2.jsonl"), assistantLine(QStringLiteral("S2")));
    app.statusBar().onRefreshNow();
    // An absence cannot be waited for as a condition, so the event loop runs for half a second and
    // gives a stray poll or upload time to arrive.
    settle(500ms);
    EXPECT_TRUE(server.requestsTo(statusPath).isEmpty()) << "nothing polls after sign-out";
    EXPECT_TRUE(server.requestsTo(importPath).isEmpty()) << "nothing uploads after sign-out";
}

TEST_F(AppDelegateTest, ARecoveryThatCannotSignInEndsTheSessionAndNothingRunsOn) {
    signIn(firstKey);
    // No refresh token: the silent refresh fails and the browser sign-in is closed by the user.
    runTask(keychain.remove(Account::refreshToken));
    // Refused before the launch, so the first poll already fails and recovery starts without any
    // refresh by the test.
    rejected.append(firstKey);
    AppDelegate &app = launch();
    ASSERT_TRUE(waitUntil([&] { return !setupShown.isEmpty(); }, 20s)) << logLines().join("\n").toStdString();
    // Runs the event loop a little longer, so that a second browser opening or a second setup
    // window would show up before they are counted.
    settle();

    EXPECT_TRUE(logged(QStringLiteral("Auth recovery exhausted — clearing credentials and showing setup wizard")));
    // The browser was tried once, after the silent refresh had no token to work with. When that
    // failed too, the stored key was cleared and setup shown from the beginning, with resume
    // false.
    EXPECT_EQ(browser.opened, 1);
    EXPECT_FALSE(stored(Account::apiKey));
    EXPECT_EQ(setupShown, QList<bool>{false});
    EXPECT_FALSE(app.pollingService().isRunning());
    EXPECT_FALSE(partsOf(app).claudeScanner().isRunning());
    EXPECT_TRUE(server.requestsTo(keysPath).isEmpty()) << "nothing is minted without a sign-in";

    // A later background cycle never opens the browser again.
    server.clearRequests();
    // The refresh is asked for by hand on a session that has ended. The browser counter is not
    // reset, so a value still at 1 means that no further attempt was made.
    app.statusBar().onRefreshNow();
    settle(300ms);
    EXPECT_EQ(browser.opened, 1);
    EXPECT_TRUE(server.requestsTo(statusPath).isEmpty());
}

TEST_F(AppDelegateTest, AFailedRemintRestartsPollingOnTheRegularIntervalOnly) {
    signIn(firstKey);
    rejected.append(firstKey);
    // Replaces the mint route from the fixture. The refresh token is still stored, so refreshing
    // the sign-in works and the mint is the step that fails.
    server.route("POST", keysPath, FakeResponse::json(500, "{}"));
    AppDelegate &app = launch();
    // The log line can appear before the flags have settled, so the test waits until all four
    // conditions hold together: failure logged, polling running, refusal cleared and no recovery
    // in flight.
    ASSERT_TRUE(waitUntil(
        [&] {
            return loggedStartingWith(QStringLiteral("Auth recovery remint failed for claude-code: ")) &&
                   app.pollingService().isRunning() && !app.pollingService().authFailed() &&
                   !app.authRecovery().isInFlight(ConfigService::claudeCodeType);
        },
        20s))
        << logLines().join("\n").toStdString();
    settle();

    // Polling runs again with the key that is current, but not at once: no tight loop on a refused key.
    EXPECT_TRUE(app.pollingService().isRunning());
    EXPECT_FALSE(app.pollingService().authFailed());
    EXPECT_TRUE(app.pollingService().isTimerArmed());
    // The polls so far are counted, then 300 ms pass. A restart that polled at once would be
    // refused again, start another recovery and raise both this count and the number of mint
    // requests.
    const qsizetype polls = server.requestsTo(statusPath).size();
    settle(300ms);
    EXPECT_EQ(server.requestsTo(statusPath).size(), polls);
    EXPECT_EQ(server.requestsTo(keysPath).size(), 1);
    EXPECT_EQ(stored(Account::apiKey), firstKey) << "a failed mint leaves the key alone";
}

TEST_F(AppDelegateTest, ARejectionAnnouncedBeforeTheFirstDeliveryStartsOneRecovery) {
    // No key: the launch shows the setup window just before it subscribes. A rejection announced right after the
    // subscriptions are made, and before their first deliveries, is one change: one recovery, not two.
    AppDelegate::Environment env = environment();
    // The counter makes only the first showing of the window queue a rejection. A recovery that
    // fails shows the window again, and without this check that showing would announce another
    // rejection and the test would feed itself.
    int setups = 0;
    env.showSetup = [&](bool) {
        if (setups++ == 0) {
            // A zero timer fires when control returns to the event loop, after the code that is
            // showing the window has gone on. An announcement made directly here would come before
            // the subscriptions exist.
            QTimer::singleShot(0, [&] { delegate->pollingService().setAuthFailed(true); });
        }
    };
    delegate = std::make_unique<AppDelegate>(env);
    // Both spies are made before the launch, since the recovery may finish close to the launch
    // itself.
    QSignalSpy finished(delegate.get(), &AppDelegate::launchFinished);
    QSignalSpy recovered(delegate.get(), &AppDelegate::recoveryFinished);
    delegate->applicationDidFinishLaunching();
    ASSERT_TRUE(waitUntil([&] { return finished.count() > 0 && recovered.count() > 0; }, 10s));
    // The count of this line is the real check. A subscription that delivered both its first value
    // and the change as two events would log it twice.
    EXPECT_EQ(logLines().count(QStringLiteral("Primary key rejected (403) — attempting in-place recovery")), 1)
        << logLines().join("\n").toStdString();
    EXPECT_EQ(recovered.count(), 1);
}

TEST_F(AppDelegateTest, ARefusedSourceKeyOpensTheBrowserOnceThenWaitsForTheUser) {
    signIn(firstKey);
    runTask(keychain.remove(Account::refreshToken)); // the silent refresh fails: only the browser could help
    // A different key from the one polling uses, so polling keeps working and the refusal is seen
    // only by the check of the sources.
    const QString codexKey = QStringLiteral("tw_codexrefused0123456789");
    home.write(QStringLiteral(".codex/config.toml"), QStringLiteral("[otel]\ntrace_exporter = \"none\"\n\n"
                                                                    "[otel.exporter.otlp-http]\n"
                                                                    "endpoint = \"https://ingest.example/v1/logs\"\n"
                                                                    "protocol = \"json\"\n\n"
                                                                    "[otel.exporter.otlp-http.headers]\n"
                                                                    "x-api-key = \"%1\"\n")
                                                         .arg(codexKey)
                                                         .toUtf8());
    rejected.append(codexKey);
    AppDelegate &app = launch();
    // Makes sure that the hand-written file was understood. If the key were not found in it, Codex
    // would not count as a source and the waits below would fail for a misleading reason.
    ASSERT_EQ(app.configService().codexConfigKey(), codexKey);

    // The source-status check finds the key refused; the recovery opens the browser, the user closes it.
    const QString gaveUp = QStringLiteral("Auth recovery [codex]: re-authentication failed");
    ASSERT_TRUE(waitUntil([&] { return logged(gaveUp); }, 20s)) << logLines().join("\n").toStdString();
    EXPECT_EQ(browser.opened, 1);

    // Every later check finds it refused again; none opens the browser, each says it waits for the user.
    const QString waiting =
        QStringLiteral("Auth recovery [codex]: skipped, waiting for the user to sign in again or run the keys fix");
    // Each round asks for one more source check and expects exactly one more waiting line: one
    // after the first, two after the second. The comparison is for equality, so a line logged
    // twice in one round would overshoot the count and fail the wait.
    for (int check = 1; check <= 2; ++check) {
        // A new spy in each round starts at zero, so a fetch from the round before cannot satisfy
        // this one.
        QSignalSpy fetched(&app, &AppDelegate::sourceStatusesFetched);
        app.quotaStateChanged();
        ASSERT_TRUE(waitUntil([&] { return fetched.count() > 0 && logLines().count(waiting) == check; }, 10s))
            << logLines().join("\n").toStdString();
    }
    EXPECT_EQ(browser.opened, 1);
    EXPECT_EQ(logLines().count(gaveUp), 1);
    EXPECT_TRUE(app.isSignedIn()) << "a source's key decides nothing about the session";
    EXPECT_TRUE(app.pollingService().isRunning());
}

TEST_F(AppDelegateTest, TheSourceCheckLeavesThePollingKeyToPollingsOwnRecovery) {
    signIn(firstKey); // Claude Code's settings carry the key polling uses
    rejected.append(firstKey);
    // With minting broken the refused key stays in place after polling's recovery. That gives the
    // source check the chance to start a second recovery for the same key, which must not happen.
    server.route("POST", keysPath, FakeResponse::json(500, "{}"));
    AppDelegate &app = launch();
    const QString skipped = QStringLiteral(
        "Auth recovery [claude-code]: skipped, the key polling uses is recovered when polling finds it refused");
    ASSERT_TRUE(waitUntil([&] { return logged(skipped); }, 20s)) << logLines().join("\n").toStdString();
    // Waits for the failed mint and also for the recovery to leave the in-flight state, so the
    // counts below are taken after it has ended.
    ASSERT_TRUE(waitUntil(
        [&] {
            return logged(QStringLiteral("Auth recovery [claude-code]: re-mint failed")) &&
                   !app.authRecovery().isInFlight(ConfigService::claudeCodeType);
        },
        20s));
    EXPECT_EQ(logLines().count(QStringLiteral("Primary key rejected (403) — attempting in-place recovery")), 1);
    EXPECT_EQ(server.requestsTo(keysPath).size(), 1) << "one refused key, one mint";
    // Shows why the source check stayed away. It stepped back because the key belongs to polling,
    // not because it happened to meet a recovery that was already running.
    EXPECT_FALSE(logged(QStringLiteral("Auth recovery [claude-code]: skipped, a recovery is already running")));
}

// ---- Launch and key lookup -----------------------------------------------------------------------------------------

TEST_F(AppDelegateTest, ASecondMonitoringStartRefreshesClaudesQuotaWithItsOwnKey) {
    // Claude Code signed in, so that every quota refresh reports the sign-in with the key it was given.
    tarnwick::platform::ManualClock clock(QDateTime::currentDateTimeUtc());
    // The expiry is given in milliseconds and counted from the manual clock, 60 days ahead. Moving
    // the clock on by two hours later leaves the token valid, so no refresh of it gets in the way.
    const json oauth = {{"accessToken", "access-token-1"},
                        {"refreshToken", "refresh-token-1"},
                        {"expiresAt", clock.now().addDays(60).toMSecsSinceEpoch()},
                        {"subscriptionType", "max"}};
    home.write(QStringLiteral(".claude/.credentials.json"),
               QByteArray::fromStdString(json{{"claudeAiOauth", oauth}}.dump()), 0600);
    signIn(firstKey);
    const QString loginPath = QStringLiteral("/v1/usage/claude-login");
    AppDelegate::Environment env = environment();
    env.clock = &clock;
    delegate = std::make_unique<AppDelegate>(env);
    AppDelegate &app = *delegate;
    QSignalSpy finished(&app, &AppDelegate::launchFinished);
    app.applicationDidFinishLaunching();
    // Waits until the first refresh and the first poll cycle are both finished. A refresh still
    // under way with the first key could otherwise send its report after the requests are cleared
    // and be taken for one made with the second key.
    ASSERT_TRUE(waitUntil(
        [&] {
            return finished.count() > 0 && !server.requestsTo(loginPath).isEmpty() &&
                   !partsOf(app).anthropicQuotaService().isRefreshing() && !app.pollingService().isCycleRunning();
        },
        20s))
        << logLines().join("\n").toStdString();
    EXPECT_EQ(server.requestsTo(loginPath).first().header("x-api-key"), firstKey.toUtf8());

    // A later sign-in starts monitoring again with another key (an hour on, so the report is due again). The first
    // poll cycle it starts at once refreshes with the new client and key, never with the previous ones.
    clock.advance(std::chrono::hours(2));
    // The clock has already been moved and the old requests are now dropped, so each report found
    // below was made after monitoring started again.
    server.clearRequests();
    const QString secondKey = QStringLiteral("tw_secondkey0123456789abcd");
    app.startMonitoring(secondKey);
    ASSERT_TRUE(waitUntil([&] { return !partsOf(app).anthropicQuotaService().isRefreshing(); }, 20s));
    // The manual clock stands still unless the test moves it, so the time of the report can be
    // compared for equality.
    ASSERT_EQ(partsOf(app).anthropicQuotaService().lastLoginReportAt(), clock.now())
        << "the refresh that ran reported the sign-in: it had a live client and a key";
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(loginPath).isEmpty(); }, 20s))
        << logLines().join("\n").toStdString();
    // The wait above guarantees at least one report, so this loop cannot pass by having nothing to
    // check. One report with the previous key would be enough to fail it.
    for (const RecordedRequest &report : server.requestsTo(loginPath)) {
        EXPECT_EQ(report.header("x-api-key"), secondKey.toUtf8());
    }
    EXPECT_EQ(server.requestsTo(statusPath).first().header("x-api-key"), secondKey.toUtf8());
}

TEST_F(AppDelegateTest, WithoutAKeyTheSetupWindowOpensAndTheStatusBarStillFollowsPolling) {
    // The keyring, the settings file and the source list are all empty, so the lookup finds
    // nothing. Setup opens from the beginning and neither polling nor scanning starts.
    AppDelegate &app = launch();
    EXPECT_EQ(setupShown, QList<bool>{false});
    // isValid() is false for a value that was never set. The launch must leave the preference
    // untouched, not write false to it.
    EXPECT_FALSE(preferences.value(QStringLiteral("setupGuideSeen")).isValid());
    EXPECT_FALSE(app.pollingService().isRunning());
    EXPECT_FALSE(partsOf(app).claudeScanner().isRunning());
    EXPECT_GE(app.statusBar().statusItemUpdates(), 1) << "the status item exists and was drawn";
    // The subscriptions are made either way.
    app.pollingService().setMessagesUnread(3);
    EXPECT_EQ(app.statusBar().messagesUnread(), 3);
}

TEST_F(AppDelegateTest, KeyLookupTakesTheKeyringThenClaudeSettingsThenTheSourceList) {
    // One row of the table: what each of the three places holds and which key should win. An empty
    // optional means that the place has no key. In "settings and list" the keyring is empty, so b
    // from the settings wins over c from the list.
    struct Case {
        const char *name;
        std::optional<QString> keyring;
        std::optional<QString> settings;
        std::optional<QString> sourceList;
        std::optional<QString> expected;
    };
    const QString a = QStringLiteral("tw_keyring0123456789abcdef");
    const QString b = QStringLiteral("tw_settings0123456789abcdef");
    const QString c = QStringLiteral("tw_sourcelist0123456789abcd");
    const std::vector<Case> cases{
        {"all three", a, b, c, a},
        {"settings and list", {}, b, c, b},
        {"list only", {}, {}, c, c},
        {"nothing", {}, {}, {}, {}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The keyring and the home folder live on from case to case, so all three places are
        // cleared first. Without that, the key from "all three" would still be found in the later
        // cases.
        runTask(keychain.deleteAll());
        QFile::remove(home.file(QStringLiteral(".claude/settings.json")));
        QFile::remove(home.file(QStringLiteral(".tarnwick/config.json")));
        if (testCase.keyring) {
            runTask(keychain.save(*testCase.keyring, Account::apiKey));
        }
        if (testCase.settings) {
            home.write(QStringLiteral(".claude/settings.json"), claudeSettingsWith(*testCase.settings));
        }
        if (testCase.sourceList) {
            ConfigService(home.path()).saveSource(ConfigService::claudeCodeType, *testCase.sourceList);
        }
        // Built but not launched, so only the lookup runs and nothing else can write to the
        // keyring before it is compared below.
        AppDelegate app(environment());
        EXPECT_EQ(runTask(app.currentAPIKey()), testCase.expected);
        EXPECT_EQ(stored(Account::apiKey), testCase.keyring) << "a key found elsewhere is not copied to the keyring";
    }
}

TEST_F(AppDelegateTest, AKeyFoundAtLaunchMarksTheGuideSeenAndStartsMonitoring) {
    // The keyring stays empty here. A key that is found only in the settings file is enough for
    // the launch to skip setup and start monitoring with it.
    home.write(QStringLiteral(".claude/settings.json"), claudeSettingsWith(firstKey));
    AppDelegate &app = launch();
    EXPECT_EQ(preferences.value(QStringLiteral("setupGuideSeen")), QVariant(true));
    EXPECT_TRUE(setupShown.isEmpty());
    EXPECT_TRUE(app.pollingService().isRunning());
    EXPECT_TRUE(partsOf(app).claudeScanner().isRunning());
    EXPECT_EQ(partsOf(app).claudeScanner().apiKey(), firstKey);
    ASSERT_NE(app.configWatcher(), nullptr);
    EXPECT_TRUE(app.activityMonitor().isStarted());
}

// ---- Monitoring start's conditions ----------------------------------------------------------------------------------

TEST_F(AppDelegateTest, CodexIsFixedAndScannedOnlyWithAKeyOfItsOwn) {
    // The first delegate lives in a block of its own, so it is destroyed before the second is made
    // over the same home folder and keyring. It shows the case without a Codex key, where nothing
    // is scanned or rewritten.
    const QString codexKey = QStringLiteral("tw_codexkey0123456789abcdef");
    {
        AppDelegate app(environment());
        // Monitoring is started directly with a key, without a launch, so these checks do not
        // depend on the key lookup or on the setup window.
        app.startMonitoring(firstKey);
        EXPECT_FALSE(partsOf(app).codexScanner().isRunning());
        EXPECT_FALSE(loggedStartingWith(QStringLiteral("Re-wrote Codex config")));
        app.pollingService().stop();
    }
    ConfigService(home.path()).writeCodexTelemetry(codexKey);
    // Codex wants its traces back on: the start turns them off again.
    QString toml = QString::fromUtf8(home.read(QStringLiteral(".codex/config.toml")));
    // TOML allows a string in single or in double quotes, so the pattern accepts either form and
    // any spacing around the equals sign.
    static const QRegularExpression traces(
        QStringLiteral("trace_exporter\\s*=\\s*'none'|trace_exporter\\s*=\\s*\"none\""));
    // Confirms that there is a value to change. If the pattern matched nothing, the replacement
    // would do nothing and the test would have no unwanted setting for the start to repair.
    ASSERT_TRUE(toml.contains(traces)) << toml.toStdString();
    toml.replace(traces, QStringLiteral("trace_exporter = \"otlp-http\""));
    home.write(QStringLiteral(".codex/config.toml"), toml.toUtf8());

    AppDelegate app(environment());
    app.startMonitoring(firstKey);
    EXPECT_TRUE(partsOf(app).codexScanner().isRunning())
        << home.read(QStringLiteral(".codex/config.toml")).toStdString();
    // The scanner uses the key from the Codex configuration, not the one monitoring was started
    // with. The two differ here so that a mix-up shows.
    EXPECT_EQ(partsOf(app).codexScanner().apiKey(), codexKey);
    // The fix is made on a worker, once the file just saved has stood for a moment.
    EXPECT_TRUE(tarnwick::test::waitUntil(
        [&] { return logged(QStringLiteral("Re-wrote Codex config with trace_exporter = \"none\"")); }));
    // Read through a new ConfigService, so the answer comes from the file as it now stands and not
    // only from the log line.
    EXPECT_FALSE(ConfigService(home.path()).codexTracesNeedTurningOff());
    app.pollingService().stop();
}

TEST_F(AppDelegateTest, MistralVibeIsScannedOnlyWithAServiceKey) {
    // Both keys are saved in the same way for the same source, so the form of the key decides. The
    // one beginning with "tw_" is scanned and the one beginning with "sk-" is not.
    const std::vector<std::pair<QString, bool>> cases{
        {QStringLiteral("tw_vibekey0123456789abcdef"), true},
        {QStringLiteral("sk-notaservicekey0123456789"), false},
    };
    for (const auto &[key, scanned] : cases) {
        SCOPED_TRACE(key.toStdString());
        // Saved before the delegate is made, and again for each case, so the second key takes the
        // place of the first in the same home folder.
        ConfigService(home.path()).saveSource(ConfigService::mistralVibeType, key);
        AppDelegate app(environment());
        app.startMonitoring(firstKey);
        EXPECT_EQ(partsOf(app).mistralVibeScanner().isRunning(), scanned);
        app.pollingService().stop();
    }
}

TEST_F(AppDelegateTest, TheLiveActivityWatcherRunsOnlyWhileTheSaverIsInstalled) {
    // The folder exists from the start, so the first half cannot pass merely because there is
    // nothing to watch. The missing saver is then the one difference between the two halves.
    home.mkdir(QStringLiteral(".claude/projects"));
    {
        AppDelegate app(environment());
        app.startMonitoring(firstKey);
        settle();
        EXPECT_FALSE(app.liveActivity().isWatching());
        app.pollingService().stop();
    }
    // Creating a folder at the saver's path is enough to count as installed. It is done between
    // the two delegates because the condition is looked at when monitoring starts.
    QDir().mkpath(tarnwick::platform::Paths::installedSaver());
    AppDelegate app(environment());
    // Watching begins some time after startMonitoring returns, so the test listens for the signal
    // and does not read the state straight away.
    QSignalSpy watching(&app.liveActivity(), &tarnwick::LiveActivityWatcher::watchingStarted);
    app.startMonitoring(firstKey);
    ASSERT_TRUE(waitUntil([&] { return watching.count() > 0; }, 10s));
    EXPECT_TRUE(app.liveActivity().isWatching());
    app.pollingService().stop();
}

// ---- Migration ---------------------------------------------------------------------------------------------------

TEST_F(AppDelegateTest, MigrationCopiesTheFormerCredentialsAndEmptiesTheFormerService) {
    // Fills the former service completely, with values that differ from those of signIn, and calls
    // the migration directly so that no launch acts on the credentials.
    runTask(formerKeychain.save(firstKey, Account::apiKey));
    runTask(formerKeychain.save(QStringLiteral("key-7"), Account::apiKeyID));
    runTask(formerKeychain.save(QStringLiteral("old-id-token"), Account::idToken));
    runTask(formerKeychain.save(QStringLiteral("old-refresh-token"), Account::refreshToken));
    AppDelegate app(environment());
    runTask(app.migrateFromTandrel());

    EXPECT_EQ(stored(Account::apiKey), firstKey);
    EXPECT_EQ(stored(Account::apiKeyID), QStringLiteral("key-7"));
    EXPECT_EQ(stored(Account::idToken), QStringLiteral("old-id-token"));
    EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("old-refresh-token"));
    // Goes through the list of all accounts, not just the four saved above, so an account added
    // later is covered as well.
    for (const Account account : KeychainService::allAccounts) {
        EXPECT_FALSE(runTask(formerKeychain.read(account)));
    }
    EXPECT_TRUE(logged(QStringLiteral("Migrated keychain credentials from ") + formerServiceName +
                       QStringLiteral(" to ") + serviceName));

    // A second run finds nothing to do.
    const qsizetype lines = log.entries().size();
    // With the former service empty there is nothing to move. The unchanged log size stands for
    // that, since a migration that did something writes a line.
    runTask(app.migrateFromTandrel());
    EXPECT_EQ(log.entries().size(), lines);
}

TEST_F(AppDelegateTest, MigrationCopiesTokensOnlyAsAPair) {
    // An id token without its refresh token, and a key without an id. The key is copied on its
    // own, while the lone token is not carried over, and the former service is emptied all the
    // same.
    runTask(formerKeychain.save(firstKey, Account::apiKey));
    runTask(formerKeychain.save(QStringLiteral("old-id-token"), Account::idToken));
    AppDelegate app(environment());
    runTask(app.migrateFromTandrel());
    EXPECT_EQ(stored(Account::apiKey), firstKey);
    EXPECT_FALSE(stored(Account::apiKeyID));
    EXPECT_FALSE(stored(Account::idToken));
    for (const Account account : KeychainService::allAccounts) {
        EXPECT_FALSE(runTask(formerKeychain.read(account)));
    }
}

TEST_F(AppDelegateTest, MigrationCopiesTheSourceListOnlyWhenTheNewOneIsMissing) {
    // Kept as raw bytes so that the copy can be compared byte for byte. A list that was parsed and
    // written again could differ in spacing or order.
    const QByteArray former = R"({"sources": {"claude-code": {"apiKey": "tw_fromtheformerlist0123456"}}})";
    // The former file is readable by others on purpose. The copy must end up with 0600, which
    // shows that its mode is set and not taken over from the source.
    home.write(QStringLiteral(".tandrel/config.json"), former, 0644);
    AppDelegate app(environment());
    runTask(app.migrateFromTandrel());
    EXPECT_EQ(home.read(QStringLiteral(".tarnwick/config.json")), former);
    struct stat info {};
    ASSERT_EQ(::stat(home.file(QStringLiteral(".tarnwick/config.json")).toLocal8Bit().constData(), &info), 0);
    // st_mode also holds the file type, so the mask keeps the permission bits alone. For a regular
    // file 0100600 & 0777 gives 0600, in octal.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the copy holds keys";
    EXPECT_TRUE(logged(QStringLiteral("Migrated config from ~/.tandrel/config.json to ~/.tarnwick/config.json")));
    EXPECT_TRUE(home.exists(QStringLiteral(".tandrel/config.json"))) << "the old file stays";

    // Both there: nothing is copied and nothing logged.
    home.write(QStringLiteral(".tandrel/config.json"), R"({"changed": true})");
    // The former list has just been changed, so a second copy would show in the new file. The log
    // size is noted to catch a message as well.
    const qsizetype lines = log.entries().size();
    runTask(app.migrateFromTandrel());
    EXPECT_EQ(home.read(QStringLiteral(".tarnwick/config.json")), former);
    EXPECT_EQ(log.entries().size(), lines);
}

TEST_F(AppDelegateTest, AFailedConfigCopyIsLogged) {
    home.write(QStringLiteral(".tandrel/config.json"), "{}");
    // A file where the new folder belongs.
    home.write(QStringLiteral(".tarnwick"), "not a folder");
    AppDelegate app(environment());
    runTask(app.migrateFromTandrel());
    // Compared by its beginning only, because the rest of the line is the reason for the failure
    // and may vary between systems.
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("Failed to migrate config: ")));
}

// ---- The configuration watcher --------------------------------------------------------------------------------------

TEST_F(AppDelegateTest, AChangedKeyInClaudeSettingsIsAdoptedOnceTheServiceAcceptsIt) {
    signIn(firstKey);
    AppDelegate &app = launch();
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(statusPath).isEmpty(); }, 10s));
    ASSERT_NE(app.configWatcher(), nullptr);
    // Shortens the watcher's delay before it reports a change, so the waits below can be brief.
    app.configWatcher()->setLatency(10ms);

    const QString refused = QStringLiteral("tw_refusedkey0123456789abcd");
    // Put on the refusal list before the file is written. In the other order the check of the new
    // key could reach the server first and be accepted.
    rejected.append(refused);
    home.write(QStringLiteral(".claude/settings.json"), claudeSettingsWith(refused));
    // Gives the watcher and the check with the service time to finish. The keyring must still hold
    // the first key afterwards.
    settle(600ms);
    EXPECT_EQ(stored(Account::apiKey), firstKey) << "a key the service refuses is not adopted";

    const QString accepted = QStringLiteral("tw_acceptedkey0123456789abc");
    home.write(QStringLiteral(".claude/settings.json"), claudeSettingsWith(accepted));
    // Adoption is seen in two places: first the keyring gets the new key, then the latest status
    // request carries it, which shows that polling has moved over too.
    ASSERT_TRUE(waitUntil([&] { return stored(Account::apiKey) == accepted; }, 10s))
        << logLines().join("\n").toStdString();
    EXPECT_FALSE(stored(Account::apiKeyID)) << "the old key's id must not revoke the new key at sign-out";
    ASSERT_TRUE(
        waitUntil([&] { return server.requestsTo(statusPath).last().header("x-api-key") == accepted.toUtf8(); }, 10s));
}

// ---- The fan-out ---------------------------------------------------------------------------------------------------

TEST_F(AppDelegateTest, PublishedStateReachesTheStatusBar) {
    // Launched without a key, so no poll runs and the values set by hand below are the only ones
    // that can reach the status bar.
    AppDelegate &app = launch();
    tarnwick::StatusBarController &bar = app.statusBar();
    PollingService &polling = app.pollingService();

    polling.setUnreadNotificationCount(4);
    EXPECT_EQ(bar.bell().unread, 4);
    EXPECT_EQ(bar.unreadNotificationCount(), 4);

    // The number of draws is noted so that one published change can be shown to cause exactly one
    // redraw. A second subscription to the same value would draw twice.
    const int drawsBefore = bar.statusItemUpdates();
    polling.setMessagesUnread(2);
    EXPECT_EQ(bar.messagesUnread(), 2);
    EXPECT_EQ(bar.statusItemUpdates(), drawsBefore + 1);

    app.clientPolicyService().apply(
        tarnwick::ClientPolicy{tarnwick::ClientPolicyLevel::soft, QStringLiteral("Please update"), std::nullopt});
    EXPECT_EQ(bar.clientPolicy().level, tarnwick::ClientPolicyLevel::soft);

    // An authFailed of false does nothing.
    polling.setAuthFailed(false);
    // Runs the event loop for a moment, so a delivery that was queued would have arrived before
    // the test checks that no recovery was created.
    settle(50ms);
    EXPECT_FALSE(app.hasAuthRecovery());
}

TEST_F(AppDelegateTest, PollingFiguresReachTheStatusBar) {
    signIn(firstKey);
    server.route("GET", countPath, FakeResponse::json(200, R"({"unread": 2, "messages_unread": 5,
        "town_invites": [{"id": 1, "invite_id": "inv-1", "from_name": "Ada", "place": "Harbour"}]})"));
    // Does not use launch(), because the handler below has to be connected before the launch
    // begins.
    delegate = std::make_unique<AppDelegate>(environment());
    AppDelegate &app = *delegate;
    // Read when the launch finishes. The first answer may be in by then or not (that is the machine's
    // speed); either way the status bar shows what the polling service holds.
    std::optional<bool> awaitingAtLaunch;
    // Optionals, so that "not read yet" differs from false. The wait after the launch relies on
    // this to know that the handler has run.
    std::optional<bool> pollingAwaitingAtLaunch;
    std::optional<bool> dashboardAwaitingAtLaunch;
    QObject::connect(&app, &AppDelegate::launchFinished, [&] {
        // All three flags are read in one go inside the handler. Reading them later, one after
        // another, would let an answer arrive in between and make them disagree.
        awaitingAtLaunch = app.statusBar().awaitingFirstPoll();
        pollingAwaitingAtLaunch = app.pollingService().awaitingFirstAnswer();
        dashboardAwaitingAtLaunch = partsOf(app).dashboardService().awaitingFirstPoll();
    });
    app.applicationDidFinishLaunching();
    ASSERT_TRUE(waitUntil([&] { return awaitingAtLaunch.has_value(); }, 10s));
    EXPECT_EQ(awaitingAtLaunch, pollingAwaitingAtLaunch) << "mirrored while the first answer is awaited";
    EXPECT_EQ(dashboardAwaitingAtLaunch, pollingAwaitingAtLaunch) << "the dashboard waits with the status bar";

    // The counts and the usage are two answers; both reach the status bar.
    tarnwick::StatusBarController &bar = app.statusBar();
    ASSERT_TRUE(
        waitUntil([&] { return !bar.townInvites().empty() && !app.pollingService().awaitingFirstAnswer(); }, 10s));
    EXPECT_FALSE(bar.awaitingFirstPoll());
    EXPECT_EQ(bar.townInvites().front().inviteId, QStringLiteral("inv-1"));
    EXPECT_EQ(bar.messagesUnread(), 5);
    EXPECT_EQ(bar.bell().unread, 2);
    ASSERT_TRUE(bar.sevenDayBurn().has_value());
    EXPECT_EQ(bar.sevenDayBurn(), app.pollingService().sevenDayBurn());
    // The status bar shows the polling state merged with the quota service's own state, so the
    // expected value is built by the same merge and not from the polling state alone.
    EXPECT_EQ(bar.quotaState(),
              app.pollingService().quotaState().merging(partsOf(app).anthropicQuotaService().state()));
    ASSERT_TRUE(
        waitUntil([&] { return bar.claudeSignIn() == partsOf(app).anthropicQuotaService().signInState(); }, 10s));

    // The dashboard's copies of the three figures the polling service publishes.
    DashboardService &dashboard = partsOf(app).dashboardService();
    EXPECT_FALSE(dashboard.awaitingFirstPoll());
    ASSERT_TRUE(dashboard.burn().has_value());
    EXPECT_EQ(dashboard.burn(), app.pollingService().sevenDayBurn());
    ASSERT_TRUE(dashboard.today().has_value());
    EXPECT_EQ(dashboard.today(), app.pollingService().today());
    // 1234 is the token total of the realtime part of the status answer. The 999999 in the quota
    // part must not end up here.
    EXPECT_EQ(dashboard.today()->tokens, 1234);
    EXPECT_EQ(dashboard.today()->prs, 1);
    EXPECT_EQ(dashboard.today()->commits, 4);
}

TEST_F(AppDelegateTest, TheStatusBarAndTheShellWindowShareTheOneDashboardService) {
    signIn(firstKey);
    server.route("GET", QStringLiteral("/v1/leaderboard/personal"),
                 FakeResponse::json(200, R"({"streak": {"current": 3, "longest": 9}})"));
    AppDelegate &app = launch();
    // The row belongs to the status bar and the parts belong to the window, so the same service is
    // looked up through both. Two services would load twice and could show different figures.
    DashboardRow &bar = *app.statusBar().row<DashboardRow>();
    EXPECT_EQ(bar.service(), &partsOf(app).dashboardService());
    ASSERT_TRUE(shellWindow.parts);
    const std::optional<ShellParts> parts = shellWindow.parts();
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->object("dashboard"), static_cast<QObject *>(&partsOf(app).dashboardService()));
    // The Dashboard page is registered with the window and made with that service.
    const std::optional<ShellRegistry::Entry> page = shellWindow.registry().page("dashboard");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->page, QUrl(QStringLiteral("qrc:/Tarnwick/Dashboard/DashboardPage.qml")));
    ASSERT_TRUE(page->initialProperties);
    // The page's properties are made by a function from the parts, so the test calls it as the
    // window would and compares the object by identity, not by value.
    EXPECT_EQ(page->initialProperties(*parts).value(QStringLiteral("service")).value<QObject *>(),
              &partsOf(app).dashboardService());
    // So is the Leaderboard page, made anew on each visit.
    const std::optional<ShellRegistry::Entry> leaderboard = shellWindow.registry().page("leaderboard");
    ASSERT_TRUE(leaderboard);
    EXPECT_EQ(leaderboard->page, QUrl(QStringLiteral("qrc:/Tarnwick/Dashboard/LeaderboardPage.qml")));
    EXPECT_FALSE(leaderboard->keepAlive);
    ASSERT_TRUE(leaderboard->initialProperties);
    EXPECT_EQ(leaderboard->initialProperties(*parts).value(QStringLiteral("service")).value<QObject *>(),
              &partsOf(app).dashboardService());

    // The status bar's refresh is the service's board load, with the stored id token.
    ASSERT_TRUE(bar.refreshDashboard);
    // Calls the hook the delegate put on the row, then waits for the service to be ready, which
    // shows that the hook is wired through to a real load.
    bar.refreshDashboard(true);
    ASSERT_TRUE(
        waitUntil([&] { return partsOf(app).dashboardService().state().kind() == DashboardState::Kind::ready; }, 10s))
        << logLines().join("\n").toStdString();
    const QList<RecordedRequest> personal = server.requestsTo(QStringLiteral("/v1/leaderboard/personal"));
    ASSERT_EQ(personal.size(), 1);
    // The personal board is asked for with the id token as a bearer token, not with the API key.
    // The value is the one signIn stored.
    EXPECT_EQ(personal.first().header("authorization"), QByteArray("Bearer stored-id-token"));
    ASSERT_NE(partsOf(app).dashboardService().state().boards()->personal, std::nullopt);
    EXPECT_EQ(partsOf(app).dashboardService().state().boards()->personal->longestStreak, 9);
}

TEST_F(AppDelegateTest, TheShellWindowShowsTheAwakePagesOverTheEnginesModel) {
    AppDelegate &app = launch();
    ASSERT_TRUE(shellWindow.parts);
    const std::optional<ShellParts> parts = shellWindow.parts();
    ASSERT_TRUE(parts);
    const std::optional<ShellRegistry::Entry> page = shellWindow.registry().page("awake");
    ASSERT_TRUE(page);
    // A page is addressed as "qrc:/…" in a URL and as ":/…" by QFile. Both mean the same embedded
    // resource, so the two spellings in this test must be changed together.
    EXPECT_EQ(page->page, QUrl(QStringLiteral("qrc:/Tarnwick/Awake/AwakeView.qml")));
    EXPECT_FALSE(page->keepAlive);
    ASSERT_TRUE(page->initialProperties);
    const QVariantMap properties = page->initialProperties(*parts);
    EXPECT_EQ(properties.value(QStringLiteral("model")).value<QObject *>(), &partsOf(app).awake().model());
    EXPECT_FALSE(properties.contains(QStringLiteral("shell"))) << "the window adds its own model";
    // The page is part of the application's resources.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/Tarnwick/Awake/AwakeView.qml")));
}

TEST_F(AppDelegateTest, QuotaChangesDuringASourceStatusFetchStartNoSecondFetch) {
    signIn(firstKey);
    FakeResponse slow = FakeResponse::json(200, instanceJson());
    // The delay keeps the fetch in flight long enough for the three changes below to fall inside
    // it.
    slow.delay = 400ms;
    server.route("GET", instancePath, slow);
    AppDelegate &app = launch();
    ASSERT_TRUE(
        waitUntil([&] { return app.isFetchingSourceStatuses() && !server.requestsTo(instancePath).isEmpty(); }, 10s));
    // Counted while the first fetch is still open. If a change started another one, more requests
    // to this path would be recorded by the end.
    const qsizetype fetches = server.requestsTo(instancePath).size();
    app.quotaStateChanged();
    app.quotaStateChanged();
    app.quotaStateChanged();
    QSignalSpy fetched(&app, &AppDelegate::sourceStatusesFetched);
    ASSERT_TRUE(waitUntil([&] { return fetched.count() > 0; }, 10s));
    EXPECT_EQ(server.requestsTo(instancePath).size(), fetches);
    EXPECT_FALSE(app.isFetchingSourceStatuses());
}

TEST_F(AppDelegateTest, JoinTownOpensTheInvitePageOfTheWebApp) {
    AppDelegate &app = launch();
    // The id holds a space, an ampersand and an equals sign, which must be percent-encoded. Left
    // as they are, the address would carry the invite "inv 1" and a separate parameter x with the
    // value 2.
    app.statusBar().onJoinTown(QStringLiteral("inv 1&x=2"));
    ASSERT_EQ(workspace.opened.size(), 1);
    const QUrl url = workspace.opened.first();
    EXPECT_EQ(url.path(), QStringLiteral("/town"));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("invite"), QUrl::FullyDecoded), QStringLiteral("inv 1&x=2"));
}

TEST_F(AppDelegateTest, TheShellWindowGetsItsPartsAndTheStatusBarReachesIt) {
    // A stand-in view: the window itself, not its content, is what the delegate drives.
    shellWindow.setContentUrl(QUrl::fromLocalFile(
        home.write(QStringLiteral("qml/Shell.qml"), "import QtQuick\nItem { property QtObject shell }\n")));
    AppDelegate &app = launch();
    ASSERT_TRUE(shellWindow.parts);
    std::optional<ShellParts> parts = shellWindow.parts();
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->object("disk"), static_cast<QObject *>(&partsOf(app).diskMonitor()));
    EXPECT_EQ(parts->settingsRouter, &app.settingsRouter());
    EXPECT_EQ(parts->object("awake"), static_cast<QObject *>(&partsOf(app).awake().model()));
    EXPECT_EQ(parts->object("dashboard"), static_cast<QObject *>(&partsOf(app).dashboardService()));
    EXPECT_EQ(parts->object("team"), static_cast<QObject *>(&partsOf(app).crew().monitor()));
    EXPECT_FALSE(parts->switchedOff.contains("crew"));
    // The one team monitor feeds the status bar's crew hooks; with the team tab on it hands on new attention.
    EXPECT_TRUE(app.statusBar().row<CrewRow>()->hasTeamMonitor());
    EXPECT_TRUE(partsOf(app).crew().started());
    EXPECT_TRUE(partsOf(app).crew().monitor().hasNewAttentionHook());
    // The crew calendar is the window's, loaded at the status item's setup with the team tab on.
    ASSERT_NE(partsOf(app).crew().calendar(), nullptr);
    EXPECT_EQ(parts->object("calendar"), static_cast<QObject *>(partsOf(app).crew().calendar()));
    EXPECT_TRUE(partsOf(app).crew().calendarLoaded());
    ASSERT_TRUE(parts->makeSettings);
    // Calling makeSettings is what creates the settings view, so app.settingsView() is read only
    // after it.
    const ShellPage settings = parts->makeSettings();
    EXPECT_EQ(settings.url, QUrl(QStringLiteral("qrc:/Tarnwick/Settings/SettingsViewPage.qml")));
    ASSERT_NE(app.settingsView(), nullptr);
    EXPECT_EQ(settings.properties.value(QStringLiteral("view")).value<QObject *>(), app.settingsView());
    EXPECT_TRUE(app.settingsView()->embedded());
    EXPECT_EQ(app.settingsView()->router(), &app.settingsRouter());
    // The About, Diagnostics, Logs and Account pages have what they show and do.
    SettingsView &view = *app.settingsView();
    EXPECT_TRUE(view.hasDiagnostics());
    EXPECT_NE(view.debugLogView(), nullptr);
    EXPECT_FALSE(view.diagnosticsPageUrl().isEmpty());
    EXPECT_FALSE(view.debugLogPageUrl().isEmpty());
    EXPECT_EQ(view.about()->versionText(),
              SettingsAboutPage::versionText(AppIdentity::builtVersion(), AppIdentity::builtBuild()));
    view.about()->openWebsite();
    // Ensures precondition for the next check: one address has been opened so far, so the count
    // must still be 1 after the plain http page is refused.
    EXPECT_EQ(workspace.opened, QList<QUrl>{QUrl(ServiceConfig::siteURL())});
    // The pages open https only: the test's web app on this machine is plain http.
    ASSERT_EQ(QUrl(ServiceConfig::webBaseURL()).scheme(), QStringLiteral("http"));
    view.account()->openDashboard();
    EXPECT_EQ(workspace.opened.size(), 1);
    workspace.opened.clear();
    const int quitsBefore = quits;
    view.about()->quit();
    EXPECT_EQ(quits, quitsBefore + 1);
    // The crew follows the team tab: only an explicit false turns it off.
    preferences.setValue(QStringLiteral("teamTabEnabled"), QStringLiteral("false"));
    // The text "false" is not the boolean false, so the crew stays on. parts() works out its
    // answer on each call, which is why a changed preference shows without a new launch.
    EXPECT_FALSE(shellWindow.parts()->switchedOff.contains("crew"));
    preferences.setValue(QStringLiteral("teamTabEnabled"), false);
    EXPECT_TRUE(shellWindow.parts()->switchedOff.contains("crew"));

    StatusBarController &bar = app.statusBar();
    EXPECT_EQ(bar.shellWindowPlace(), std::nullopt) << "no place before a first window";
    // Opening the application from the popover creates the first window, and with it a place.
    // Before this the status bar reports none.
    bar.handle(*StatusBarController::PopoverAction::plain(StatusBarController::PopoverAction::Kind::openApp));
    ASSERT_NE(shellWindow.window(), nullptr);
    EXPECT_EQ(bar.shellWindowPlace(), DashboardPlace::dashboard());

    // "Settings…" opens General on a fresh run, then the page last shown.
    bar.onSettings();
    // The steps in order: the first call opens the preferences tab, the tab is then set to tools,
    // the window moves to the leaderboard, and the second call returns to tools. Both the window's
    // router and the settings router have to agree for this to work.
    EXPECT_EQ(shellWindow.router().place(), SettingsPlace::of(SettingsTab::preferences));
    app.settingsRouter().setTab(SettingsTab::tools);
    bar.showShellPlace(DashboardPlace::leaderboard());
    bar.onSettings();
    EXPECT_EQ(shellWindow.router().place(), SettingsPlace::of(SettingsTab::tools));
    bar.onShowDiagnostics();
    EXPECT_EQ(shellWindow.router().place(), SettingsPlace::of(SettingsTab::diagnostics));
    EXPECT_EQ(app.settingsRouter().tab(), SettingsTab::diagnostics);
    bar.handle(StatusBarController::PopoverAction::feature(QStringLiteral("awsSettings")));
    EXPECT_EQ(shellWindow.router().place(), SettingsPlace::of(tarnwick::CostsSettingsTab::key));
    // With the crew off, a crew place opens the clean-up overview.
    bar.showShellPlace(CrewPlace::of(CrewPage::hire()));
    // The team tab was switched off further up and is still off, so the request for a crew page is
    // turned into the disk overview.
    EXPECT_EQ(shellWindow.router().place(), DiskPlace::of(DiskView::Page::overview()));
    ASSERT_TRUE(bar.row<DiskRow>()->refreshDisk);
    bar.row<DiskRow>()->refreshDisk(60);

    // Once the delegate is gone the parts are none, its window is gone with its engine, and a show does
    // nothing.
    const std::function<std::optional<ShellParts>()> provider = shellWindow.parts;
    // The provider was copied beforehand because stopping the delegate clears the window's own.
    // The copy stands for a caller that still holds it, and it must answer with nothing and not
    // reach into the destroyed delegate.
    stopDelegate();
    EXPECT_EQ(provider(), std::nullopt);
    EXPECT_EQ(shellWindow.window(), nullptr);
    EXPECT_FALSE(shellWindow.parts);
    shellWindow.show(DashboardPlace::leaderboard());
    EXPECT_FALSE(shellWindow.isOpen());
    EXPECT_EQ(shellWindow.router().place(), DiskPlace::of(DiskView::Page::overview())) << "the router keeps its place";
}

TEST_F(AppDelegateTest, APolicyDownloadOpensOnlyWhatOutsideDataMayOpen) {
    AppDelegate &app = launch();
    app.statusBar().onPolicyDownload(QStringLiteral("not a url"));
    app.statusBar().onPolicyDownload(QStringLiteral("file:///etc/passwd"));
    app.statusBar().onPolicyDownload(QStringLiteral("tarnwick://auth/callback?code=from-the-service"));
    // The one address of the four that may be opened. It comes last, so the earlier refusals are
    // also shown not to block a later valid link.
    app.statusBar().onPolicyDownload(QStringLiteral("https://example.com/download"));
    ASSERT_EQ(workspace.opened.size(), 1);
    EXPECT_EQ(workspace.opened.first(), QUrl(QStringLiteral("https://example.com/download")));
    // Each refusal is logged by its reason, never by the address.
    const QStringList refusals = logLines().filter(QStringLiteral("Download link not opened: "));
    // Compares the full texts in order, which also proves that neither the path nor the code
    // parameter of a refused address was written to the log.
    EXPECT_EQ(refusals, (QStringList{QStringLiteral("Download link not opened: not a valid URL"),
                                     QStringLiteral("Download link not opened: the scheme \"file\" is not allowed "
                                                    "for outside data"),
                                     QStringLiteral("Download link not opened: the scheme \"tarnwick\" is not "
                                                    "allowed for outside data")}));
}

TEST_F(AppDelegateTest, APushReachesTheStatusBarAndTheCountsAreRefreshed) {
    signIn(firstKey);
    AppDelegate &app = launch();
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(countPath).isEmpty(); }, 10s));
    // Two invites are set by hand, so the test can see that clearing takes out the named one and
    // leaves the other in place.
    tarnwick::TownInvite kept;
    kept.inviteId = QStringLiteral("keep");
    tarnwick::TownInvite cleared;
    cleared.inviteId = QStringLiteral("17");
    app.statusBar().setTownInvites({kept, cleared});
    const qsizetype countCalls = server.requestsTo(countPath).size();

    // The push names the invite by the number 17 while the invite holds the text "17", so the
    // delegate has to bring both to the same form before comparing them.
    app.handlePush({{QStringLiteral("town_clear"), QVariantList{17}}});
    ASSERT_EQ(app.statusBar().townInvites().size(), 1u);
    EXPECT_EQ(app.statusBar().townInvites().front().inviteId, QStringLiteral("keep"));
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(countPath).size() > countCalls; }, 10s));

    // This push carries the new count itself. It is checked without a wait, first in the polling
    // service and then in the status bar that follows it.
    app.handlePush({{QStringLiteral("type"), QStringLiteral("dm_count")}, {QStringLiteral("unread"), 3}});
    EXPECT_EQ(app.pollingService().messagesUnread(), 3);
    EXPECT_EQ(app.statusBar().messagesUnread(), 3);
}

TEST_F(AppDelegateTest, SwitchingTownInvitesOnReadsTheCountsAgain) {
    signIn(firstKey);
    AppDelegate &app = launch();
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(countPath).isEmpty(); }, 10s));
    // Counted after the first request has arrived, so the growth below can be put down to the
    // switch and not to the launch.
    const qsizetype countCalls = server.requestsTo(countPath).size();
    app.townInvitesChanged(true);
    ASSERT_TRUE(waitUntil([&] { return server.requestsTo(countPath).size() > countCalls; }, 10s));
    // No push service here, so no token: the switch sends no device request.
    EXPECT_TRUE(server.requestsTo(QStringLiteral("/v1/devices/apns")).isEmpty());
}

TEST_F(AppDelegateTest, TheLaunchStartsTheUpdaterWithAutomaticChecksAndInstallsItsInterfaceTest) {
    AppDelegate &app = launch();
    EXPECT_TRUE(app.updaterController().automaticallyChecksForUpdates());
    EXPECT_TRUE(app.updaterController().automaticallyDownloadsUpdates());
    EXPECT_TRUE(loggedStartingWith(QStringLiteral("Updater: ")));
    EXPECT_FALSE(app.updateGate().isInterfaceOpen());
    app.statusBar().openPopover();
    EXPECT_TRUE(app.updateGate().isInterfaceOpen()) << "a shown popover holds an update back";

    // "Check for Updates…" with a held update installs it at once.
    int installs = 0;
    // The popover was opened above, which holds updates back, so the callback is kept and not run
    // at once. The count is then read without waiting: asking for updates has to run the callback
    // within the call, and once only.
    app.updateGate().hold([&] { ++installs; });
    app.statusBar().onCheckForUpdates();
    EXPECT_EQ(installs, 1);
}

TEST_F(AppDelegateTest, QuitGoesThroughTheQuitAction) {
    AppDelegate &app = launch();
    // The quit action of the test environment counts calls and does not end the process, so the
    // test can go on to check it.
    app.statusBar().onQuit();
    EXPECT_EQ(quits, 1);
}

} // namespace

// Stands after the end of the unnamed namespace. The fixture is still found, because names from
// that namespace stay visible in the rest of the same source file. The test covers both ways the
// settings view depends on the system: the login entry on disk and the notification service on the
// bus.
TEST_F(AppDelegateTest, TheSettingsViewSwitchesTheLoginEntryAndReadsThePermissionFromTheBus) {
    AppDelegate &app = launch();
    ASSERT_TRUE(shellWindow.parts);
    // The settings view does not exist until its page is made, so this call is needed for the view
    // read on the next line.
    ASSERT_FALSE(shellWindow.parts()->makeSettings().isEmpty());
    tarnwick::SettingsView *view = app.settingsView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->isLoginItem());
    runTask(view->switchLoginItem(true));
    EXPECT_TRUE(view->isLoginItem());
    EXPECT_EQ(tarnwick::LoginItem::status(), tarnwick::LoginItem::Status::enabled);
    runTask(view->switchLoginItem(false));
    EXPECT_FALSE(view->isLoginItem());
    // An entry that was turned off has a status of its own, which the view shows as not being a
    // login item.
    EXPECT_EQ(tarnwick::LoginItem::status(), tarnwick::LoginItem::Status::switchedOff);

    // A folder where the entry goes: the write fails and the switch goes back, once.
    QFile::remove(tarnwick::LoginItem::filePath());
    // The entry file was removed first because mkpath cannot make a folder where a file stands.
    // With a folder in its place the file cannot be written, so switching on fails.
    ASSERT_TRUE(QDir().mkpath(tarnwick::LoginItem::filePath()));
    runTask(view->switchLoginItem(true));
    EXPECT_FALSE(view->isLoginItem());

    // The permission follows the notification server on each activation, without a new view.
    view->appeared();
    // The mock puts a notification service on the bus, and destroying it takes the service away
    // again. The view should report allowed and then unavailable.
    auto notificationServer = std::make_unique<tarnwick::test::DBusMock>(QStringLiteral("notification_daemon"));
    // Qt signals are public, so the test emits the activation itself and needs no real window
    // focus. The permission is read again in answer to it.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil(
        [&] { return view->pageState()->notificationPermission() == tarnwick::PaceNotifier::Permission::allowed; }));
    notificationServer.reset();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(waitUntil([&] {
        return view->pageState()->notificationPermission() == tarnwick::PaceNotifier::Permission::unavailable;
    }));
}

// ---- The setup checks page's operations
// ------------------------------------------------------------------------------

TEST_F(AppDelegateTest, TheDiagnosticsOperationsWorkWhileTheDelegateLivesAndAnswerQuietlyAfter) {
    delegate = std::make_unique<AppDelegate>(environment());
    // The operations are copied out of the delegate and used again after it has been stopped, so
    // they must notice that it is gone before they touch it.
    const DiagnosticsOperations operations = delegate->diagnosticsOperations();
    ASSERT_TRUE(operations.runChecks && operations.onFix && operations.onForceRescan);

    const QList<DiagnosticCheck> checks = runTask(operations.runChecks(), 30s);
    ASSERT_EQ(checks.size(), 6);
    // The positions matter here: this checks the second and the fourth entry. With no source
    // configured, one reports a failure and the other is skipped because it has nothing to test.
    EXPECT_EQ(checks[1].status, CheckStatus::failed(QStringLiteral("Not configured")));
    EXPECT_EQ(checks[3].status, CheckStatus::skipped(QStringLiteral("No sources configured")));
    EXPECT_EQ(runTask(operations.onFix(QStringLiteral("telemetry"))), QStringLiteral("Unknown check ID: telemetry"));

    stopDelegate();
    // Without a delegate the checks come back in their initial state, so a page that is still open
    // shows pending entries and no error. The fix gives no message, and the rescan simply
    // completes.
    EXPECT_EQ(runTask(operations.runChecks()), DiagnosticCheck::initialList()) << "six pending checks";
    EXPECT_EQ(runTask(operations.onFix(QStringLiteral("shell"))), std::nullopt);
    runTask(operations.onForceRescan());
}

TEST_F(AppDelegateTest, TheDelegateFeedsTheInboxHooks) {
    AppDelegate &app = launch();
    tarnwick::InboxRow &bar = *app.statusBar().row<tarnwick::InboxRow>();
    // The row calls these hooks without the delegate being named, so each must have been filled in
    // before the calls below. An empty std::function would throw when called.
    ASSERT_TRUE(bar.refreshInbox && bar.inboxHasItems && bar.inboxItemCount && bar.inboxItems && bar.pruneInbox &&
                bar.clearInbox);
    EXPECT_FALSE(bar.inboxHasItems());
    EXPECT_EQ(bar.inboxItemCount(), 0);
    EXPECT_TRUE(bar.inboxItems().empty());
    // Nothing unread: the inbox empties itself without a request.
    const qsizetype before = server.requestsTo(QStringLiteral("/v1/notifications")).size();
    // Both counts are zero, which is the case where there is nothing to fetch. Clearing and
    // pruning an inbox that is already empty must leave it empty.
    bar.refreshInbox(0, 0);
    bar.clearInbox();
    bar.pruneInbox(0, 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/notifications")).size(), before);
    EXPECT_FALSE(bar.inboxHasItems());
}

TEST_F(AppDelegateTest, TheStatusBarFollowsTheGitHubActionsSwitch) {
    // Built without a launch: the row already has its monitor once the delegate is constructed.
    AppDelegate app(environment());
    CostsRow &bar = *app.statusBar().row<CostsRow>();
    EXPECT_TRUE(bar.hasActionsMonitor());
    EXPECT_FALSE(bar.actionsEnabled());
    // The row hands the monitor out as a plain QObject, so it is cast back here. qobject_cast
    // gives null if the object is of another type, which the next check catches.
    auto *monitor = qobject_cast<tarnwick::ActionsMonitor *>(bar.actionsMonitor());
    ASSERT_NE(monitor, nullptr);
    // Off again before the fetch that switching on queues can start: nothing reaches a real gh.
    monitor->setEnabled(true);
    // The switch is followed at once, with no turn of the event loop in between. That matters
    // because the queued fetch must not get a chance to run while it is on.
    EXPECT_TRUE(bar.actionsEnabled());
    monitor->setEnabled(false);
    EXPECT_FALSE(bar.actionsEnabled());
    // Lets the queued fetch have its turn now that the switch is off. Without this the last check
    // would pass simply because nothing had run yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(monitor->isRefreshing());
}
