// The D-Bus side of the harness, inside each test's private session bus.
#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <qt6keychain/keychain.h>

using namespace tarnwick::test;
using namespace std::chrono_literals;

namespace {

// Connects before start(), so a job that finishes at once still sets the flag, then pumps events
// for up to 15 seconds. The job is read after it has finished, here and by the callers, so it must
// have auto-delete off. A timeout is a non-fatal failure and the error is still returned.
template <typename Job> QKeychain::Error runJob(Job &job) {
    bool done = false;
    QObject::connect(&job, &QKeychain::Job::finished, [&] { done = true; });
    job.start();
    EXPECT_TRUE(waitUntil([&] { return done; }, 15s));
    return job.error();
}

} // namespace

TEST(BusHarness, RunsOnAPrivateSessionBus) {
    EXPECT_TRUE(onPrivateSessionBus());
    EXPECT_TRUE(QDBusConnection::sessionBus().isConnected());
}

TEST(BusHarness, KeyringStoresASecretInTheTemporaryHome) {
    // Locals are destroyed in reverse order, so the keyring goes before the home that holds its
    // file.
    TempHome home;
    SessionKeyring keyring;

    QKeychain::WritePasswordJob write(QStringLiteral("com.tarnwick.harness"));
    write.setAutoDelete(false);
    // Without a plain-text fallback, an unusable keyring shows up as an error instead of a quiet
    // success.
    write.setInsecureFallback(false);
    write.setKey(QStringLiteral("account"));
    write.setTextData(QStringLiteral("s3cret"));
    ASSERT_EQ(runJob(write), QKeychain::NoError) << write.errorString().toStdString();

    // A second job with the same service and key, so the text has to come from the store and not
    // from the writing job.
    QKeychain::ReadPasswordJob read(QStringLiteral("com.tarnwick.harness"));
    read.setAutoDelete(false);
    read.setInsecureFallback(false);
    read.setKey(QStringLiteral("account"));
    ASSERT_EQ(runJob(read), QKeychain::NoError) << read.errorString().toStdString();
    EXPECT_EQ(read.textData(), QStringLiteral("s3cret"));
    EXPECT_TRUE(home.exists(".local/share/keyrings/login.keyring"));
}

TEST(BusHarness, NotificationDaemonMockAnswersAndLogsCalls) {
    DBusMock mock(QStringLiteral("notification_daemon"));
    QDBusInterface notifications(QStringLiteral("org.freedesktop.Notifications"),
                                 QStringLiteral("/org/freedesktop/Notifications"),
                                 QStringLiteral("org.freedesktop.Notifications"));
    // The argument types form the D-Bus signature: 0u has to be unsigned and -1 signed, or the
    // call would not match Notify.
    const QDBusReply<uint> id = notifications.call(QStringLiteral("Notify"), QStringLiteral("Tarnwick"), 0u,
                                                   QString(), QStringLiteral("Title"), QStringLiteral("Body"),
                                                   QStringList(), QVariantMap(), -1);
    ASSERT_TRUE(id.isValid()) << id.error().message().toStdString();
    EXPECT_GT(id.value(), 0u);
    const QVariantList calls = mock.methodCalls(QStringLiteral("/org/freedesktop/Notifications"));
    ASSERT_FALSE(calls.isEmpty());
    // Each logged call is itself a list with the method name at index 1. The last one is taken, as
    // earlier calls may be logged too.
    EXPECT_EQ(calls.last().toList().value(1).toString(), QStringLiteral("Notify"));
}

TEST(BusHarness, SystemBusTemplatesRunOnAPrivateSystemBus) {
    // Declared before the mock, which is given its address, so that the bus outlives it.
    PrivateSystemBus systemBus;
    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    EXPECT_EQ(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
    QDBusInterface manager(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                           QStringLiteral("org.freedesktop.login1.Manager"), systemBus.connection());
    const QDBusReply<QString> canSuspend = manager.call(QStringLiteral("CanSuspend"));
    ASSERT_TRUE(canSuspend.isValid()) << canSuspend.error().message().toStdString();
    EXPECT_EQ(canSuspend.value(), QStringLiteral("yes"));
}
