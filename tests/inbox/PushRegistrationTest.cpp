#include "inbox/PushRegistration.h"
#include "inbox/TownInviteNotifier.h"

#include "platform/Preferences.h"
#include "service/APIClient.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTimeZone>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

using namespace std::chrono_literals;
using nlohmann::json;
using tarnwick::APIClient;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::PushRegistration;
using tarnwick::platform::Preferences;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::RecordedRequest;
using tarnwick::test::runTask;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

const QString devicePath = QStringLiteral("/v1/devices/apns");
const QString key = QStringLiteral("tw_pushtestkey0000000000");
const QByteArray tokenBytes = QByteArray::fromHex("00010fa0ff7b3c");
const QString tokenHex = QStringLiteral("00010fa0ff7b3c");

class PushRegistrationTest : public ::testing::Test {
protected:
    void SetUp() override { server.route("*", devicePath, FakeResponse::json(200, "{}")); }

    // A platform that can receive pushes, in the zone `zone` names.
    PushRegistration::Platform pushPlatform() {
        PushRegistration::Platform platform;
        platform.environment = [] { return std::optional<QString>(QStringLiteral("development")); };
        platform.requestToken = [this] { ++tokenRequests; };
        platform.timeZoneID = [this] { return zone; };
        return platform;
    }
    PushRegistration::Services services() {
        PushRegistration::Services result;
        result.defaults = &defaults;
        result.log = &log;
        result.session = &session;
        result.apiBaseURL = [this] { return server.url().toString(); };
        return result;
    }
    std::unique_ptr<PushRegistration> makeRegistration(PushRegistration::Platform platform) {
        return std::make_unique<PushRegistration>(std::move(platform), services());
    }

    qsizetype loggedCount(const QString &line) const {
        qsizetype count = 0;
        for (const DebugLog::Entry &entry : log.entries()) {
            count += entry.message == line ? 1 : 0;
        }
        return count;
    }
    static void settle() {
        QEventLoop loop;
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
    }
    static json body(const RecordedRequest &request) { return json::parse(request.body.toStdString()); }
    static bool callsInFlight(const PushRegistration &registration) {
        return !registration.findChildren<APIClient *>().isEmpty();
    }

    TempHome home;
    FakeHttpServer server;
    QNetworkAccessManager session;
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    QString zone = QStringLiteral("Europe/Berlin");
    int tokenRequests = 0;
};

// --- without a push service ---------------------------------------------------------------------------------

TEST_F(PushRegistrationTest, WithoutPushTheMissingEntitlementLineIsLoggedOnce) {
    const auto registration = makeRegistration({});
    const QString line = QString::fromLatin1(PushRegistration::missingEntitlementLine);
    EXPECT_EQ(line, QStringLiteral("Push not set up in this build; invites and messages arrive by poll"));
    EXPECT_FALSE(registration->loggedMissingEntitlement());

    for (const QString &started : {key, QStringLiteral("tw_second"), QStringLiteral("tw_third")}) {
        registration->start(started);
        EXPECT_EQ(registration->apiKey(), started) << "every start keeps its key";
    }
    EXPECT_EQ(loggedCount(line), 1);
    EXPECT_TRUE(registration->loggedMissingEntitlement());
    EXPECT_EQ(registration->apsEnvironment(), std::nullopt);
    EXPECT_EQ(registration->deviceRequest(tokenHex), std::nullopt);
}

TEST_F(PushRegistrationTest, WithoutPushNoDeviceCallIsEverMade) {
    const auto registration = makeRegistration({});
    registration->start(key);
    // Even a token handed over by hand sends nothing: there is no environment to register for.
    registration->didRegister(tokenBytes);
    EXPECT_EQ(registration->token(), tokenHex);
    EXPECT_FALSE(registration->updateRegistration());
    registration->timeZoneChanged();
    runTask(registration->unregister(key));
    EXPECT_FALSE(callsInFlight(*registration));
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PushRegistrationTest, TheDefaultPlatformIsTheNullOne) {
    PushRegistration registration(PushRegistration::Platform{}, services());
    EXPECT_EQ(registration.apsEnvironment(), std::nullopt);
    EXPECT_EQ(registration.apiKey(), std::nullopt);
    EXPECT_EQ(registration.token(), std::nullopt);
}

// --- with a push platform -----------------------------------------------------------------------------------

TEST_F(PushRegistrationTest, StartAsksForATokenEveryTimeAndLogsNothing) {
    const auto registration = makeRegistration(pushPlatform());
    registration->start(key);
    registration->start(key);
    EXPECT_EQ(tokenRequests, 2);
    EXPECT_EQ(loggedCount(QString::fromLatin1(PushRegistration::missingEntitlementLine)), 0);
    EXPECT_FALSE(registration->loggedMissingEntitlement());
}

TEST_F(PushRegistrationTest, ATokenIsKeptLoggedShortAndRegistered) {
    const auto registration = makeRegistration(pushPlatform());
    registration->start(key);
    registration->didRegister(tokenBytes);

    EXPECT_EQ(registration->token(), tokenHex);
    EXPECT_EQ(loggedCount(QStringLiteral("Push registered (token \u2026ff7b3c)")), 1);
    ASSERT_TRUE(server.waitForRequests(1));
    const RecordedRequest &put = server.requests().at(0);
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.path, devicePath);
    EXPECT_EQ(put.header("x-api-key"), key.toUtf8());
    EXPECT_EQ(body(put), (json{{"token", tokenHex.toStdString()},
                               {"environment", "development"},
                               {"time_zone", "Europe/Berlin"},
                               {"town_alerts", true}}));
    ASSERT_TRUE(waitUntil([&] { return !callsInFlight(*registration); }));
    for (const DebugLog::Entry &entry : log.entries()) {
        EXPECT_FALSE(entry.message.contains(tokenHex)) << "the whole token never reaches the log";
    }
}

TEST_F(PushRegistrationTest, TownAlertsFollowTheSwitch) {
    const auto registration = makeRegistration(pushPlatform());
    struct Case {
        QVariant stored;
        bool expected;
    };
    for (const Case &c : {Case{QVariant(), true}, Case{QVariant(false), false}, Case{QVariant(true), true},
                          Case{QVariant(QStringLiteral("false")), true}, Case{QVariant(qint64(0)), true}}) {
        defaults.setValue(QStringLiteral("townInvitesEnabled"), c.stored);
        const auto request = registration->deviceRequest(tokenHex);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->townAlerts, c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(tarnwick::TownInviteNotifier::isEnabled(defaults), c.expected);
    }
}

TEST_F(PushRegistrationTest, ATokenBeforeAnyKeyIsKeptAndSentLater) {
    const auto registration = makeRegistration(pushPlatform());
    registration->didRegister(tokenBytes);
    EXPECT_EQ(registration->token(), tokenHex);
    EXPECT_FALSE(callsInFlight(*registration));
    EXPECT_FALSE(registration->updateRegistration()) << "no key yet";

    registration->start(key);
    defaults.setValue(QStringLiteral("townInvitesEnabled"), false);
    EXPECT_TRUE(registration->updateRegistration());
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests().at(0).method, "PUT");
    EXPECT_EQ(body(server.requests().at(0))["town_alerts"], false);
    ASSERT_EQ(server.requests().size(), 1);
}

TEST_F(PushRegistrationTest, AnEmptyKeyAuthorisesNothing) {
    const auto registration = makeRegistration(pushPlatform());
    registration->start(QString());
    registration->didRegister(tokenBytes);
    EXPECT_FALSE(callsInFlight(*registration));
    EXPECT_FALSE(registration->updateRegistration());
    runTask(registration->unregister(QString()));
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PushRegistrationTest, ATimeZoneChangeSendsTheNewZone) {
    const auto registration = makeRegistration(pushPlatform());
    registration->timeZoneChanged(); // neither token nor key
    registration->start(key);
    registration->timeZoneChanged(); // a key, no token
    EXPECT_FALSE(callsInFlight(*registration));

    registration->didRegister(tokenBytes);
    ASSERT_TRUE(server.waitForRequests(1));
    zone = QStringLiteral("America/New_York");
    registration->timeZoneChanged();
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(body(server.requests().at(1))["time_zone"], "America/New_York");
}

TEST_F(PushRegistrationTest, TheSystemZoneIsUsedWhenThePlatformGivesNone) {
    PushRegistration::Platform platform = pushPlatform();
    platform.timeZoneID = {};
    const auto registration = makeRegistration(std::move(platform));
    const auto request = registration->deviceRequest(tokenHex);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->timeZone, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    EXPECT_FALSE(request->timeZone.isEmpty());
}

TEST_F(PushRegistrationTest, UnregisterWithoutATokenSendsNothing) {
    const auto registration = makeRegistration(pushPlatform());
    registration->start(key);
    runTask(registration->unregister(key));
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(PushRegistrationTest, UnregisterSendsDeleteWithTheGivenKeyAndAFreshBody) {
    const auto registration = makeRegistration(pushPlatform());
    registration->start(key);
    registration->didRegister(tokenBytes);
    ASSERT_TRUE(server.waitForRequests(1));

    zone = QStringLiteral("Asia/Tokyo");
    defaults.setValue(QStringLiteral("townInvitesEnabled"), false);
    const QString revoked = QStringLiteral("tw_keyabouttoberevoked");
    runTask(registration->unregister(revoked));
    ASSERT_EQ(server.requests().size(), 2);
    const RecordedRequest &removal = server.requests().at(1);
    EXPECT_EQ(removal.method, "DELETE");
    EXPECT_EQ(removal.path, devicePath);
    EXPECT_EQ(removal.header("x-api-key"), revoked.toUtf8());
    EXPECT_EQ(body(removal), (json{{"token", tokenHex.toStdString()},
                                   {"environment", "development"},
                                   {"time_zone", "Asia/Tokyo"},
                                   {"town_alerts", false}}));
    EXPECT_EQ(registration->token(), tokenHex) << "the token stays";
    EXPECT_EQ(registration->apiKey(), key) << "the held key stays";

    runTask(registration->unregister());
    ASSERT_EQ(server.requests().size(), 3);
    EXPECT_EQ(server.requests().at(2).header("x-api-key"), key.toUtf8()) << "no key given: the held one";
}

TEST_F(PushRegistrationTest, AFailedCallIsLoggedByTheClientAndNotRetried) {
    server.route("*", devicePath, FakeResponse::json(500, "{}"));
    const auto registration = makeRegistration(pushPlatform());
    registration->start(key);
    registration->didRegister(tokenBytes);
    ASSERT_TRUE(waitUntil([&] { return !callsInFlight(*registration); }));
    EXPECT_EQ(loggedCount(QStringLiteral("Failed PUT /v1/devices/apns: 500 Server Error on /v1/devices/apns")), 1);

    EXPECT_NO_THROW(runTask(registration->unregister()));
    EXPECT_EQ(loggedCount(QStringLiteral("Failed DELETE /v1/devices/apns: 500 Server Error on /v1/devices/apns")), 1);
    settle();
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(registration->token(), tokenHex);
}

TEST_F(PushRegistrationTest, AnUnreachableServiceEndsTheCallQuietly) {
    PushRegistration::Services unreachable = services();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    unreachable.apiBaseURL = [port] { return QStringLiteral("http://127.0.0.1:%1").arg(port); };
    PushRegistration registration(pushPlatform(), unreachable);
    registration.start(key);
    registration.didRegister(tokenBytes);
    EXPECT_NO_THROW(runTask(registration.unregister()));
    ASSERT_TRUE(waitUntil([&] { return !callsInFlight(registration); }));
}

TEST_F(PushRegistrationTest, DestroyingTheRegistrationEndsItsCalls) {
    FakeResponse slow = FakeResponse::json(200, "{}");
    slow.delay = 5s;
    server.route("*", devicePath, slow);
    auto registration = makeRegistration(pushPlatform());
    registration->start(key);
    registration->didRegister(tokenBytes);
    ASSERT_TRUE(server.waitForRequests(1));

    auto pending = std::make_shared<bool>(true);
    auto waiter = [](PushRegistration *target, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
        co_await target->unregister();
        *flag = false;
    }(registration.get(), pending);
    ASSERT_TRUE(server.waitForRequests(2));
    registration.reset();
    EXPECT_FALSE(*pending) << "the awaited withdrawal ended with the registration";
}

// --- payload readers ----------------------------------------------------------------------------------------

TEST(PushRegistrationHexToken, TwoLowerCaseDigitsPerByte) {
    const QByteArray bytes = QByteArray::fromHex("000f10abff");
    EXPECT_EQ(PushRegistration::hexToken(bytes),
              (QStringList{QStringLiteral("00"), QStringLiteral("0f"), QStringLiteral("10"), QStringLiteral("ab"),
                           QStringLiteral("ff")}));
    EXPECT_TRUE(PushRegistration::hexToken(QByteArray()).isEmpty());

    QByteArray every(256, '\0');
    for (int byte = 0; byte < 256; ++byte) {
        every[byte] = static_cast<char>(byte);
    }
    const QString joined = PushRegistration::hexToken(every).join(QString());
    EXPECT_EQ(joined.size(), 512);
    EXPECT_EQ(joined, QString::fromLatin1(every.toHex()));
}

struct ClearCase {
    std::string name;
    QVariantMap payload;
    std::optional<QStringList> expected;
};

void PrintTo(const ClearCase &value, std::ostream *out) {
    *out << value.name;
}

const ClearCase clearCases[] = {
    {"stringsAndNumbers",
     {{"town_clear", QVariantList{QStringLiteral("inv-1"), 42, qlonglong(9007199254740993LL), qulonglong(7)}}},
     QStringList{QStringLiteral("inv-1"), QStringLiteral("42"), QStringLiteral("9007199254740993"),
                 QStringLiteral("7")}},
    {"stringsTakenAsTheyAre",
     {{"town_clear", QVariantList{QStringLiteral(" a "), QString()}}},
     QStringList{QStringLiteral(" a "), QString()}},
    {"fractionalNumbers",
     {{"town_clear", QVariantList{2.5, 12.0, -3}}},
     QStringList{QStringLiteral("2.5"), QStringLiteral("12"), QStringLiteral("-3")}},
    {"otherElementsSkipped",
     {{"town_clear",
       QVariantList{true, QVariant(), QVariantMap{{"id", 1}}, QVariantList{QStringLiteral("x")}, QByteArray("bytes"),
                    QStringLiteral("kept"), std::numeric_limits<double>::quiet_NaN()}}},
     QStringList{QStringLiteral("kept")}},
    {"emptyList", {{"town_clear", QVariantList{}}}, QStringList{}},
    {"stringList",
     {{"town_clear", QStringList{QStringLiteral("a"), QStringLiteral("b")}}},
     QStringList{QStringLiteral("a"), QStringLiteral("b")}},
    {"singleString", {{"town_clear", QStringLiteral("inv-1")}}, std::nullopt},
    {"number", {{"town_clear", 5}}, std::nullopt},
    {"dictionary", {{"town_clear", QVariantMap{{"a", 1}}}}, std::nullopt},
    {"nullValue", {{"town_clear", QVariant()}}, std::nullopt},
    {"missing", {{"type", QStringLiteral("bell")}}, std::nullopt},
};

class TownClearIDs : public ::testing::TestWithParam<ClearCase> {};

TEST_P(TownClearIDs, Reads) {
    EXPECT_EQ(PushRegistration::townClearIDs(GetParam().payload), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Payloads, TownClearIDs, ::testing::ValuesIn(clearCases),
                         [](const auto &testInfo) { return testInfo.param.name; });

} // namespace
