/*
 * Builds small proc and sys trees inside a TempHome and checks what ProcessTable and ThermalZones
 * read from them, so most results do not depend on the machine's own processes or heat. Both
 * classes take their root folder in the constructor; the helpers write entries below it first, and
 * the reading is compared afterwards. One test instead reads the real process list and looks for
 * its own pid.
 */
#include "platform/ProcessTable.h"
#include "platform/ThermalZones.h"

#include "TempHome.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using tarnwick::platform::ProcessTable;
using tarnwick::platform::ThermalZones;
using tarnwick::test::TempHome;

namespace {

void addProcess(const TempHome &home, qint64 pid, const QByteArray &comm, const QString &exe) {
    const QString folder = home.mkdir(QStringLiteral("proc/") + QString::number(pid));
    // Null, not empty, leaves the file out: QByteArray() gives a process without comm, while ""
    // would still write an empty one.
    if (!comm.isNull())
        home.write(QStringLiteral("proc/%1/comm").arg(pid), comm);
    // On Unix this makes a symbolic link, which may dangle, so the programs named in the tests
    // need not be installed.
    if (!exe.isEmpty())
        QFile::link(exe, folder + QStringLiteral("/exe"));
}

} // namespace

TEST(ProcessTable, ListsProcessesWithAnExecutableAndTheirNames) {
    TempHome home;
    addProcess(home, 12, "claude\n", QStringLiteral("/home/me/.local/share/claude/versions/1.0.3"));
    addProcess(home, 300, "node\n", QStringLiteral("/usr/bin/node"));
    addProcess(home, 2, "kthreadd\n", QString()); // a kernel thread: no executable
    addProcess(home, 77, QByteArray(), QStringLiteral("/usr/bin/codex"));
    // Neither name is a pid, so neither the folder nor the file may appear in the list.
    home.mkdir(QStringLiteral("proc/self"));
    home.write(QStringLiteral("proc/uptime"), "1.0 2.0\n");

    const ProcessTable table(home.file(QStringLiteral("proc")));
    QList<ProcessTable::Process> found = table.processes();
    // Sorting by pid keeps the comparison independent of the order in which the folder is read.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.pid < b.pid; });
    const QList<ProcessTable::Process> expected{
        {12, QStringLiteral("claude"), QStringLiteral("/home/me/.local/share/claude/versions/1.0.3")},
        {77, QString(), QStringLiteral("/usr/bin/codex")},
        {300, QStringLiteral("node"), QStringLiteral("/usr/bin/node")},
    };
    EXPECT_EQ(found, expected);
    EXPECT_EQ(table.name(300), QStringLiteral("node"));
    // A lookup by pid still finds the process that the list leaves out for want of an executable.
    EXPECT_EQ(table.name(2), QStringLiteral("kthreadd"));
    EXPECT_EQ(table.name(9999), QString());
    EXPECT_TRUE(ProcessTable(home.file(QStringLiteral("nothing"))).processes().isEmpty());
}

TEST(ProcessTable, TheRealProcListHoldsThisProcess) {
    const QList<ProcessTable::Process> found = ProcessTable().processes();
    const qint64 own = QCoreApplication::applicationPid();
    EXPECT_TRUE(std::any_of(found.cbegin(), found.cend(), [own](const auto &p) { return p.pid == own; }));
}

namespace {

void addZone(const TempHome &home, int zone, const QByteArray &temp,
             const QList<std::pair<QByteArray, QByteArray>> &trips) {
    const QString folder = QStringLiteral("sys/class/thermal/thermal_zone%1/").arg(zone);
    home.mkdir(folder);
    if (!temp.isNull())
        home.write(folder + QStringLiteral("temp"), temp);
    for (qsizetype i = 0; i < trips.size(); ++i) {
        // The index in the list becomes the trip's number, tying its type file to its temp file.
        home.write(folder + QStringLiteral("trip_point_%1_type").arg(i), trips.at(i).first + '\n');
        home.write(folder + QStringLiteral("trip_point_%1_temp").arg(i), trips.at(i).second + '\n');
    }
}

} // namespace

TEST(ThermalZones, HotAtOrAboveTheLowestPassiveHotOrCriticalTrip) {
    const struct {
        const char *name;
        QByteArray temp;
        QList<std::pair<QByteArray, QByteArray>> trips;
        bool hot;
    } cases[] = {
        {"below every trip", "60000\n", {{"passive", "85000"}, {"critical", "105000"}}, false},
        {"at the passive trip", "85000\n", {{"critical", "105000"}, {"passive", "85000"}}, true},
        {"the hot trip", "91000\n", {{"hot", "90000"}}, true},
        {"active trips do not count", "70000\n", {{"active", "50000"}, {"critical", "100000"}}, false},
        {"no trips", "99000\n", {}, false},
        {"no temperature", QByteArray(), {{"passive", "1000"}}, false},
        {"unreadable temperature", "n/a\n", {{"passive", "1000"}}, false},
    };
    for (const auto &c : cases) {
        // A fresh home for each case, since files left over would change the next: "no
        // temperature" would find the 99000 of "no trips" above its own passive 1000 and read as
        // hot.
        TempHome home;
        addZone(home, 0, c.temp, c.trips);
        EXPECT_EQ(ThermalZones(home.file(QStringLiteral("sys"))).anyAtTripPoint(), c.hot) << c.name;
    }
}

TEST(ThermalZones, AnyHotZoneCountsAndNoZonesIsNotHot) {
    TempHome home;
    EXPECT_FALSE(ThermalZones(home.file(QStringLiteral("sys"))).anyAtTripPoint());
    addZone(home, 0, "40000", {{"critical", "100000"}});
    // Exactly at its trip, while zone 0 is 60000 below its own: one cool zone must not settle the
    // answer.
    addZone(home, 1, "100000", {{"critical", "100000"}});
    EXPECT_TRUE(ThermalZones(home.file(QStringLiteral("sys"))).anyAtTripPoint());
}
