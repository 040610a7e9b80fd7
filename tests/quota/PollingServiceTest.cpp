// The polling loop against a fake service on 127.0.0.1.
#include "quota/PollingService.h"

#include "platform/Clock.h"
#include "platform/DisplayPower.h"
#include "platform/IdleTime.h"
#include "platform/Preferences.h"
#include "saver-app/ScreensaverInstaller.h"
#include "saver-app/ScreensaverWatch.h"
#include "service/APIClient.h"
#include "service/ClientPolicy.h"
#include "service/ClientPolicyService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "usage/ActivityMonitor.h"

#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

using namespace std::chrono_literals;
using tarnwick::ActivityMonitor;
using tarnwick::APIClient;
using tarnwick::ClientPolicy;
using tarnwick::ClientPolicyLevel;
using tarnwick::ClientPolicyService;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::PollingService;
using tarnwick::QuotaState;
using tarnwick::ScreensaverInstaller;
using tarnwick::ScreensaverWatch;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Preferences;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::RecordedRequest;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

const QString statusPath = QStringLiteral("/v1/usage/status");
const QString realtimePath = QStringLiteral("/v1/usage/realtime");
const QString quotaPath = QStringLiteral("/v1/usage/quota");
const QString countPath = QStringLiteral("/v1/notifications/count");
const QString readAllPath = QStringLiteral("/v1/notifications/read-all");

// Two keys, so that the x-api-key header of a recorded request tells which start() it belongs to.
const QString firstKey = QStringLiteral("tw_firstkey0123456789");
const QString secondKey = QStringLiteral("tw_secondkey0123456789");

// These lines are compared as a whole with the log's entries, so a change of wording in the
// service has to be made here as well.
const QString rejectedLine = QStringLiteral("Poll failed: API key rejected (403). Triggering re-authentication.");
const QString notFoundLine = QStringLiteral("Status endpoint returned 404, falling back to separate calls");

// Builds the realtime reply; only the token total and the presence of seven_day vary. The four
// token kinds add up to 100 whatever total is given, so a test with another total, such as 700,
// shows that the total is read and not summed.
QByteArray realtimeJson(qint64 total, bool withSevenDay = true) {
    QByteArray json = R"({"tokens": {"input": 10, "output": 20, "cacheRead": 30, "cacheCreation": 40, "total": )" +
                      QByteArray::number(total) +
                      R"(}, "cost_usd": 1.25, "sessions": 3, "lines": {"added": 5, "removed": 2, "net": 3},
        "prs": 1, "commits": 4, "active_seconds": {"user": 60, "cli": 30.5, "total": 90.5})";
    if (withSevenDay) {
        // The second day has a negative input count. It is expected to count as 0, so the days
        // give 100 + 50 = 150 and 0 + 5 = 5.
        json += R"(, "seven_day": [{"date": "2024-05-01", "input_tokens": 100, "output_tokens": 50, "cost_usd": 0.5},
            {"date": "2024-05-02", "input_tokens": -10, "output_tokens": 5, "cost_usd": 0.25}])";
    }
    return json + "}";
}

// The used_tokens figure is far from any realtime total in these tests, so it would stand out if
// the service took today's tokens from the quota.
QByteArray quotaJson(double percent, const QByteArray &tier = "max5", qint64 used = 12, qint64 limit = 900) {
    return R"({"plan_tier": ")" + tier + R"(", "plan_tier_source": "oauth", "window_hours": 5, "limit_requests": )" +
           QByteArray::number(limit) + R"(, "used_requests": )" + QByteArray::number(used) +
           R"(, "used_tokens": 999999, "percent_used": )" + QByteArray::number(percent) +
           R"(, "burn_rate": {"requests_per_minute": 0.5, "tokens_per_minute": 120}})";
}

// Joins both replies in the form of the status endpoint. The policy is raw JSON, and an empty one
// leaves the whole key out, which the service takes as a policy of "ok".
QByteArray statusJson(qint64 total, double percent, const QByteArray &policy = {}, bool withSevenDay = true) {
    QByteArray json = "{\"realtime\": " + realtimeJson(total, withSevenDay) + ", \"quota\": " + quotaJson(percent);
    if (!policy.isEmpty()) {
        json += ", \"client_policy\": " + policy;
    }
    return json + "}";
}

// The extra text is put right behind the number as raw JSON, so it has to begin with a comma.
QByteArray countJson(qint64 unread, const QByteArray &extra = {}) {
    return "{\"unread\": " + QByteArray::number(unread) + extra + "}";
}

// An idle time the test sets; unknown unless set.
class SetIdleTime : public tarnwick::platform::IdleTime {
public:
    std::optional<double> seconds;
    std::optional<double> secondsSinceLastInput() override { return seconds; }
};

// A display whose answers the test sets.
class SetDisplay : public tarnwick::platform::DisplayPower {
public:
    bool asleep = false;
    bool blanked = false;
    bool displaysAsleep() override { return asleep; }
    bool screenSaverBlanked() override { return blanked; }
};

class PollingServiceTest : public ::testing::Test {
protected:
    // A saver watch on no bus and the test's display, following `xscreensaverCommand` when one is given.
    std::unique_ptr<ScreensaverWatch> makeWatch(QString xscreensaverCommand = {}) {
        ScreensaverWatch::Sources sources;
        // No connection is registered under this name, so Qt gives a disconnected one and the
        // desktop's real screen saver cannot reach the tests.
        sources.bus = QDBusConnection(QStringLiteral("no bus"));
        // A plain pointer to the fixture's display, which is declared before the service and so
        // outlives the watch that is handed to it.
        sources.display = &display;
        sources.xscreensaverCommand = std::move(xscreensaverCommand);
        return std::make_unique<ScreensaverWatch>(sources);
    }

    void SetUp() override {
        auto client = std::make_unique<APIClient>(server.url().toString());
        client->setDebugLog(log);
        // Answers "nothing known" at once, so the requests do not depend on the screen saver of
        // the machine that runs the tests.
        client->setScreensaverProbe([] { return std::optional<QString>(); });
        // The client is moved into the service here, so its log and its probe have to be set
        // before this line.
        service = std::make_unique<PollingService>(std::move(client), monitor, idle, &policy, clock);
        service->setDebugLog(log);
        service->setScreensaverWatch(makeWatch());
        // The spy is connected before any start, so it sees a test's first cycle too, and its
        // count runs on through stops and restarts.
        cycles = std::make_unique<QSignalSpy>(service.get(), &PollingService::pollCycleFinished);
        // By default all endpoints answer well. A test replaces just the routes it is about,
        // before the start or between two cycles.
        server.route("GET", statusPath, FakeResponse::json(200, statusJson(100, 12.5)));
        server.route("GET", realtimePath, FakeResponse::json(200, realtimeJson(100)));
        server.route("GET", quotaPath, FakeResponse::json(200, quotaJson(12.5)));
        server.route("GET", countPath, FakeResponse::json(200, countJson(0)));
    }

    // Waits until `count` cycles have ended in all.
    bool waitForCycles(qsizetype count) {
        // Also true when more cycles have ended than asked for, so a test that forbids an extra
        // cycle has to check the count or the requests after settle().
        return waitUntil([&] { return cycles->count() >= count; }, 10s);
    }
    // Lets the event loop run a little, so that anything wrongly started would have sent its request.
    static void settle() {
        // That something does not happen cannot be awaited, so this runs the loop for a fixed 150
        // ms instead.
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Compares whole messages, so a line with a different number or reason does not count.
    bool logged(const QString &line) const {
        for (const DebugLog::Entry &entry : log.entries()) {
            if (entry.message == line) {
                return true;
            }
        }
        return false;
    }
    qsizetype loggedCount(const QString &line) const {
        qsizetype count = 0;
        for (const DebugLog::Entry &entry : log.entries()) {
            count += entry.message == line ? 1 : 0;
        }
        return count;
    }
    void sleep(bool asleep) {
        // The monitor's state is awaited before returning, so the caller can check at once what
        // the change did to the timer.
        monitor.prepareForSleep(asleep);
        ASSERT_TRUE(waitUntil([&] { return monitor.isSleeping() == asleep; }, 5s));
    }

    // The order of the members matters: the spy and the service come last and are destroyed first,
    // while the server, log, monitor, policy, clock and display they use still exist.
    TempHome home;
    FakeHttpServer server;
    // A null file pointer gives a log without a file; the tests read the entries from memory.
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    SetIdleTime idle;
    ActivityMonitor monitor{ActivityMonitor::defaultIdleThreshold, idle};
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    ClientPolicyService policy{defaults, ClientPolicyService::defaultStorageKey()};
    // Stands still unless a test advances it, so times such as lastUpdated can be compared exactly
    // and token rates come out as round numbers.
    ManualClock clock{QDateTime(QDate(2024, 5, 2), QTime(12, 0), Qt::UTC)};
    SetDisplay display;
    std::unique_ptr<PollingService> service;
    std::unique_ptr<QSignalSpy> cycles;
};

// --- the interval rule --------------------------------------------------------------------------------------

struct IntervalCase {
    bool blocked;
    bool saverShowing;
    double idleSeconds;
    double expected;
};

// GoogleTest prints a parameter with this operator when a case fails; without it the message would
// show the bytes of the struct.
std::ostream &operator<<(std::ostream &out, const IntervalCase &c) {
    return out << "blocked=" << c.blocked << " saver=" << c.saverShowing << " idle=" << c.idleSeconds;
}

class IntervalRule : public ::testing::TestWithParam<IntervalCase> {};

TEST_P(IntervalRule, PicksTheInterval) {
    const IntervalCase &c = GetParam();
    EXPECT_EQ(PollingService::intervalFor(c.blocked, c.saverShowing, c.idleSeconds), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, IntervalRule,
                         ::testing::Values(IntervalCase{false, false, 0, 300}, IntervalCase{false, false, 1799.9, 300},
                                           IntervalCase{false, false, 1800, 900},
                                           IntervalCase{false, false, 86400, 900},
                                           IntervalCase{false, false, std::numeric_limits<double>::infinity(), 900},
                                           IntervalCase{false, false, std::numeric_limits<double>::quiet_NaN(), 300},
                                           IntervalCase{false, false, -5, 300}, IntervalCase{true, false, 0, 60},
                                           IntervalCase{true, false, 5000, 60}, IntervalCase{false, true, 0, 60},
                                           IntervalCase{false, true, 5000, 60}, IntervalCase{true, true, 5000, 60}));

// The interval is chosen when a cycle ends, so each step changes one input, refreshes, and waits
// for the cycle before it looks at the interval.
TEST_F(PollingServiceTest, TheArmedTimerFollowsIdleTimeSaverAndPolicy) {
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));
    EXPECT_EQ(service->nextInterval(), 300) << "an unknown idle time counts as someone at the machine";

    idle.seconds = 1800;
    service->refreshNow();
    ASSERT_TRUE(waitForCycles(2));
    EXPECT_EQ(service->nextInterval(), 900);

    idle.seconds = 1799.9;
    service->refreshNow();
    ASSERT_TRUE(waitForCycles(3));
    EXPECT_EQ(service->nextInterval(), 300);

    idle.seconds = 5000;
    // The saver shows: installed, and XScreenSaver's status says it blanks.
    ASSERT_TRUE(QDir().mkpath(ScreensaverInstaller::installedPath()));
    display.blanked = true;
    service->refreshNow();
    ASSERT_TRUE(waitForCycles(4));
    EXPECT_EQ(service->nextInterval(), 60);

    // The display is no longer blanked when the block arrives, so the 60 s that follow come from
    // the policy alone.
    display.blanked = false;
    server.route("GET", statusPath,
                 FakeResponse::json(200, statusJson(100, 12.5, R"({"level": "block", "message": "Update"})")));
    service->refreshNow();
    ASSERT_TRUE(waitForCycles(5));
    EXPECT_TRUE(policy.isBlocked());
    EXPECT_EQ(service->nextInterval(), 60) << "a blocked version polls every minute even when idle";

    // A reply without a policy means ok again.
    server.route("GET", statusPath, FakeResponse::json(200, statusJson(100, 12.5)));
    service->refreshNow();
    ASSERT_TRUE(waitForCycles(6));
    EXPECT_EQ(policy.current(), ClientPolicy{});
    // The idle time is still 5000 s, so once neither the block nor the saver applies, the long
    // interval is back.
    EXPECT_EQ(service->nextInterval(), 900);
}

TEST_F(PollingServiceTest, TheSaverWatchRunsWithPollingAndASaverStartPollsAtOnce) {
    ASSERT_TRUE(QDir().mkpath(ScreensaverInstaller::installedPath()));
    // The script waits until this file exists. That lets the first cycle end with the saver
    // hidden, and the test then chooses the moment of blanking.
    const QString go = home.file(QStringLiteral("go"));
    // XScreenSaver blanks once the test says so.
    const QString command = home.write(QStringLiteral("bin/xscreensaver-command"),
                                       "#!/bin/sh\n"
                                       "while [ ! -e '" +
                                           go.toUtf8() +
                                           "' ]; do sleep 0.05; done\n"
                                           "echo 'BLANK Thu May  2 12:00:00 2024'\n"
                                           "exec sleep 600\n",
                                       0755);
    // Replaces the watch from SetUp before start(), because start() is what begins the observing.
    // The script's exec turns the shell into the sleep, so there is one process to end, not two.
    service->setScreensaverWatch(makeWatch(command));
    // Taken after the replacement; a reference to the earlier watch would dangle.
    ScreensaverWatch &watch = service->screensaverWatch();
    EXPECT_FALSE(watch.isObserving()) << "nothing is watched before polling starts";

    // Idle for longer than 1800 s, so the change from 900 to 60 below can come from the saver
    // alone.
    idle.seconds = 5000;
    service->start(firstKey);
    EXPECT_TRUE(watch.isObserving());
    ASSERT_TRUE(waitForCycles(1));
    EXPECT_EQ(service->nextInterval(), 900);
    EXPECT_FALSE(logged(QStringLiteral("Manual refresh triggered")));

    // Creating the file releases the script, which looks for it every 0.05 s and then prints its
    // BLANK line.
    QFile(go).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitForCycles(2)) << "the saver's start polls at once";
    // The start of the saver goes the same way as a manual refresh, which the log line shows; it
    // was absent before the file was created.
    EXPECT_TRUE(logged(QStringLiteral("Manual refresh triggered")));
    EXPECT_TRUE(watch.notifiedShowing());
    EXPECT_EQ(service->nextInterval(), 60) << "every minute while the saver shows";

    service->stop();
    EXPECT_FALSE(watch.isObserving());
    EXPECT_FALSE(watch.notifiedShowing());
}

// --- the status path ----------------------------------------------------------------------------------------

TEST_F(PollingServiceTest, StatusPathPublishesUsageThenCountsThenArmsTheTimer) {
    // Stores the number of requests seen at each call of the hook, so the expected {0} says both
    // that it ran once and that nothing had been sent.
    std::vector<qsizetype> requestsAtHook;
    service->setOnPollCycleStarted([&] { requestsAtHook.push_back(server.requests().size()); });
    server.route("GET", countPath, FakeResponse::json(200, countJson(4, R"(, "messages_unread": 2,
                     "town_invites": [{"id": 7, "invite_id": "inv-7", "from_name": "Ada", "place": "Quay"}])")));
    QSignalSpy awaiting(service.get(), &PollingService::awaitingFirstAnswerChanged);
    QSignalSpy quotaChanges(service.get(), &PollingService::quotaStateChanged);

    EXPECT_FALSE(service->awaitingFirstAnswer());
    service->start(firstKey);
    // start() sets this before it returns; the event loop has not run in between.
    EXPECT_TRUE(service->awaitingFirstAnswer());
    EXPECT_TRUE(service->isCycleRunning());
    ASSERT_TRUE(waitForCycles(1));

    EXPECT_EQ(requestsAtHook, std::vector<qsizetype>{0}) << "the hook runs before any request";
    // Two requests in all: the status reply made the realtime and quota calls needless, and the
    // counts were fetched after it.
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].path, statusPath);
    EXPECT_EQ(server.requests()[0].header("x-api-key"), firstKey.toUtf8());
    EXPECT_EQ(server.requests()[1].path, countPath);
    EXPECT_TRUE(server.requestsTo(realtimePath).isEmpty());
    EXPECT_TRUE(server.requestsTo(quotaPath).isEmpty());

    EXPECT_TRUE(logged(QStringLiteral("Poll starting")));
    EXPECT_TRUE(logged(QStringLiteral("Poll OK (status): 100 tokens, 12.5%")));

    const QuotaState &state = service->quotaState();
    EXPECT_EQ(quotaChanges.count(), 1) << "the new state is assigned in one step";
    EXPECT_EQ(state.usedTokens, 100) << "today's tokens come from the realtime figures, not the quota's";
    EXPECT_EQ(state.usedRequests, 12);
    EXPECT_EQ(state.limitRequests, 900);
    EXPECT_EQ(state.planTier, QStringLiteral("max5"));
    EXPECT_EQ(state.percentUsed, 12.5);
    EXPECT_EQ(state.lastUpdated, clock.now());
    EXPECT_FALSE(state.isOffline);
    EXPECT_TRUE(state.offlineReason.isEmpty());
    EXPECT_TRUE(state.hasQuota);
    EXPECT_FALSE(state.isRealQuota);
    EXPECT_FALSE(state.anthropicState);
    // A rate needs two readings, and the first one has nothing to be compared with.
    EXPECT_EQ(state.tokensPerMinute, 0);

    ASSERT_TRUE(service->today());
    // The 90.5 is the reply's total of active seconds, 60 from the user and 30.5 from the command
    // line.
    EXPECT_EQ(*service->today(), (tarnwick::DashboardToday{100, 1.25, 90.5, 3, 3, 4, 1}));
    ASSERT_TRUE(service->sevenDayBurn());
    // The bars are input plus output per day: 100 + 50, then 5 alone because the -10 counts as 0.
    EXPECT_EQ(service->sevenDayBurn()->bars, (std::vector<qint64>{150, 5}));
    EXPECT_EQ(service->sevenDayBurn()->totalTokens, 155);

    EXPECT_EQ(service->unreadNotificationCount(), 4);
    EXPECT_EQ(service->messagesUnread(), 2);
    ASSERT_TRUE(service->townInvites());
    ASSERT_EQ(service->townInvites()->size(), 1u);
    EXPECT_EQ(service->townInvites()->front().inviteId, QStringLiteral("inv-7"));

    EXPECT_FALSE(service->awaitingFirstAnswer());
    EXPECT_TRUE(service->hasAnswered());
    // Once when the wait began and once when the first answer ended it.
    EXPECT_EQ(awaiting.count(), 2);
    EXPECT_FALSE(service->isCycleRunning());
    EXPECT_TRUE(service->isTimerArmed());
    EXPECT_EQ(service->nextInterval(), 300);
}

TEST_F(PollingServiceTest, TokenRateAndSevenDayBurnFollowEachReply) {
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));

    clock.advance(60s);
    server.route("GET", statusPath, FakeResponse::json(200, statusJson(700, 40, {}, false)));
    service->refreshNow();
    ASSERT_TRUE(waitForCycles(2));
    // (700 - 100) tokens in 60 s make 600 a minute. The manual clock supplies the 60 s, so the
    // result is exact.
    EXPECT_EQ(service->quotaState().tokensPerMinute, 600);
    EXPECT_EQ(service->tokenRate().perMinute, 600);
    EXPECT_FALSE(service->sevenDayBurn()) << "a reply without seven_day clears the burn";
    // The percentage is logged with one decimal even when it is whole.
    EXPECT_TRUE(logged(QStringLiteral("Poll OK (status): 700 tokens, 40.0%")));
}

TEST_F(PollingServiceTest, StatusNotFoundSwitchesToSeparateCallsForTheRestOfTheProcess) {
    server.route("GET", statusPath, FakeResponse::json(404, R"({"error": "not found"})"));
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));

    EXPECT_TRUE(logged(notFoundLine));
    // A 404 says that the server has no such endpoint, so this is remembered; other failures leave
    // the flag true and the endpoint is asked again.
    EXPECT_FALSE(service->useStatusEndpoint());
    EXPECT_EQ(server.requestsTo(statusPath).size(), 1);
    EXPECT_EQ(server.requestsTo(realtimePath).size(), 1) << "the same cycle falls back";
    EXPECT_EQ(server.requestsTo(quotaPath).size(), 1);
    EXPECT_TRUE(logged(QStringLiteral("Poll OK: 100 tokens, 12.5%")));
    EXPECT_FALSE(service->quotaState().isOffline);
    EXPECT_TRUE(service->quotaState().hasQuota);

    service->refreshNow();
    ASSERT_TRUE(waitForCycles(2));
    // Stopping and starting with another key must not reset the flag: it is a state of the
    // service, not of the key or the run.
    service->stop();
    service->start(secondKey);
    ASSERT_TRUE(waitForCycles(3));

    EXPECT_EQ(server.requestsTo(statusPath).size(), 1) << "never asked again, also after a restart";
    // One request per cycle, the first of which began at the status endpoint and fell back at
    // once.
    EXPECT_EQ(server.requestsTo(realtimePath).size(), 3);
    EXPECT_EQ(server.requestsTo(quotaPath).size(), 3);
    EXPECT_EQ(server.requestsTo(realtimePath).last().header("x-api-key"), secondKey.toUtf8());
    EXPECT_EQ(loggedCount(notFoundLine), 1);
}

TEST_F(PollingServiceTest, SeparateCallsDoNotApplyAClientPolicy) {
    // The block is already in force. The separate replies carry no policy and must leave it alone,
    // unlike a status reply without a policy, which sets it back to "ok".
    policy.apply(ClientPolicy{ClientPolicyLevel::block, QStringLiteral("Update"), std::nullopt});
    server.route("GET", statusPath, FakeResponse::json(404, "{}"));
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));
    EXPECT_TRUE(policy.isBlocked());
    EXPECT_EQ(service->nextInterval(), 60);
}

TEST_F(PollingServiceTest, OtherStatusFailuresFallBackForOneCycle) {
    struct Case {
        FakeResponse response;
        QString line;
        // The network layer sends a request again, once, when a kept-alive connection drops before answering.
        bool mayBeResent = false;
    };
    // A 401 is treated like a server error here and not like a rejected key. A body of the wrong
    // shape counts as a failure even with status 200. An empty line means that the reason's
    // wording is not fixed by this test.
    const std::vector<Case> cases{
        {FakeResponse::json(500, "{}"),
         QStringLiteral(
             "Status endpoint failed: 500 Server Error on /v1/usage/status, falling back to separate calls")},
        {FakeResponse::json(401, "{}"),
         QStringLiteral(
             "Status endpoint failed: 401 Unauthorized on /v1/usage/status, falling back to separate calls")},
        {FakeResponse::json(200, R"({"realtime": 5})"), QString()},
        {FakeResponse::dropConnection(), QString(), true},
    };
    qsizetype expectedCycles = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.isEmpty() ? QStringLiteral("no line fixed").toStdString() : c.line.toStdString());
        server.clearRequests();
        server.route("GET", statusPath, c.response);
        // The first case starts the service; the later ones refresh it while it runs, which also
        // shows that a failure did not end the polling.
        if (expectedCycles == 0) {
            service->start(firstKey);
        } else {
            service->refreshNow();
        }
        ASSERT_TRUE(waitForCycles(++expectedCycles));
        if (c.mayBeResent) {
            EXPECT_GE(server.requestsTo(statusPath).size(), 1);
            EXPECT_LE(server.requestsTo(statusPath).size(), 2);
        } else {
            EXPECT_EQ(server.requestsTo(statusPath).size(), 1);
        }
        EXPECT_EQ(server.requestsTo(realtimePath).size(), 1);
        EXPECT_EQ(server.requestsTo(quotaPath).size(), 1);
        EXPECT_TRUE(service->useStatusEndpoint());
        EXPECT_FALSE(service->quotaState().isOffline);
        // Searches from the newest entry back, because the log still holds the lines of the
        // earlier cases. Without a match it returns an empty string, which fails both kinds of
        // check below.
        const QString last = [&] {
            for (qsizetype i = log.entries().size() - 1; i >= 0; --i) {
                if (log.entries()[i].message.startsWith(QStringLiteral("Status endpoint failed: "))) {
                    return log.entries()[i].message;
                }
            }
            return QString();
        }();
        if (!c.line.isEmpty()) {
            EXPECT_EQ(last, c.line);
        } else {
            EXPECT_TRUE(last.endsWith(QStringLiteral(", falling back to separate calls"))) << last.toStdString();
            // Longer than the fixed beginning and end together, so some reason must stand between
            // them.
            EXPECT_GT(last.size(), QStringLiteral("Status endpoint failed: , falling back to separate calls").size());
        }
    }

    // The next cycle asks the status endpoint again, and a good answer needs no fallback.
    server.clearRequests();
    server.route("GET", statusPath, FakeResponse::json(200, statusJson(100, 12.5)));
    service->refreshNow();
    ASSERT_TRUE(waitForCycles(++expectedCycles));
    // The failures before did not switch the endpoint off, so this cycle has one status request
    // and no separate calls.
    EXPECT_EQ(server.requestsTo(statusPath).size(), 1);
    EXPECT_TRUE(server.requestsTo(realtimePath).isEmpty());
    EXPECT_FALSE(logged(notFoundLine));
}

// --- a rejected key -----------------------------------------------------------------------------------------

TEST_F(PollingServiceTest, StatusForbiddenSetsAuthFailedStopsAndArmsNothing) {
    server.route("GET", statusPath, FakeResponse::json(403, "{}"));
    server.route("GET", countPath, FakeResponse::json(200, countJson(3)));
    QSignalSpy authFailed(service.get(), &PollingService::authFailedChanged);
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));

    EXPECT_TRUE(logged(rejectedLine));
    EXPECT_TRUE(service->authFailed());
    // Published once for this cycle; the spy is read again after the flag has been cleared.
    EXPECT_EQ(authFailed.count(), 1);
    EXPECT_TRUE(server.requestsTo(realtimePath).isEmpty()) << "no fallback after a rejected key";
    EXPECT_TRUE(server.requestsTo(quotaPath).isEmpty());
    EXPECT_EQ(server.requestsTo(countPath).size(), 1) << "the cycle still fetches the counts";
    EXPECT_EQ(service->unreadNotificationCount(), 3);
    EXPECT_FALSE(service->awaitingFirstAnswer());
    EXPECT_TRUE(service->hasAnswered());
    EXPECT_TRUE(service->useStatusEndpoint());
    // The state starts out as offline, and a rejected key publishes no usage that would change it.
    EXPECT_TRUE(service->quotaState().isOffline) << "the usage is left as it was";

    EXPECT_FALSE(service->isRunning());
    EXPECT_FALSE(service->isTimerArmed()) << "stopping is final until the next start";
    EXPECT_FALSE(service->nextInterval());

    // Nothing restarts it but start(): not a refresh, not a wake.
    server.clearRequests();
    service->refreshNow();
    // While the service runs, waking up polls at once, so this pair would restart a service that
    // had forgotten it was stopped.
    sleep(true);
    sleep(false);
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_FALSE(service->isTimerArmed());

    // The key recovery clears the flag and restarts with the new key.
    service->setAuthFailed(false);
    // The second signal comes from clearing the flag.
    EXPECT_EQ(authFailed.count(), 2);
    server.route("GET", statusPath, FakeResponse::json(200, statusJson(100, 12.5)));
    service->start(secondKey);
    // The second cycle in all: neither the refresh nor the wake above has run one.
    ASSERT_TRUE(waitForCycles(2));
    EXPECT_FALSE(service->authFailed());
    EXPECT_FALSE(service->quotaState().isOffline);
    EXPECT_TRUE(service->isTimerArmed());
}

TEST_F(PollingServiceTest, EveryForbiddenAnswerPublishesAuthFailedAgain) {
    server.route("GET", statusPath, FakeResponse::json(403, "{}"));
    QSignalSpy authFailed(service.get(), &PollingService::authFailedChanged);
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));
    // The flag is not cleared in between, so it is already true when the second 403 arrives, and
    // the signal still has to be sent. A listener that reacts to it would otherwise miss the
    // second rejection.
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(2));
    EXPECT_EQ(authFailed.count(), 2);
    EXPECT_EQ(loggedCount(rejectedLine), 2);
}

struct SeparateCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char *name;
    int realtimeStatus;
    int quotaStatus;
    bool rejected;
};

std::ostream &operator<<(std::ostream &out, const SeparateCase &c) {
    return out << c.name;
}

// PollingServiceTest is a plain fixture; the added interface is what lets TEST_P hand it a
// parameter.
class SeparateCallsForbidden : public PollingServiceTest, public ::testing::WithParamInterface<SeparateCase> {};

TEST_P(SeparateCallsForbidden, RejectedOnlyWhenTheRealtimeCallFailed) {
    const SeparateCase &c = GetParam();
    // The 404 is there to bring the cycle to the separate calls, which are what this test is
    // about.
    server.route("GET", statusPath, FakeResponse::json(404, "{}"));
    server.route("GET", realtimePath,
                 c.realtimeStatus == 200 ? FakeResponse::json(200, realtimeJson(100))
                                         : FakeResponse::json(c.realtimeStatus, "{}"));
    server.route("GET", quotaPath,
                 c.quotaStatus == 200 ? FakeResponse::json(200, quotaJson(12.5))
                                      : FakeResponse::json(c.quotaStatus, "{}"));
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));

    EXPECT_EQ(service->authFailed(), c.rejected);
    EXPECT_EQ(logged(rejectedLine), c.rejected);
    // A rejection stops the service and leaves no timer. The other outcomes, a partial or an
    // offline one, keep it polling.
    EXPECT_EQ(service->isRunning(), !c.rejected);
    EXPECT_EQ(service->isTimerArmed(), !c.rejected);
    EXPECT_EQ(server.requestsTo(countPath).size(), 1);
}

// A 403 from either call rejects the key, but only if the realtime call failed as well. With 200
// and 403 the poll is partial, because the good realtime reply outweighs the quota's refusal. With
// 500 and 200 there is no 403 at all, so the state merely goes offline.
INSTANTIATE_TEST_SUITE_P(Cases, SeparateCallsForbidden,
                         ::testing::Values(SeparateCase{"RealtimeForbidden", 403, 200, true},
                                           SeparateCase{"BothForbidden", 403, 403, true},
                                           SeparateCase{"RealtimeFailsQuotaForbidden", 500, 403, true},
                                           SeparateCase{"RealtimeOkQuotaForbidden", 200, 403, false},
                                           SeparateCase{"RealtimeFailsQuotaOk", 500, 200, false}),
                         [](const ::testing::TestParamInfo<SeparateCase> &tested) { return tested.param.name; });

// --- the separate calls' outcomes ---------------------------------------------------------------------------

TEST_F(PollingServiceTest, SeparateCallsRunConcurrently) {
    server.route("GET", statusPath, FakeResponse::json(404, "{}"));
    FakeResponse slow = FakeResponse::json(200, realtimeJson(100));
    // Longer than the 2.5 s allowed below: if the quota call waited for the realtime reply, it
    // could not have been sent in time.
    slow.delay = 3s;
    server.route("GET", realtimePath, slow);
    service->start(firstKey);
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(quotaPath).isEmpty(); }, 2500ms))
        << "the quota call is on its way while the realtime call is still unanswered";
    EXPECT_TRUE(service->isCycleRunning());
    ASSERT_TRUE(waitForCycles(1));
    EXPECT_TRUE(logged(QStringLiteral("Poll OK: 100 tokens, 12.5%")));
}

TEST_F(PollingServiceTest, AFailedRealtimeCallMarksTheStateOfflineAndKeepsEverythingElse) {
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));
    // Copied, because quotaState() gives the service's current state and the next cycle changes
    // it.
    const QuotaState before = service->quotaState();
    const auto todayBefore = service->today();
    const auto burnBefore = service->sevenDayBurn();

    // Any status failure other than 404 or 403 would do: it sends this one cycle to the separate
    // calls.
    server.route("GET", statusPath, FakeResponse::json(500, "{}"));
    server.route("GET", realtimePath, FakeResponse::json(502, "{}"));
    // Figures that differ from the earlier ones, so a quota reply that slipped through would show
    // in the comparison below.
    server.route("GET", quotaPath, FakeResponse::json(200, quotaJson(99, "pro")));
    // Created after the first cycle, so it counts the signals of the failing cycle alone.
    QSignalSpy quotaChanges(service.get(), &PollingService::quotaStateChanged);
    clock.advance(90s);
    service->refreshNow();
    ASSERT_TRUE(waitForCycles(2));

    const QString reason = QStringLiteral("502 Server Error on /v1/usage/realtime");
    EXPECT_TRUE(logged(QStringLiteral("Poll failed: ") + reason));
    EXPECT_EQ(quotaChanges.count(), 3) << "offline, reason and time are told one by one";
    // The expected state is the old one with three fields changed, so the comparison also covers
    // the fields that must not move.
    QuotaState expected = before;
    expected.isOffline = true;
    expected.offlineReason = reason;
    expected.lastUpdated = clock.now();
    EXPECT_EQ(service->quotaState(), expected) << "the good quota reply is dropped";
    EXPECT_EQ(service->today(), todayBefore);
    EXPECT_EQ(service->sevenDayBurn(), burnBefore);
    EXPECT_TRUE(service->isTimerArmed());
}

TEST_F(PollingServiceTest, APartialPollKeepsTheOldQuotaFigures) {
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));

    server.route("GET", statusPath, FakeResponse::json(500, "{}"));
    // A good realtime reply without seven_day: today's figures are replaced and the burn is
    // cleared, whereas a failed realtime call keeps both.
    server.route("GET", realtimePath, FakeResponse::json(200, realtimeJson(5000, false)));
    server.route("GET", quotaPath, FakeResponse::json(503, "{}"));
    clock.advance(120s);
    service->refreshNow();
    ASSERT_TRUE(waitForCycles(2));

    const QString reason = QStringLiteral("503 Server Error on /v1/usage/quota");
    EXPECT_TRUE(logged(QStringLiteral("Poll partial: realtime OK, quota failed (") + reason + QStringLiteral(")")));
    const QuotaState &state = service->quotaState();
    EXPECT_EQ(state.usedTokens, 5000);
    EXPECT_EQ(state.usedRequests, 12);
    EXPECT_EQ(state.limitRequests, 900);
    EXPECT_EQ(state.planTier, QStringLiteral("max5"));
    EXPECT_EQ(state.percentUsed, 12.5);
    EXPECT_EQ(state.lastUpdated, clock.now());
    EXPECT_FALSE(state.isOffline);
    // The reason is set although the state is not offline; here it tells why the quota is missing.
    EXPECT_EQ(state.offlineReason, reason);
    // The old quota figures stay in the state, so a reader has to look at this flag to learn that
    // they do not come from the latest poll.
    EXPECT_FALSE(state.hasQuota);
    EXPECT_FALSE(state.isRealQuota);
    // 4900 tokens in 120 s make 2450 a minute. The rate depends on the realtime reply alone, so a
    // failed quota call does not disturb it.
    EXPECT_EQ(state.tokensPerMinute, (5000.0 - 100.0) / 120.0 * 60.0);
    EXPECT_EQ(service->today()->tokens, 5000);
    EXPECT_FALSE(service->sevenDayBurn());
}

TEST_F(PollingServiceTest, AFirstCycleWithoutANetworkStillEndsTheWait) {
    server.route("GET", statusPath, FakeResponse::dropConnection());
    server.route("GET", realtimePath, FakeResponse::dropConnection());
    server.route("GET", quotaPath, FakeResponse::dropConnection());
    // The counts fail as well, so the cycle has to reach its end without one good answer.
    server.route("GET", countPath, FakeResponse::dropConnection());
    service->start(firstKey);
    EXPECT_TRUE(service->awaitingFirstAnswer());
    ASSERT_TRUE(waitForCycles(1));

    // A failure ends the wait just as an answer does; otherwise a start without a network would
    // wait on with nothing to show.
    EXPECT_FALSE(service->awaitingFirstAnswer());
    EXPECT_TRUE(service->quotaState().isOffline);
    EXPECT_FALSE(service->quotaState().offlineReason.isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("Poll failed: ") + service->quotaState().offlineReason));
    bool countFailureLogged = false;
    for (const DebugLog::Entry &entry : log.entries()) {
        // Only the beginning is compared, because the reason for a dropped connection is worded by
        // the network layer.
        countFailureLogged |= entry.message.startsWith(QStringLiteral("Notification count fetch failed: "));
    }
    EXPECT_TRUE(countFailureLogged);
    // The failed cycle still arms the timer, which is how the service gets another try.
    EXPECT_TRUE(service->isTimerArmed());
}

// --- stopping, restarting and one cycle at a time -----------------------------------------------------------

TEST_F(PollingServiceTest, StopDuringACycleArmsNothingAndPublishesNothing) {
    FakeResponse slow = FakeResponse::json(200, statusJson(100, 12.5));
    // Keeps the reply outstanding for long enough that stop() falls into the middle of the cycle.
    slow.delay = 400ms;
    server.route("GET", statusPath, slow);
    QSignalSpy quotaChanges(service.get(), &PollingService::quotaStateChanged);
    service->start(firstKey);
    // Without this wait the stop could come before the request had been sent, which would be
    // another case.
    ASSERT_TRUE(server.waitForRequests(1));
    service->stop();
    EXPECT_FALSE(service->awaitingFirstAnswer());
    // A stopped cycle still reports its end, so this wait works; what it had fetched is dropped.
    ASSERT_TRUE(waitForCycles(1));
    settle();

    EXPECT_FALSE(service->isTimerArmed());
    EXPECT_EQ(quotaChanges.count(), 0) << "the old key's figures are not shown after a sign-out";
    EXPECT_FALSE(service->today());
    EXPECT_TRUE(server.requestsTo(countPath).isEmpty());
    EXPECT_FALSE(service->awaitingFirstAnswer());
    // A reply that was dropped does not count as an answer.
    EXPECT_FALSE(service->hasAnswered());
}

TEST_F(PollingServiceTest, StopWhileTheCountsAreFetchedDropsThem) {
    FakeResponse slow = FakeResponse::json(200, countJson(5, R"(, "messages_unread": 2)"));
    slow.delay = 400ms;
    server.route("GET", countPath, slow);
    service->start(firstKey);
    // A request for the counts means that the usage has been dealt with, so the stop falls into
    // the second half of the cycle.
    ASSERT_TRUE(waitUntil([&] { return !server.requestsTo(countPath).isEmpty(); }, 5s));
    service->stop();
    ASSERT_TRUE(waitForCycles(1));
    settle();
    // The reply said 5 and 2; both counts keep the values they had before.
    EXPECT_EQ(service->unreadNotificationCount(), 0);
    EXPECT_EQ(service->messagesUnread(), 0);
    EXPECT_FALSE(service->isTimerArmed());
    EXPECT_FALSE(service->quotaState().isOffline) << "the usage answered before the stop is kept";
}

TEST_F(PollingServiceTest, ALateRejectionOfTheOldKeyDoesNotStopTheNewOne) {
    // The old key is refused, slowly; the new one is accepted.
    server.route("GET", statusPath, [](const RecordedRequest &request) {
        // The answer is chosen for each request by its key, so the slow refusal and the quick
        // acceptance can overlap.
        if (request.header("x-api-key") == firstKey.toUtf8()) {
            FakeResponse refused = FakeResponse::json(403, "{}");
            refused.delay = 400ms;
            return refused;
        }
        return FakeResponse::json(200, statusJson(100, 12.5));
    });
    QSignalSpy authFailed(service.get(), &PollingService::authFailedChanged);
    service->start(firstKey);
    ASSERT_TRUE(server.waitForRequests(1));
    // Restarts without a stop() while the first key's request is unanswered. From here on the
    // running cycle belongs to an old start, and its result must not count.
    service->start(secondKey);
    EXPECT_TRUE(service->isCycleRunning());
    // The outdated cycle reports its end too, so two are awaited although only the second
    // publishes anything.
    ASSERT_TRUE(waitForCycles(2));
    settle();

    EXPECT_EQ(authFailed.count(), 0);
    EXPECT_FALSE(logged(rejectedLine));
    EXPECT_TRUE(service->isRunning());
    EXPECT_TRUE(service->isTimerArmed());
    const QList<RecordedRequest> statusRequests = server.requestsTo(statusPath);
    ASSERT_EQ(statusRequests.size(), 2) << "the restart folds into one follow-up cycle";
    EXPECT_EQ(statusRequests[1].header("x-api-key"), secondKey.toUtf8());
    EXPECT_FALSE(service->quotaState().isOffline);
    EXPECT_EQ(server.requestsTo(countPath).size(), 1) << "only the current cycle fetches the counts";
}

TEST_F(PollingServiceTest, RefreshDuringACycleFoldsIntoOneFollowUp) {
    FakeResponse slow = FakeResponse::json(200, statusJson(100, 12.5));
    slow.delay = 300ms;
    server.route("GET", statusPath, slow);
    int hookCalls = 0;
    service->setOnPollCycleStarted([&] { ++hookCalls; });
    service->start(firstKey);
    ASSERT_TRUE(server.waitForRequests(1));
    // Three calls during one cycle ask for the same follow-up. Each is logged, but they are not
    // queued one behind the other.
    service->refreshNow();
    service->refreshNow();
    service->refreshNow();
    // No timer is pending while a cycle runs; it is armed when the last cycle ends.
    EXPECT_FALSE(service->isTimerArmed());
    ASSERT_TRUE(waitForCycles(2));
    settle();

    EXPECT_EQ(cycles->count(), 2);
    EXPECT_EQ(hookCalls, 2);
    EXPECT_EQ(server.requestsTo(statusPath).size(), 2);
    EXPECT_EQ(loggedCount(QStringLiteral("Manual refresh triggered")), 3);
    EXPECT_TRUE(service->isTimerArmed());
}

TEST_F(PollingServiceTest, RefreshNowReplacesThePendingTimer) {
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));
    ASSERT_TRUE(service->isTimerArmed());
    service->refreshNow();
    // Checked before the event loop runs again: refreshNow() itself ends the timer and begins the
    // cycle.
    EXPECT_FALSE(service->isTimerArmed());
    EXPECT_TRUE(service->isCycleRunning()) << "the refresh polls at once";
    EXPECT_TRUE(logged(QStringLiteral("Manual refresh triggered")));
    ASSERT_TRUE(waitForCycles(2));
    EXPECT_EQ(server.requestsTo(statusPath).size(), 2);
    EXPECT_TRUE(service->isTimerArmed());
}

TEST_F(PollingServiceTest, StoppedOutsideACycleNothingRuns) {
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));
    service->stop();
    EXPECT_FALSE(service->isTimerArmed());
    server.clearRequests();
    service->refreshNow();
    sleep(true);
    sleep(false);
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
    // A stopped service turns the refresh down before it even logs it.
    EXPECT_FALSE(logged(QStringLiteral("Manual refresh triggered")));
}

TEST_F(PollingServiceTest, ADeferredStartWaitsForTheRegularInterval) {
    // Idle: nothing running.
    service->start(firstKey, PollingService::FirstCycle::afterInterval);
    // The service counts as running from start() on, although no cycle has begun; the timer is
    // armed at once with the regular interval.
    EXPECT_TRUE(service->isRunning());
    EXPECT_FALSE(service->isCycleRunning());
    EXPECT_EQ(service->nextInterval(), 300);
    settle();
    EXPECT_TRUE(server.requests().isEmpty()) << "no request before the interval has passed";

    // The timer's firing polls with the new key.
    QTimer *timer = service->findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    // Starting the service's own timer again with 1 ms triggers its real handler without a wait of
    // 300 s. It is found as a child object, so the service has to stay its parent.
    timer->start(1);
    ASSERT_TRUE(waitForCycles(1));
    const QList<RecordedRequest> requests = server.requestsTo(statusPath);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].header("x-api-key"), firstKey.toUtf8());
}

TEST_F(PollingServiceTest, ADeferredStartDuringACycleArmsTheTimerInsteadOfAFollowUp) {
    FakeResponse slow = FakeResponse::json(200, statusJson(100, 12.5));
    slow.delay = 300ms;
    server.route("GET", statusPath, slow);
    service->start(firstKey);
    ASSERT_TRUE(server.waitForRequests(1));
    // The new start comes while the first key's request is out. Without afterInterval it would
    // lead to a follow-up cycle right away.
    service->start(secondKey, PollingService::FirstCycle::afterInterval);
    ASSERT_TRUE(waitForCycles(1));
    settle();
    EXPECT_EQ(server.requestsTo(statusPath).size(), 1) << "no follow-up cycle at once";
    // The timer is armed when the outdated cycle ends, so the new key gets its first cycle after
    // the interval.
    EXPECT_TRUE(service->isTimerArmed());
    EXPECT_EQ(service->apiClient().apiKey(), secondKey);
}

TEST_F(PollingServiceTest, TheTimerRunsTheNextCycle) {
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));
    ASSERT_TRUE(service->isTimerArmed());
    // The intervals are minutes long; shorten the pending one to see what its firing does.
    QTimer *timer = service->findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);
    // Sets the pending timer itself to 1 ms, so the cycle that follows comes from its firing and
    // not from a refresh.
    timer->start(1);
    ASSERT_TRUE(waitForCycles(2));
    EXPECT_EQ(server.requestsTo(statusPath).size(), 2);
    // The next interval is chosen afresh after the cycle; the shortened one is not kept.
    EXPECT_EQ(service->nextInterval(), 300);
}

// --- sleep and wake ------------------------------------------------------------------------------------------

TEST_F(PollingServiceTest, NoTimerWhileAsleepAndACycleOnWake) {
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));
    ASSERT_TRUE(service->isTimerArmed());

    sleep(true);
    EXPECT_FALSE(service->isTimerArmed()) << "going to sleep ends the pending timer";

    // No timer was pending, so the cycle awaited next can come only from the wake.
    sleep(false);
    ASSERT_TRUE(waitForCycles(2)) << "waking polls at once, with no timer pending";
    EXPECT_EQ(server.requestsTo(statusPath).size(), 2);
    EXPECT_TRUE(service->isTimerArmed());
}

TEST_F(PollingServiceTest, ACycleThatEndsAsleepArmsNoTimer) {
    FakeResponse slow = FakeResponse::json(200, statusJson(100, 12.5));
    slow.delay = 400ms;
    server.route("GET", statusPath, slow);
    service->start(firstKey);
    ASSERT_TRUE(server.waitForRequests(1));
    service->refreshNow(); // a follow-up that the sleep makes moot
    sleep(true);
    // The cycle that was under way is allowed to finish and publish; being asleep prevents just
    // what would come after it.
    ASSERT_TRUE(waitForCycles(1));
    settle();
    EXPECT_FALSE(service->isTimerArmed());
    EXPECT_EQ(server.requestsTo(statusPath).size(), 1);
    EXPECT_FALSE(service->quotaState().isOffline) << "what the cycle learnt is still shown";

    // Replaces the slow route, so the cycle after the wake is answered without delay.
    server.route("GET", statusPath, FakeResponse::json(200, statusJson(100, 12.5)));
    sleep(false);
    ASSERT_TRUE(waitForCycles(2));
    EXPECT_TRUE(service->isTimerArmed());
    // One cycle for the wake, not two: the refresh asked for before the sleep adds none of its
    // own.
    EXPECT_EQ(server.requestsTo(statusPath).size(), 2);
}

// --- counts -------------------------------------------------------------------------------------------------

TEST_F(PollingServiceTest, CountsFetchedAroundAMarkAllReadKeepOnlyZero) {
    struct Case {
        qint64 inFlightBefore;
        bool startedDuringFetch;
        qint64 unread;
        qint64 expected;
    };
    // A count that overlaps a mark-all-read may have been taken before the mark took effect, so a
    // number above zero is dropped then. Zero is taken in any case, since it agrees with what the
    // mark leads to.
    const std::vector<Case> cases{
        {0, false, 5, 5}, // nothing around: taken
        {1, false, 5, 0}, // a request on its way: dropped
        {0, true, 5, 0},  // one started during the fetch: dropped
        {1, false, 0, 0}, // zero is always taken
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "in flight " << c.inFlightBefore << ", started during fetch "
                                        << c.startedDuringFetch << ", unread " << c.unread);
        // Back to zero before each case, so a dropped count reads as 0 and a taken one as 5.
        service->setUnreadNotificationCount(0);
        service->setMarkReadsInFlight(c.inFlightBefore);
        // The route's function runs while the fetch is under way, which is when another mark may
        // start. It raises the counter of started marks and not the one in flight, so a service
        // that looked only at the latter would miss it.
        server.route("GET", countPath, [&](const RecordedRequest &) {
            if (c.startedDuringFetch) {
                service->setMarkReadsStarted(service->markReadsStarted() + 1);
            }
            return FakeResponse::json(200, countJson(c.unread));
        });
        // Runs the fetch by itself, so these cases need no polling cycle.
        runTask(service->refreshNotificationCounts());
        EXPECT_EQ(service->unreadNotificationCount(), c.expected);
    }
}

TEST_F(PollingServiceTest, CountRepliesReplaceInvitesOnlyWhenPresent) {
    server.route("GET", countPath,
                 FakeResponse::json(200, countJson(1, R"(, "town_invites": [{"id": "a", "invite_id": "i-a"}])")));
    runTask(service->refreshNotificationCounts());
    ASSERT_TRUE(service->townInvites());
    EXPECT_EQ(service->townInvites()->size(), 1u);

    QSignalSpy invites(service.get(), &PollingService::townInvitesChanged);
    server.route("GET", countPath, FakeResponse::json(200, countJson(1)));
    runTask(service->refreshNotificationCounts());
    // A reply without the key leaves the invites as they are; that differs from a reply with an
    // empty list.
    EXPECT_EQ(invites.count(), 0);
    ASSERT_TRUE(service->townInvites());
    EXPECT_EQ(service->townInvites()->size(), 1u);

    server.route("GET", countPath, FakeResponse::json(500, "{}"));
    runTask(service->refreshNotificationCounts());
    EXPECT_TRUE(logged(QStringLiteral("Notification count fetch failed: 500 Server Error on /v1/notifications/count")));
    // The failed fetch leaves the count from the reply before it.
    EXPECT_EQ(service->unreadNotificationCount(), 1);
}

TEST_F(PollingServiceTest, SettingACountClampsAndCallsTheNoUnreadHooks) {
    int noMessages = 0;
    int noNotifications = 0;
    service->setOnNoUnreadMessages([&] { ++noMessages; });
    service->setOnNoUnreadNotifications([&] { ++noNotifications; });
    QSignalSpy messages(service.get(), &PollingService::messagesUnreadChanged);
    QSignalSpy notifications(service.get(), &PollingService::unreadNotificationCountChanged);

    service->setMessagesUnread(4);
    // Clamped to 0, so the count goes 0, 4, 0: two changes are published, and the hook runs once,
    // for the second.
    service->setMessagesUnread(-3);
    EXPECT_EQ(service->messagesUnread(), 0);
    EXPECT_EQ(messages.count(), 2);
    EXPECT_EQ(noMessages, 1);

    service->setUnreadNotificationCount(0);
    service->setUnreadNotificationCount(0);
    EXPECT_EQ(notifications.count(), 0) << "an unchanged count is not published";
    EXPECT_EQ(noNotifications, 2) << "but the hook runs every time";
    // Above zero the change is published, but the hook stays quiet.
    service->setUnreadNotificationCount(7);
    EXPECT_EQ(notifications.count(), 1);
    EXPECT_EQ(noNotifications, 2);
}

TEST_F(PollingServiceTest, MarkAllReadLowersTheInFlightCountEitherWay) {
    service->start(firstKey);
    ASSERT_TRUE(waitForCycles(1));
    // Once accepted and once refused by the server: the count in flight must come down both times,
    // or later counts above zero would go on being dropped.
    for (const int status : {200, 500}) {
        server.route("PUT", readAllPath, FakeResponse::json(status, "{}"));
        service->setUnreadNotificationCount(0);
        // The caller raises both counters before the request, and the request lowers only the one
        // in flight. The number of started marks keeps growing, so a fetch can tell that one began
        // in the meantime.
        service->setMarkReadsStarted(service->markReadsStarted() + 1);
        service->setMarkReadsInFlight(service->markReadsInFlight() + 1);
        runTask(service->markAllNotificationsRead());
        EXPECT_EQ(service->markReadsInFlight(), 0);
    }
    EXPECT_EQ(service->markReadsStarted(), 2);
    EXPECT_EQ(server.requestsTo(readAllPath).size(), 2);
    EXPECT_EQ(server.requestsTo(readAllPath).last().header("x-api-key"), firstKey.toUtf8());
    EXPECT_TRUE(
        logged(QStringLiteral("Mark all notifications read failed: 500 Server Error on /v1/notifications/read-all")));
}

TEST_F(PollingServiceTest, OpeningThePopoverRefreshesTheCountsAtMostEvery15Seconds) {
    const QDateTime start = clock.now();
    struct Step {
        qint64 offsetMs;
        qsizetype expectedRequests;
    };
    // The offsets are all counted from the first opening, not from the step before. At exactly
    // 15000 ms the counts are due again. A time before the last refresh also counts as due;
    // otherwise a clock set back by a minute would hold refreshes back until it had caught up. The
    // last step is then measured from -60000.
    const std::vector<Step> steps{
        {0, 1},      // first opening
        {5000, 1},   // 5 s later: nothing
        {14999, 1},  // just under 15 s: nothing
        {15000, 2},  // 15 s after the refresh
        {-60000, 3}, // the clock went back
        {-59000, 3}, // 1 s after that
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << "at " << step.offsetMs << " ms");
        // The time is passed in, so the manual clock does not have to move.
        service->popoverOpened(start.addMSecs(step.offsetMs));
        settle();
        EXPECT_EQ(server.requestsTo(countPath).size(), step.expectedRequests);
    }
    EXPECT_TRUE(server.requestsTo(statusPath).isEmpty()) << "only the counts are refreshed";
}

TEST_F(PollingServiceTest, DestroyedDuringACycleWithoutTrouble) {
    FakeResponse slow = FakeResponse::json(200, statusJson(100, 12.5));
    slow.delay = 300ms;
    server.route("GET", statusPath, slow);
    service->start(firstKey);
    ASSERT_TRUE(server.waitForRequests(1));
    // Destroys the service while its request is unanswered, so the cycle's remaining steps have
    // nothing left to work on.
    service.reset();
    // Two rounds of 150 ms match the reply's delay of 300 ms, so the event loop still runs around
    // the time the late reply falls due. What would fail this test is a crash, hence the bare
    // SUCCEED().
    settle();
    settle();
    SUCCEED();
}

TEST_F(PollingServiceTest, WithoutAPolicyServiceItKeepsItsOwnOnTheAppPreferences) {
    // Built without a policy and without a clock, so the service has to supply both itself. It is
    // not started and sends nothing.
    PollingService own(std::make_unique<APIClient>(server.url().toString()), monitor, idle);
    EXPECT_EQ(own.clientPolicy().storageKey(), QStringLiteral("tarnwick.clientPolicy"));
    EXPECT_FALSE(own.isRunning());
    EXPECT_FALSE(own.isTimerArmed());
    EXPECT_EQ(own.quotaState(), QuotaState::initial());
}

} // namespace
