/*
 * Feeds push payloads to PushHandler and checks which targets it calls, with which values and in
 * what order. In the first fixture the targets are recorders that share one log, and push() runs
 * the handler, checks that the deferred work has not started and then spins the event loop so that
 * it can. A payload is handled as one kind: a town_clear list wins over the type, and a
 * message-state, bell or reaction type wins over an invite id. The last fixture connects the
 * targets to a real PollingService and a local HTTP server, to show what the pushes do to the
 * counts.
 */
#include "app/PushHandler.h"

#include "inbox/PushRegistration.h"
#include "platform/Clock.h"
#include "platform/IdleTime.h"
#include "platform/Preferences.h"
#include "quota/PollingService.h"
#include "service/APIClient.h"
#include "service/ClientPolicyService.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "usage/ActivityMonitor.h"

#include "FakeHttpServer.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using tarnwick::ActivityMonitor;
using tarnwick::APIClient;
using tarnwick::ClientPolicyService;
using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::PollingService;
using tarnwick::PushHandler;
using tarnwick::PushRegistration;
using tarnwick::PushTargets;
using tarnwick::TownInvite;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Preferences;
using tarnwick::test::FakeHttpServer;
using tarnwick::test::FakeResponse;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

// Everything the handler hands on, in the order it did.
struct Calls {
    // Target names in call order. The lists below keep the values but cannot show the order
    // between different targets, so the tests of order and precedence compare this one.
    std::vector<std::string> log;
    std::vector<QStringList> townBanners;
    std::vector<QStringList> shownInvites;
    std::vector<QString> messageBanners;
    std::vector<qint64> messagesUnread;
    std::vector<qint64> unreadNotifications;
    std::vector<QString> admitted;
    int refreshes = 0;
    int inFlightReads = 0;
};

class PushHandlerTest : public ::testing::Test {
protected:
    // A target that writes `name` to the log and keeps what it was given in `given`.
    template <typename Value> std::function<void(Value)> noting(std::string name, std::vector<Value> &given) {
        // The closure refers to a list inside calls. Resetting with calls = {} assigns to the same
        // object, so closures made earlier stay valid and write into the emptied lists.
        return [this, name = std::move(name), &given](Value value) {
            calls.log.push_back(name);
            given.push_back(std::move(value));
        };
    }

    // The closures capture this, so the result must not outlive the fixture.
    PushTargets targets() {
        PushTargets result;
        result.removeTownBanners = noting("townBanners", calls.townBanners);
        // The ids are noted as a copy because they are needed again to shrink invites. A test can
        // thus check both the call and its effect on the list.
        result.removeShownInvites = [this, note = noting("shownInvites", calls.shownInvites)](QStringList ids) {
            note(ids);
            PushHandler::removeInvites(invites, ids);
        };
        result.removeMessageBanners = noting("messageBanners", calls.messageBanners);
        result.setMessagesUnread = noting("messagesUnread", calls.messagesUnread);
        // Reads the field when the handler asks, not when the targets are built.
        result.markReadsInFlight = [this] {
            ++calls.inFlightReads;
            return markReadsInFlight;
        };
        result.setUnreadNotificationCount = noting("unreadNotifications", calls.unreadNotifications);
        result.admitPushed = [note = noting("admitPushed", calls.admitted)](QString inviteId) {
            // The answer is false, yet the tests still expect the refresh afterwards, so it must
            // not depend on the invite being admitted.
            note(std::move(inviteId));
            return false;
        };
        result.refreshNotificationCounts = [this] {
            calls.log.push_back("refresh");
            ++calls.refreshes;
        };
        return result;
    }

    // Handles `payload`, then lets the queued work run.
    void push(const QVariantMap &payload) { push(payload, targets()); }
    void push(const QVariantMap &payload, const PushTargets &given) {
        PushHandler::handlePush(payload, given);
        // This holds only if calls is empty on entry, so a test that pushes twice has to reset
        // calls in between.
        EXPECT_EQ(calls.refreshes, 0) << "the count refresh is started later, never inside the handler";
        EXPECT_TRUE(calls.messageBanners.empty()) << "the banner removal is started later";
        drain();
    }
    // Gives queued calls and zero timers 20 ms of event loop to run. Nothing deferred can happen
    // before this, since the tests do not otherwise return to the loop.
    static void drain() {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }

    static TownInvite invite(const QString &inviteId) {
        TownInvite result;
        // The row id differs from the invite id on purpose: for "a" it is "row-a". Code that
        // matched on the wrong field would remove nothing and fail the tests.
        result.id = QStringLiteral("row-") + inviteId;
        result.inviteId = inviteId;
        return result;
    }
    static std::vector<QString> inviteIds(const std::vector<TownInvite> &list) {
        std::vector<QString> ids;
        for (const TownInvite &item : list) {
            ids.push_back(item.inviteId);
        }
        return ids;
    }

    Calls calls;
    qint64 markReadsInFlight = 0;
    std::vector<TownInvite> invites{invite(QStringLiteral("a")), invite(QStringLiteral("b")),
                                    invite(QStringLiteral("c"))};
};

// --- town invites to clear ----------------------------------------------------------------------------------

TEST_F(PushHandlerTest, TownClearRemovesBannersAndShownInvitesKeepingOrder) {
    // The list mixes a string and a number. The 7 is handed on as "7", which matches no invite,
    // while "b" is taken out of the list.
    push({{"town_clear", QVariantList{QStringLiteral("b"), 7}}});
    ASSERT_EQ(calls.townBanners.size(), 1u);
    EXPECT_EQ(calls.townBanners[0], (QStringList{QStringLiteral("b"), QStringLiteral("7")}));
    ASSERT_EQ(calls.shownInvites.size(), 1u);
    EXPECT_EQ(calls.shownInvites[0], calls.townBanners[0]);
    EXPECT_EQ(inviteIds(invites), (std::vector<QString>{QStringLiteral("a"), QStringLiteral("c")}));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"townBanners", "shownInvites", "refresh"}));
}

TEST_F(PushHandlerTest, AnEmptyTownClearOnlyRefreshesAndSkipsEveryOtherKind) {
    // The list being there decides the kind, even when it is empty. The dm_read, its count and the
    // invite id are therefore ignored, and the town targets are not called with an empty list.
    push({{"town_clear", QVariantList{}},
          {"type", QStringLiteral("dm_read")},
          {"thread_id", QStringLiteral("t1")},
          {"unread", 3},
          {"invite_id", QStringLiteral("inv-9")}});
    EXPECT_EQ(calls.log, (std::vector<std::string>{"refresh"}));
    EXPECT_EQ(invites.size(), 3u);
}

TEST_F(PushHandlerTest, ATownClearBeatsEveryOtherKind) {
    for (const QString &type : {QStringLiteral("dm_count"), QStringLiteral("bell"), QStringLiteral("reaction")}) {
        calls = {};
        // No invite is called "zz", yet both town targets are still called: the handler passes the
        // ids on without looking them up.
        push({{"town_clear", QVariantList{QStringLiteral("zz")}},
              {"type", type},
              {"unread", 3},
              {"invite_id", QStringLiteral("inv-9")}});
        EXPECT_EQ(calls.log, (std::vector<std::string>{"townBanners", "shownInvites", "refresh"}))
            << type.toStdString();
    }
}

TEST_F(PushHandlerTest, ATownClearOfAnUnknownInviteLeavesTheListAlone) {
    push({{"town_clear", QVariantList{QStringLiteral("nobody")}}});
    EXPECT_EQ(inviteIds(invites),
              (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST_F(PushHandlerTest, ANonListTownClearIsNoTownClear) {
    // The string names an invite that is in the list, so reading it as a list of one would remove
    // "a" and fail the size check. Instead the payload falls through to its type.
    push({{"town_clear", QStringLiteral("a")}, {"type", QStringLiteral("dm_count")}, {"unread", 2}});
    EXPECT_EQ(calls.log, (std::vector<std::string>{"messagesUnread", "refresh"}));
    EXPECT_EQ(invites.size(), 3u);
}

TEST_F(PushHandlerTest, WithoutABundleIdentifierNoBannerIsTouched) {
    PushTargets given = targets();
    // The flag stops the two banner targets alone. The invite list and the unread count are the
    // app's own state and still change.
    given.hasBundleIdentifier = false;
    push({{"town_clear", QVariantList{QStringLiteral("a")}}}, given);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"shownInvites", "refresh"}));

    calls = {};
    push({{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral("t1")}, {"unread", 0}}, given);
    EXPECT_EQ(calls.log, (std::vector<std::string>{"messagesUnread", "refresh"}));
}

// --- message state ------------------------------------------------------------------------------------------

TEST_F(PushHandlerTest, ADmCountSetsTheCountAndRemovesNoBanner) {
    // The thread id is there to be ignored: it leads to a banner removal for dm_read, not for
    // dm_count.
    push({{"type", QStringLiteral("dm_count")}, {"thread_id", QStringLiteral("t1")}, {"unread", 3}});
    EXPECT_EQ(calls.messagesUnread, (std::vector<qint64>{3}));
    EXPECT_TRUE(calls.messageBanners.empty());
    EXPECT_EQ(calls.log, (std::vector<std::string>{"messagesUnread", "refresh"}));
}

TEST_F(PushHandlerTest, ADmReadRemovesThatThreadsBannersLaterAndSetsTheCount) {
    // The thread id arrives with white space around it and must be trimmed to "t1".
    push({{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral("  t1\n")}, {"unread", 0}});
    EXPECT_EQ(calls.messageBanners, (std::vector<QString>{QStringLiteral("t1")}));
    EXPECT_EQ(calls.messagesUnread, (std::vector<qint64>{0}));
    // The count is set inside the handler, while the banner removal and the refresh are queued in
    // that order.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"messagesUnread", "messageBanners", "refresh"}));
}

TEST_F(PushHandlerTest, ADmReadWithoutAThreadOrCountDoesOnlyWhatItCarries) {
    // A thread id of blanks trims to nothing and 2.0 is a double, not an integer, so neither part
    // is usable and the refresh alone remains.
    push({{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral("  ")}, {"unread", 2.0}});
    EXPECT_EQ(calls.log, (std::vector<std::string>{"refresh"}));
    calls = {};
    push({{"type", QStringLiteral("dm_read")}, {"unread", 4}});
    EXPECT_EQ(calls.log, (std::vector<std::string>{"messagesUnread", "refresh"}));
}

TEST_F(PushHandlerTest, AMessageStatePushIsNeverReadAsAnInvite) {
    // Without a count there is nothing to set, but the type has already settled the kind, so the
    // invite id is not looked at.
    push({{"type", QStringLiteral("dm_count")}, {"invite_id", QStringLiteral("inv-1")}});
    EXPECT_EQ(calls.log, (std::vector<std::string>{"refresh"}));
}

// --- bell and reaction counts -------------------------------------------------------------------------------

class BellKinds : public PushHandlerTest, public ::testing::WithParamInterface<const char *> {};

TEST_P(BellKinds, APositiveCountWaitsForMarkReadsInFlight) {
    // With a mark-read under way, applying the 5 could bring back a count that is just being
    // cleared, so it is left to the refresh.
    markReadsInFlight = 1;
    push({{"type", QString::fromLatin1(GetParam())}, {"unread", 5}});
    EXPECT_TRUE(calls.unreadNotifications.empty());
    EXPECT_EQ(calls.log, (std::vector<std::string>{"refresh"}));

    calls = {};
    // A zero cannot bring anything back, so it need not wait although the mark-read is still in
    // flight.
    push({{"type", QString::fromLatin1(GetParam())}, {"unread", 0}});
    EXPECT_EQ(calls.unreadNotifications, (std::vector<qint64>{0})) << "0 is applied at once";

    calls = {};
    markReadsInFlight = 0;
    push({{"type", QString::fromLatin1(GetParam())}, {"unread", 5}});
    EXPECT_EQ(calls.unreadNotifications, (std::vector<qint64>{5}));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"unreadNotifications", "refresh"}));

    calls = {};
    // Shows that the test is for more than zero and not for other than zero: -2 must not hold the
    // count back.
    markReadsInFlight = -2;
    push({{"type", QString::fromLatin1(GetParam())}, {"unread", 6}});
    EXPECT_EQ(calls.unreadNotifications, (std::vector<qint64>{6})) << "a counter below zero counts as none";
}

TEST_P(BellKinds, WithoutAUsableCountOnlyTheCountsRefresh) {
    // The invalid QVariant stands for a missing key. Qt could convert true, 3.0 and "3" to a
    // number, so these rows show that the stored type counts. The other two are out of range: -1
    // is below zero and 2147483648 is one more than a 32-bit int can hold.
    for (const QVariant &unread : {QVariant(), QVariant(true), QVariant(3.0), QVariant(-1),
                                   QVariant(qlonglong(2147483648LL)), QVariant(QStringLiteral("3"))}) {
        calls = {};
        // The invite id shows that a bell or reaction without a usable count does not fall back to
        // being an invite.
        QVariantMap payload{{"type", QString::fromLatin1(GetParam())}, {"invite_id", QStringLiteral("inv-1")}};
        if (unread.isValid()) {
            payload.insert(QStringLiteral("unread"), unread);
        }
        push(payload);
        EXPECT_EQ(calls.log, (std::vector<std::string>{"refresh"})) << unread.toString().toStdString();
    }
}

// Runs both tests above once per type, so the two types are held to the same rules.
INSTANTIATE_TEST_SUITE_P(Types, BellKinds, ::testing::Values("bell", "reaction"));

// --- invites ------------------------------------------------------------------------------------------------

TEST_F(PushHandlerTest, APushedInviteGoesToThePacing) {
    push({{"invite_id", QStringLiteral("inv-1")}});
    EXPECT_EQ(calls.admitted, (std::vector<QString>{QStringLiteral("inv-1")}));
    EXPECT_EQ(calls.log, (std::vector<std::string>{"admitPushed", "refresh"}));

    calls = {};
    // "dm" is not one of the types the handler acts on, so the invite id decides.
    push({{"type", QStringLiteral("dm")}, {"invite_id", QStringLiteral("inv-2")}});
    EXPECT_EQ(calls.admitted, (std::vector<QString>{QStringLiteral("inv-2")})) << "a plain message type is no kind";
}

TEST_F(PushHandlerTest, PushesOfNoKindOnlyRefreshTheCounts) {
    // An invite id must be a non-empty string: 12 is not turned into "12", unlike a number inside
    // a town_clear list. A type that is not a string counts as none, an unread count without a
    // known type sets nothing, and a thread id under "dm" removes no banner.
    const QVariantMap payloads[] = {
        {{"invite_id", QString()}},
        {{"invite_id", 12}},
        {{"invite_id", QByteArray("inv")}},
        {{"type", QStringLiteral("dm")}, {"thread_id", QStringLiteral("t1")}},
        {{"type", 5}, {"unread", 1}},
        {{"unread", 1}},
        {},
    };
    for (const QVariantMap &payload : payloads) {
        calls = {};
        push(payload);
        EXPECT_EQ(calls.log, (std::vector<std::string>{"refresh"}));
    }
}

TEST_F(PushHandlerTest, EveryPushEndsWithOneRefresh) {
    const QVariantMap payloads[] = {
        {{"town_clear", QVariantList{QStringLiteral("a")}}},
        {{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral("t")}, {"unread", 1}},
        {{"type", QStringLiteral("dm_count")}, {"unread", 1}},
        {{"type", QStringLiteral("bell")}, {"unread", 1}},
        {{"type", QStringLiteral("reaction")}, {"unread", 1}},
        {{"invite_id", QStringLiteral("i")}},
        {},
    };
    for (const QVariantMap &payload : payloads) {
        calls = {};
        push(payload);
        // Counted as well as checked for its place, since a log that ends in a refresh could still
        // hold two.
        EXPECT_EQ(calls.refreshes, 1);
        ASSERT_FALSE(calls.log.empty());
        EXPECT_EQ(calls.log.back(), "refresh") << "the refresh comes last";
    }
}

TEST_F(PushHandlerTest, UnsetTargetsAreSkipped) {
    // The targets here are empty std::function objects, and calling one throws
    // std::bad_function_call, so the handler has to test each before use.
    EXPECT_NO_FATAL_FAILURE(push({{"town_clear", QVariantList{QStringLiteral("a")}}}, PushTargets{}));
    EXPECT_NO_FATAL_FAILURE(
        push({{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral("t")}}, PushTargets{}));
    PushTargets onlyCount;
    onlyCount.setUnreadNotificationCount = [this](qint64 count) { calls.unreadNotifications.push_back(count); };
    push({{"type", QStringLiteral("bell")}, {"unread", 2}}, onlyCount);
    EXPECT_EQ(calls.unreadNotifications, (std::vector<qint64>{2})) << "no in-flight counter: none in flight";
}

TEST_F(PushHandlerTest, LaterWorkIsDroppedWhenItsContextIsGone) {
    auto context = std::make_unique<QObject>();
    PushTargets given = targets();
    given.context = context.get();
    // Called directly because push() would run the event loop before the context could be
    // destroyed.
    PushHandler::handlePush({{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral("t1")}}, given);
    // The order matters: the context goes while the banner removal and the refresh are still
    // queued, and they must go with it.
    context.reset();
    drain();
    EXPECT_TRUE(calls.messageBanners.empty());
    EXPECT_EQ(calls.refreshes, 0);

    context = std::make_unique<QObject>();
    // The old pointer dangles after the reset, so it has to be set again. The same payload with a
    // living context then shows that the missing context was what stopped the work.
    given.context = context.get();
    push({{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral("t1")}}, given);
    EXPECT_EQ(calls.messageBanners.size(), 1u);
    EXPECT_EQ(calls.refreshes, 1);
}

// --- the invite list helper ---------------------------------------------------------------------------------

TEST_F(PushHandlerTest, RemoveInvitesKeepsTheOrderOfTheRest) {
    // "a" is in the list twice and both must go, while "x" matches nothing and is ignored. The
    // answer is true as soon as one invite was removed.
    std::vector<TownInvite> list{invite(QStringLiteral("a")), invite(QStringLiteral("b")), invite(QStringLiteral("a")),
                                 invite(QStringLiteral("c")), invite(QStringLiteral("d"))};
    EXPECT_TRUE(PushHandler::removeInvites(list, {QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("x")}));
    EXPECT_EQ(inviteIds(list), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("d")}));

    // False tells the caller that the list is unchanged, whether the ids are unknown or there are
    // none.
    EXPECT_FALSE(PushHandler::removeInvites(list, {QStringLiteral("x")}));
    EXPECT_FALSE(PushHandler::removeInvites(list, {}));
    EXPECT_EQ(inviteIds(list), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("d")}));

    // The row id is not the invite id.
    EXPECT_FALSE(PushHandler::removeInvites(list, {QStringLiteral("row-b")}));

    std::vector<TownInvite> empty;
    EXPECT_FALSE(PushHandler::removeInvites(empty, {QStringLiteral("a")}));
    EXPECT_TRUE(PushHandler::removeInvites(list, {QStringLiteral("b"), QStringLiteral("d")}));
    EXPECT_TRUE(list.empty());
}

// --- registration hooks -------------------------------------------------------------------------------------

TEST(PushRegistrationHooks, AFailureIsLoggedAndNothingElse) {
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    PushHandler::didFailToRegister(QStringLiteral("no valid push environment"), log);
    // Exactly one entry: a second one would mean that the handler did more than report the
    // failure.
    ASSERT_EQ(log.entries().size(), 1);
    EXPECT_EQ(log.entries().at(0).message, QStringLiteral("Push registration failed: no valid push environment"));
}

TEST(PushRegistrationHooks, ATokenGoesToTheRegistration) {
    TempHome home;
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    QNetworkAccessManager session;
    PushRegistration::Services services;
    // Services holds plain pointers, so the objects behind them are declared before the
    // registration and outlive it.
    services.defaults = &defaults;
    services.log = &log;
    services.session = &session;
    services.apiBaseURL = [] { return QStringLiteral("http://127.0.0.1:9"); };
    PushRegistration registration({}, services);

    // The four raw bytes become eight lower-case hex digits, which is the form the registration
    // keeps.
    PushHandler::didRegisterForRemoteNotifications(registration, QByteArray::fromHex("a1b2c3d4"));
    EXPECT_EQ(registration.token(), QStringLiteral("a1b2c3d4"));
    ASSERT_FALSE(log.entries().isEmpty());
    EXPECT_EQ(log.entries().back().message, QStringLiteral("Push registered (token \u2026b2c3d4)"));
}

// --- wired to the polling service ---------------------------------------------------------------------------

class SetIdleTime : public tarnwick::platform::IdleTime {
public:
    // Answers that there is no reading, so the tests do not depend on when someone last touched
    // the machine.
    std::optional<double> secondsSinceLastInput() override { return std::nullopt; }
};

class PushToPollingTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto client = std::make_unique<APIClient>(server.url().toString(), QStringLiteral("tw_pollingkey"), &session);
        // The client is set up before the service takes it over; after the std::move below, this
        // pointer is null.
        client->setDebugLog(log);
        client->setScreensaverProbe([] { return std::optional<QString>(); });
        polling = std::make_unique<PollingService>(std::move(client), monitor, idle, &policy, clock);
        polling->setDebugLog(log);
        polling->setOnNoUnreadMessages([this] { ++noUnreadMessages; });
        polling->setOnNoUnreadNotifications([this] { ++noUnreadNotifications; });
        // The fetched counts, 2 and 4, differ from the pushed ones, so a test can tell whether a
        // value came from the push or from the server.
        server.route("GET", QStringLiteral("/v1/notifications/count"),
                     FakeResponse::json(200, "{\"unread\": 2, \"messages_unread\": 4}"));
    }

    PushTargets targets() {
        PushTargets result;
        // Ties the deferred refresh to the service, so it is dropped if the service is destroyed
        // first.
        result.context = polling.get();
        result.setMessagesUnread = [this](qint64 count) { polling->setMessagesUnread(count); };
        result.setUnreadNotificationCount = [this](qint64 count) { polling->setUnreadNotificationCount(count); };
        result.markReadsInFlight = [this] { return polling->markReadsInFlight(); };
        result.refreshNotificationCounts = [this] { polling->refreshNotificationCounts(); };
        return result;
    }
    // Counts the requests that have reached this path so far, so a zero straight after the handler
    // means that the refresh has not started.
    qsizetype countRequests() const { return server.requestsTo(QStringLiteral("/v1/notifications/count")).size(); }

    TempHome home;
    FakeHttpServer server;
    QNetworkAccessManager session;
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    // Declared before the monitor, which is built with it.
    SetIdleTime idle;
    ActivityMonitor monitor{ActivityMonitor::defaultIdleThreshold, idle};
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};
    ClientPolicyService policy{defaults, ClientPolicyService::defaultStorageKey()};
    ManualClock clock{QDateTime(QDate(2024, 5, 2), QTime(12, 0), Qt::UTC)};
    // Declared after the session, log, idle source, monitor, policy and clock it was given, so it
    // is destroyed before them.
    std::unique_ptr<PollingService> polling;
    int noUnreadMessages = 0;
    int noUnreadNotifications = 0;
};

TEST_F(PushToPollingTest, ADmReadOfZeroClearsMessagesAndTheCountsAreFetchedOnce) {
    // Starts above zero so that the pushed 0 is a real change and brings the no-unread callback.
    polling->setMessagesUnread(5);
    PushHandler::handlePush({{"type", QStringLiteral("dm_read")}, {"thread_id", QStringLiteral("t1")}, {"unread", 0}},
                            targets());
    EXPECT_EQ(polling->messagesUnread(), 0);
    EXPECT_EQ(noUnreadMessages, 1);
    EXPECT_EQ(countRequests(), 0) << "the refresh starts after the handler returned";
    ASSERT_TRUE(server.waitForRequests(1));
    // The 4 can only come from the server's answer, so reaching it shows that the fetch replaced
    // the pushed 0.
    ASSERT_TRUE(waitUntil([&] { return polling->messagesUnread() == 4; }));
    EXPECT_EQ(countRequests(), 1);
}

TEST_F(PushToPollingTest, ABellDuringAMarkAllReadLeavesTheCountAlone) {
    polling->setUnreadNotificationCount(0);
    // Setting the count to 0 just before may already have run the callback, so the counter starts
    // again from here.
    noUnreadNotifications = 0;
    polling->setMarkReadsInFlight(1);
    // The server now answers 0, so a refresh that finishes does not put a different unread count
    // in place.
    server.route("GET", QStringLiteral("/v1/notifications/count"), FakeResponse::json(200, "{\"unread\": 0}"));
    PushHandler::handlePush({{"type", QStringLiteral("bell")}, {"unread", 5}}, targets());
    // Read before the event loop runs, so the value shows what the handler did and not what a
    // refresh brought.
    EXPECT_EQ(polling->unreadNotificationCount(), 0);

    PushHandler::handlePush({{"type", QStringLiteral("reaction")}, {"unread", 0}}, targets());
    EXPECT_EQ(polling->unreadNotificationCount(), 0);
    // The count was already 0, so the callback runs because a zero was applied and not because the
    // value changed.
    EXPECT_EQ(noUnreadNotifications, 1) << "a count of 0 is applied at once";
    // Each of the two pushes queued a refresh of its own, so two requests are expected.
    ASSERT_TRUE(server.waitForRequests(2));
}

} // namespace
