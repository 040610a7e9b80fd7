/*
 * Checks how a ClientPolicyService holds a policy in memory, announces changes by a signal and
 * saves them as JSON in Preferences under a key. Tests apply policies and then compare current(),
 * the number of signals and the stored bytes. The constructor reads the stored value, so a restart
 * is played by building a second service over the same preferences, and a prepared value must be
 * stored before the service is built.
 */
#include "service/ClientPolicyService.h"
#include "platform/Preferences.h"

#include "TempHome.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QMetaProperty>

#include <memory>

using nlohmann::json;
using tarnwick::ClientPolicy;
using tarnwick::ClientPolicyLevel;
using tarnwick::ClientPolicyService;
using tarnwick::platform::Preferences;
using tarnwick::test::TempHome;

namespace {

// Has to equal defaultStorageKey(), which the first test compares with it.
const QString key = QStringLiteral("tarnwick.clientPolicy");

// Fills all three fields, so a test can alter one at a time and still have a policy that differs
// from the default.
const ClientPolicy blocked{ClientPolicyLevel::block, QStringLiteral("This version is no longer supported."),
                           QStringLiteral("https://tarnwick.example/download")};

class ClientPolicyServiceTest : public ::testing::Test {
protected:
    // Declared before defaults, whose path is taken from it; members are initialised in this
    // order.
    TempHome home;
    Preferences defaults{home.file(QStringLiteral(".config/Tarnwick/preferences.json"))};

    // Gives a null JSON value when no data is stored under the key, and throws when the bytes are
    // not JSON.
    json stored() const {
        const auto bytes = defaults.dataValue(key);
        return bytes ? json::parse(bytes->toStdString()) : json();
    }
};

// Counts the changes a service announces, and remembers the last one.
struct Observer {
    // The connection captures this and has no context object to end it. Keep the observer in
    // place, and apply nothing to the service after the observer is gone.
    explicit Observer(ClientPolicyService &service) {
        QObject::connect(&service, &ClientPolicyService::currentChanged, [this](const ClientPolicy &policy) {
            ++changes;
            last = policy;
        });
    }
    int changes = 0;
    ClientPolicy last;
};

} // namespace

TEST_F(ClientPolicyServiceTest, FirstLaunchStartsOkAndWritesNothing) {
    ClientPolicyService service(defaults, key);
    EXPECT_EQ(service.current(), ClientPolicy{});
    EXPECT_FALSE(service.current().message);
    EXPECT_FALSE(service.isBlocked());
    EXPECT_FALSE(defaults.contains(key));
    EXPECT_EQ(service.storageKey(), key);
    EXPECT_EQ(ClientPolicyService::defaultStorageKey(), key);
}

TEST_F(ClientPolicyServiceTest, ABlockIsAnnouncedOnceStoredAndInForceAfterARestart) {
    {
        // The inner block destroys this service before the next is built, so only the stored value
        // can carry the block over.
        ClientPolicyService service(defaults, key);
        Observer observer(service);
        service.apply(blocked);
        EXPECT_EQ(service.current(), blocked);
        EXPECT_TRUE(service.isBlocked());
        EXPECT_EQ(observer.changes, 1);
        EXPECT_EQ(observer.last, blocked);
        // Compared as parsed JSON, so key order and spacing do not matter.
        EXPECT_EQ(stored(), json::parse(R"({"level":"block","message":"This version is no longer supported.",)"
                                        R"("downloadUrl":"https://tarnwick.example/download"})"));
    }
    ClientPolicyService relaunched(defaults, key);
    EXPECT_EQ(relaunched.current(), blocked) << "in force before any poll";
    EXPECT_TRUE(relaunched.isBlocked());
}

TEST_F(ClientPolicyServiceTest, TheSamePolicyTwiceIsOneChangeAndOneWrite) {
    ClientPolicyService service(defaults, key);
    Observer observer(service);
    service.apply(blocked);
    ASSERT_EQ(observer.changes, 1);
    // A second write would replace this marker.
    defaults.setValue(key, QByteArray("marker"));
    // The comparison is with the policy in memory, not with the stored bytes: the marker differs
    // from blocked, yet nothing is written.
    service.apply(blocked);
    EXPECT_EQ(observer.changes, 1);
    EXPECT_EQ(defaults.dataValue(key), QByteArray("marker"));
}

TEST_F(ClientPolicyServiceTest, AnyFieldThatDiffersIsAChange) {
    ClientPolicyService service(defaults, key);
    service.apply(blocked);
    // Connected after the first apply(), so the block is not counted. Each later step changes one
    // field of the policy then in force: message, downloadUrl, level, giving 1, 2, 3.
    Observer observer(service);
    ClientPolicy otherMessage = blocked;
    otherMessage.message = QStringLiteral("Another sentence.");
    service.apply(otherMessage);
    EXPECT_EQ(observer.changes, 1);
    EXPECT_EQ(stored()["message"], "Another sentence.");

    ClientPolicy otherUrl = otherMessage;
    otherUrl.downloadUrl.reset();
    service.apply(otherUrl);
    EXPECT_EQ(observer.changes, 2);
    // An absent field loses its key instead of being stored as null.
    EXPECT_FALSE(stored().contains("downloadUrl"));

    ClientPolicy soft = otherUrl;
    soft.level = ClientPolicyLevel::soft;
    service.apply(soft);
    EXPECT_EQ(observer.changes, 3);
    EXPECT_EQ(stored()["level"], "soft");
    EXPECT_EQ(service.current(), soft);
}

TEST_F(ClientPolicyServiceTest, NoPolicyInAReplyReturnsToOk) {
    ClientPolicyService service(defaults, key);
    service.apply(blocked);
    Observer observer(service);
    // An empty optional counts as the default policy, so leaving the block is one change, and the
    // ok is written out instead of the key being removed.
    service.apply(std::nullopt);
    EXPECT_EQ(service.current(), ClientPolicy{});
    EXPECT_EQ(observer.changes, 1);
    EXPECT_EQ(stored(), json::parse(R"({"level":"ok"})")) << "no message and no downloadUrl key";
    service.apply(std::nullopt);
    EXPECT_EQ(observer.changes, 1);
    service.apply(ClientPolicy{});
    EXPECT_EQ(observer.changes, 1) << "absent and the default are the same policy";
}

TEST_F(ClientPolicyServiceTest, ADefaultPolicyAtFirstLaunchChangesNothing) {
    ClientPolicyService service(defaults, key);
    Observer observer(service);
    service.apply(std::nullopt);
    // The service already stands at ok, so there is neither a signal nor a write, unlike after a
    // block.
    EXPECT_EQ(observer.changes, 0);
    EXPECT_FALSE(defaults.contains(key));
}

TEST_F(ClientPolicyServiceTest, UnreadableStoredValuesStartOkAndStayUntouched) {
    // Covers broken JSON, a missing level, a level that is no string, empty data and values of
    // another type. None may make the constructor throw.
    const std::vector<QVariant> values = {
        QByteArray("not json"),
        QByteArray(R"({"message":"no level"})"),
        QByteArray(R"({"level":["block"]})"),
        QByteArray(),
        QString::fromLatin1(R"({"level":"block"})"), // a text, not data
        QVariant(true),
    };
    for (const QVariant &value : values) {
        SCOPED_TRACE(value.toString().toStdString());
        defaults.setValue(key, value);
        ClientPolicyService service(defaults, key);
        EXPECT_EQ(service.current(), ClientPolicy{});
        EXPECT_EQ(defaults.value(key), value);
    }
}

TEST_F(ClientPolicyServiceTest, UnknownStoredLevelsReadAsOk) {
    // Level names match by exact case: BLOCK does not block, although block would.
    for (const char *level : {"BLOCK", "Soft", "", "paused"}) {
        defaults.setValue(key, QByteArray::fromStdString(json{{"level", level}, {"message", "m"}}.dump()));
        ClientPolicyService service(defaults, key);
        // The message survives an unknown level, whereas a value without any level is dropped
        // whole.
        EXPECT_EQ(service.current(), (ClientPolicy{ClientPolicyLevel::ok, QStringLiteral("m"), std::nullopt})) << level;
    }
}

TEST_F(ClientPolicyServiceTest, UsesItsOwnKey) {
    ClientPolicyService other(defaults, QStringLiteral("elsewhere"));
    other.apply(blocked);
    EXPECT_FALSE(defaults.contains(key));
    EXPECT_TRUE(defaults.contains(QStringLiteral("elsewhere")));
    EXPECT_EQ(ClientPolicyService(defaults, key).current(), ClientPolicy{});
    EXPECT_EQ(ClientPolicyService::loadPersisted(defaults, QStringLiteral("elsewhere")), blocked);
    // An empty optional tells "nothing stored" apart from a stored ok, which current() alone
    // cannot do.
    EXPECT_EQ(ClientPolicyService::loadPersisted(defaults, key), std::nullopt);
}

TEST_F(ClientPolicyServiceTest, PublishesCurrentAsAPropertyWithANotifySignal) {
    ClientPolicyService service(defaults, key);
    const QMetaObject *meta = service.metaObject();
    // Looked up by name as a property binding would do it. An unknown name gives index -1 and an
    // invalid property, which the next check stops on.
    const QMetaProperty current = meta->property(meta->indexOfProperty("current"));
    ASSERT_TRUE(current.isValid());
    ASSERT_TRUE(current.hasNotifySignal());
    EXPECT_EQ(current.notifySignal().name(), QByteArray("currentChanged"));
    int notified = 0;
    QObject::connect(&service, &ClientPolicyService::currentChanged, [&] { ++notified; });
    service.apply(blocked);
    EXPECT_EQ(notified, 1);
    // value() returns a default policy when the type does not match, so comparing with blocked
    // also proves the property's type.
    EXPECT_EQ(service.property("current").value<ClientPolicy>(), blocked);
}
