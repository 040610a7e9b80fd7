/*
 * Runs the live system behind the awake engine against a private system bus, mocked D-Bus services
 * and a temporary home, and compares what it reports with fixed values. Tests with a live object
 * create the home and the bus before it, point it at both through options(), and wait for a signal
 * or a condition, since answers from D-Bus and /proc arrive in the background. Locks are checked
 * from both sides: inhibit() takes foreign ones for the live system to list, and lockedBy() asks
 * logind whether the app's own lock is there. The static helpers for names, locks and programs are
 * tested on plain values. The last test drives the whole engine, from transcript lines to the lock
 * and the stored log.
 */
#include "awake/AwakeEngine.h"
#include "awake/AwakeLiveSystem.h"

#include "DBusHarness.h"
#include "RunTask.h"
#include "TempHome.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "usage/LiveActivityWatcher.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QSignalSpy>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;
using tarnwick::AwakeEngine;
using tarnwick::AwakeHold;
using tarnwick::AwakeLiveSystem;
using tarnwick::AwakeOther;
using tarnwick::AwakePower;
using tarnwick::AwakeSystem;
using tarnwick::platform::ManualClock;
using tarnwick::platform::Preferences;
using tarnwick::platform::ProcessTable;
using tarnwick::test::DBusMock;
using tarnwick::test::PrivateSystemBus;
using tarnwick::test::TempHome;
using tarnwick::test::waitUntil;

namespace {

const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
// The mock gives every lock this user and process.
constexpr uint mockUid = 1000;
constexpr uint mockPid = 123456;
// One fixed instant serves as the live system's time, the engine's clock and the transcript
// timestamps, so expected `since` values can be compared exactly.
const QDateTime t0 = QDateTime::fromString(QStringLiteral("2025-06-01T10:00:00.000Z"), Qt::ISODateWithMs);

// Redirects each outside source to the test's own: the bus, and the proc and sys folders below the
// temporary home. The pid of 1 differs from mockPid, so locks taken through the mock count as
// another program's unless a test changes it.
AwakeLiveSystem::Options options(const PrivateSystemBus &bus, const TempHome &home) {
    AwakeLiveSystem::Options result;
    result.systemBus = bus.connection();
    result.procRoot = home.file(QStringLiteral("proc"));
    result.sysRoot = home.file(QStringLiteral("sys"));
    result.uid = mockUid;
    result.pid = 1;
    result.now = [] { return t0; };
    return result;
}

// A lock taken by the test itself; logind keeps it while the descriptor is open.
QDBusUnixFileDescriptor inhibit(const PrivateSystemBus &bus, const QString &what, const QString &who,
                                const QString &mode = QStringLiteral("block")) {
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), managerPath,
                                                       managerInterface, QStringLiteral("Inhibit"));
    // Inhibit takes what, who, why and mode in this order; "test" is the why.
    call << what << who << QStringLiteral("test") << mode;
    const QDBusMessage reply = bus.connection().call(call);
    // An error reply holds no descriptor, so the conversion then yields an invalid one instead of
    // failing here.
    return reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
}

// Reads logind's list through a fresh parser on each call, so repeated calls from waitUntil see
// the current state. False means either that no listed lock has this `who` or that no update came
// within 5 seconds.
bool lockedBy(const PrivateSystemBus &bus, const QString &who) {
    const QDBusMessage reply = bus.connection().call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), managerPath, managerInterface, QStringLiteral("ListInhibitors")));
    tarnwick::platform::SleepLocks parser(bus.connection());
    // The spy must be connected before the refresh, and wait() runs the event loop that the answer
    // needs to arrive.
    QSignalSpy updated(&parser, &tarnwick::platform::SleepLocks::updated);
    parser.refresh();
    if (!updated.wait(5000))
        return false;
    for (const auto &lock : parser.locks()) {
        if (lock.who == who)
            return true;
    }
    return false;
}

} // namespace

TEST(AwakeLiveSystem, PowerFromTheFirstSupplyingBatteryCutAndHeld) {
    // The percentage is cut, not rounded: 45.9 gives 45 and 62.5 gives 62, where rounding would
    // give 46 and 63. Values outside the range are held at its ends, so 120 becomes 100 and -3
    // becomes 0.
    const struct {
        double percentage;
        int battery;
    } cases[] = {{45.9, 45}, {62.5, 62}, {120.0, 100}, {-3.0, 0}, {100.0, 100}};
    for (const auto &c : cases) {
        // Each case gets its own bus and mock, so the BAT0 of the case before cannot be seen.
        // Locals are destroyed in reverse order: the live system goes first, then the mock, then
        // the bus.
        TempHome home;
        PrivateSystemBus bus;
        DBusMock upower(QStringLiteral("upower"), {{QStringLiteral("OnBattery"), true}}, &bus);
        upower.callMock(upowerPath, QStringLiteral("AddDischargingBattery"),
                        {QStringLiteral("BAT0"), QStringLiteral("Battery"), c.percentage, qint64(600)});
        AwakeLiveSystem live(options(bus, home));
        // Waits for the battery itself, because an earlier answer could still be the one for no
        // battery, which is on power at 100.
        ASSERT_TRUE(waitUntil([&] { return live.powerState().battery().present; })) << c.percentage;
        // The three values are on power, battery percentage and low power mode.
        EXPECT_EQ(live.power(), (AwakePower{false, c.battery, false})) << c.percentage;
    }
}

TEST(AwakeLiveSystem, NoBatteryOrNoUPowerIsOnPowerAtFull) {
    TempHome home;
    PrivateSystemBus bus;
    {
        // With no service on the bus the power state must still signal an update, with the
        // defaults as its answer; otherwise this wait would time out.
        AwakeLiveSystem live(options(bus, home));
        QSignalSpy updated(&live.powerState(), &tarnwick::platform::PowerState::updated);
        ASSERT_TRUE(updated.wait(5000));
        EXPECT_EQ(live.power(), (AwakePower{true, 100, false}));
        EXPECT_FALSE(live.lowPowerMode());
    }
    // OnBattery is true although only a mains supply is added below. The expected answer is still
    // on power at 100, so without a battery this flag does not decide.
    DBusMock upower(QStringLiteral("upower"), {{QStringLiteral("OnBattery"), true}}, &bus);
    upower.callMock(upowerPath, QStringLiteral("AddAC"), {QStringLiteral("AC"), QStringLiteral("Mains")});
    DBusMock profiles(QStringLiteral("power_profiles_daemon"),
                      {{QStringLiteral("ActiveProfile"), QStringLiteral("power-saver")}}, &bus);
    DBusMock logind(QStringLiteral("logind"), {}, &bus);
    logind.callMock(managerPath, QStringLiteral("AddProperty"), {managerInterface, QStringLiteral("LidClosed"), true});
    AwakeLiveSystem live(options(bus, home));
    // Low power mode follows from the power-saver profile, which comes from a different service
    // than the supplies, so the test waits for it rather than for the first update.
    ASSERT_TRUE(waitUntil([&] { return live.lowPowerMode(); }));
    EXPECT_EQ(live.power(), (AwakePower{true, 100, true}));
}

TEST(AwakeLiveSystem, OthersAreThisUsersBlockingLocksOnePerProcessNamedByWho) {
    TempHome home;
    PrivateSystemBus bus;
    DBusMock logind(QStringLiteral("logind"), {}, &bus);
    // Both caffeine locks carry the mock's single pid, so they must merge into one entry, and the
    // padding around this name must be trimmed away.
    const QDBusUnixFileDescriptor first = inhibit(bus, QStringLiteral("idle"), QStringLiteral("  caffeine\n"));
    const QDBusUnixFileDescriptor second = inhibit(bus, QStringLiteral("sleep"), QStringLiteral("caffeine"));
    // A delay lock only postpones sleep for a while and does not keep the machine awake, so it
    // must not be listed.
    const QDBusUnixFileDescriptor delay =
        inhibit(bus, QStringLiteral("sleep"), QStringLiteral("delayer"), QStringLiteral("delay"));
    AwakeLiveSystem live(options(bus, home));
    QSignalSpy updated(&live.locks(), &tarnwick::platform::SleepLocks::updated);
    ASSERT_TRUE(updated.wait(5000));
    // The id is built from the pid. The reason does not repeat the lock's why, which was "test":
    // caffeine gets its own wording, while other programs get the general one seen in the next
    // test.
    const QList<AwakeOther> expected{
        {QStringLiteral("pid-123456"), QStringLiteral("caffeine"), QStringLiteral("Session running"), t0}};
    EXPECT_EQ(live.others(), expected);
    EXPECT_EQ(live.otherAwakeApps(), QStringList{QStringLiteral("caffeine")});

    // Our own process and other users' locks are left out.
    AwakeLiveSystem::Options own = options(bus, home);
    // Taking the mock's pid as our own turns both caffeine locks into this app's locks, so nothing
    // remains.
    own.pid = mockPid;
    AwakeLiveSystem ownView(own);
    QSignalSpy ownUpdated(&ownView.locks(), &tarnwick::platform::SleepLocks::updated);
    ASSERT_TRUE(ownUpdated.wait(5000));
    EXPECT_TRUE(ownView.others().isEmpty());
    AwakeLiveSystem::Options otherUser = options(bus, home);
    // With uid 1001 the locks, all held by uid 1000, belong to somebody else.
    otherUser.uid = mockUid + 1;
    AwakeLiveSystem otherView(otherUser);
    QSignalSpy otherUpdated(&otherView.locks(), &tarnwick::platform::SleepLocks::updated);
    ASSERT_TRUE(otherUpdated.wait(5000));
    EXPECT_TRUE(otherView.others().isEmpty());
}

TEST(AwakeLiveSystem, ABlankWhoIsNamedByTheProcessAndTheFirstSightingStays) {
    TempHome home;
    // The folder name is the mock's pid, so this is the process name that the lock's holder
    // resolves to.
    home.write(QStringLiteral("proc/123456/comm"), "firefox-esr\n");
    PrivateSystemBus bus;
    DBusMock logind(QStringLiteral("logind"), {}, &bus);
    // Space and tab trim to nothing, which makes the name fall back to the comm file, without its
    // newline.
    const QDBusUnixFileDescriptor lock = inhibit(bus, QStringLiteral("idle:sleep"), QStringLiteral(" \t"));
    QDateTime now = t0;
    AwakeLiveSystem::Options given = options(bus, home);
    // Captured by reference, so that changing `now` later moves the live system's time; `now`
    // therefore has to be declared before `live` and outlive it.
    given.now = [&now] { return now; };
    AwakeLiveSystem live(given);
    QSignalSpy updated(&live.locks(), &tarnwick::platform::SleepLocks::updated);
    ASSERT_TRUE(updated.wait(5000));
    QList<AwakeOther> others = live.others();
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(others.at(0).name, QStringLiteral("firefox-esr"));
    EXPECT_EQ(others.at(0).reason, QStringLiteral("Asked the computer not to sleep"));
    // The second listing happens a minute later, yet `since` must stay at t0: it is remembered
    // from the first sighting, not taken anew for each listing.
    now = t0.addSecs(60);
    ASSERT_TRUE(updated.wait(5000)); // the refresh others() asked for
    others = live.others();
    ASSERT_EQ(others.size(), 1);
    EXPECT_EQ(others.at(0).since, t0);
}

namespace {

// A bare mock of a desktop service on the private session bus whose methods answer with fixed Python values.
void addMethod(const DBusMock &mock, const QString &path, const QString &interfaceName, const QString &method,
               const QString &outSignature, const QString &value) {
    // The value is pasted into Python source after "ret = ", so text must arrive already quoted.
    // The empty input signature means no arguments, and an empty interface name selects the mock
    // object's main interface.
    mock.callMock(path, QStringLiteral("AddMethod"),
                  {interfaceName, method, QString(), outSignature, QStringLiteral("ret = ") + value});
}

// GNOME's session manager listing `inhibitors` (app id, reason, flags).
struct SessionManagerInhibitor {
    QString appId;
    QString reason;
    // A bit mask as GNOME defines it: 1 blocks logging out, 2 switching user, 4 suspending and 8
    // going idle. A value of 12 thus blocks both suspending and idling.
    uint flags;
};

// Publishes one object per inhibitor and then a GetInhibitors method that returns their paths in
// the same order. The caller must keep the returned mock alive for as long as the live system is
// to see the service.
std::unique_ptr<DBusMock> sessionManager(const QList<SessionManagerInhibitor> &inhibitors) {
    const QString gnomePath = QStringLiteral("/org/gnome/SessionManager");
    auto mock = std::make_unique<DBusMock>(DBusMock::Object{QStringLiteral("org.gnome.SessionManager"), gnomePath,
                                                            QStringLiteral("org.gnome.SessionManager")});
    QStringList paths;
    for (qsizetype i = 0; i < inhibitors.size(); ++i) {
        // Numbering starts at 1, so the sixth entry lives at .../Inhibitor6; the last part of the
        // path reappears in the id of an entry without an app id.
        const QString path = gnomePath + QStringLiteral("/Inhibitor") + QString::number(i + 1);
        const QString inhibitor = QStringLiteral("org.gnome.SessionManager.Inhibitor");
        // The object has to exist before the methods are added, since AddMethod is called on its
        // path.
        mock->callMock(gnomePath, QStringLiteral("AddObject"),
                       {path, inhibitor, QVariantMap{}, QVariant::fromValue(QVariantList{})});
        // Nothing is escaped, so the texts given must not contain apostrophes or backslashes.
        const auto quoted = [](const QString &text) { return QStringLiteral("'") + text + QStringLiteral("'"); };
        addMethod(*mock, path, inhibitor, QStringLiteral("GetAppId"), QStringLiteral("s"),
                  quoted(inhibitors.at(i).appId));
        addMethod(*mock, path, inhibitor, QStringLiteral("GetReason"), QStringLiteral("s"),
                  quoted(inhibitors.at(i).reason));
        addMethod(*mock, path, inhibitor, QStringLiteral("GetFlags"), QStringLiteral("u"),
                  QString::number(inhibitors.at(i).flags));
        // Wrapped as an object path because the method is declared to return "ao"; the pieces are
        // joined into one Python list below, which is simply [] when there are no inhibitors.
        paths.append(QStringLiteral("dbus.ObjectPath('%1')").arg(path));
    }
    addMethod(*mock, gnomePath, QString(), QStringLiteral("GetInhibitors"), QStringLiteral("ao"),
              QStringLiteral("[") + paths.join(QLatin1Char(',')) + QStringLiteral("]"));
    return mock;
}

} // namespace

// The inhibitors programs hold through the desktop's session manager and a power manager that names them are
// listed once per program; this app's own (the portal's request under our reason), one against logging out
// only and a power manager's nameless holder are not.
TEST(AwakeLiveSystem, OthersIncludeTheSessionManagersInhibitorsButNeverOurOwn) {
    TempHome home;
    PrivateSystemBus bus;
    // Of these six, two entries remain. The first two merge under Totem's app id, the third is
    // dropped for our reason, the fourth for our app id and the fifth because flag 1 concerns
    // logging out alone. The sixth has no app id and is named by its reason instead.
    const std::unique_ptr<DBusMock> gnome = sessionManager({
        {QStringLiteral("org.gnome.Totem"), QStringLiteral("Playing a film"), 8},
        {QStringLiteral("org.gnome.Totem"), QStringLiteral("Playing another"), 4},
        {QString(), QStringLiteral("Agents are working"), 4},
        {QStringLiteral("tarnwick"), QStringLiteral("Agents are working"), 12},
        {QStringLiteral("org.gnome.Nautilus"), QStringLiteral("Copying files"), 1},
        {QString(), QStringLiteral("Backing up"), 4},
    });
    const QString powerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
    DBusMock power(DBusMock::Object{QStringLiteral("org.freedesktop.PowerManagement"), powerPath,
                                    QStringLiteral("org.freedesktop.PowerManagement.Inhibit")});
    // vlc and caffeine are kept. The empty name and our own are dropped, here with a capital T
    // although the session manager's entry used a small one.
    addMethod(power, powerPath, QString(), QStringLiteral("GetInhibitors"), QStringLiteral("as"),
              QStringLiteral("['vlc', 'caffeine', '', 'Tarnwick']"));
    AwakeLiveSystem live(options(bus, home));
    QSignalSpy updated(&live.sessionInhibitors(), &tarnwick::platform::SessionInhibitors::updated);
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_NE(live.sessionInhibitors().sessionManagerPid(), 0u);

    const QString other = QStringLiteral("Asked the computer not to sleep");
    // Sorted by name across both sources. The id is the program's name or app id where there is
    // one, and otherwise "session-" with the last part of the inhibitor's path.
    const QList<AwakeOther> expected{
        {QStringLiteral("session-Inhibitor6"), QStringLiteral("Backing up"), other, t0},
        {QStringLiteral("caffeine"), QStringLiteral("caffeine"), QStringLiteral("Session running"), t0},
        {QStringLiteral("org.gnome.Totem"), QStringLiteral("org.gnome.Totem"), other, t0},
        {QStringLiteral("vlc"), QStringLiteral("vlc"), other, t0},
    };
    EXPECT_EQ(live.others(), expected);
}

TEST(AwakeLiveSystem, NoSessionManagerNorPowerManagerListsNothing) {
    TempHome home;
    PrivateSystemBus bus;
    // A power manager that keeps its holders to itself (HasInhibit only) names none.
    const QString powerPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
    DBusMock power(DBusMock::Object{QStringLiteral("org.freedesktop.PowerManagement"), powerPath,
                                    QStringLiteral("org.freedesktop.PowerManagement.Inhibit")});
    // GetInhibitors is not defined on this mock, so asking for the names fails; the update must be
    // signalled all the same, with an empty list.
    addMethod(power, powerPath, QString(), QStringLiteral("HasInhibit"), QStringLiteral("b"), QStringLiteral("True"));
    AwakeLiveSystem live(options(bus, home));
    QSignalSpy updated(&live.sessionInhibitors(), &tarnwick::platform::SessionInhibitors::updated);
    ASSERT_TRUE(updated.wait(5000));
    EXPECT_TRUE(live.sessionInhibitors().inhibitors().isEmpty());
    // Zero stands for no session manager.
    EXPECT_EQ(live.sessionInhibitors().sessionManagerPid(), 0u);
    EXPECT_TRUE(live.others().isEmpty());
}

// The session manager's own logind lock stands for the inhibitors it lists (this app's among them): left out.
TEST(AwakeLiveSystem, TheSessionManagersOwnLogindLockIsLeftOut) {
    using Lock = tarnwick::platform::SleepLocks::Lock;
    // The last two values of each lock are the uid and the pid. Pid 50 plays the session manager,
    // 40 a foreign program and 7 this app.
    const QList<Lock> locks{
        {QStringLiteral("sleep"), QStringLiteral("GNOME"), QStringLiteral("user session inhibited"),
         QStringLiteral("block"), 1000, 50},
        {QStringLiteral("idle"), QStringLiteral("caffeine"), QString(), QStringLiteral("block"), 1000, 40},
        {QStringLiteral("idle"), QStringLiteral("Tarnwick"), QString(), QStringLiteral("block"), 1000, 7},
    };
    // Pid 7 is left out in every case as our own. A manager pid of 50 also removes the GNOME lock
    // and leaves 40, while 0 (none known) and 99 (holds no lock) remove nothing more.
    const struct {
        uint managerPid;
        QList<uint> pids;
    } cases[] = {{50, {40}}, {0, {50, 40}}, {99, {50, 40}}};
    for (const auto &c : cases) {
        QList<uint> pids;
        for (const Lock &lock : AwakeLiveSystem::otherLocks(locks, 1000, 7, c.managerPid))
            pids.append(lock.pid);
        EXPECT_EQ(pids, c.pids) << c.managerPid;
    }
}

TEST(AwakeLiveSystem, NamesSortCaseInsensitivelyWithNumbersByValueAndAreTrimmed) {
    // Runs of digits compare as numbers, so 9 comes before 10, although plain text order would put
    // "10" first.
    EXPECT_LT(AwakeLiveSystem::compareNames(QStringLiteral("App 9"), QStringLiteral("App 10")), 0);
    EXPECT_GT(AwakeLiveSystem::compareNames(QStringLiteral("app 10"), QStringLiteral("App 9")), 0);
    EXPECT_EQ(AwakeLiveSystem::compareNames(QStringLiteral("Caffeine"), QStringLiteral("caffeine")), 0);
    EXPECT_LT(AwakeLiveSystem::compareNames(QStringLiteral("App"), QStringLiteral("App 2")), 0);
    // Leading zeros do not count, so a result of 0 does not mean that the two strings are
    // identical.
    EXPECT_EQ(AwakeLiveSystem::compareNames(QStringLiteral("v007"), QStringLiteral("v7")), 0);
    EXPECT_EQ(AwakeLiveSystem::trimmedName(QStringLiteral("  Firefox\n")), QStringLiteral("Firefox"));
    // Trimming goes beyond ordinary blanks to the zero-width space, the no-break space, the
    // next-line character and the line separator; the space inside the name stays.
    EXPECT_EQ(AwakeLiveSystem::trimmedName(QString::fromUtf16(u"\u200B\u00A0Web Browser\u0085\u2028")),
              QStringLiteral("Web Browser"));
    EXPECT_EQ(AwakeLiveSystem::trimmedName(QStringLiteral(" \r\n\t")), QString());
}

TEST(AwakeLiveSystem, AgentProgramsByNameExecutableAndTheVersionsFolder) {
    // Each process is a pid, a name and an executable path. A match comes from the exact name (1
    // and 4), from the executable's file name (3 and 5) or from the claude/versions folder when
    // the name is only a version number (2). Names that merely begin with claude, like 7, do not
    // match.
    const struct {
        ProcessTable::Process process;
        QSet<QString> ids;
    } cases[] = {
        {{1, QStringLiteral("claude"), QStringLiteral("/usr/bin/node")}, {AwakeSystem::cliClaude}},
        {{2, QStringLiteral("2.0.1"), QStringLiteral("/home/me/.local/share/claude/versions/2.0.1")},
         {AwakeSystem::cliClaude}},
        {{3, QStringLiteral("node"), QStringLiteral("/opt/tools/claude")}, {AwakeSystem::cliClaude}},
        {{4, QStringLiteral("codex"), QStringLiteral("/usr/lib/node_modules/x/bin/codex-x86_64")},
         {AwakeSystem::cliCodex}},
        {{5, QStringLiteral("node"), QStringLiteral("/usr/local/bin/codex")}, {AwakeSystem::cliCodex}},
        {{6, QStringLiteral("node"), QStringLiteral("/usr/bin/node")}, {}},
        {{7, QStringLiteral("claude-helper"), QStringLiteral("/usr/bin/claude-helper")}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AwakeLiveSystem::agentPrograms({c.process}), c.ids) << c.process.exe.toStdString();

    TempHome home;
    // Rebuilds the same processes as a /proc tree. This has to be done before the live system is
    // created, because its constructor starts the scan. QFile::link creates the exe link even
    // where its target does not exist.
    for (const auto &c : cases) {
        const QString folder = home.mkdir(QStringLiteral("proc/%1").arg(c.process.pid));
        home.write(QStringLiteral("proc/%1/comm").arg(c.process.pid), c.process.name.toUtf8() + '\n');
        QFile::link(c.process.exe, folder + QStringLiteral("/exe"));
    }
    PrivateSystemBus bus;
    AwakeLiveSystem live(options(bus, home));
    // The scan started at construction answers in the background.
    EXPECT_TRUE(waitUntil([&] { return !live.isScanning(); }));
    // One scan covers all seven processes, so the answer is the union of their ids, each held
    // once.
    EXPECT_EQ(live.runningPrograms(), (QSet<QString>{AwakeSystem::cliClaude, AwakeSystem::cliCodex}));
    EXPECT_FALSE(live.runningPrograms().contains(QStringLiteral("app.claude"))) << "no desktop app on Linux";
}

// The /proc scan runs on a worker: an answer comes from the last scan, and a scan that changes it calls the
// engine's action once; an unchanged one does not.
TEST(AwakeLiveSystem, RunningProgramsComeFromTheLastScanAndAChangeIsAnnounced) {
    TempHome home;
    home.mkdir(QStringLiteral("proc"));
    PrivateSystemBus bus;
    AwakeLiveSystem live(options(bus, home));
    int changes = 0;
    AwakeSystem system = live.system();
    // Registered before the first scan's result is handled, so an announcement for the empty
    // folder would be counted.
    system.watchRunningPrograms([&changes] { ++changes; });
    ASSERT_TRUE(waitUntil([&] { return !live.isScanning(); }));
    EXPECT_TRUE(system.runningPrograms().isEmpty());
    // The question just asked started another scan. The count is checked only after that one ends
    // too, as both found nothing and must stay silent.
    ASSERT_TRUE(waitUntil([&] { return !live.isScanning(); }));
    EXPECT_EQ(changes, 0);

    // No scan is running at this point, so the new process can only be found by the scan that the
    // next question starts.
    const QString folder = home.mkdir(QStringLiteral("proc/42"));
    home.write(QStringLiteral("proc/42/comm"), "claude\n");
    QFile::link(QStringLiteral("/usr/bin/node"), folder + QStringLiteral("/exe"));
    EXPECT_TRUE(system.runningPrograms().isEmpty()); // the last scan's answer; a new scan starts
    ASSERT_TRUE(waitUntil([&] { return changes == 1; }));
    EXPECT_EQ(system.runningPrograms(), QSet<QString>{AwakeSystem::cliClaude});
    // Reading the answer above started yet another scan; it finds the same program, so the count
    // must still be 1 once it ends.
    ASSERT_TRUE(waitUntil([&] { return !live.isScanning(); }));
    EXPECT_EQ(changes, 1);
}

TEST(AwakeLiveSystem, HoldingTakesAndDropsItsLogindLock) {
    TempHome home;
    PrivateSystemBus bus;
    DBusMock logind(QStringLiteral("logind"), {}, &bus);
    AwakeLiveSystem live(options(bus, home));
    AwakeSystem system = live.system();
    system.setHolding(true);
    // The lock is requested over the bus without blocking, so its presence is polled instead of
    // checked right after setHolding().
    EXPECT_TRUE(waitUntil([&] { return lockedBy(bus, QStringLiteral("Tarnwick")); }));
    system.setHolding(false);
    EXPECT_TRUE(waitUntil([&] { return !lockedBy(bus, QStringLiteral("Tarnwick")); }));
}

// A hold that began before logind was there takes its lock as soon as logind appears.
TEST(AwakeLiveSystem, HoldingTakesTheLockFromALogindThatStartsLater) {
    TempHome home;
    PrivateSystemBus bus;
    AwakeLiveSystem live(options(bus, home));
    AwakeSystem system = live.system();
    // The signal comes when the attempt to take the lock has ended, whatever its outcome; here it
    // ends without a lock because nothing answers for logind.
    QSignalSpy settled(&live.inhibitor(), &tarnwick::platform::SleepInhibitor::settled);
    system.setHolding(true);
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_FALSE(live.inhibitor().hasLock());
    DBusMock logind(QStringLiteral("logind"), {}, &bus);
    EXPECT_TRUE(waitUntil([&] { return lockedBy(bus, QStringLiteral("Tarnwick")); }));
    // Holding is a state and not a count: after setting true twice, a single false must release
    // the lock.
    system.setHolding(true);
    system.setHolding(false);
    EXPECT_TRUE(waitUntil([&] { return !lockedBy(bus, QStringLiteral("Tarnwick")); }));
}

// Claude Code writing in the temporary home holds the machine; the quiet time running out releases it.
TEST(AwakeEngineEndToEnd, AgentLinesHoldAndTheQuietTimeReleases) {
    TempHome home;
    PrivateSystemBus bus;
    DBusMock logind(QStringLiteral("logind"), {}, &bus);
    AwakeLiveSystem live(options(bus, home));
    Preferences preferences(home.file(QStringLiteral("config/preferences.json")));
    ManualClock clock(t0);
    const QString logFile = home.file(QStringLiteral("data/Tarnwick/awake-log.json"));
    AwakeEngine engine(live.system(), preferences, logFile, clock);
    // The project folder is created before the engine starts, so that it is there when watching
    // begins; its name is the working directory with dashes for slashes.
    home.mkdir(QStringLiteral(".claude/projects/-home-me-src-app"));
    engine.start(home.path());
    ASSERT_NE(engine.watcher(), nullptr);
    QSignalSpy started(engine.watcher(), &tarnwick::LiveActivityWatcher::watchingStarted);
    // The first line is appended only after watching has begun, so the hold comes from a live
    // change to the folder.
    ASSERT_TRUE(started.wait(10000));

    const QString path = home.file(QStringLiteral(".claude/projects/-home-me-src-app/session.jsonl"));
    // Opens and closes the file for every line, so each one is on disk when the call returns. A
    // failed ASSERT leaves only this lambda, not the test.
    const auto append = [&path](const QByteArray &line) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(line + '\n');
    };
    // The lines carry the same time as the manual clock, so they count as just written.
    const std::string stamp = t0.toString(Qt::ISODateWithMs).toStdString();
    append(QByteArray::fromStdString(R"({"type":"user","cwd":"/home/me/src/app","message":{"role":"user",)"
                                     R"("content":"Fix it"},"uuid":"u1","timestamp":")" +
                                     stamp + R"("})"));
    ASSERT_TRUE(waitUntil([&] { return engine.model().hold() == AwakeHold::agents(); }));
    EXPECT_TRUE(waitUntil([&] { return lockedBy(bus, QStringLiteral("Tarnwick")); }));

    // The stop reason end_turn finishes the agent's turn, which moves the hold from agents to the
    // quiet time instead of ending it at once.
    append(QByteArray::fromStdString(
        R"({"type":"assistant","cwd":"/home/me/src/app","message":{"id":"m1","type":"message","role":"assistant",)"
        R"("content":[{"type":"text","text":"Done."}],"stop_reason":"end_turn","usage":{"output_tokens":3}},)"
        R"("timestamp":")" +
        stamp + R"("})"));
    ASSERT_TRUE(waitUntil([&] { return engine.model().hold().as<AwakeHold::Quiet>() != nullptr; }));
    // The manual clock moves only when told to, so the quiet time runs out without real waiting,
    // and evaluate() makes the engine look at the new time immediately.
    clock.advance(10min);
    engine.evaluate();
    EXPECT_TRUE(engine.model().hold().isNone());
    // The model changes within evaluate(), but the lock is released over the bus, so this part has
    // to be polled.
    EXPECT_TRUE(waitUntil([&] { return !lockedBy(bus, QStringLiteral("Tarnwick")); }));

    QFile stored(logFile);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const nlohmann::json entries = nlohmann::json::parse(stored.readAll().toStdString());
    // The whole run leaves two entries, with none added for the passage through the quiet time.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["kind"], "slept");
    EXPECT_EQ(entries[1]["kind"], "stayed");
    // The project is named by the last folder of the transcript's cwd, so /home/me/src/app becomes
    // "app".
    EXPECT_EQ(entries[1]["detail"], "Claude Code working in app");
}
