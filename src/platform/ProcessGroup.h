#pragma once

#include <QtGlobal>

#include <chrono>
#include <optional>

namespace tarnwick::platform {

// A process group the app started in an earlier run and may meet again: it is known by its leader's pid (the
// group id) and the leader's start time, so a pid the system has since given to another process is never
// taken for it.
class ProcessGroup {
public:
    ProcessGroup() = delete;

    // When process `pid` started, in clock ticks after the computer started (field 22 of /proc/<pid>/stat);
    // nothing when there is no such process.
    static std::optional<qint64> startTime(qint64 pid);

    // Whether the group's leader still runs (a zombie counts as gone) and is the process that started at
    // `leaderStart`.
    static bool leaderRuns(qint64 group, qint64 leaderStart);

    // Whether the group still has a live member: its leader (the process that started at `leaderStart`), or,
    // once the leader is gone, a process it started that still runs in the group. A leader pid held by a
    // process that started at another time says no.
    static bool runs(qint64 group, qint64 leaderStart);

    // Ends the group while runs() says it is still there: SIGTERM now, SIGKILL
    // to what is left of the group after `grace` (from a background thread; the caller never waits). Whether
    // it did.
    static bool end(qint64 group, qint64 leaderStart, std::chrono::milliseconds grace);
};

} // namespace tarnwick::platform
