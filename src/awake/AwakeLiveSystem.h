#pragma once

#include "awake/AwakeOther.h"
#include "awake/AwakePower.h"
#include "awake/AwakeSystem.h"
#include "platform/PowerState.h"
#include "platform/ProcessTable.h"
#include "platform/SessionInhibitors.h"
#include "platform/SleepInhibitor.h"
#include "platform/SleepLocks.h"
#include "platform/ThermalZones.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>

namespace tarnwick {

// The Awake feature's view of a Linux machine: the idle-sleep inhibitor (logind and the desktop portal),
// power, lid and profile from the system bus, heat from the thermal zones, the other programs' sleep locks
// from logind and the desktop's session manager, and the agent programs from /proc. Every bus reading is kept current
// by change signals or refreshed asynchronously on each evaluation, so no operation waits on a bus; the /proc scan,
// thousands of system calls on a busy machine, runs on a worker likewise. Main thread only; lives as long as the engine
// that uses its record.
class AwakeLiveSystem : public QObject {
    Q_OBJECT
public:
    struct Options {
        QDBusConnection systemBus = QDBusConnection::systemBus();
        QDBusConnection sessionBus = QDBusConnection::sessionBus();
        QString procRoot = QStringLiteral("/proc");
        QString sysRoot = QStringLiteral("/sys");
        uint uid;
        uint pid;
        // When a lock is first seen.
        std::function<QDateTime()> now;
        Options();
    };

    explicit AwakeLiveSystem(Options options = {}, QObject *parent = nullptr);
    ~AwakeLiveSystem() override;

    // The record the engine takes; it refers to this object.
    AwakeSystem system();

    void setHolding(bool on) { inhibitor_.setHeld(on); }
    AwakePower power();
    bool isHot() const { return thermal_.anyAtTripPoint(); }
    bool lowPowerMode() const { return state_.activeProfile() == QLatin1String("power-saver"); }
    // From the last readings of logind's locks and the session manager's inhibitors; asks for new ones.
    QList<AwakeOther> others();
    // The agent programs of the last /proc scan (none until the first, started at construction, is in);
    // starts a new scan on a worker unless one is running. A scan that changes the answer calls the action
    // given to watchRunningPrograms().
    QSet<QString> runningPrograms();
    void watchRunningPrograms(std::function<void()> changed) { runningChanged_ = std::move(changed); }
    // Whether a scan is running now.
    bool isScanning() const { return scanning_; }
    // The keep-awake tools running now, sorted: "caffeine-ng" for each such process, and the lock's own name
    // for each other process holding a keep-awake tool's lock (the GNOME extension runs inside the shell).
    QStringList otherAwakeApps() const;

    platform::SleepInhibitor &inhibitor() { return inhibitor_; }
    platform::PowerState &powerState() { return state_; }
    platform::SleepLocks &locks() { return locks_; }
    platform::SessionInhibitors &sessionInhibitors() { return session_; }

    // The agent program ids the processes give.
    static QSet<QString> agentPrograms(const QList<platform::ProcessTable::Process> &processes);
    // The logind locks that stand for other programs: blocking idle or sleep for user `uid`, not held by
    // process `ownPid`, nor by the session manager (`sessionManagerPid`, 0 for none), whose one lock stands for
    // the inhibitors it lists itself (among them this app's own, through the portal).
    static QList<platform::SleepLocks::Lock> otherLocks(const QList<platform::SleepLocks::Lock> &locks, uint uid,
                                                        uint ownPid, uint sessionManagerPid);
    // Whether a name belongs to a known keep-awake tool (caffeine-ng, the GNOME Caffeine extension).
    static bool isKeepAwakeTool(const QString &name);
    // A name without white space, line breaks and control or format characters at either end.
    static QString trimmedName(const QString &name);
    // Case-insensitive, runs of digits compared by value.
    static int compareNames(const QString &a, const QString &b);

private:
    Options options_;
    platform::SleepInhibitor inhibitor_;
    platform::PowerState state_;
    platform::SleepLocks locks_;
    platform::SessionInhibitors session_;
    platform::ProcessTable processes_;
    platform::ThermalZones thermal_;
    QHash<QString, QDateTime> firstSeen_; // by AwakeOther::id

    void scanProcesses();
    QSet<QString> running_;
    bool scanning_ = false;
    std::function<void()> runningChanged_;
};

} // namespace tarnwick
