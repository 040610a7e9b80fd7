/*
 * Tracks the supervisors of runs and cleans up after those that were killed. Each added supervisor
 * gets a detached thread that waits for its end; if a signal ended it, that thread kills the run's
 * remaining processes and hands those that become children of this process to the orphan reaper.
 * Runs that could not be cleared in time are kept for endLost to try again. Pids are paired with
 * start times throughout, since a pid alone may have passed to another process.
 */
#include "platform/RunSupervisors.h"

#include <cerrno>
#include <csignal>
#include <optional>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick::platform::detail {

using namespace std::chrono_literals;

void Orphans::start() {
    const std::lock_guard lock(mutex_);
    // The flag is tested and set under the lock and never cleared, so a single reaper thread
    // exists however often this is called.
    if (!reaping_) {
        reaping_ = true;
        std::thread([this] { reap(); }).detach();
    }
}

void Orphans::adopt(qint64 pid) {
    const std::optional<qint64> start = ProcessGroup::startTime(pid);
    if (!start) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        adopted_[pid_t(pid)] = *start;
    }
    // start() locks mutex_ itself, so the block above has to release it first.
    this->start();
    wake_.notify_all();
}

void Orphans::reap() {
    const std::optional<qint64> ownSession = ProcessGroup::session(qint64(::getpid()));
    while (true) {
        siginfo_t info = {};
        // WNOWAIT leaves the child a zombie: its pid cannot be reused, and its start time and
        // session can still be looked up, while the code below decides whose it is.
        if (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) < 0) {
            if (errno != EINTR) {
                // No child at all: none can be handed over until one is started.
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, 1s);
            }
            continue;
        }
        const pid_t pid = info.si_pid;
        const bool adopted = [&] {
            const std::lock_guard lock(mutex_);
            const auto found = adopted_.find(pid);
            if (found == adopted_.end()) {
                return false;
            }
            // A different start time means the entry was for an earlier process with this pid; it
            // is erased either way, but only a match counts as adopted.
            const bool same = ProcessGroup::startTime(pid) == std::optional<qint64>(found->second);
            adopted_.erase(found);
            return same;
        }();
        // An unreadable session counts as our own, so a child that cannot be placed is left to its
        // waiter. Testing ownSession first guards the dereferences after it.
        const bool foreign = !adopted && starting.load() == 0 && !Supervisors::shared().knows(pid) && ownSession &&
                             ProcessGroup::session(pid).value_or(*ownSession) != *ownSession;
        if (pid > 0 && (adopted || foreign)) {
            int status = 0;
            ::waitpid(pid, &status, WNOHANG);
            continue;
        }
        // Another waiter's child: it reaps it in a moment.
        std::this_thread::sleep_for(20ms);
    }
}

void Supervisors::add(pid_t pid) {
    const std::optional<qint64> start = ProcessGroup::startTime(pid);
    {
        const std::lock_guard lock(mutex_);
        // A start of 0 stands for unknown, and endRemains then leaves the run alone.
        live_[pid] = Run{start.value_or(0), {}, false};
    }
    std::thread([this, pid] {
        // Waits without reaping and without the lock, which may take as long as the run does.
        siginfo_t info = {};
        while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
        }
        Run run;
        {
            // The child has already exited, so waitpid returns promptly. Reaping and setting the
            // flag under one lock means that whoever holds it and sees reaped unset knows the pid
            // has not been reused.
            const std::lock_guard lock(mutex_);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            live_[pid].reaped = true;
            run = live_[pid];
        }
        // A supervisor exits on its own only once nothing of the run is left; one that was killed leaves
        // the run's processes to this process, as its subreaper: they are ended here at once.
        const bool killed = info.si_code != CLD_EXITED;
        const bool ended = !killed || endRemains(pid, run, std::chrono::steady_clock::now() + remainsLimit);
        if (ended) {
            ProcessGroup::forgetList(pid, run.start);
        }
        {
            const std::lock_guard lock(mutex_);
            if (!ended) {
                // Moved under the same lock that removes it from live_, so the run is never
                // missing from both maps.
                lost_[pid] = live_[pid];
            }
            live_.erase(pid);
        }
        gone_.notify_all();
    }).detach();
}

bool Supervisors::endLost(std::chrono::steady_clock::time_point deadline) {
    std::map<pid_t, Run> lost;
    {
        const std::lock_guard lock(mutex_);
        // Works on a copy, because endRemains may sleep until the deadline and the lock is needed
        // by others and by the erase below.
        lost = lost_;
    }
    bool all = true;
    for (const auto &[pid, run] : lost) {
        // Called before the results are combined, so one run that will not end does not skip the
        // next. Even past the deadline each run still gets one round of SIGKILL.
        const bool ended = endRemains(pid, run, deadline);
        all = all && ended;
        if (ended) {
            ProcessGroup::forgetList(pid, run.start);
            const std::lock_guard lock(mutex_);
            lost_.erase(pid);
        }
    }
    return all;
}

bool Supervisors::endRemains(pid_t group, const Run &run, std::chrono::steady_clock::time_point deadline) {
    if (run.start == 0) {
        return true;
    }
    const qint64 self = qint64(::getpid());
    std::set<qint64> killed = {qint64(group)};
    std::set<qint64> followed;
    bool ended = false;
    while (true) {
        // Listed anew each round, since a process may have forked between the listing and its
        // kill.
        const std::vector<qint64> left = ProcessGroup::remains(group, run.start, run.members);
        for (const qint64 pid : left) {
            killed.insert(pid);
            followed.insert(pid);
            ::kill(pid_t(pid), SIGKILL);
        }
        // Followed while its parent is one that was killed here: it then comes to this process, or to
        // another subreaper that reaps it.
        for (auto pid = followed.begin(); pid != followed.end();) {
            const std::optional<qint64> parent = ProcessGroup::parent(*pid);
            if (parent == self) {
                Orphans::shared().adopt(*pid);
            }
            // Say supervisor 500 left 510 and its child 511. While 510 is the parent, 511 stays
            // followed; once 511 comes to this process it is adopted above and dropped here, as
            // our own pid is not in killed.
            pid = !parent || killed.count(*parent) == 0 ? followed.erase(pid) : std::next(pid);
        }
        ended = left.empty();
        if ((ended && followed.empty()) || std::chrono::steady_clock::now() >= deadline) {
            return ended;
        }
        std::this_thread::sleep_for(10ms);
    }
}

void RunGate::close() {
    // Setting closed_ and going through waiting_ happen under one lock, so the list cannot change
    // between them through code that takes it. A failed write is ignored and the remaining
    // descriptors are still written.
    const std::lock_guard lock(mutex_);
    closed_ = true;
    for (const int wake : waiting_) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    }
}

} // namespace tarnwick::platform::detail
