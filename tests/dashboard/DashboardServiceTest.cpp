// The dashboard service against a fake service on 127.0.0.1 (the board paths and the sign-in's token endpoint)
// and a real keyring on the test's private session bus, with a clock driven by hand.
#include "dashboard/DashboardService.h"

#include "app/AppIdentity.h"
#include "dashboard/DashboardDecode.h"
#include "platform/Clock.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/WebAuthSession.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "SignedInService.h"
#include "TempHome.h"

#include "DashboardPrinters.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <nlohmann/json.hpp>

#include <memory>

using tarnwick::AuthService;
using tarnwick::DashboardService;
using tarnwick::DebugLog;
using tarnwick::KeychainService;
using tarnwick::WebAuthSession;
using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;
namespace decode = tarnwick::DashboardDecode;

namespace {

using Account = KeychainService::Account;
using RaceLoad = DashboardService::RaceLoad;

const QString todayPath = QStringLiteral("/v1/leaderboard/global/today-ranks");
// The week's ranks are asked for with ?period=7d, but the route and the service's log line for
// them carry the path without its query.
const QString weekPath = QStringLiteral("/v1/leaderboard/global");
const QString dailyPath = QStringLiteral("/v1/leaderboard/daily");
const QString personalPath = QStringLiteral("/v1/leaderboard/personal");
const QString kudosPath = QStringLiteral("/v1/social/kudos/leaderboard");
const QString tokenPath = QStringLiteral("/oauth2/token");

const QByteArray todayBody = R"({"metrics":[{"metric":"prs","rank":3,"total_users":40,"percentile":90}]})";
const QByteArray weekBody = R"({"metrics":[{"metric":"streak","rank":2},{"metric":"lines_net","rank":5}]})";
const QByteArray linesBody = R"({"today":{"your_rank":2,"entries":[{"rank":1,"name":"Ann","value":120,)"
                             R"("user_id":"u1"},{"rank":2,"name":"Me","value":80,"is_you":true,"user_id":"me"}]}})";
const QByteArray personalBody = R"({"streak":{"current":3,"longest":5},"personal_bests":{"prs":{"value":4}}})";

// The one entry is named after the metric, so a race stored under the wrong metric would fail its
// comparison. There is no your_rank and no row of the user's.
QByteArray raceBodyOf(const QString &metric) {
    return R"({"today":{"entries":[{"rank":1,"name":")" + metric.toUtf8() + R"(","value":7}]}})";
}

// The expected boards go through the decoders in DashboardDecode, so comparing with them tests
// which reply ends up in which field and not how a body is decoded.
DashboardBoards boardsOf(const QByteArray &today, const QByteArray &lines, const QByteArray &week,
                         const QByteArray &personal) {
    return DashboardBoards{decode::todayRanks(today), decode::topRace(lines), decode::weekRanks(week),
                           decode::personal(personal)};
}

// Must stay below the four bodies: the variables of one source file are initialised from top to
// bottom, and further up this would decode bodies that are not constructed yet.
const DashboardBoards allBoards = boardsOf(todayBody, linesBody, weekBody, personalBody);

QByteArray tokenReply(const QString &idToken, std::optional<QString> refreshToken) {
    nlohmann::json json{
        {"id_token", idToken.toStdString()}, {"access_token", "a"}, {"expires_in", 3600}, {"token_type", "Bearer"}};
    // Without a refresh token the key is left out rather than sent as null. The service then has
    // to keep the token it already holds.
    if (refreshToken) {
        json["refresh_token"] = refreshToken->toStdString();
    }
    return QByteArray::fromStdString(json.dump());
}

// The SignedInService base is constructed before the members, so makeService() can already use its
// store, auth, network, server, clock and log while service is being initialised. Tests start
// signed in with id-1 and refresh-1.
class DashboardServiceTest : public ::testing::Test, protected SignedInService {
protected:
    std::unique_ptr<DashboardService> service = makeService();

    // The replies of each board part; a test replaces the ones it needs.
    std::function<FakeResponse(const RecordedRequest &)> today = answering(todayBody);
    std::function<FakeResponse(const RecordedRequest &)> week = answering(weekBody);
    std::function<FakeResponse(const RecordedRequest &)> personal = answering(personalBody);
    // One path serves the lines_net race of the boards as well as the races and near-you boards of
    // other metrics, so the reply is chosen by the metric in the query.
    std::function<FakeResponse(const RecordedRequest &)> daily = [](const RecordedRequest &request) {
        const QString metric = request.query.queryItemValue(QStringLiteral("metric"), QUrl::FullyDecoded);
        return FakeResponse::json(200, metric == QLatin1String("lines_net") ? linesBody : raceBodyOf(metric));
    };

    void SetUp() override {
        // Each route calls the member through this when a request arrives, so a test can assign a
        // new reply at any time, even between two loads, without setting the route again. A route
        // given the function itself would hold on to the copy it got.
        server.route("GET", todayPath, [this](const RecordedRequest &r) { return today(r); });
        server.route("GET", weekPath, [this](const RecordedRequest &r) { return week(r); });
        server.route("GET", personalPath, [this](const RecordedRequest &r) { return personal(r); });
        server.route("GET", dailyPath, [this](const RecordedRequest &r) { return daily(r); });
        // A session refresh succeeds by default and rotates both tokens; tests of refusals replace
        // this route.
        server.route("POST", tokenPath, FakeResponse::json(200, tokenReply("id-2", QStringLiteral("refresh-2"))));
    }

    // A new service starts in loading with no load stamped, while the keyring, the server's record
    // of requests, the clock and the log carry over from the one before. Tests that assign it to
    // service in mid-course rely on that.
    std::unique_ptr<DashboardService> makeService() {
        auto made = std::make_unique<DashboardService>(store, auth, &network, server.url().toString(), &clock);
        made->setDebugLog(log);
        return made;
    }

    static std::function<FakeResponse(const RecordedRequest &)> answering(QByteArray body, int status = 200) {
        // Body and status are captured by value because the function is called after answering()
        // has returned.
        return [body, status](const RecordedRequest &) { return FakeResponse::json(status, body); };
    }
    // Refuses the first id token with `status` and answers the new one.
    static std::function<FakeResponse(const RecordedRequest &)> refusingFirstToken(QByteArray body, int status) {
        return [body, status](const RecordedRequest &request) {
            return request.header("Authorization") == "Bearer id-1" ? FakeResponse::json(status, "{}")
                                                                    : FakeResponse::json(200, body);
        };
    }

    // The log lines since the last forgetLines().
    QStringList lines() const {
        QStringList messages;
        // The log itself is not cleared: mark remembers its length, and only later entries are
        // returned.
        for (qsizetype index = mark; index < log.entries().size(); ++index) {
            messages.append(log.entries().at(index).message);
        }
        return messages;
    }
    void forgetLines() { mark = log.entries().size(); }
    qsizetype mark = 0;
    QList<RecordedRequest> boardRequests() const {
        QList<RecordedRequest> requests;
        for (const RecordedRequest &request : server.requests()) {
            // Calls to the token endpoint are left out, so a session refresh does not change the
            // number of board requests a test counts.
            if (request.path != tokenPath) {
                requests.append(request);
            }
        }
        return requests;
    }
    std::optional<QString> stored(Account account) { return runTask(store.read(account)); }
};

} // namespace

TEST_F(DashboardServiceTest, ABoardLoadSendsTheFourPartsAndPublishesTheBoards) {
    EXPECT_EQ(service->state(), DashboardState::loading());
    int published = 0;
    QObject::connect(service.get(), &DashboardService::stateChanged, [&] { ++published; });
    runTask(service->refresh(false));

    EXPECT_EQ(service->state(), DashboardState::ready(allBoards));
    // The single signal is the change from loading to ready; starting the load publishes nothing.
    EXPECT_EQ(published, 1);
    EXPECT_FALSE(service->fetching());
    QStringList targets;
    for (const RecordedRequest &request : boardRequests()) {
        targets.append(QString::fromUtf8(request.rawTarget));
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), "Bearer id-1");
        EXPECT_EQ(request.header("User-Agent"), AppIdentity::userAgent().toUtf8());
        EXPECT_FALSE(request.hasHeader("Content-Type")) << request.rawTarget.constData();
        EXPECT_FALSE(request.hasHeader("x-api-key")) << request.rawTarget.constData();
    }
    // Sorted so that the check does not depend on the order in which the four requests reach the
    // server.
    targets.sort();
    EXPECT_EQ(targets, (QStringList{"/v1/leaderboard/daily?metric=lines_net", "/v1/leaderboard/global/today-ranks",
                                    "/v1/leaderboard/global?period=7d", "/v1/leaderboard/personal"}));
    EXPECT_EQ(lines(), QStringList());
}

TEST_F(DashboardServiceTest, WithoutForceAtMostOneLoadIn180Seconds) {
    // Even a failed load counts.
    today = week = personal = daily = answering("{}", 500);
    runTask(service->refresh(false));
    EXPECT_EQ(service->state(), DashboardState::unavailable());
    // Four requests and not eight: an HTTP 500 is not followed by a second round as a refused
    // token is.
    EXPECT_EQ(boardRequests().size(), 4);

    clock.advance(100s);
    runTask(service->refresh(false));
    EXPECT_EQ(boardRequests().size(), 4) << "100 s after the last load started";
    runTask(service->refresh(true));
    EXPECT_EQ(boardRequests().size(), 8) << "forced";

    // The forced load at 100 s started the interval anew. At 279 s only 179 s of it have passed,
    // so nothing is sent, although the first load is far more than 180 s back. At 280 s exactly
    // 180 s have passed, which is enough, and the count goes from 8 to 12.
    clock.advance(179s);
    runTask(service->refresh(false));
    EXPECT_EQ(boardRequests().size(), 8);
    clock.advance(1s);
    runTask(service->refresh(false));
    EXPECT_EQ(boardRequests().size(), 12);
}

TEST_F(DashboardServiceTest, ARefreshWhileOneRunsDoesNothingEvenForced) {
    auto first = service->refresh(false);
    // The load is under way as soon as refresh() is called, before its task is run.
    EXPECT_TRUE(service->fetching());
    runTask(service->refresh(true));
    runTask(service->refresh(false));
    runTask(std::move(first));
    // Four requests for three calls: the two made while the first load was pending returned
    // without sending anything, the forced one too.
    EXPECT_EQ(boardRequests().size(), 4);
    EXPECT_EQ(service->state(), DashboardState::ready(allBoards));
}

TEST_F(DashboardServiceTest, MissingTokensSignOutWithoutSendingOrStampingTheLoad) {
    for (const Account missing : {Account::refreshToken, Account::idToken}) {
        // Both tokens are put back first, so each pass lacks exactly one. Either one missing is
        // enough to sign out.
        runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1")));
        runTask(store.remove(missing));
        service = makeService();
        runTask(service->refresh(false));
        EXPECT_EQ(service->state(), DashboardState::signedOut());
        EXPECT_FALSE(service->fetching());
        // Counts the token endpoint too: a stored refresh token alone is not used to get a new id
        // token.
        EXPECT_EQ(server.requests().size(), 0);

        // The load was never stamped: once signed in, the next refresh loads at once.
        runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1")));
        runTask(service->refresh(false));
        EXPECT_EQ(service->state(), DashboardState::ready(allBoards));
        server.clearRequests();
    }
}

TEST_F(DashboardServiceTest, AnUnauthorizedPartRefreshesTheSessionOnceAndLoadsEverythingAgain) {
    for (const int status : {401, 403}) {
        // The pass before left id-2 and refresh-2 in the keyring, while the replies below refuse
        // id-1 only.
        runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1")));
        service = makeService();
        server.clearRequests();
        // The first load's successful parts differ from the retry's: they must not be used.
        today = [](const RecordedRequest &request) {
            return FakeResponse::json(200, request.header("Authorization") == "Bearer id-1"
                                               ? QByteArray(R"({"metrics":[{"metric":"stale","rank":1}]})")
                                               : todayBody);
        };
        // Only this part refuses id-1. One refusal is enough to discard the three good replies of
        // the first round, the stale ranks among them.
        daily = refusingFirstToken(linesBody, status);
        runTask(service->refresh(false));

        EXPECT_EQ(service->state(), DashboardState::ready(allBoards)) << status;
        EXPECT_EQ(server.requestsTo(tokenPath).size(), 1) << status;
        EXPECT_EQ(server.requestsTo(tokenPath).constFirst().body,
                  AuthService::refreshBody(QStringLiteral("client"), QStringLiteral("refresh-1")));
        EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-2"));
        EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("refresh-2")) << "the rotated refresh token is kept";
        const QList<RecordedRequest> requests = boardRequests();
        ASSERT_EQ(requests.size(), 8) << status;
        int retried = 0;
        for (const RecordedRequest &request : requests) {
            retried += request.header("Authorization") == "Bearer id-2" ? 1 : 0;
        }
        EXPECT_EQ(retried, 4) << "all four parts fetched again with the new id token";
        EXPECT_FALSE(service->fetching());
    }
}

TEST_F(DashboardServiceTest, ARefreshReplyWithoutARefreshTokenKeepsTheOneRead) {
    // Replaces the rotating reply from SetUp with one that has no refresh_token.
    server.route("POST", tokenPath, FakeResponse::json(200, tokenReply("id-2", std::nullopt)));
    daily = refusingFirstToken(linesBody, 401);
    runTask(service->refresh(false));
    EXPECT_EQ(service->state(), DashboardState::ready(allBoards));
    EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-2"));
    EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("refresh-1"));
}

TEST_F(DashboardServiceTest, OnlyARefusalOfTheSessionSignsOut) {
    struct Case {
        const char *what;
        FakeResponse tokenAnswer;
        std::function<FakeResponse(const RecordedRequest &)> retry; // every part's answer to the new token
        // The outcome when no boards are shown yet. With boards shown the question is only whether
        // they give way to signedOut, which signsOutFromReady tells; other failures leave them
        // standing.
        DashboardState::Kind fromLoading;
        bool signsOutFromReady;
        // Empty for dropped connections: there the test checks that one failure line is logged,
        // not how it ends.
        QString line;
    };
    const auto dropped = [](const RecordedRequest &) { return FakeResponse::dropConnection(); };
    const auto unauthorized = [](const RecordedRequest &) { return FakeResponse::json(401, "{}"); };
    const auto failing = [](const RecordedRequest &) { return FakeResponse::json(503, "{}"); };
    const QString failed = QStringLiteral("Dashboard: session refresh failed: ");
    // The session counts as refused in two ways: the token endpoint answers 400, or a part answers
    // 401 to the id token just issued. A 5xx or a lost connection says nothing about the session,
    // so the user is not signed out for it.
    const QList<Case> cases{
        {"the grant refused", FakeResponse::json(400, "{}"), nullptr, DashboardState::Kind::signedOut, true,
         failed + QStringLiteral("AuthError.tokenRefreshFailed (HTTP 400)")},
        {"the token endpoint failing", FakeResponse::json(500, "{}"), nullptr, DashboardState::Kind::unavailable, false,
         failed + QStringLiteral("AuthError.tokenRefreshFailed (HTTP 500)")},
        {"no answer from the token endpoint", FakeResponse::dropConnection(), nullptr,
         DashboardState::Kind::unavailable, false, QString()},
        {"the new token refused too", FakeResponse::json(200, tokenReply("id-2", std::nullopt)), unauthorized,
         DashboardState::Kind::signedOut, true, failed + QStringLiteral("unauthorized")},
        {"the retry without an answer", FakeResponse::json(200, tokenReply("id-2", std::nullopt)), dropped,
         DashboardState::Kind::unavailable, false, QString()},
        {"the retry failing at the server", FakeResponse::json(200, tokenReply("id-2", std::nullopt)), failing,
         DashboardState::Kind::unavailable, false, failed + QStringLiteral("HTTP 503")},
    };
    for (const Case &c : cases) {
        for (const bool fromReady : {false, true}) {
            runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1")));
            service = makeService();
            // The pass before left its refusing replies here, and the first load from ready needs
            // good ones.
            today = answering(todayBody);
            week = answering(weekBody);
            personal = answering(personalBody);
            daily = answering(linesBody);
            if (fromReady) {
                runTask(service->refresh(false));
                ASSERT_EQ(service->state(), DashboardState::ready(allBoards)) << c.what;
            }
            forgetLines();
            server.route("POST", tokenPath, c.tokenAnswer);
            // A copy, since the reply functions built below stay in the fixture after this pass
            // and must not refer to its case.
            const auto retry = c.retry;
            const auto part = [retry](QByteArray body) {
                return [retry, body](const RecordedRequest &request) {
                    if (request.header("Authorization") == "Bearer id-1") {
                        // Only the daily part refuses id-1, which is what sets off the session
                        // refresh; the other parts answer 200.
                        return FakeResponse::json(request.path == dailyPath ? 401 : 200, body);
                    }
                    // retry is null where no new token is issued, and calling an empty
                    // std::function would throw.
                    return retry ? retry(request) : FakeResponse::json(200, body);
                };
            };
            today = part(todayBody);
            week = part(weekBody);
            personal = part(personalBody);
            daily = part(linesBody);
            // Forced, because in the ready pass a load was stamped just before and the clock has
            // not moved.
            runTask(service->refresh(true));

            // For the token endpoint answering 500, say, this gives unavailable from loading and
            // the unchanged boards from ready; for a 400 it gives signedOut from both.
            const DashboardState expected =
                fromReady ? (c.signsOutFromReady ? DashboardState::signedOut() : DashboardState::ready(allBoards))
                : c.fromLoading == DashboardState::Kind::signedOut ? DashboardState::signedOut()
                                                                   : DashboardState::unavailable();
            EXPECT_EQ(service->state(), expected) << c.what << (fromReady ? " (ready)" : " (loading)");
            EXPECT_FALSE(service->fetching()) << c.what;
            const QStringList logged = lines().filter(QStringLiteral("session refresh failed"));
            ASSERT_EQ(logged.size(), 1) << c.what << ": " << lines().join(QLatin1Char('|')).toStdString();
            if (!c.line.isEmpty()) {
                EXPECT_EQ(logged.constFirst(), c.line) << c.what;
            }
            // A failed session refresh is reported by its own line only and not a second time as
            // unreadable boards.
            EXPECT_TRUE(lines().filter(QStringLiteral("boards could not be read")).isEmpty()) << c.what;
        }
    }
}

TEST_F(DashboardServiceTest, FailingPartsAreEmptiedAndLoggedByTheirPath) {
    today = week = personal = answering("{}", 500);
    runTask(service->refresh(false));
    // One part that succeeds is enough for ready. The failed three become empty fields, so the
    // lines race stands alone.
    EXPECT_EQ(service->state(), DashboardState::ready(DashboardBoards{{}, decode::topRace(linesBody), {}, {}}));
    EXPECT_EQ(lines(), (QStringList{"Dashboard: /v1/leaderboard/global/today-ranks failed: HTTP 500",
                                    "Dashboard: /v1/leaderboard/global failed: HTTP 500",
                                    "Dashboard: /v1/leaderboard/personal failed: HTTP 500"}));

    // A reply that cannot be decoded is a failed part too, named by its decoding fault.
    forgetLines();
    today = answering(todayBody);
    week = answering(weekBody);
    personal = answering(personalBody);
    // Valid JSON with HTTP 200, but the space in front of the 4 keeps the rank from counting as a
    // number, so the whole part fails.
    daily = answering(R"({"today":{"entries":[{"rank":" 4"}]}})");
    runTask(service->refresh(true));
    EXPECT_EQ(service->state(), DashboardState::ready(DashboardBoards{allBoards.todayRanks, std::nullopt,
                                                                      allBoards.weekRanks, allBoards.personal}));
    EXPECT_EQ(lines(), QStringList{"Dashboard: /v1/leaderboard/daily failed: Not a number at today.entries[0].rank"});
    // The boards are ready yet hold no lines race, which reads as failed and not as loading.
    EXPECT_EQ(service->race(QStringLiteral("lines_net")), RaceLoad::failed());
}

TEST_F(DashboardServiceTest, AllFourPartsFailingKeepBoardsShownOrMakeThemUnavailable) {
    runTask(service->refresh(false));
    today = week = personal = daily = answering("{}", 500);
    forgetLines();
    runTask(service->refresh(true));
    EXPECT_EQ(service->state(), DashboardState::ready(allBoards)) << "the boards shown stay";
    // One line for each of the four parts and then the summary line checked next.
    EXPECT_EQ(lines().size(), 5);
    EXPECT_EQ(lines().last(), QStringLiteral("Dashboard: boards could not be read: HTTP 500"));

    // The new service has no boards to keep, so the same replies make it unavailable.
    service = makeService();
    runTask(service->refresh(false));
    EXPECT_EQ(service->state(), DashboardState::unavailable());
    EXPECT_FALSE(service->fetching());
}

TEST_F(DashboardServiceTest, NoRaceWhileNoBoardsAreLoaded) {
    // An empty optional means there are no boards to show a race on. RaceLoad::loading() is kept
    // for loaded boards that lack the race asked for.
    EXPECT_EQ(service->race(QStringLiteral("lines_net")), std::nullopt) << "loading";
    EXPECT_EQ(service->race(QStringLiteral("prs")), std::nullopt) << "loading";
    today = week = personal = daily = answering("{}", 500);
    runTask(service->refresh(false));
    ASSERT_EQ(service->state(), DashboardState::unavailable());
    EXPECT_EQ(service->race(QStringLiteral("lines_net")), std::nullopt) << "unavailable";
    EXPECT_EQ(service->race(QStringLiteral("prs")), std::nullopt) << "unavailable";
    runTask(store.remove(Account::idToken));
    runTask(service->refresh(true));
    ASSERT_EQ(service->state(), DashboardState::signedOut());
    EXPECT_EQ(service->race(QStringLiteral("lines_net")), std::nullopt) << "signed out";
    EXPECT_EQ(service->race(QStringLiteral("prs")), std::nullopt) << "signed out";
}

TEST_F(DashboardServiceTest, RacesOfOtherMetrics) {
    // The choice is recorded without a request; the next load picks it up and fetches the race
    // along with the four parts.
    runTask(service->selectRace(QStringLiteral("prs")));
    EXPECT_EQ(service->raceMetric(), QStringLiteral("prs"));
    EXPECT_EQ(server.requests().size(), 0) << "no boards loaded yet";

    runTask(service->refresh(false));
    // The load fetches the chosen race.
    EXPECT_EQ(service->race(QStringLiteral("prs")), RaceLoad::ready(decode::topRace(raceBodyOf("prs"))));
    EXPECT_EQ(service->race(QStringLiteral("lines_net")), RaceLoad::ready(decode::topRace(linesBody)));
    EXPECT_EQ(service->race(QStringLiteral("commits")), RaceLoad::loading()) << "never chosen";
    // The four parts and the prs race; lines_net needs no request of its own because it is one of
    // the parts.
    EXPECT_EQ(boardRequests().size(), 5);

    server.clearRequests();
    runTask(service->selectRace(QStringLiteral("lines_net")));
    runTask(service->selectRace(QStringLiteral("prs")));
    EXPECT_EQ(server.requests().size(), 0) << "lines_net comes with the boards, prs is loaded";
    EXPECT_EQ(service->raceMetric(), QStringLiteral("prs"));

    // A failed race is fetched again when chosen again; one being fetched is not fetched twice.
    daily = answering("{}", 500);
    runTask(service->selectRace(QStringLiteral("commits")));
    EXPECT_EQ(service->race(QStringLiteral("commits")), RaceLoad::failed());
    EXPECT_EQ(lines(), QStringList{"Dashboard: race on commits could not be read: HTTP 500"});
    daily = answering(raceBodyOf("commits"));
    // Not awaited yet, so the next call finds the race still being fetched.
    auto first = service->selectRace(QStringLiteral("commits"));
    runTask(service->selectRace(QStringLiteral("commits")));
    runTask(std::move(first));
    EXPECT_EQ(service->race(QStringLiteral("commits")), RaceLoad::ready(decode::topRace(raceBodyOf("commits"))));
    // The failed read and the successful one; the overlapping call added none.
    EXPECT_EQ(server.requestsTo(dailyPath).size(), 2);

    // A successful load empties the races and fetches the chosen one again.
    server.clearRequests();
    runTask(service->refresh(true));
    // The prs race is gone, since the load fetches no other race again than the one chosen last.
    EXPECT_EQ(service->otherRaces().keys(), QStringList{"commits"});
    // One request is the lines_net part and the other the chosen race.
    EXPECT_EQ(server.requestsTo(dailyPath).size(), 2);
}

TEST_F(DashboardServiceTest, ARaceRefusedWithNoLoadRunningAsksForAForcedLoad) {
    runTask(service->refresh(false));
    server.clearRequests();
    // Only the prs race refuses id-1 here; lines_net is answered under either token.
    daily = [](const RecordedRequest &request) {
        const QString metric = request.query.queryItemValue(QStringLiteral("metric"), QUrl::FullyDecoded);
        if (metric == QLatin1String("prs") && request.header("Authorization") == "Bearer id-1") {
            return FakeResponse::json(401, "{}");
        }
        return FakeResponse::json(200, metric == QLatin1String("lines_net") ? linesBody : raceBodyOf(metric));
    };
    // The load the race asks for must meet a refusal of its own, since that is what refreshes the
    // session. The path is then: prs refused, forced load, today's ranks refused, new id token,
    // boards loaded again, prs fetched with id-2. An unforced load would be held back, as the
    // clock stands still.
    today = refusingFirstToken(todayBody, 401);
    runTask(service->selectRace(QStringLiteral("prs")));
    EXPECT_EQ(server.requestsTo(tokenPath).size(), 1);
    EXPECT_EQ(service->race(QStringLiteral("prs")), RaceLoad::ready(decode::topRace(raceBodyOf("prs"))));
    EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-2"));
}

TEST_F(DashboardServiceTest, AMetricIsPercentEncodedAsAQueryValue) {
    // selectRace() sends nothing until boards are loaded.
    runTask(service->refresh(false));
    server.clearRequests();
    runTask(service->selectRace(QStringLiteral("a b&c=d#e")));
    runTask(service->loadNearYou(QStringLiteral("a b&c=d#e"), 50s));
    runTask(service->loadReactions(QStringLiteral("a b&c=d#e")));
    QStringList targets;
    for (const RecordedRequest &request : server.requests()) {
        // The raw target shows the encoding as sent. Unencoded, & would start a new parameter and
        // # a fragment, and the metric would be cut to "a b".
        targets.append(QString::fromUtf8(request.rawTarget));
        EXPECT_EQ(request.method, "GET");
        EXPECT_FALSE(request.hasHeader("Content-Type")) << request.rawTarget.constData();
        EXPECT_FALSE(request.hasHeader("x-api-key")) << request.rawTarget.constData();
    }
    EXPECT_EQ(
        targets,
        (QStringList{"/v1/leaderboard/daily?metric=a%20b%26c%3Dd%23e", "/v1/leaderboard/daily?metric=a%20b%26c%3Dd%23e",
                     "/v1/social/kudos/leaderboard?scope=global&period=today&metric=a%20b%26c%3Dd%23e"}));
}

TEST_F(DashboardServiceTest, TheBoardNearYouAtMostOncePerMaxAge) {
    runTask(service->loadNearYou(QStringLiteral("prs"), 50s));
    EXPECT_EQ(service->nearYou().value(QStringLiteral("prs")), RaceLoad::ready(decode::nearYouRace(raceBodyOf("prs"))));
    clock.advance(49s);
    runTask(service->loadNearYou(QStringLiteral("prs"), 50s));
    EXPECT_EQ(server.requests().size(), 1);
    // At 49 s nothing was sent; at exactly 50 s the board is old enough and is read again.
    clock.advance(1s);
    // A failed read after a good one keeps the good board.
    daily = answering("{}", 500);
    runTask(service->loadNearYou(QStringLiteral("prs"), 50s));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(service->nearYou().value(QStringLiteral("prs")), RaceLoad::ready(decode::nearYouRace(raceBodyOf("prs"))));
    EXPECT_EQ(lines(), QStringList{"Dashboard: board near you on prs could not be read: HTTP 500"});
    // A first read that fails leaves the board failed.
    runTask(service->loadNearYou(QStringLiteral("commits"), 50s));
    // The age is kept by metric, so commits was read at once although prs had been read a moment
    // before.
    EXPECT_EQ(service->nearYou().value(QStringLiteral("commits")), RaceLoad::failed());
    EXPECT_EQ(service->state(), DashboardState::loading()) << "the board near you is no board load";
}

TEST_F(DashboardServiceTest, ACancelledReadOfTheBoardNearYouAsksAgainAtOnce) {
    daily = [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(200, raceBodyOf("prs"));
        response.delay = 30s; // answered only after the test has cancelled it
        return response;
    };
    auto read = service->loadNearYou(QStringLiteral("prs"), 50s);
    // The request has to reach the server before it is aborted; otherwise there might be nothing
    // to cancel.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(service->nearYou().value(QStringLiteral("prs")), RaceLoad::loading());
    // The manager is the parent of its replies, so the pending one is found there.
    for (QNetworkReply *reply : network.findChildren<QNetworkReply *>()) {
        reply->abort();
    }
    runTask(std::move(read));
    EXPECT_EQ(service->nearYou().value(QStringLiteral("prs")), RaceLoad::loading()) << "nothing else changes";
    // An HTTP failure would have set the board to failed and written a line; a cancelled read does
    // neither.
    EXPECT_EQ(lines(), QStringList());

    daily = answering(raceBodyOf("prs"));
    // The clock has not moved, so this request is sent only because the cancelled read left no
    // stamp behind.
    runTask(service->loadNearYou(QStringLiteral("prs"), 50s));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(service->nearYou().value(QStringLiteral("prs")), RaceLoad::ready(decode::nearYouRace(raceBodyOf("prs"))));
}

TEST_F(DashboardServiceTest, ReactionsAreReadAndSetAtOnceAndPutBackWhenRefused) {
    server.route("GET", kudosPath,
                 FakeResponse::json(200, R"({"reactions":{"u1":{"👍":2}},"my_reactions":{"u1":"👍"}})"));
    runTask(service->loadReactions(QStringLiteral("prs")));
    const BoardReactions loaded{{{"u1", {{"👍", 2}}}}, {{"u1", "👍"}}};
    EXPECT_EQ(service->boardReactions().value(QStringLiteral("prs")), loaded);
    EXPECT_EQ(server.requestsTo(kudosPath).constFirst().rawTarget,
              "/v1/social/kudos/leaderboard?scope=global&period=today&metric=prs");

    // Taking the reaction away: DELETE with the four keys, shown at once.
    server.route("DELETE", kudosPath, FakeResponse::json(200, "{}"));
    runTask(service->react(std::nullopt, QStringLiteral("u1"), QStringLiteral("prs")));
    // One 👍 of the two was the user's, so 1 is left for the others and mine is empty.
    EXPECT_EQ(service->boardReactions().value(QStringLiteral("prs")), (BoardReactions{{{"u1", {{"👍", 1}}}}, {}}));
    const RecordedRequest removal = server.requestsTo(kudosPath).last();
    EXPECT_EQ(removal.method, "DELETE");
    EXPECT_EQ(removal.header("Content-Type"), "application/json");
    EXPECT_EQ(removal.header("Authorization"), "Bearer id-1");
    // Compared as parsed JSON, so the order of the keys does not matter. A removal names no emoji.
    EXPECT_EQ(nlohmann::json::parse(removal.body.toStdString()),
              (nlohmann::json{{"to_user_id", "u1"}, {"scope", "global"}, {"period", "today"}, {"metric", "prs"}}));

    // A refused PUT puts back what was shown before the tap.
    server.route("PUT", kudosPath, FakeResponse::json(500, "{}"));
    const BoardReactions before = service->boardReactions().value(QStringLiteral("prs"));
    BoardReactions shownMeanwhile;
    QObject::connect(service.get(), &DashboardService::boardReactionsChanged, [&] {
        // The signal comes for the new reaction and again for putting it back. Only the first
        // value is kept, an empty one meaning that none was caught yet.
        if (shownMeanwhile == BoardReactions{}) {
            shownMeanwhile = service->boardReactions().value(QStringLiteral("prs"));
        }
    });
    runTask(service->react(QStringLiteral("🔥"), QStringLiteral("u1"), QStringLiteral("prs")));
    // 👍=1 with no reaction of the user's becomes 👍=1 and 🔥=1, with 🔥 as the user's, until the
    // refusal arrives.
    EXPECT_EQ(shownMeanwhile, before.toggling(QStringLiteral("🔥"), QStringLiteral("u1")));
    EXPECT_EQ(service->boardReactions().value(QStringLiteral("prs")), before);
    const RecordedRequest put = server.requestsTo(kudosPath).last();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.header("Content-Type"), "application/json");
    EXPECT_EQ(nlohmann::json::parse(put.body.toStdString()),
              (nlohmann::json{
                  {"to_user_id", "u1"}, {"scope", "global"}, {"period", "today"}, {"metric", "prs"}, {"emoji", "🔥"}}));
    EXPECT_EQ(lines(), QStringList{"Dashboard: reaction on prs failed: HTTP 500"});
    for (const RecordedRequest &request : server.requests()) {
        EXPECT_FALSE(request.hasHeader("x-api-key")) << request.method.constData();
        EXPECT_EQ(request.header("User-Agent"), AppIdentity::userAgent().toUtf8());
    }

    // A failed read changes nothing; a refused one is not retried with a session refresh.
    server.route("GET", kudosPath, FakeResponse::json(401, "{}"));
    runTask(service->loadReactions(QStringLiteral("prs")));
    EXPECT_EQ(service->boardReactions().value(QStringLiteral("prs")), before);
    EXPECT_EQ(lines().last(), QStringLiteral("Dashboard: reactions on prs could not be read: unauthorized"));
    EXPECT_EQ(server.requestsTo(tokenPath).size(), 0);
}

TEST_F(DashboardServiceTest, AReactionWithoutARowOrWithoutTokensChangesAndSendsNothing) {
    // An empty user id names no row to react to, so this does nothing even with both tokens
    // stored.
    runTask(service->react(QStringLiteral("👍"), QString(), QStringLiteral("prs")));
    // The id token is still stored, yet the calls below need both tokens before they send
    // anything.
    runTask(store.remove(Account::refreshToken));
    runTask(service->react(QStringLiteral("👍"), QStringLiteral("u1"), QStringLiteral("prs")));
    runTask(service->loadReactions(QStringLiteral("prs")));
    runTask(service->loadNearYou(QStringLiteral("prs"), 50s));
    runTask(service->selectRace(QStringLiteral("prs")));
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_TRUE(service->boardReactions().isEmpty());
    EXPECT_TRUE(service->nearYou().isEmpty());
    EXPECT_EQ(service->raceMetric(), QStringLiteral("prs")) << "the chosen race is still recorded";

    // The near-you read was not stamped: signed in again, it reads at once.
    runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1")));
    runTask(service->loadNearYou(QStringLiteral("prs"), 50s));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(DashboardServiceTest, DestroyingTheServiceEndsTheOperationsWaitingOnIt) {
    daily = [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(200, linesBody);
        response.delay = 30s;
        return response;
    };
    auto load = service->refresh(false);
    auto near = service->loadNearYou(QStringLiteral("prs"), 50s);
    // Four board parts and the near-you read. The two on the daily path wait 30 s for their
    // replies, so both tasks are still unfinished when the service goes.
    ASSERT_TRUE(server.waitForRequests(5));
    service.reset();
    // Both tasks must come to an end without their service; one that went on waiting for it would
    // hold the test up here.
    runTask(std::move(load));
    runTask(std::move(near));
    EXPECT_EQ(lines(), QStringList());
}

TEST_F(DashboardServiceTest, ThePollingValuesAreHeldAsTheyAreWritten) {
    // The three signals share a counter, and the three writes below, one for each, bring it to 3.
    int changes = 0;
    QObject::connect(service.get(), &DashboardService::todayChanged, [&] { ++changes; });
    QObject::connect(service.get(), &DashboardService::burnChanged, [&] { ++changes; });
    QObject::connect(service.get(), &DashboardService::awaitingFirstPollChanged, [&] { ++changes; });
    EXPECT_EQ(service->today(), std::nullopt);
    EXPECT_EQ(service->burn(), std::nullopt);
    EXPECT_FALSE(service->awaitingFirstPoll());
    service->setToday(DashboardToday{100, 1.25, 90.5, 3, 3, 4, 1});
    service->setBurn(SevenDayBurn::from({}));
    service->setAwaitingFirstPoll(true);
    EXPECT_EQ(service->today(), (DashboardToday{100, 1.25, 90.5, 3, 3, 4, 1}));
    EXPECT_EQ(service->burn(), SevenDayBurn::from({}));
    EXPECT_TRUE(service->awaitingFirstPoll());
    EXPECT_EQ(changes, 3);
}
