#include "platform/PowerState.h"
#include "platform/SleepInhibitor.h"
#include "platform/SleepLocks.h"

#include "DBusHarness.h"
#include "RunTask.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>

#include <gtest/gtest.h>

using tarnwick::platform::PowerState;
using tarnwick::platform::SleepInhibitor;
using tarnwick::platform::SleepLocks;
using tarnwick::test::DBusMock;
using tarnwick::test::PrivateSystemBus;
using tarnwick::test::waitUntil;

namespace {

// How long an answer of the private bus's python mocks may take: generous, since on a machine busy on every core
// they answer in seconds (a wait ends as soon as the signal comes).
constexpr int busLimit = 30000;

const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");

// The locks the mock holds, as logind lists them.
QList<SleepLocks::Lock> listed(const PrivateSystemBus &bus) {
    SleepLocks locks(bus.connection());
    QSignalSpy updated(&locks, &SleepLocks::updated);
    locks.refresh();
    if (!updated.wait(busLimit))
        return QList<SleepLocks::Lock>(99); // no answer: matches nothing a test expects
    return locks.locks();
}

int callsOf(const DBusMock &mock, const QString &path, const QString &method) {
    int count = 0;
    for (const QVariant &call : mock.methodCalls(path)) {
        if (call.toList().value(1).toString() == method)
            ++count;
    }
    return count;
}

} // namespace

TEST(SleepInhibitor, HoldsOneLogindLockUntilReleased) {
    PrivateSystemBus systemBus;
    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    SleepInhibitor inhibitor(systemBus.connection(), QDBusConnection::sessionBus(), QStringLiteral("Tarnwick"),
                             QStringLiteral("Agents are working"));
    QSignalSpy settled(&inhibitor, &SleepInhibitor::settled);

    inhibitor.setHeld(true);
    EXPECT_TRUE(inhibitor.isHeld()); // in flight counts as held
    inhibitor.setHeld(true);
    ASSERT_TRUE(settled.wait(busLimit));
    EXPECT_TRUE(inhibitor.hasLock());
    inhibitor.setHeld(true);
    const QList<SleepLocks::Lock> locks = listed(systemBus);
    ASSERT_EQ(locks.size(), 1);
    EXPECT_EQ(locks.at(0).what, QStringLiteral("idle"));
    EXPECT_EQ(locks.at(0).who, QStringLiteral("Tarnwick"));
    EXPECT_EQ(locks.at(0).why, QStringLiteral("Agents are working"));
    EXPECT_EQ(locks.at(0).mode, QStringLiteral("block"));
    EXPECT_EQ(callsOf(logind, managerPath, QStringLiteral("Inhibit")), 1);

    inhibitor.setHeld(false);
    EXPECT_FALSE(inhibitor.hasLock());
    EXPECT_TRUE(waitUntil([&] { return listed(systemBus).isEmpty(); }));
    inhibitor.setHeld(false);

    // The next hold asks again.
    inhibitor.setHeld(true);
    ASSERT_TRUE(settled.wait(busLimit));
    EXPECT_EQ(listed(systemBus).size(), 1);
    EXPECT_EQ(callsOf(logind, managerPath, QStringLiteral("Inhibit")), 2);
}

TEST(SleepInhibitor, AReleaseWhileTheRequestIsInFlightClosesTheLockOnArrival) {
    PrivateSystemBus systemBus;
    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    SleepInhibitor inhibitor(systemBus.connection(), QDBusConnection::sessionBus(), QStringLiteral("Tarnwick"),
                             QStringLiteral("Agents are working"));
    QSignalSpy settled(&inhibitor, &SleepInhibitor::settled);
    inhibitor.setHeld(true);
    inhibitor.setHeld(false);
    ASSERT_TRUE(settled.wait(busLimit));
    EXPECT_FALSE(inhibitor.hasLock());
    EXPECT_EQ(callsOf(logind, managerPath, QStringLiteral("Inhibit")), 1);
    EXPECT_TRUE(waitUntil([&] { return listed(systemBus).isEmpty(); }));
}

TEST(SleepInhibitor, NoLogindIsSilentAndAsksAgainNextTime) {
    PrivateSystemBus systemBus;
    SleepInhibitor inhibitor(systemBus.connection(), QDBusConnection::sessionBus(), QStringLiteral("Tarnwick"),
                             QStringLiteral("Agents are working"));
    QSignalSpy settled(&inhibitor, &SleepInhibitor::settled);
    inhibitor.setHeld(true);
    ASSERT_TRUE(settled.wait(busLimit));
    EXPECT_FALSE(inhibitor.hasLock());
    inhibitor.setHeld(false);
    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    inhibitor.setHeld(true);
    ASSERT_TRUE(settled.wait(busLimit));
    EXPECT_TRUE(inhibitor.hasLock());
}

// A hold that found no logind asks again at the next true, with no release between; one lock, not two, when the
// service's arrival and the call cross.
TEST(SleepInhibitor, AFailedRequestIsMadeAgainByTheNextTrue) {
    PrivateSystemBus systemBus;
    SleepInhibitor inhibitor(systemBus.connection(), QDBusConnection::sessionBus(), QStringLiteral("Tarnwick"),
                             QStringLiteral("Agents are working"));
    QSignalSpy settled(&inhibitor, &SleepInhibitor::settled);
    inhibitor.setHeld(true);
    ASSERT_TRUE(settled.wait(busLimit));
    EXPECT_FALSE(inhibitor.hasLock());
    EXPECT_TRUE(inhibitor.isHeld());

    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    inhibitor.setHeld(true);
    ASSERT_TRUE(waitUntil([&] { return inhibitor.hasLock(); }));
    EXPECT_EQ(listed(systemBus).size(), 1);
    EXPECT_EQ(callsOf(logind, managerPath, QStringLiteral("Inhibit")), 1);
}

// While held, logind appearing late is asked at once, and one that restarts (dropping every lock) is asked again.
TEST(SleepInhibitor, LogindAppearingWhileHeldIsAskedAtOnce) {
    PrivateSystemBus systemBus;
    SleepInhibitor inhibitor(systemBus.connection(), QDBusConnection::sessionBus(), QStringLiteral("Tarnwick"),
                             QStringLiteral("Agents are working"));
    QSignalSpy settled(&inhibitor, &SleepInhibitor::settled);
    inhibitor.setHeld(true);
    ASSERT_TRUE(settled.wait(busLimit));
    ASSERT_FALSE(inhibitor.hasLock());
    {
        DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
        ASSERT_TRUE(waitUntil([&] { return inhibitor.hasLock(); }));
        EXPECT_EQ(listed(systemBus).size(), 1);
    }
    EXPECT_TRUE(waitUntil([&] { return !inhibitor.hasLock(); }));
    DBusMock restarted(QStringLiteral("logind"), {}, &systemBus);
    ASSERT_TRUE(waitUntil([&] { return inhibitor.hasLock(); }));
    EXPECT_EQ(listed(systemBus).size(), 1);
    EXPECT_EQ(callsOf(restarted, managerPath, QStringLiteral("Inhibit")), 1);

    // Not held: an arrival asks nothing.
    inhibitor.setHeld(false);
    EXPECT_TRUE(waitUntil([&] { return listed(systemBus).isEmpty(); }));
}

// A portal that refused (here: one without Inhibit yet) is asked again by the next true.
TEST(SleepInhibitor, ARefusedPortalRequestIsMadeAgainByTheNextTrue) {
    PrivateSystemBus systemBus;
    const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
    DBusMock portal(DBusMock::Object{QStringLiteral("org.freedesktop.portal.Desktop"), desktopPath,
                                     QStringLiteral("org.freedesktop.portal.Inhibit")});
    SleepInhibitor inhibitor(systemBus.connection(), portal.connection(), QStringLiteral("Tarnwick"),
                             QStringLiteral("Agents are working"));
    QSignalSpy portalSettled(&inhibitor, &SleepInhibitor::portalSettled);
    inhibitor.setHeld(true);
    ASSERT_TRUE(portalSettled.wait(busLimit));
    EXPECT_FALSE(inhibitor.hasPortalRequest());

    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t2");
    portal.callMock(desktopPath, QStringLiteral("AddMethod"),
                    {QString(), QStringLiteral("Inhibit"), QStringLiteral("sua{sv}"), QStringLiteral("o"),
                     QStringLiteral("ret = dbus.ObjectPath('%1')").arg(requestPath)});
    inhibitor.setHeld(true);
    ASSERT_TRUE(portalSettled.wait(busLimit));
    EXPECT_TRUE(inhibitor.hasPortalRequest());
    EXPECT_EQ(callsOf(portal, desktopPath, QStringLiteral("Inhibit")), 1);
    inhibitor.setHeld(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(callsOf(portal, desktopPath, QStringLiteral("Inhibit")), 1); // one request in hand is enough
}

TEST(SleepInhibitor, AsksThePortalToInhibitSuspendAndClosesTheRequest) {
    PrivateSystemBus systemBus;
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t1");
    DBusMock portal(DBusMock::Object{QStringLiteral("org.freedesktop.portal.Desktop"),
                                     QStringLiteral("/org/freedesktop/portal/desktop"),
                                     QStringLiteral("org.freedesktop.portal.Inhibit")});
    portal.callMock(QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("AddMethod"),
                    {QString(), QStringLiteral("Inhibit"), QStringLiteral("sua{sv}"), QStringLiteral("o"),
                     QStringLiteral("ret = dbus.ObjectPath('%1')").arg(requestPath)});
    portal.callMock(QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("AddObject"),
                    {requestPath, QStringLiteral("org.freedesktop.portal.Request"), QVariantMap{},
                     QVariant::fromValue(QVariantList{})});
    portal.callMock(
        requestPath, QStringLiteral("AddMethod"),
        {QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Close"), QString(), QString(), QString()});
    SleepInhibitor inhibitor(systemBus.connection(), portal.connection(), QStringLiteral("Tarnwick"),
                             QStringLiteral("Agents are working"));
    inhibitor.setHeld(true);
    ASSERT_TRUE(waitUntil([&] {
        return callsOf(portal, QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("Inhibit")) == 1;
    }));
    const QVariantList call = portal.methodCalls(QStringLiteral("/org/freedesktop/portal/desktop")).value(0).toList();
    EXPECT_EQ(call.value(2).toList().value(1).toUInt(), 4u);
    // The answer must be in before the release can close it.
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] {
        inhibitor.setHeld(false);
        inhibitor.setHeld(true);
        return callsOf(portal, requestPath, QStringLiteral("Close")) >= 1;
    }));
}

TEST(SleepLocks, BlockingSleepKeepsThisUsersOtherIdleAndSleepBlocks) {
    const QList<SleepLocks::Lock> locks{
        {QStringLiteral("idle"), QStringLiteral("caffeine"), QString(), QStringLiteral("block"), 1000, 40},
        {QStringLiteral("sleep:idle"), QStringLiteral("Firefox"), QString(), QStringLiteral("block"), 1000, 41},
        {QStringLiteral("sleep"), QStringLiteral("delayer"), QString(), QStringLiteral("delay"), 1000, 42},
        {QStringLiteral("shutdown"), QStringLiteral("updater"), QString(), QStringLiteral("block"), 1000, 43},
        {QStringLiteral("idle"), QStringLiteral("other user"), QString(), QStringLiteral("block"), 1001, 44},
        {QStringLiteral("idle"), QStringLiteral("Tarnwick"), QString(), QStringLiteral("block"), 1000, 7},
        {QStringLiteral("handle-lid-switch:idleness"), QStringLiteral("x"), QString(), QStringLiteral("block"), 1000,
         45},
    };
    const QList<SleepLocks::Lock> kept = SleepLocks::blockingSleep(locks, 1000, 7);
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept.at(0).pid, 40u);
    EXPECT_EQ(kept.at(1).pid, 41u);
}

TEST(SleepLocks, NoLogindListsNothing) {
    PrivateSystemBus systemBus;
    SleepLocks locks(systemBus.connection());
    QSignalSpy updated(&locks, &SleepLocks::updated);
    locks.refresh();
    ASSERT_TRUE(updated.wait(busLimit));
    EXPECT_TRUE(locks.locks().isEmpty());
}

TEST(PowerState, FollowsUPowerLogindAndTheProfileDaemon) {
    PrivateSystemBus systemBus;
    DBusMock upower(QStringLiteral("upower"), {{QStringLiteral("OnBattery"), true}}, &systemBus);
    DBusMock profiles(QStringLiteral("power_profiles_daemon"), {}, &systemBus);
    DBusMock logind(QStringLiteral("logind"), {}, &systemBus);
    logind.callMock(managerPath, QStringLiteral("AddProperty"), {managerInterface, QStringLiteral("LidClosed"), false});
    upower.callMock(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("AddAC"),
                    {QStringLiteral("mock_AC"), QStringLiteral("Mock AC")});
    upower.callMock(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("AddDischargingBattery"),
                    {QStringLiteral("mock_BAT"), QStringLiteral("Mock Battery"), 62.5, qint64(3600)});

    PowerState state(systemBus.connection());
    ASSERT_TRUE(waitUntil([&] { return state.battery().present; }));
    EXPECT_TRUE(state.onBattery());
    EXPECT_EQ(state.battery().percentage, 62.5);
    EXPECT_FALSE(state.lidClosed());
    EXPECT_EQ(state.activeProfile(), QStringLiteral("balanced"));

    // Change signals bring the new readings.
    upower.callMock(QStringLiteral("/org/freedesktop/UPower"), QStringLiteral("UpdateProperties"),
                    {QStringLiteral("org.freedesktop.UPower"), QVariantMap{{QStringLiteral("OnBattery"), false}}});
    EXPECT_TRUE(waitUntil([&] { return !state.onBattery(); }));
    profiles.callMock(QStringLiteral("/net/hadess/PowerProfiles"), QStringLiteral("UpdateProperties"),
                      {QStringLiteral("net.hadess.PowerProfiles"),
                       QVariantMap{{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}});
    EXPECT_TRUE(waitUntil([&] { return state.activeProfile() == QLatin1String("power-saver"); }));
    upower.callMock(
        QStringLiteral("/org/freedesktop/UPower/devices/mock_BAT"), QStringLiteral("UpdateProperties"),
        {QStringLiteral("org.freedesktop.UPower.Device"), QVariantMap{{QStringLiteral("Percentage"), 12.0}}});
    EXPECT_TRUE(waitUntil([&] { return state.battery().percentage == 12.0; }));
    // logind does not announce the lid: a refresh reads it.
    logind.callMock(managerPath, QStringLiteral("UpdateProperties"),
                    {managerInterface, QVariantMap{{QStringLiteral("LidClosed"), true}}});
    EXPECT_TRUE(waitUntil([&] {
        state.refresh();
        return state.lidClosed();
    }));
}

TEST(PowerState, NoServicesReadAsOnPowerWithoutABattery) {
    PrivateSystemBus systemBus;
    PowerState state(systemBus.connection());
    QSignalSpy updated(&state, &PowerState::updated);
    ASSERT_TRUE(updated.wait(busLimit));
    EXPECT_FALSE(state.onBattery());
    EXPECT_FALSE(state.battery().present);
    EXPECT_FALSE(state.lidClosed());
    EXPECT_EQ(state.activeProfile(), QString());
}
