// The inbox against a fake service on 127.0.0.1 (the two lists and the sign-in's token endpoint) and a real
// keyring on the test's private session bus.
#include "inbox/InboxService.h"

#include "app/AppIdentity.h"
#include "service/AuthService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "service/WebAuthSession.h"

#include "DBusHarness.h"
#include "FakeHttpServer.h"
#include "RunTask.h"
#include "SignedInService.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>

using namespace tarnwick;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using Account = KeychainService::Account;
using Counts = InboxService::Counts;

const QString notificationsPath = QStringLiteral("/v1/notifications");
const QString threadsPath = QStringLiteral("/v1/messages/threads");
const QString tokenPath = QStringLiteral("/oauth2/token");
const QString readFailed = QStringLiteral("Inbox: could not read: ");
const QString refreshFailed = QStringLiteral("Inbox: session refresh failed: ");

QString minute(int m) {
    return QStringLiteral("2025-03-01T10:%1:00Z").arg(m, 2, 10, QLatin1Char('0'));
}

// `count` system notifications, the first the oldest.
QByteArray notificationsBody(int count) {
    nlohmann::json list = nlohmann::json::array();
    for (int index = 0; index < count; ++index) {
        list.push_back({{"id", "n" + std::to_string(index)},
                        {"type", "system"},
                        {"title", "note " + std::to_string(index)},
                        {"created_at", minute(index).toStdString()}});
    }
    return QByteArray::fromStdString(nlohmann::json{{"notifications", list}}.dump());
}

// One thread per unread count, the first the oldest.
QByteArray threadsBody(const std::vector<int> &unread) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t index = 0; index < unread.size(); ++index) {
        list.push_back({{"id", "t" + std::to_string(index)},
                        {"other", {{"name", "user"}}},
                        {"last", {{"body", "hi"}, {"at", minute(int(index)).toStdString()}, {"from_me", false}}},
                        {"unread", unread[index]}});
    }
    return QByteArray::fromStdString(nlohmann::json{{"threads", list}}.dump());
}

QByteArray tokenReply(const QString &idToken, std::optional<QString> refreshToken) {
    nlohmann::json json{
        {"id_token", idToken.toStdString()}, {"access_token", "a"}, {"expires_in", 3600}, {"token_type", "Bearer"}};
    if (refreshToken) {
        json["refresh_token"] = refreshToken->toStdString();
    }
    return QByteArray::fromStdString(json.dump());
}

class InboxServiceTest : public ::testing::Test, protected SignedInService {
protected:
    InboxService inbox{store, &auth, &network, server.url().toString()};
    const QDateTime start = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);

    void SetUp() override {
        inbox.setDebugLog(log);
        server.route("GET", notificationsPath, FakeResponse::json(200, notificationsBody(2)));
        server.route("GET", threadsPath, FakeResponse::json(200, threadsBody({1, 2})));
        server.route("POST", tokenPath, FakeResponse::json(200, tokenReply("id-2", QStringLiteral("refresh-2"))));
    }

    QStringList lines() const {
        QStringList messages;
        for (const auto &entry : log.entries()) {
            messages.append(entry.message);
        }
        return messages;
    }
    qsizetype listRequests() const {
        return server.requestsTo(notificationsPath).size() + server.requestsTo(threadsPath).size();
    }
    std::optional<QString> stored(Account account) { return runTask(store.read(account)); }
    void refresh(qint64 n, qint64 m, const QDateTime &now) { runTask(inbox.refresh(n, m, now)); }
    QStringList ids() const {
        QStringList result;
        for (const InboxItem &item : inbox.items()) {
            result.append(item.id);
        }
        return result;
    }
};

} // namespace

TEST_F(InboxServiceTest, NothingUnreadEmptiesWithoutReading) {
    refresh(3, 0, start);
    ASSERT_FALSE(inbox.items().empty());
    server.clearRequests();
    const std::pair<qint64, qint64> cases[] = {{0, 0}, {-1, -2}, {0, -3}};
    for (const auto &[n, m] : cases) {
        runTask(store.remove(Account::idToken)); // a token read would find nothing; no request either way
        refresh(n, m, start);
        EXPECT_TRUE(inbox.items().empty()) << n << "," << m;
        EXPECT_EQ(inbox.lastCounts(), (Counts{0, 0}));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(InboxServiceTest, NotificationsAloneSendOneRequestWithTwoHeaders) {
    server.route("GET", notificationsPath, FakeResponse::json(200, notificationsBody(6)));
    QSignalSpy changed(&inbox, &InboxService::itemsChanged);
    refresh(3, 0, start);
    ASSERT_EQ(server.requests().size(), 1);
    const RecordedRequest &request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.rawTarget, "/v1/notifications?unread=true&limit=4");
    EXPECT_EQ(request.header("Authorization"), "Bearer id-1");
    EXPECT_EQ(request.header("User-Agent"), AppIdentity::userAgent().toUtf8());
    EXPECT_FALSE(request.hasHeader("x-api-key"));
    EXPECT_FALSE(request.hasHeader("Content-Type"));
    EXPECT_EQ(ids(), (QStringList{"n5", "n4", "n3", "n2"}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(inbox.reading());
    EXPECT_EQ(inbox.lastCounts(), (Counts{3, 0}));
    EXPECT_EQ(inbox.lastRead(), start);
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(InboxServiceTest, MessagesAloneReadOnlyTheThreads) {
    server.route("GET", threadsPath, FakeResponse::json(200, threadsBody({1, 0, 3})));
    refresh(0, 2, start);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().rawTarget, "/v1/messages/threads");
    EXPECT_EQ(ids(), (QStringList{"dm-t2", "dm-t0"})) << "a thread without unread messages is left out";
}

TEST_F(InboxServiceTest, MessagesFillTheListBeforeNotifications) {
    server.route("GET", threadsPath, FakeResponse::json(200, threadsBody({1, 1, 1, 1, 1, 1})));
    refresh(2, 6, start);
    EXPECT_EQ(listRequests(), 2);
    EXPECT_EQ(ids(), (QStringList{"dm-t5", "dm-t4", "dm-t3", "dm-t2"}));

    server.route("GET", threadsPath, FakeResponse::json(200, threadsBody({1})));
    refresh(2, 1, start.addSecs(1));
    EXPECT_EQ(ids(), (QStringList{"dm-t0", "n1", "n0"}));
}

TEST_F(InboxServiceTest, TheSameCountsStandForFifteenSeconds) {
    refresh(2, 2, start);
    ASSERT_EQ(listRequests(), 2);
    struct Step {
        const char *name;
        qint64 n;
        qint64 m;
        qint64 secondsAfterStart;
        bool reads;
    };
    // Each step is measured from the last read started.
    const Step steps[] = {
        {"10 s later", 2, 2, 10, false},        {"14 s later", 2, 2, 14, false},
        {"15 s later", 2, 2, 15, true},         {"another count", 3, 2, 16, true},
        {"the clock went back", 3, 2, 5, true}, {"then the same moment", 3, 2, 5, false},
    };
    for (const Step &step : steps) {
        const qsizetype before = listRequests();
        refresh(step.n, step.m, start.addSecs(step.secondsAfterStart));
        EXPECT_EQ(listRequests() > before, step.reads) << step.name;
    }
    const qsizetype before = listRequests();
    refresh(3, 2, start.addSecs(5).addMSecs(14'999));
    EXPECT_EQ(listRequests(), before) << "under 15 s to the millisecond";
}

TEST_F(InboxServiceTest, ARefreshDuringAReadWaitsButAClearDoesNot) {
    server.route("GET", notificationsPath, [](const RecordedRequest &) {
        FakeResponse response = FakeResponse::json(200, notificationsBody(1));
        response.delay = 200ms;
        return response;
    });
    // The first read is held by the server's delay; the others run while it is in flight.
    auto first = inbox.refresh(1, 0, start);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_TRUE(inbox.reading());
    refresh(5, 0, start.addSecs(60));
    EXPECT_EQ(server.requests().size(), 1) << "one read at a time";
    refresh(0, 0, start.addSecs(61));
    EXPECT_TRUE(inbox.items().empty());
    EXPECT_EQ(inbox.lastCounts(), (Counts{0, 0}));
    runTask(std::move(first));
    EXPECT_EQ(ids(), QStringList{"n0"}) << "the read still publishes its own result";
    EXPECT_FALSE(inbox.reading());
}

TEST_F(InboxServiceTest, AFailedReadKeepsTheListAndReadsAgainNextTime) {
    refresh(2, 0, start);
    const QStringList before = ids();
    ASSERT_EQ(before.size(), 2);
    const FakeResponse failures[] = {FakeResponse::json(500, "{}"), FakeResponse::json(200, "{\"notification\":[]}"),
                                     FakeResponse::dropConnection()};
    qint64 second = 20;
    for (const FakeResponse &failure : failures) {
        server.route("GET", notificationsPath, failure);
        server.clearRequests();
        refresh(2, 0, start.addSecs(second));
        EXPECT_EQ(ids(), before);
        EXPECT_EQ(inbox.lastCounts(), std::nullopt);
        EXPECT_FALSE(inbox.reading());
        EXPECT_TRUE(server.requestsTo(tokenPath).isEmpty()) << "no session refresh";
        // A dropped connection may be tried again by the network layer itself: count from here.
        const qsizetype afterFailure = server.requestsTo(notificationsPath).size();
        refresh(2, 0, start.addSecs(second + 1));
        EXPECT_GT(server.requestsTo(notificationsPath).size(), afterFailure) << "read again within 15 s";
        second += 100;
    }
    const QStringList logged = lines();
    ASSERT_EQ(logged.size(), 6);
    for (const QString &line : logged) {
        EXPECT_TRUE(line.startsWith(readFailed)) << line.toStdString();
    }
    EXPECT_EQ(logged.first(), readFailed + QStringLiteral("HTTP 500"));
}

TEST_F(InboxServiceTest, ARefusedTokenIsRefreshedOnceAndTheRotatedOneKept) {
    for (const int status : {401, 403}) {
        runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1")));
        server.clearRequests();
        server.route("GET", notificationsPath, [](const RecordedRequest &request) {
            return request.header("Authorization") == "Bearer id-2" ? FakeResponse::json(200, notificationsBody(1))
                                                                    : FakeResponse::json(403, "{}");
        });
        server.route("GET", threadsPath, [status](const RecordedRequest &request) {
            return request.header("Authorization") == "Bearer id-2" ? FakeResponse::json(200, threadsBody({1}))
                                                                    : FakeResponse::json(status, "{}");
        });
        refresh(1, 1, start.addSecs(status * 100)); // far apart: each reads
        EXPECT_EQ(ids(), (QStringList{"dm-t0", "n0"})) << status;
        ASSERT_EQ(server.requestsTo(tokenPath).size(), 1) << status;
        EXPECT_TRUE(server.requestsTo(tokenPath).first().body.contains("refresh_token=refresh-1"));
        EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-2"));
        EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("refresh-2")) << "the rotated token is saved";
        EXPECT_FALSE(inbox.reading());
    }
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(InboxServiceTest, ARefreshWithoutANewRefreshTokenKeepsTheStoredOne) {
    server.route("POST", tokenPath, FakeResponse::json(200, tokenReply("id-2", QStringLiteral(""))));
    server.route("GET", notificationsPath, [](const RecordedRequest &request) {
        return request.header("Authorization") == "Bearer id-2" ? FakeResponse::json(200, notificationsBody(1))
                                                                : FakeResponse::json(401, "{}");
    });
    refresh(1, 0, start);
    EXPECT_EQ(ids(), QStringList{"n0"});
    EXPECT_EQ(stored(Account::idToken), QStringLiteral("id-2"));
    EXPECT_EQ(stored(Account::refreshToken), QStringLiteral("refresh-1"));
}

TEST_F(InboxServiceTest, ASecondRefusalOrAFailedRefreshStops) {
    server.route("GET", notificationsPath, FakeResponse::json(401, "{}"));
    refresh(1, 0, start);
    EXPECT_EQ(server.requestsTo(tokenPath).size(), 1) << "no second refresh";
    EXPECT_EQ(server.requestsTo(notificationsPath).size(), 2);
    ASSERT_EQ(lines().size(), 1);
    EXPECT_EQ(lines().first(), refreshFailed + QStringLiteral("unauthorized"));
    EXPECT_EQ(inbox.lastCounts(), std::nullopt);
    EXPECT_FALSE(inbox.reading());

    server.route("POST", tokenPath, FakeResponse::json(400, "{\"error\":\"invalid_grant\"}"));
    refresh(1, 0, start.addSecs(1));
    ASSERT_EQ(lines().size(), 2);
    EXPECT_TRUE(lines().last().startsWith(refreshFailed)) << lines().last().toStdString();
    EXPECT_EQ(server.requestsTo(notificationsPath).size(), 3) << "the read is not repeated";
    EXPECT_FALSE(inbox.reading());
}

TEST_F(InboxServiceTest, NoRefreshTokenReadsNothing) {
    runTask(store.remove(Account::refreshToken));
    refresh(2, 2, start);
    runTask(store.saveTokens(QStringLiteral(""), QStringLiteral("refresh-1")));
    refresh(2, 2, start);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(inbox.lastCounts(), std::nullopt);
    EXPECT_EQ(inbox.lastRead(), std::nullopt);
    EXPECT_TRUE(lines().isEmpty());
}

TEST_F(InboxServiceTest, PruneKeepsTheKindStillUnread) {
    server.route("GET", threadsPath, FakeResponse::json(200, threadsBody({1})));
    refresh(2, 1, start);
    ASSERT_EQ(ids(), (QStringList{"dm-t0", "n1", "n0"}));
    QSignalSpy changed(&inbox, &InboxService::itemsChanged);
    inbox.prune(1, 1);
    EXPECT_EQ(changed.count(), 0) << "nothing dropped, nothing announced";
    inbox.prune(1, 0);
    EXPECT_EQ(ids(), (QStringList{"n1", "n0"}));
    EXPECT_EQ(changed.count(), 1);

    refresh(2, 1, start.addSecs(30));
    inbox.prune(0, 1);
    EXPECT_EQ(ids(), QStringList{"dm-t0"});
    inbox.clear();
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_EQ(inbox.lastCounts(), (Counts{0, 0}));
}
