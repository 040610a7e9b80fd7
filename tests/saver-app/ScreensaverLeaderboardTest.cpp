// The saver's board fetch against a fake service on 127.0.0.1 (the daily board and the sign-in's token endpoint)
// and a real keyring on the test's private session bus, with a clock driven by hand.
#include "saver-app/ScreensaverLeaderboard.h"

#include "app/AppIdentity.h"
#include "platform/Clock.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/DecodingError.h"
#include "service/WebAuthSession.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "SignedInService.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using Account = KeychainService::Account;
using Board = ScreensaverSnapshot::Leaderboard;

// The path without its query. The fetcher asks for it with a metric parameter, and requestsTo()
// still finds those requests under this bare path.
const QString dailyPath = QStringLiteral("/v1/leaderboard/daily");
const QString tokenPath = QStringLiteral("/oauth2/token");
// Two prefixes for two ways to fail: the board could not be had, or the session could not be
// renewed. The tests compare just the start of a line, because the reason follows it.
const QString fetchFailed = QStringLiteral("Screensaver leaderboard fetch failed: ");
const QString refreshFailed = QStringLiteral("Screensaver leaderboard: session refresh failed: ");

// A board of `count` rows, the user's at `yourRank` (none: nobody's).
QByteArray dailyBody(int count, std::optional<int> yourRank, bool withRank = true, bool withTotal = true) {
    nlohmann::json entries = nlohmann::json::array();
    for (int rank = 1; rank <= count; ++rank) {
        // Values fall by ten a row and carry a fraction: rank 3 gets 1000 - 30 + 0.5 = 970.5. An
        // empty yourRank equals no rank, so is_you is then false in every row.
        entries.push_back({{"rank", rank},
                           {"name", "user " + std::to_string(rank)},
                           {"value", 1000 - rank * 10 + 0.5},
                           {"is_you", yourRank == rank}});
    }
    nlohmann::json today{{"entries", entries}};
    // Without withRank the key is left out, which is not the same JSON as a null rank. The decoder
    // has to take both as "no rank".
    if (withRank) {
        today["your_rank"] = yourRank ? nlohmann::json(*yourRank) : nlohmann::json(nullptr);
    }
    if (withTotal) {
        today["total_users"] = count;
    }
    return QByteArray::fromStdString(nlohmann::json{{"today", today}}.dump());
}

QByteArray tokenReply(const QString &idToken, std::optional<QString> refreshToken) {
    nlohmann::json json{
        {"id_token", idToken.toStdString()}, {"access_token", "a"}, {"expires_in", 3600}, {"token_type", "Bearer"}};
    // No refresh token means no key at all, rather than a null or an empty string.
    if (refreshToken) {
        json["refresh_token"] = refreshToken->toStdString();
    }
    return QByteArray::fromStdString(json.dump());
}

// The signed-in base supplies the store, the sign-in, the server and the clock. Bases are built
// before members and destroyed after them, so the fetcher can hold on to them for its whole life.
class ScreensaverLeaderboardTest : public ::testing::Test, protected SignedInService {
protected:
    ScreensaverLeaderboard fetcher{store, auth, &network, server.url().toString(), &clock};

    // The defaults for a test that sets up no route of its own: the user third of ten, and a token
    // endpoint that hands out a new pair. A later route() for the same method and path takes the
    // place of these.
    void SetUp() override {
        fetcher.setDebugLog(log);
        server.route("GET", dailyPath, FakeResponse::json(200, dailyBody(10, 3)));
        server.route("POST", tokenPath, FakeResponse::json(200, tokenReply("id-2", QStringLiteral("refresh-2"))));
    }

    // The log lines since the last forgetLines().
    QStringList lines() const {
        // Starts at the index forgetLines() noted. Entries before it stay in the log and are just
        // passed over.
        QStringList messages;
        for (qsizetype index = mark; index < log.entries().size(); ++index) {
            messages.append(log.entries().at(index).message);
        }
        return messages;
    }
    void forgetLines() { mark = log.entries().size(); }
    qsizetype mark = 0;
    // Counts from the start of the test. forgetLines() does not reset it, so the expected numbers
    // add up over the steps of a test.
    qsizetype boardRequests() const { return server.requestsTo(dailyPath).size(); }
    std::optional<QString> stored(Account account) { return runTask(store.read(account)); }
    // An empty result can mean a failed fetch, one held back by the interval, or no tokens. The
    // tests tell these apart by the request count and the log lines.
    std::optional<Board> refresh(bool force = false) { return runTask(fetcher.refresh(force)); }
};

} // namespace

TEST_F(ScreensaverLeaderboardTest, FetchesTodaysBoardWithTheTwoHeaders) {
    const std::optional<Board> board = refresh();
    ASSERT_TRUE(board.has_value());
    // The label shown differs from the name sent: the request below asks for metric lines_net.
    EXPECT_EQ(board->metric, QStringLiteral("lines shipped"));
    EXPECT_EQ(board->fetchedAt, clock.now());
    EXPECT_EQ(board->totalUsers, 10);
    EXPECT_EQ(board->yourRank, 3);
    ASSERT_EQ(board->entries.size(), 7u) << "the user third: the top seven";
    EXPECT_TRUE(board->entries[2].isYou);
    EXPECT_EQ(board->yourValue, board->entries[2].value);
    EXPECT_EQ(board->entries[6].rank, 7);

    // One request in all: the stored id token is tried as it is, with no call to the token
    // endpoint first.
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.rawTarget, "/v1/leaderboard/daily?metric=lines_net");
    EXPECT_EQ(request.header("Authorization"), "Bearer id-1");
    EXPECT_EQ(request.header("User-Agent"), AppIdentity::userAgent().toUtf8());
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_FALSE(request.hasHeader("x-api-key"));
    EXPECT_EQ(lines(), QStringList());
}

TEST_F(ScreensaverLeaderboardTest, DecodesTheRowsAndTheUsersPlace) {
    const QDateTime now = clock.now();
    struct Case {
        const char *name;
        QByteArray body;
        std::size_t rows;
        std::optional<qint64> yourRank;
        bool hasYourValue;
        std::optional<qint64> lastRank;
    };
    // The board keeps the top seven, plus the user's own row when it lies further down: rank 40 of
    // 50 gives 7 + 1 = 8 rows, the last of them rank 40. With no marked row it stays at seven, and
    // a board of five is kept whole.
    const Case cases[] = {
        {"fortieth of fifty", dailyBody(50, 40), 8, 40, true, 40},
        {"absent from the rows", dailyBody(50, std::nullopt, false), 7, std::nullopt, false, 7},
        {"rank null", dailyBody(5, std::nullopt), 5, std::nullopt, false, 5},
        {"no rows", dailyBody(0, std::nullopt), 0, std::nullopt, false, std::nullopt},
    };
    for (const Case &c : cases) {
        const Board board = ScreensaverLeaderboard::decode(c.body, now);
        EXPECT_EQ(board.entries.size(), c.rows) << c.name;
        EXPECT_EQ(board.yourRank, c.yourRank) << c.name;
        EXPECT_EQ(board.yourValue.has_value(), c.hasYourValue) << c.name;
        // The case without rows has no last rank, and back() on an empty vector is undefined, so
        // it is not called there.
        if (c.lastRank) {
            EXPECT_EQ(board.entries.back().rank, *c.lastRank) << c.name;
        }
    }
    const Board fortieth = ScreensaverLeaderboard::decode(dailyBody(50, 40), now);
    EXPECT_TRUE(fortieth.entries.back().isYou);
    EXPECT_EQ(fortieth.yourValue, fortieth.entries.back().value);

    // The user missing from the rows while the rank is there.
    nlohmann::json absent = nlohmann::json::parse(dailyBody(9, std::nullopt).toStdString());
    // The rank is taken as sent, while the value comes from the row marked is_you. Rank 12 over
    // nine unmarked rows therefore gives a rank without a value, and no eighth row is added.
    absent["today"]["your_rank"] = 12;
    const Board ranked = ScreensaverLeaderboard::decode(QByteArray::fromStdString(absent.dump()), now);
    EXPECT_EQ(ranked.yourRank, 12);
    EXPECT_FALSE(ranked.yourValue.has_value());
    EXPECT_EQ(ranked.entries.size(), 7u);

    // total_users and entries are required, and so is is_you in a row: the last body has a total
    // and a row but lacks that mark. your_rank may be absent, as the second case above shows.
    for (const QByteArray &bad :
         {dailyBody(3, 1, true, false), QByteArray("{\"today\": {}}"), QByteArray(""),
          QByteArray(R"({"today":{"total_users":1,"entries":[{"rank":1,"name":"a","value":1}]}})")}) {
        EXPECT_THROW(ScreensaverLeaderboard::decode(bad, now), DecodingError) << bad.constData();
    }
}

TEST_F(ScreensaverLeaderboardTest, FailuresLogTheFetchFailedLine) {
    struct Case {
        const char *name;
        FakeResponse response;
    };
    // 204 is a success status, yet an answer without a board counts as a failure just like the
    // 500.
    const Case cases[] = {
        {"missing total_users", FakeResponse::json(200, dailyBody(3, 1, true, false))},
        {"500", FakeResponse::json(500, "{}")},
        {"204 with an empty body", FakeResponse::text(204, "")},
    };
    for (const Case &c : cases) {
        server.route("GET", dailyPath, c.response);
        forgetLines();
        // Forced, because the clock stands still in this test: the second and third cases would
        // otherwise fall inside the interval and send nothing.
        EXPECT_EQ(refresh(true), std::nullopt) << c.name;
        ASSERT_EQ(lines().size(), 1) << c.name;
        EXPECT_TRUE(lines().first().startsWith(fetchFailed)) << lines().first().toStdString();
    }
}

TEST_F(ScreensaverLeaderboardTest, UnforcedAttemptsKeep240SecondsApart) {
    // The service fails throughout, so the interval is seen to run from an attempt and not from a
    // success.
    server.route("GET", dailyPath, FakeResponse::json(500, "{}"));
    refresh();
    EXPECT_EQ(boardRequests(), 1);
    // Counted from the first attempt: at 239 s nothing is sent, at 240 s the limit itself is
    // enough, at 241 s force passes it, and an unforced call at that same moment is held back.
    clock.advance(239s);
    refresh();
    EXPECT_EQ(boardRequests(), 1) << "239 s after a failed attempt";
    clock.advance(1s);
    refresh();
    EXPECT_EQ(boardRequests(), 2) << "at 240 s";
    clock.advance(1s);
    refresh(true);
    EXPECT_EQ(boardRequests(), 3) << "forced, 1 s later";
    refresh();
    EXPECT_EQ(boardRequests(), 3) << "the forced attempt counts too";
}

TEST_F(ScreensaverLeaderboardTest, ARefusedTokenRefreshesTheSessionOnceAndRetries) {
    // The answer depends on the token: id-1 is refused, anything else gets the board. The fetch
    // can succeed here only after a refresh. This test refuses with 403 and the next with 401, and
    // both lead to a refresh.
    server.route("GET", dailyPath, [](const RecordedRequest &request) {
        return request.header("Authorization") == "Bearer id-1" ? FakeResponse::json(403, "{}")
                                                                : FakeResponse::json(200, dailyBody(4, 2));
    });
    const std::optional<Board> board = refresh();
    ASSERT_TRUE(board.has_value());
    EXPECT_EQ(board->entries.size(), 4u);
    // Both new tokens must reach the keyring. If the old refresh token stayed there, the next
    // refresh would send one that has already been replaced.
    EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-2"));
    EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("refresh-2")) << "the rotated refresh token is kept";
    const QList<RecordedRequest> requests = server.requestsTo(dailyPath);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.last().header("Authorization"), "Bearer id-2");
    const QList<RecordedRequest> refreshes = server.requestsTo(tokenPath);
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_TRUE(refreshes.first().body.contains("refresh_token=refresh-1"));
    // A refusal that the refresh puts right leaves no line in the log.
    EXPECT_EQ(lines(), QStringList());
}

TEST_F(ScreensaverLeaderboardTest, ARefreshAnswerWithoutARefreshTokenKeepsTheStoredOne) {
    server.route("GET", dailyPath, [](const RecordedRequest &request) {
        return request.header("Authorization") == "Bearer id-1" ? FakeResponse::json(401, "{}")
                                                                : FakeResponse::json(200, dailyBody(4, 2));
    });
    // The reply has a new id token and no refresh_token key. The stored refresh-1 must survive
    // that, or the next refresh would have nothing to send.
    server.route("POST", tokenPath, FakeResponse::json(200, tokenReply("id-3", std::nullopt)));
    EXPECT_TRUE(refresh().has_value());
    EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-3"));
    EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("refresh-1"));
}

TEST_F(ScreensaverLeaderboardTest, AFailedRefreshOrASecondRefusalLogsOneLine) {
    // Refuses whatever the token. The first request goes out with id-1, the refresh succeeds, and
    // the retry is refused as well. That ends the fetch under the refresh prefix, though the token
    // endpoint answered properly.
    server.route("GET", dailyPath, FakeResponse::json(401, "{}"));
    EXPECT_EQ(refresh(), std::nullopt);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines().first().startsWith(refreshFailed)) << lines().first().toStdString();
    EXPECT_EQ(boardRequests(), 2) << "one retry, no third attempt";

    forgetLines();
    // Now the refresh itself is refused. The board is asked once more, which makes three in all,
    // and the fetch stops there.
    server.route("POST", tokenPath, FakeResponse::json(400, R"({"error":"invalid_grant"})"));
    EXPECT_EQ(refresh(true), std::nullopt);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines().first().startsWith(refreshFailed)) << lines().first().toStdString();
    EXPECT_EQ(boardRequests(), 3) << "no retry without a new token";
}

TEST_F(ScreensaverLeaderboardTest, WithoutBothTokensNothingIsSentOrLogged) {
    // First the id token without a refresh token, then the reverse. Either half alone counts as
    // signed out, and force does not change that.
    runTask(store.remove(Account::refreshToken));
    EXPECT_EQ(refresh(), std::nullopt);
    runTask(store.remove(Account::idToken));
    runTask(store.save(QStringLiteral("refresh-1"), Account::refreshToken));
    EXPECT_EQ(refresh(true), std::nullopt);
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_EQ(lines(), QStringList());
    // A counted attempt would start the 240 s interval and hold back the first unforced fetch
    // after a sign-in.
    EXPECT_FALSE(fetcher.lastFetch().has_value()) << "no attempt counted";
}
