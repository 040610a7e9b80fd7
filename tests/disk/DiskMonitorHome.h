// A real disk monitor over a temporary home for the clean-up pages' tests: scratch folders of past sessions
// (the clock runs 40 days ahead, so every session made here is long unused), no mounts, no indexer, and a
// worktree monitor of the test's choice.
#pragma once

#include "TempHome.h"

#include "disk/DiskMonitor.h"
#include "disk/DiskScanner.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include <QCoroTask>
#include <QDateTime>
#include <QFile>

#include <memory>
#include <type_traits>
#include <vector>

#include <sys/stat.h>

namespace tarnwick::test {

// The disk monitor with its refreshes counted instead of run.
class CountingMonitor : public DiskMonitor {
public:
    using DiskMonitor::DiskMonitor;
    QCoro::Task<> refresh(double maxAge) override {
        refreshes.push_back(maxAge);
        co_return;
    }
    std::vector<double> refreshes;
};

// `Worktrees` is made from the preferences, and the clock and the log when it takes them.
template <typename Worktrees> class DiskMonitorHome {
public:
    DiskMonitorHome() {
        const QString scratch = temp.mkdir("scratch");
        ::chmod(QFile::encodeName(scratch).constData(), 0700);
        places.scratch = scratch;
        places.npx = temp.mkdir("npx");
        temp.mkdir(".claude/projects");
        temp.mkdir("proc");
        system.procRoot = temp.file("proc");
        system.mountRoots = {};
    }

    // A session's scratch folder with `bytes` in one file.
    QString session(int number, int bytes = 20000) {
        const QString id = QStringLiteral("%1-0000-4000-8000-000000000000").arg(number, 8, 10, QLatin1Char('0'));
        const QString path = temp.mkdir("scratch/project/" + id);
        temp.write("scratch/project/" + id + "/data.bin", QByteArray(bytes, 'x'));
        return path;
    }

    template <typename Monitor = DiskMonitor> std::unique_ptr<Monitor> make() {
        DiskMonitor::Options options;
        options.home = temp.path();
        options.clock = &clock;
        options.log = &log;
        options.system = system;
        options.speed.tracker = temp.file("no-tracker3");
        options.speed.procRoot = temp.file("proc");
        options.speed.cpuIntervalMs = 0;
        return std::make_unique<Monitor>(&worktrees, temp.file(".claude"), places, options);
    }

    TempHome temp;
    platform::Preferences preferences{temp.file("config/preferences.json")};
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    platform::ManualClock clock{QDateTime::currentDateTimeUtc().addDays(40)};
    Worktrees worktrees{makeWorktrees()};
    DiskScanner::Places places;
    DiskScanner::System system;

private:
    Worktrees makeWorktrees() {
        if constexpr (std::is_constructible_v<Worktrees, platform::Preferences &, platform::Clock *, DebugLog *>) {
            return Worktrees(preferences, &clock, &log);
        } else if constexpr (std::is_constructible_v<Worktrees, platform::Preferences &, platform::Clock *>) {
            return Worktrees(preferences, &clock);
        } else {
            return Worktrees(preferences);
        }
    }
};

} // namespace tarnwick::test
