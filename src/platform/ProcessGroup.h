#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace tarnwick::platform {

// A run the app started in an earlier launch and may meet again: it is known by its leader's pid (the group
// id, the run's supervisor) and the leader's start time, and its processes by the mark they carry, so a pid
// or a group id the system has since given to another process is never taken for it.
class ProcessGroup {
public:
    ProcessGroup() = delete;

    // When process `pid` started, in clock ticks after the computer started (field 22 of /proc/<pid>/stat);
    // nothing when there is no such process.
    static std::optional<qint64> startTime(qint64 pid);

    // Whether the group's leader still runs (a zombie counts as gone) and is the process that started at
    // `leaderStart`.
    static bool leaderRuns(qint64 group, qint64 leaderStart);

    // Whether the run is still there: its leader (the process that started at `leaderStart`) runs, or a
    // process carries the run's mark (SuperviseProtocol.h) or is on the run's list file, as what a run started
    // is after its supervisor was killed. A leader pid held by a process that started at another time, or a
    // process that merely has the group id (a daemon that took the id over), says no.
    static bool runs(qint64 group, qint64 leaderStart);

    // Ends the run while runs() says it is still there: SIGTERM now to the leader's group (while the leader
    // is the run's) and to every process that carries the run's mark or is on its list, SIGKILL to what is left
    // of them after `grace` (from a background thread; the caller never waits), and the list file goes once
    // nothing is left. Whether it did; `ended`, when given, is set to how many processes other than the leader
    // it signalled.
    static bool end(qint64 group, qint64 leaderStart, std::chrono::milliseconds grace, int *ended = nullptr);

    // A process of a run as its supervisor listed it: its pid and the low 32 bits of its start time.
    using Member = std::pair<qint64, std::uint32_t>;
    // The live processes of the run, other than this one: those that carry its mark, and those of `members` and
    // of the run's list file that are still the process that was listed (a program that wrote over its
    // environment to set its title no longer shows the mark).
    static std::vector<qint64> remains(qint64 group, qint64 leaderStart, const std::vector<Member> &members = {});
    // The file a run's supervisor keeps its list of the run's processes in while it runs, one "<pid> <start>" a
    // line, so that a later launch still knows them when the supervisor and the app were both killed; and the
    // folder of those files, in the app's state folder (SuperviseProtocol.h).
    static QString listFile(qint64 group, qint64 leaderStart);
    static QString listFolder();
    // Removes the run's list file, once nothing of the run is left.
    static void forgetList(qint64 group, qint64 leaderStart);

    // The parent of process `pid`; nothing when there is no such process.
    static std::optional<qint64> parent(qint64 pid);
    // The session of process `pid` (a zombie's too); nothing when there is no such process.
    static std::optional<qint64> session(qint64 pid);
};

} // namespace tarnwick::platform
