// The keychain against a real gnome-keyring on the test's private session bus.
#include "platform/Keychain.h"

#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QDirIterator>
#include <QFile>

#include <chrono>
#include <optional>
#include <string>

using tarnwick::platform::Keychain;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using StringMap = QMap<QString, QString>;

// Every item goes into the same login keyring, so the "server" attribute alone tells these two
// services apart. Tests that save under both check that neither sees the other's items.
const QString serviceA = QStringLiteral("com.tarnwick.test");
const QString serviceB = QStringLiteral("com.tarnwick.other");

// Turns a status into readable text for failure messages. The switch has no default, which lets
// the compiler warn when an enumerator is added without a case; the final return covers only a
// value outside the enumeration.
std::string describe(Keychain::Status status) {
    switch (status) {
    case Keychain::Status::Ok:
        return "Ok";
    case Keychain::Status::NotFound:
        return "NotFound";
    case Keychain::Status::Unavailable:
        return "Unavailable";
    case Keychain::Status::Invalid:
        return "Invalid";
    }
    return "?";
}

// Talks to the Secret Service directly, past Keychain, so that tests can check the keyring's state
// independently. It blocks for up to 5 seconds. A failed call comes back as an error message, not
// an exception, so callers must look at the reply's type.
QDBusMessage secretsCall(const QString &path, const QString &interface, const QString &method,
                         const QVariantList &arguments) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), path, interface, method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
}

// The items the Secret Service holds for these attributes, straight from its API: unlocked, then locked.
std::pair<int, int> itemCount(const StringMap &attributes) {
    // Qt can only put a string map into a message once the type is registered. Without this the
    // search could not be sent. Registering it again on later calls does no harm.
    qDBusRegisterMetaType<StringMap>();
    const QDBusMessage reply =
        secretsCall(QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
                    QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // An error reply does not carry the two lists. The -1 equals no count a test expects, so a
    // failed search is never read as an empty keyring.
    if (reply.arguments().size() != 2) {
        return {-1, -1};
    }
    return {static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size()),
            static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size())};
}

// Counts unlocked items only, because it takes the first half of the pair. A locked item counts as
// 0 here, so this is for use while the login keyring is open.
int itemsFor(const QString &service, const QString &account) {
    return itemCount({{QStringLiteral("server"), service}, {QStringLiteral("user"), account}}).first;
}

// The failed assertion ends only this helper, not the test that called it, and it needs the void
// return type. Afterwards items still exist but itemCount reports them in its second number.
void lockLoginKeyring() {
    const QDBusMessage reply = secretsCall(
        QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("Lock"),
        {QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/collection/login")})});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// A program on the bus under well-known names that answers no call (a hung peer) or refuses every one.
class FakePeer : public QDBusVirtualObject {
public:
    enum class Mode { Silent, Refusing };
    // Each peer needs a connection name of its own: connectToBus hands back the existing
    // connection when the name is already in use, and the peer would then share it instead of
    // being a separate program to the bus.
    FakePeer(const QString &connectionName, const QStringList &names, Mode mode)
        : connectionName_(connectionName)
        , connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
        , mode_(mode) {
        // The object is registered before the names, so it is already there when the first call to
        // one of them arrives. SubPath makes it take calls to every path below the root as well,
        // whatever object a caller asks for.
        connection_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
        for (const QString &name : names) {
            // registerService stands first in the condition so that it runs for every name, even
            // after one has failed. If the first of two names is refused, the second is still
            // requested and the flag stays false.
            registered_ = connection_.registerService(name) && registered_;
        }
    }
    // The object leaves the connection before it is destroyed, so no message can reach a dead
    // peer. Dropping the connection by name lets a later test connect afresh under the same name.
    ~FakePeer() override {
        connection_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(connectionName_);
    }
    bool registered() const { return registered_; }
    int received() const { return received_; }
    QString introspect(const QString &) const override { return {}; }
    // Calls to any path, interface or method end up here and are counted before the mode is
    // considered. Returning true even without a reply is what makes a peer look hung: on false, Qt
    // would send an error reply itself.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        ++received_;
        if (mode_ == Mode::Refusing) {
            connection.send(message.createErrorReply(QDBusError::AccessDenied, QStringLiteral("Refused by the test")));
        }
        return true; // taken; a silent peer leaves it without a reply
    }

private:
    QString connectionName_;
    QDBusConnection connection_;
    Mode mode_;
    // Starts as true because the constructor can only turn it false; one failed name is enough.
    bool registered_ = true;
    int received_ = 0;
};

// Stands in for the keyring's password prompter, so that no test ever shows one (on a developer's
// display, say): every unlock prompt fails at once.
class RefusingPrompter : public FakePeer {
public:
    RefusingPrompter()
        : FakePeer(
              QStringLiteral("refusing-prompter"),
              {QStringLiteral("org.gnome.keyring.SystemPrompter"), QStringLiteral("org.gnome.keyring.PrivatePrompter")},
              Mode::Refusing) {}
};

class KeychainTest : public ::testing::Test {
protected:
    // Built before the members of derived fixtures and before any local of a test, and destroyed
    // after them, so the home folder outlasts every keyring started in it, including a restarted
    // one.
    TempHome home;
};

class KeychainWithKeyringTest : public KeychainTest {
protected:
    // The order of these members matters. The prompter owns its bus names before the keyring
    // starts, so no unlock request can find another prompter, and the keychain comes last.
    // Destruction runs the other way round.
    RefusingPrompter prompter;
    SessionKeyring keyring;
    Keychain keychain{10s};
};

} // namespace

TEST_F(KeychainWithKeyringTest, SavesReadsReplacesAndDeletes) {
    EXPECT_EQ(runTask(keychain.read(serviceA, QStringLiteral("api-key"))).status, Keychain::Status::NotFound);

    ASSERT_TRUE(runTask(keychain.save(serviceA, QStringLiteral("api-key"), QStringLiteral("first"))).ok());
    Keychain::ReadResult read = runTask(keychain.read(serviceA, QStringLiteral("api-key")));
    ASSERT_TRUE(read.found()) << describe(read.status) << " " << read.errorText.toStdString();
    EXPECT_EQ(read.value, QStringLiteral("first"));

    const Keychain::Result replaced =
        runTask(keychain.save(serviceA, QStringLiteral("api-key"), QStringLiteral("second")));
    ASSERT_TRUE(replaced.ok()) << replaced.errorText.toStdString();
    read = runTask(keychain.read(serviceA, QStringLiteral("api-key")));
    ASSERT_TRUE(read.found());
    EXPECT_EQ(read.value, QStringLiteral("second"));
    // Reading back "second" would not prove this, since a duplicate could sit beside the item that
    // was read. The count comes from the service itself.
    EXPECT_EQ(itemsFor(serviceA, QStringLiteral("api-key")), 1) << "a save replaces the item, it adds no second one";

    ASSERT_TRUE(runTask(keychain.remove(serviceA, QStringLiteral("api-key"))).ok());
    read = runTask(keychain.read(serviceA, QStringLiteral("api-key")));
    EXPECT_EQ(read.status, Keychain::Status::NotFound) << describe(read.status);
    EXPECT_TRUE(read.value.isEmpty());
    EXPECT_EQ(itemsFor(serviceA, QStringLiteral("api-key")), 0);

    // The item went away a few lines up, yet a second removal reports Ok, not NotFound. Callers
    // can remove without checking first.
    EXPECT_TRUE(runTask(keychain.remove(serviceA, QStringLiteral("api-key"))).ok()) << "deleting nothing is no error";
}

TEST_F(KeychainWithKeyringTest, TextsComeBackByteForByte) {
    // The cases cover an empty value, characters of several bytes including one outside the basic
    // plane, control characters, markup and quotes, and a long text. The empty one must come back
    // as found: an empty secret is still a stored item.
    const QStringList values{
        QString(),
        QStringLiteral("pässwörd – 鍵 🔑"),
        QStringLiteral("line one\nline two\ttab"),
        QStringLiteral("<b>&amp;</b> \"quoted\" 'single'"),
        QString(4096, QChar(u'x')),
    };
    // Every value has its own account, so a save that did nothing cannot pass by finding the item
    // of an earlier round.
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString account = QStringLiteral("account-%1").arg(i);
        const Keychain::Result saved = runTask(keychain.save(serviceA, account, values.at(i)));
        ASSERT_TRUE(saved.ok()) << i << " " << saved.errorText.toStdString();
        const Keychain::ReadResult read = runTask(keychain.read(serviceA, account));
        ASSERT_TRUE(read.found()) << i << " " << describe(read.status);
        EXPECT_EQ(read.value.toUtf8(), values.at(i).toUtf8()) << i;
    }
}

TEST_F(KeychainWithKeyringTest, KeepsServicesApart) {
    // Both services have an "api-key" with different values, and each has one account the other
    // lacks. A mix-up would therefore show either as a wrong value or as an extra name in a list.
    ASSERT_TRUE(runTask(keychain.save(serviceA, QStringLiteral("api-key"), QStringLiteral("a-key"))).ok());
    ASSERT_TRUE(runTask(keychain.save(serviceA, QStringLiteral("id-token"), QStringLiteral("a-token"))).ok());
    ASSERT_TRUE(runTask(keychain.save(serviceB, QStringLiteral("api-key"), QStringLiteral("b-key"))).ok());
    ASSERT_TRUE(runTask(keychain.save(serviceB, QStringLiteral("refresh-token"), QStringLiteral("b-refresh"))).ok());

    Keychain::ListResult listed = runTask(keychain.accounts(serviceA));
    ASSERT_TRUE(listed.ok()) << listed.errorText.toStdString();
    // The comparison includes the order of the names, not just which ones are present.
    EXPECT_EQ(listed.accounts, (QStringList{QStringLiteral("api-key"), QStringLiteral("id-token")}));
    listed = runTask(keychain.accounts(serviceB));
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.accounts, (QStringList{QStringLiteral("api-key"), QStringLiteral("refresh-token")}));
    // A service without items gives Ok and an empty list, unlike a read of a missing account,
    // which gives NotFound.
    listed = runTask(keychain.accounts(QStringLiteral("com.tarnwick.empty")));
    ASSERT_TRUE(listed.ok());
    EXPECT_TRUE(listed.accounts.isEmpty());

    EXPECT_EQ(runTask(keychain.read(serviceB, QStringLiteral("api-key"))).value, QStringLiteral("b-key"));
    EXPECT_EQ(runTask(keychain.read(serviceA, QStringLiteral("refresh-token"))).status, Keychain::Status::NotFound);

    // A replaced item is listed once; a deleted one no more; the other service keeps its own.
    ASSERT_TRUE(runTask(keychain.save(serviceA, QStringLiteral("id-token"), QStringLiteral("newer"))).ok());
    ASSERT_TRUE(runTask(keychain.remove(serviceA, QStringLiteral("api-key"))).ok());
    listed = runTask(keychain.accounts(serviceA));
    ASSERT_TRUE(listed.ok());
    EXPECT_EQ(listed.accounts, QStringList{QStringLiteral("id-token")});
    EXPECT_EQ(runTask(keychain.read(serviceB, QStringLiteral("api-key"))).value, QStringLiteral("b-key"));
}

TEST_F(KeychainWithKeyringTest, RefusesInputTheKeyringCannotHold) {
    struct Case {
        QString service;
        QString account;
        QString value;
    };
    // Each case has exactly one bad field. In the last, the value has 12 characters with a NUL as
    // the seventh, so anything treating it as a C string would store just "before".
    const QList<Case> cases{
        {QString(), QStringLiteral("api-key"), QStringLiteral("v")},
        {serviceA, QString(), QStringLiteral("v")},
        {serviceA, QStringLiteral("api-key"), QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runTask(keychain.save(c.service, c.account, c.value)).status, Keychain::Status::Invalid);
    }
    // The other operations check their names too, and an empty one is Invalid rather than
    // NotFound.
    EXPECT_EQ(runTask(keychain.read(QString(), QStringLiteral("api-key"))).status, Keychain::Status::Invalid);
    EXPECT_EQ(runTask(keychain.remove(serviceA, QString())).status, Keychain::Status::Invalid);
    EXPECT_EQ(runTask(keychain.accounts(QString())).status, Keychain::Status::Invalid);
    // Nothing was written, not even a cut-off value.
    EXPECT_EQ(runTask(keychain.read(serviceA, QStringLiteral("api-key"))).status, Keychain::Status::NotFound);
}

TEST_F(KeychainWithKeyringTest, ALockedKeyringIsNotMistakenForAMissingItem) {
    ASSERT_TRUE(runTask(keychain.save(serviceA, QStringLiteral("api-key"), QStringLiteral("kept"))).ok());
    lockLoginKeyring();
    // Confirms the starting point: no unlocked item and one locked item, so the secret is still
    // there and merely out of reach.
    ASSERT_EQ(itemCount({{QStringLiteral("server"), serviceA}}), std::make_pair(0, 1));

    // Ok with an empty list would tell a caller that nothing is saved, and it might then ask for
    // the key again or overwrite it.
    const Keychain::ListResult listed = runTask(keychain.accounts(serviceA));
    EXPECT_EQ(listed.status, Keychain::Status::Unavailable) << describe(listed.status);
    EXPECT_TRUE(listed.accounts.isEmpty()) << "no partial list";
    // No one can answer the unlock prompt here: the read fails as unavailable, never as not found.
    const Keychain::ReadResult read = runTask(keychain.read(serviceA, QStringLiteral("api-key")), 30s);
    EXPECT_EQ(read.status, Keychain::Status::Unavailable)
        << describe(read.status) << " " << read.errorText.toStdString();
}

TEST_F(KeychainTest, ARestartedKeyringIsUsedAgainWithItsItems) {
    RefusingPrompter prompter;
    // Held in an optional so that the test can stop the keyring and start another while the home
    // folder and the prompter stay in place.
    std::optional<SessionKeyring> keyring(std::in_place);
    const Keychain keychain(10s);
    ASSERT_TRUE(runTask(keychain.save(serviceA, QStringLiteral("api-key"), QStringLiteral("before"))).ok());

    keyring.reset();
    // With the keyring gone nobody can say whether the item exists, so the answer must not be
    // NotFound.
    EXPECT_EQ(runTask(keychain.read(serviceA, QStringLiteral("api-key"))).status, Keychain::Status::Unavailable);
    keyring.emplace();

    // The same Keychain object is used on purpose: it has to work with the new keyring process
    // after having spoken to the old one.
    Keychain::ReadResult read = runTask(keychain.read(serviceA, QStringLiteral("api-key")));
    ASSERT_TRUE(read.found()) << describe(read.status) << " " << read.errorText.toStdString();
    EXPECT_EQ(read.value, QStringLiteral("before"));
    const Keychain::Result saved = runTask(keychain.save(serviceA, QStringLiteral("api-key"), QStringLiteral("after")));
    ASSERT_TRUE(saved.ok()) << saved.errorText.toStdString();
    EXPECT_EQ(runTask(keychain.read(serviceA, QStringLiteral("api-key"))).value, QStringLiteral("after"));
}

TEST_F(KeychainTest, AFailedSaveLeavesTheOldValue) {
    RefusingPrompter prompter;
    std::optional<SessionKeyring> keyring(std::in_place);
    const Keychain keychain(10s);
    ASSERT_TRUE(runTask(keychain.save(serviceA, QStringLiteral("api-key"), QStringLiteral("old"))).ok());
    lockLoginKeyring();

    // A distinctive text, so that finding it in an error message or a file cannot be a
    // coincidence.
    const QString unsaved = QStringLiteral("unsaved-secret-7f3a");
    const Keychain::Result saved = runTask(keychain.save(serviceA, QStringLiteral("api-key"), unsaved), 30s);
    EXPECT_EQ(saved.status, Keychain::Status::Unavailable) << describe(saved.status);
    EXPECT_FALSE(saved.errorText.isEmpty());
    EXPECT_FALSE(saved.errorText.contains(unsaved));
    // No plain-text fallback took the value anywhere in the home folder.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    // Hidden entries are included because folders such as .local would otherwise be passed over. A
    // file that cannot be opened fails the test instead of being skipped.
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        EXPECT_FALSE(file.readAll().contains(unsaved.toUtf8())) << file.fileName().toStdString();
    }

    // A restart unlocks the login keyring again: the old value is still there, alone.
    keyring.reset();
    keyring.emplace();
    const Keychain::ReadResult read = runTask(keychain.read(serviceA, QStringLiteral("api-key")));
    ASSERT_TRUE(read.found()) << describe(read.status) << " " << read.errorText.toStdString();
    EXPECT_EQ(read.value, QStringLiteral("old"));
    EXPECT_EQ(itemsFor(serviceA, QStringLiteral("api-key")), 1);
}

TEST_F(KeychainTest, WithoutASecretServiceEveryOperationIsUnavailable) {
    // Asking the bus whether a name has an owner starts nothing, unlike a call sent to the name,
    // so this check does not disturb what the test is about.
    ASSERT_FALSE(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")));
    const Keychain keychain(3s);
    EXPECT_FALSE(runTask(Keychain::serviceAvailable(3s), 5s));

    // Each one stops at the unowned name: a call that went on to the name would have the bus start a keyring (on
    // the test's bus a stand-in that fails, giving another reason).
    const std::string noService = "No Secret Service is running on the session bus";
    const Keychain::ReadResult read = runTask(keychain.read(serviceA, QStringLiteral("api-key")), 5s);
    EXPECT_EQ(read.status, Keychain::Status::Unavailable) << describe(read.status);
    EXPECT_EQ(read.errorText.toStdString(), noService);
    const Keychain::Result saved = runTask(keychain.save(serviceA, QStringLiteral("api-key"), QStringLiteral("v")), 5s);
    EXPECT_EQ(saved.status, Keychain::Status::Unavailable);
    EXPECT_EQ(saved.errorText.toStdString(), noService);
    const Keychain::Result removed = runTask(keychain.remove(serviceA, QStringLiteral("api-key")), 5s);
    EXPECT_EQ(removed.status, Keychain::Status::Unavailable);
    EXPECT_EQ(removed.errorText.toStdString(), noService);
    const Keychain::ListResult listed = runTask(keychain.accounts(serviceA), 5s);
    EXPECT_EQ(listed.status, Keychain::Status::Unavailable);
    EXPECT_EQ(listed.errorText.toStdString(), noService);
    // Nothing started a keyring on demand, and nothing fell back to a file.
    EXPECT_FALSE(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")));
    EXPECT_FALSE(home.exists(QStringLiteral(".local/share/keyrings")));
}

TEST_F(KeychainTest, ASecretServiceThatNeverAnswersTimesOut) {
    FakePeer silent(QStringLiteral("silent-secrets"), {QStringLiteral("org.freedesktop.secrets")},
                    FakePeer::Mode::Silent);
    ASSERT_TRUE(silent.registered());
    // The short limit keeps the test quick, as both operations below have to run into it. The 10
    // seconds given to runTask leave ample room for the keychain to give up by itself.
    const Keychain keychain(700ms);
    // True although the peer never replies: availability means that the name has an owner, not
    // that the owner works. Callers still have to expect Unavailable afterwards.
    EXPECT_TRUE(runTask(Keychain::serviceAvailable(3s), 5s));

    const Keychain::ListResult listed = runTask(keychain.accounts(serviceA), 10s);
    EXPECT_EQ(listed.status, Keychain::Status::Unavailable) << describe(listed.status);
    const Keychain::ReadResult read = runTask(keychain.read(serviceA, QStringLiteral("api-key")), 10s);
    EXPECT_EQ(read.status, Keychain::Status::Unavailable) << describe(read.status);
    // A lower bound, because one operation may send more than one message. It also shows that the
    // calls really reached the peer and did not stop earlier, as they do when the name has no
    // owner.
    EXPECT_GE(silent.received(), 2) << "both asked the silent service";
}
