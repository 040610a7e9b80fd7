// The credential store against a real gnome-keyring on the test's private session bus.
#include "service/KeychainService.h"

#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>

#include <optional>

using tarnwick::KeychainError;
using tarnwick::KeychainService;
using tarnwick::platform::Keychain;
using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

using Account = KeychainService::Account;
using StringMap = QMap<QString, QString>;

// How many items the Secret Service itself holds for a service and account.
int itemsFor(const QString &service, const QString &account) {
    qDBusRegisterMetaType<StringMap>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    call.setArguments(
        {QVariant::fromValue(StringMap{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}})});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2) {
        ADD_FAILURE() << reply.errorMessage().toStdString();
        return -1;
    }
    return static_cast<int>(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size() +
                            qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).size());
}

QStringList accountsOf(const QString &service) {
    const Keychain::ListResult listed = runTask(Keychain().accounts(service));
    EXPECT_TRUE(listed.ok()) << listed.errorText.toStdString();
    return listed.accounts;
}

template <typename Call> std::optional<KeychainError> keychainErrorOf(Call call) {
    try {
        call();
    } catch (const KeychainError &error) {
        return error;
    }
    return std::nullopt;
}

class KeychainServiceTest : public ::testing::Test {
protected:
    TempHome home;
};

class KeychainServiceWithKeyringTest : public KeychainServiceTest {
protected:
    SessionKeyring keyring;
    KeychainService store;
};

} // namespace

TEST(KeychainServiceAccounts, TheFourAccountsInTheirOrderUnderTheAppsService) {
    EXPECT_EQ(KeychainService::defaultServiceName(), QStringLiteral("com.tarnwick.mac"));
    EXPECT_EQ(KeychainService().serviceName(), QStringLiteral("com.tarnwick.mac"));
    EXPECT_EQ(KeychainService(QStringLiteral("com.tandrel.mac")).serviceName(), QStringLiteral("com.tandrel.mac"));
    QStringList texts;
    for (const Account account : KeychainService::allAccounts) {
        texts.append(KeychainService::accountText(account));
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("api-key"), QStringLiteral("api-key-id"), QStringLiteral("id-token"),
                                  QStringLiteral("refresh-token")}));
}

TEST_F(KeychainServiceWithKeyringTest, EachAccountRoundTripsAndIsReplacedInPlace) {
    for (const Account account : KeychainService::allAccounts) {
        const QString text = KeychainService::accountText(account);
        EXPECT_EQ(runTask(store.read(account)), std::nullopt) << "never written: " << text.toStdString();
        runTask(store.save(QStringLiteral("first ") + text, account));
        EXPECT_EQ(runTask(store.read(account)), QStringLiteral("first ") + text);
        runTask(store.save(QStringLiteral("second ") + text, account));
        EXPECT_EQ(runTask(store.read(account)), QStringLiteral("second ") + text);
        EXPECT_EQ(itemsFor(QStringLiteral("com.tarnwick.mac"), text), 1) << "exactly one item per account";
    }
    EXPECT_EQ(accountsOf(QStringLiteral("com.tarnwick.mac")),
              (QStringList{QStringLiteral("api-key"), QStringLiteral("api-key-id"), QStringLiteral("id-token"),
                           QStringLiteral("refresh-token")}));
}

TEST_F(KeychainServiceWithKeyringTest, TextsComeBackByteForByte) {
    const QStringList texts{QStringLiteral("tw_ÄÖÜ–鍵🔑"), QStringLiteral("  padded \n\t "), QString(),
                            QString(3000, QChar(u'k'))};
    for (const QString &text : texts) {
        runTask(store.save(text, Account::apiKey));
        const std::optional<QString> read = runTask(store.read(Account::apiKey));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->toUtf8(), text.toUtf8());
    }
}

TEST_F(KeychainServiceWithKeyringTest, DeletingIsQuietForMissingItemsAndDeleteAllTakesWhatIsThere) {
    runTask(store.remove(Account::apiKeyID));
    runTask(store.deleteAll());

    runTask(store.save(QStringLiteral("only-token"), Account::idToken));
    runTask(store.deleteAll());
    EXPECT_EQ(runTask(store.read(Account::idToken)), std::nullopt);
    EXPECT_TRUE(accountsOf(QStringLiteral("com.tarnwick.mac")).isEmpty());

    for (const Account account : KeychainService::allAccounts) {
        runTask(store.save(QStringLiteral("v"), account));
    }
    runTask(store.remove(Account::apiKey));
    EXPECT_EQ(accountsOf(QStringLiteral("com.tarnwick.mac")),
              (QStringList{QStringLiteral("api-key-id"), QStringLiteral("id-token"), QStringLiteral("refresh-token")}));
    runTask(store.deleteAll());
    EXPECT_TRUE(accountsOf(QStringLiteral("com.tarnwick.mac")).isEmpty());
}

TEST_F(KeychainServiceWithKeyringTest, InstancesOfOneServiceShareItemsAndServicesStayApart) {
    const KeychainService former(QStringLiteral("com.tandrel.mac"));
    runTask(former.save(QStringLiteral("old-key"), Account::apiKey));
    runTask(store.save(QStringLiteral("new-key"), Account::apiKey));
    EXPECT_EQ(runTask(KeychainService().read(Account::apiKey)), QStringLiteral("new-key"));
    EXPECT_EQ(runTask(KeychainService(QStringLiteral("com.tandrel.mac")).read(Account::apiKey)),
              QStringLiteral("old-key"));
    runTask(former.deleteAll());
    EXPECT_EQ(runTask(store.read(Account::apiKey)), QStringLiteral("new-key"));
}

TEST_F(KeychainServiceWithKeyringTest, AnItemThatIsNotUtf8TextReadsAsNothing) {
    // Written by another program, with bytes that are no UTF-8 text.
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
               {QStringLiteral("store"), QStringLiteral("--label=foreign"), QStringLiteral("xdg:schema"),
                QStringLiteral("org.qt.keychain"), QStringLiteral("server"), QStringLiteral("com.tarnwick.mac"),
                QStringLiteral("user"), QStringLiteral("api-key"), QStringLiteral("type"),
                QStringLiteral("plaintext")});
    ASSERT_TRUE(tool.waitForStarted(5000));
    tool.write("\xff\xfe\x80 broken");
    tool.closeWriteChannel();
    ASSERT_TRUE(waitUntil([&] { return tool.state() == QProcess::NotRunning; }));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().data();
    ASSERT_EQ(itemsFor(QStringLiteral("com.tarnwick.mac"), QStringLiteral("api-key")), 1);

    EXPECT_EQ(runTask(store.read(Account::apiKey)), std::nullopt);
    // Saving over it leaves one readable item.
    runTask(store.save(QStringLiteral("readable"), Account::apiKey));
    EXPECT_EQ(runTask(store.read(Account::apiKey)), QStringLiteral("readable"));
    EXPECT_EQ(itemsFor(QStringLiteral("com.tarnwick.mac"), QStringLiteral("api-key")), 1);
}

TEST_F(KeychainServiceWithKeyringTest, TokensOfARefreshKeepARotatedRefreshToken) {
    runTask(store.saveTokens(QStringLiteral("id-1"), QStringLiteral("refresh-1")));
    EXPECT_EQ(runTask(store.read(Account::idToken)), QStringLiteral("id-1"));
    EXPECT_EQ(runTask(store.read(Account::refreshToken)), QStringLiteral("refresh-1"));

    // The endpoint rotated the refresh token: the new one replaces the old, which no longer works.
    runTask(store.saveTokens(QStringLiteral("id-2"), QStringLiteral("refresh-2")));
    EXPECT_EQ(runTask(store.read(Account::idToken)), QStringLiteral("id-2"));
    EXPECT_EQ(runTask(store.read(Account::refreshToken)), QStringLiteral("refresh-2"));

    // No refresh token in the reply: the stored one stays.
    runTask(store.saveTokens(QStringLiteral("id-3"), std::nullopt));
    EXPECT_EQ(runTask(store.read(Account::idToken)), QStringLiteral("id-3"));
    EXPECT_EQ(runTask(store.read(Account::refreshToken)), QStringLiteral("refresh-2"));

    // An empty one is none: it must not wipe the one that still works.
    runTask(store.saveTokens(QStringLiteral("id-4"), QString()));
    EXPECT_EQ(runTask(store.read(Account::idToken)), QStringLiteral("id-4"));
    EXPECT_EQ(runTask(store.read(Account::refreshToken)), QStringLiteral("refresh-2"));
}

TEST_F(KeychainServiceWithKeyringTest, CredentialsOfASignInFillTheFourAccounts) {
    runTask(store.saveCredentials({QStringLiteral("tw_key"), QStringLiteral("key-id-1"), QStringLiteral("id-token-1"),
                                   QStringLiteral("refresh-token-1")}));
    EXPECT_EQ(runTask(store.read(Account::apiKey)), QStringLiteral("tw_key"));
    EXPECT_EQ(runTask(store.read(Account::apiKeyID)), QStringLiteral("key-id-1"));
    EXPECT_EQ(runTask(store.read(Account::idToken)), QStringLiteral("id-token-1"));
    EXPECT_EQ(runTask(store.read(Account::refreshToken)), QStringLiteral("refresh-token-1"));
}

TEST_F(KeychainServiceWithKeyringTest, TheKeyIsStoredLastSoAFailurePartWayLeavesNoNewKeyBesideOldItems) {
    // A value with a NUL cannot be stored: each of the three items before the key fails in turn.
    const QString bad = QStringLiteral("cut") + QChar(u'\0') + QStringLiteral("short");
    struct Case {
        const char *name;
        KeychainService::Credentials credentials;
        QStringList storedBefore;
    };
    const Case cases[] = {
        {"key id refused",
         {QStringLiteral("tw_new"), bad, QStringLiteral("id-new"), QStringLiteral("refresh-new")},
         {}},
        {"id token refused",
         {QStringLiteral("tw_new"), QStringLiteral("key-id-new"), bad, QStringLiteral("refresh-new")},
         {QStringLiteral("api-key-id")}},
        {"refresh token refused",
         {QStringLiteral("tw_new"), QStringLiteral("key-id-new"), QStringLiteral("id-new"), bad},
         {QStringLiteral("api-key-id"), QStringLiteral("id-token")}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        runTask(store.deleteAll());
        const auto error = keychainErrorOf([&] { runTask(store.saveCredentials(row.credentials)); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->kind(), KeychainError::Kind::saveFailed);
        EXPECT_EQ(runTask(store.read(Account::apiKey)), std::nullopt) << "the key is never stored before the rest";
        QStringList stored = accountsOf(QStringLiteral("com.tarnwick.mac"));
        stored.sort();
        QStringList expected = row.storedBefore;
        expected.sort();
        EXPECT_EQ(stored, expected) << "the items saved before the failure stay";
    }
}

TEST_F(KeychainServiceWithKeyringTest, AValueTheKeyringCannotHoldIsRefusedAndTheOldOneStays) {
    runTask(store.save(QStringLiteral("good"), Account::apiKey));
    const auto error = keychainErrorOf(
        [&] { runTask(store.save(QStringLiteral("cut") + QChar(u'\0') + QStringLiteral("short"), Account::apiKey)); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), KeychainError::Kind::saveFailed);
    EXPECT_EQ(error->status(), Keychain::Status::Invalid);
    EXPECT_EQ(runTask(store.read(Account::apiKey)), QStringLiteral("good"));
}

TEST_F(KeychainServiceTest, WithoutAKeyringEveryOperationFailsRatherThanReadingAsMissing) {
    const KeychainService store(KeychainService::defaultServiceName(), Keychain(5s));
    const auto read = keychainErrorOf([&] { runTask(store.read(Account::apiKey), 15s); });
    ASSERT_TRUE(read.has_value()) << "an unreachable keyring must not read as a missing key";
    EXPECT_EQ(read->kind(), KeychainError::Kind::readFailed);
    EXPECT_EQ(read->status(), Keychain::Status::Unavailable);
    EXPECT_FALSE(read->detail().isEmpty());

    const auto saved =
        keychainErrorOf([&] { runTask(store.save(QStringLiteral("secret-value-9"), Account::apiKey), 15s); });
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->kind(), KeychainError::Kind::saveFailed);
    EXPECT_EQ(saved->status(), Keychain::Status::Unavailable);
    EXPECT_FALSE(QString::fromUtf8(saved->what()).contains(QStringLiteral("secret-value-9")));
    EXPECT_FALSE(saved->detail().contains(QStringLiteral("secret-value-9")));

    const auto removed = keychainErrorOf([&] { runTask(store.remove(Account::apiKey), 15s); });
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->kind(), KeychainError::Kind::deleteFailed);

    const auto all = keychainErrorOf([&] { runTask(store.deleteAll(), 15s); });
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->kind(), KeychainError::Kind::deleteFailed);
    EXPECT_EQ(all->status(), Keychain::Status::Unavailable);

    const auto tokens =
        keychainErrorOf([&] { runTask(store.saveTokens(QStringLiteral("i"), QStringLiteral("r")), 15s); });
    ASSERT_TRUE(tokens.has_value());
    EXPECT_EQ(tokens->kind(), KeychainError::Kind::saveFailed);
}
