#pragma once

// The registries of ProcessRunner's runs that outlive any runner: the supervisors started, the orphans handed to
// the app, and whether runs may start. ProcessRunner's own; not for other callers.

#include "platform/ProcessGroup.h"

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <sys/types.h>

namespace tarnwick::platform::detail {

// The processes that lost their parent and were handed to this process (the app is a child subreaper, see
// ProcessRunner::adoptOrphans()), reaped once they have gone: those of a run whose supervisor was killed, what a
// detached start left (the browser a link opened), whatever came from a session other than the app's. Every
// other child has a waiter of its own, which a reap from here would rob: a supervisor its thread (Supervisors),
// a QProcess Qt's, and those stay in the app's session unless they leave it themselves.
class Orphans {
public:
    // Supervisors being started: until one is in the registry of supervisors it looks like an orphan.
    static inline std::atomic<int> starting{0};

    static Orphans &shared() {
        static Orphans *const orphans = new Orphans; // never destroyed: its thread runs to the end
        return *orphans;
    }

    // Starts the reaping thread, once.
    void start();

    // Reaps `pid` when it has gone as this process's child, in the app's session too.
    void adopt(qint64 pid);

private:
    Orphans() = default;

    // Waits for any child to have gone, without reaping it, and reaps it when it is one of the above.
    void reap();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<pid_t, qint64> adopted_; // pid, start time
    bool reaping_ = false;
};

// Every supervisor this process started, until its run is over: until it has exited and been reaped and, when
// it went without ending the run (it was killed), every process of the run has been ended here. A pid is only
// signalled until its supervisor has been reaped, under the same lock as the reap, so a signal never reaches a
// process that took over the pid. One waiting thread per supervisor does the reaping and the ending.
class Supervisors {
public:
    static Supervisors &shared() {
        static Supervisors *const supervisors = new Supervisors; // never destroyed: its threads run to the end
        return *supervisors;
    }

    void add(pid_t pid);

    void addMember(pid_t supervisor, qint64 pid, std::uint32_t start) {
        const std::lock_guard lock(mutex_);
        const auto found = live_.find(supervisor);
        if (found != live_.end()) {
            found->second.members.emplace_back(pid, start);
        }
    }

    // The signal, and SIGCONT after it: a stopped supervisor would leave it pending.
    void signal(pid_t pid, int number) {
        const std::lock_guard lock(mutex_);
        const auto found = live_.find(pid);
        if (found != live_.end() && !found->second.reaped) {
            send(pid, number);
        }
    }

    void signalAll(int number) {
        const std::lock_guard lock(mutex_);
        for (const auto &[pid, run] : live_) {
            if (!run.reaped) {
                send(pid, number);
            }
        }
    }

    bool waitGone(pid_t pid, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return gone_.wait_until(lock, deadline, [&] { return live_.count(pid) == 0; });
    }

    bool gone(pid_t pid) {
        const std::lock_guard lock(mutex_);
        return live_.count(pid) == 0;
    }

    // Whether `pid` is a supervisor its thread has yet to reap.
    bool knows(pid_t pid) {
        const std::lock_guard lock(mutex_);
        const auto found = live_.find(pid);
        return found != live_.end() && !found->second.reaped;
    }

    std::vector<qint64> members(pid_t pid) {
        const std::lock_guard lock(mutex_);
        std::vector<qint64> pids;
        const auto found = live_.find(pid);
        if (found != live_.end()) {
            for (const auto &member : found->second.members) {
                pids.push_back(member.first);
            }
        }
        return pids;
    }

    bool waitAllGone(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mutex_);
        return gone_.wait_until(lock, deadline, [&] { return live_.empty(); });
    }

    // Ends what is left of the runs whose supervisor was killed and whose processes could not all be ended
    // then; whether nothing of them is left.
    bool endLost(std::chrono::steady_clock::time_point deadline);

private:
    struct Run {
        qint64 start = 0;
        std::vector<ProcessGroup::Member> members;
        bool reaped = false;
    };

    // How long the processes of a run whose supervisor was killed are looked for and killed again.
    static constexpr auto remainsLimit = std::chrono::seconds(2);

    Supervisors() = default;

    static void send(pid_t pid, int number) {
        ::kill(pid, number);
        if (number != SIGKILL && number != SIGCONT) {
            ::kill(pid, SIGCONT);
        }
    }

    // SIGKILL to every process of the run (its mark, or its supervisor's list) until none is left or the
    // deadline passes; whether none is left. Those handed to this process are reaped: a killed process whose
    // parent was killed with it comes here only once that parent has gone, so each one killed is followed
    // until it is gone or this process's.
    static bool endRemains(pid_t group, const Run &run, std::chrono::steady_clock::time_point deadline);

    std::mutex mutex_;
    std::condition_variable gone_;
    std::map<pid_t, Run> live_;
    std::map<pid_t, Run> lost_;
};

// Whether runs may start (endAll() closes it for the app's quit), and the blocking runs in flight, each
// woken through its own event descriptor when it has to end.
class RunGate {
public:
    static RunGate &shared() {
        static RunGate *const gate = new RunGate;
        return *gate;
    }

    bool open() {
        const std::lock_guard lock(mutex_);
        return !closed_;
    }

    // Whether the blocking run may go on; `wake` is then written to when it has to end.
    bool enter(int wake) {
        const std::lock_guard lock(mutex_);
        if (closed_) {
            return false;
        }
        waiting_.insert(wake);
        return true;
    }

    void leave(int wake) {
        const std::lock_guard lock(mutex_);
        waiting_.erase(wake);
    }

    void close();

    void reopen() {
        const std::lock_guard lock(mutex_);
        closed_ = false;
    }

private:
    RunGate() = default;

    std::mutex mutex_;
    bool closed_ = false;
    std::set<int> waiting_;
};

} // namespace tarnwick::platform::detail
