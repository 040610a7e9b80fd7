#include "platform/ProcessRunner.h"

#include "platform/ProcessGroup.h"
#include "platform/SuperviseProtocol.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick::platform {

namespace {

using namespace std::chrono_literals;

// How long a child may take to go after SIGKILL before its run is given up on (a process stuck in the
// kernel, e.g. on a dead network file system). It is still reaped whenever it does go.
constexpr auto giveUpAfterKill = 5s;
// How long endAll() waits, after killing a supervisor that did not end its run in time, for the run's processes
// to be ended.
constexpr auto endAfterKill = 1s;
constexpr qsizetype readChunk = 64 * 1024;
// Bytes read from one pipe per wake-up, so a fast writer never starves the rest of the event loop.
constexpr qsizetype readBudgetPerWake = 1024 * 1024;
constexpr qsizetype writeChunk = 64 * 1024;

QString errnoText(int error) {
    return qt_error_string(error);
}

void closeFd(int &fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The descriptors given to the child must not sit on 0, 1 or 2 already (possible only when the app itself
// runs with a standard stream closed), or one dup2 would overwrite another.
bool moveAboveStandardStreams(int &fd) {
    if (fd > STDERR_FILENO) {
        return true;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) {
        return false;
    }
    ::close(fd);
    fd = moved;
    return true;
}

// write() that reports EPIPE instead of raising SIGPIPE, whatever the process's disposition of SIGPIPE:
// the signal is blocked for this thread around the write and a SIGPIPE the write raised is taken back
// before the old mask returns. A SIGPIPE that was already pending is left alone.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size) {
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t written = ::write(fd, data, size);
    const int savedErrno = errno;
    if (written < 0 && savedErrno == EPIPE && !wasPending) {
        const timespec noWait = {0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = savedErrno;
    return written;
}

// How the program ended, from the supervisor's record of its waitid.
void recordExit(int code, int status, int &exitCode, int &signal) {
    if (code == CLD_EXITED) {
        exitCode = status;
    } else if (code == CLD_KILLED || code == CLD_DUMPED) {
        signal = status;
    }
}

bool hasNul(const QString &text) {
    return text.contains(QChar(u'\0'));
}

// The result for a run that never started.
ProcessResult startFailure(int error, const QString &what) {
    ProcessResult result;
    result.failedToStart = true;
    result.errorNumber = error;
    result.errorText = what + QStringLiteral(": ") + errnoText(error);
    return result;
}

// Keeps what fits under `cap` of bytes just read and notes when some had to be thrown away.
void appendCapped(QByteArray &data, qsizetype cap, bool &truncated, const char *bytes, qsizetype count) {
    const qsizetype room = std::max<qsizetype>(0, cap - data.size());
    const qsizetype kept = std::min<qsizetype>(room, count);
    if (kept > 0) {
        data.append(bytes, kept);
    }
    if (kept < count) {
        truncated = true;
    }
}

// Hands a process the supervisor listed as the run's to the registry of supervisors (below).
void noteMember(pid_t supervisor, qint64 pid, std::uint32_t start);

// The parent's end of a supervisor's status pipe: the records it has written, taken as they come.
struct StatusReader {
    int fd = -1;
    pid_t supervisor = -1;
    QByteArray pending;
    bool started = false;
    qint64 programPid = 0;
    bool failed = false;
    int failure = 0;
    bool exited = false;
    int exitCode = 0; // si_code
    int exitStatus = 0;
    bool ended = false; // end of file: the supervisor has gone

    // Reads what is there (the descriptor is non-blocking); closes the descriptor at its end.
    void read() {
        char buffer[256];
        while (fd >= 0) {
            const ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count > 0) {
                pending.append(buffer, count);
                take();
                continue;
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return;
            }
            closeFd(fd);
            ended = true;
        }
    }

    // Whether the program's end is known: its record came, or the supervisor went.
    bool over() const { return exited || ended; }

    // How the program ended, once over(): from its record, or, when the supervisor went without one (it was
    // killed), by SIGKILL with it.
    void takeOutcome(int &programExitCode, int &programSignal, QString &errorText) const {
        if (exited) {
            recordExit(exitCode, exitStatus, programExitCode, programSignal);
            return;
        }
        programSignal = SIGKILL;
        errorText = QStringLiteral("the run's supervisor ended before the program did");
    }

    // The supervisor went without saying how the program ended: it was killed, and what it held was ended
    // by the app (see Supervisors).
    bool supervisorLost() const { return ended && !exited; }

private:
    void take() {
        constexpr qsizetype size = 3 * sizeof(std::int32_t);
        while (pending.size() >= size) {
            std::int32_t record[3] = {};
            std::memcpy(record, pending.constData(), size);
            pending.remove(0, size);
            switch (record[0]) {
            case supervise::started:
                started = true;
                programPid = record[1];
                break;
            case supervise::failed:
                failed = true;
                failure = record[1];
                break;
            case supervise::exited:
                exited = true;
                exitCode = record[1];
                exitStatus = record[2];
                break;
            case supervise::member:
                noteMember(supervisor, record[1], std::uint32_t(record[2]));
                break;
            default:
                break;
            }
        }
    }
};

// A run just started: its supervisor's pid (the leader of the run's process group), the parent's ends of the
// program's pipes, each -1 when that stream is not a pipe, and the supervisor's status pipe. The read ends and
// the stdin end are non-blocking.
struct SpawnedChild {
    pid_t pid = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    int stdinFd = -1;
    StatusReader status;
};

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
    void start() {
        const std::lock_guard lock(mutex_);
        if (!reaping_) {
            reaping_ = true;
            std::thread([this] { reap(); }).detach();
        }
    }

    // Reaps `pid` when it has gone as this process's child, in the app's session too.
    void adopt(qint64 pid) {
        const std::optional<qint64> start = ProcessGroup::startTime(pid);
        if (!start) {
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            adopted_[pid_t(pid)] = *start;
        }
        this->start();
        wake_.notify_all();
    }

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

    void add(pid_t pid) {
        const std::optional<qint64> start = ProcessGroup::startTime(pid);
        {
            const std::lock_guard lock(mutex_);
            live_[pid] = Run{start.value_or(0), {}, false};
        }
        std::thread([this, pid] {
            siginfo_t info = {};
            while (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
            }
            Run run;
            {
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
                    lost_[pid] = live_[pid];
                }
                live_.erase(pid);
            }
            gone_.notify_all();
        }).detach();
    }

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
    bool endLost(std::chrono::steady_clock::time_point deadline) {
        std::map<pid_t, Run> lost;
        {
            const std::lock_guard lock(mutex_);
            lost = lost_;
        }
        bool all = true;
        for (const auto &[pid, run] : lost) {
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

private:
    struct Run {
        qint64 start = 0;
        std::vector<ProcessGroup::Member> members;
        bool reaped = false;
    };

    // How long the processes of a run whose supervisor was killed are looked for and killed again.
    static constexpr auto remainsLimit = 2s;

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
    static bool endRemains(pid_t group, const Run &run, std::chrono::steady_clock::time_point deadline) {
        if (run.start == 0) {
            return true;
        }
        const qint64 self = qint64(::getpid());
        std::set<qint64> killed = {qint64(group)};
        std::set<qint64> followed;
        bool ended = false;
        while (true) {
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
                pid = !parent || killed.count(*parent) == 0 ? followed.erase(pid) : std::next(pid);
            }
            ended = left.empty();
            if ((ended && followed.empty()) || std::chrono::steady_clock::now() >= deadline) {
                return ended;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    std::mutex mutex_;
    std::condition_variable gone_;
    std::map<pid_t, Run> live_;
    std::map<pid_t, Run> lost_;
};

void noteMember(pid_t supervisor, qint64 pid, std::uint32_t start) {
    Supervisors::shared().addMember(supervisor, pid, start);
}

void Orphans::reap() {
    const std::optional<qint64> ownSession = ProcessGroup::session(qint64(::getpid()));
    while (true) {
        siginfo_t info = {};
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
            const bool same = ProcessGroup::startTime(pid) == std::optional<qint64>(found->second);
            adopted_.erase(found);
            return same;
        }();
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

    void close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        for (const int wake : waiting_) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
        }
    }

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

// Starts the request's program under a supervisor of its own (the two forms of the runner share this). On
// failure `failure` says why and nothing is left open.
bool spawnChild(const ProcessRequest &request, SpawnedChild &child, ProcessResult &failure);

} // namespace

// The channel between one run's coroutine and its child. It lives in the coroutine's frame, so a result
// handed over is always picked up, even when the child (or the whole runner) is gone by then.
class RunMailbox : public QObject {
    Q_OBJECT
public:
    std::optional<ProcessResult> result;

    void deliver(ProcessResult value) {
        result = std::move(value);
        emit ready();
    }

signals:
    void ready();
};

// One child process, from its start until it has been reaped.
class ProcessRunner::Child : public QObject {
public:
    Child(ProcessRunner *runner, ProcessRequest request, RunMailbox *mailbox)
        : QObject(runner)
        , runner_(runner)
        , request_(std::move(request))
        , mailbox_(mailbox) {
        stdout_.cap = std::max<qsizetype>(0, request_.stdoutCap);
        stderr_.cap = std::max<qsizetype>(0, request_.stderrCap);
    }

    ~Child() override {
        cancel();
        closeAll();
    }

    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool delivered() const { return delivered_; }

    void start();
    // Has the supervisor kill the run at once, and ends the run as cancelled.
    void cancel();
    // SIGTERM to every process of the run, the first step of ending it at quit.
    void askToEnd();
    // Blocks until everything of the run has gone or `deadline` has passed.
    void waitForExit(std::chrono::steady_clock::time_point deadline);

private:
    struct Capture {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
        QByteArray data;
        qsizetype cap = 0;
        bool truncated = false;
    };

    bool spawn(ProcessResult &failure);
    void drain(Capture &capture, qsizetype budget);
    void closeCapture(Capture &capture);
    void writeStdin();
    void closeStdin();
    void readStatus();
    void takeExit();
    void onExited();
    void onTimeout();
    void terminateGroup();
    void onKillDue();
    void maybeFinish();
    void finish(const QString &errorText = {});
    void release();
    void closeStatus();
    void closeAll();
    ProcessResult buildResult() const;

    ProcessRunner *runner_;
    ProcessRequest request_;
    QPointer<RunMailbox> mailbox_;

    // The run's supervisor: the app's child, the leader of the run's process group.
    pid_t pid_ = -1;
    StatusReader status_;
    QSocketNotifier *statusNotifier_ = nullptr;
    Capture stdout_;
    Capture stderr_;
    int stdinFd_ = -1;
    QSocketNotifier *stdinNotifier_ = nullptr;
    qsizetype stdinOffset_ = 0;

    QTimer timeoutTimer_;
    QTimer killTimer_;
    QTimer exitGraceTimer_;
    QTimer giveUpTimer_;
    // Looks again whether what a killed supervisor left has been ended, before the run's end is told.
    QTimer remainsTimer_;
    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::milliseconds duration_{0};

    bool exited_ = false;
    bool timedOut_ = false;
    bool cancelled_ = false;
    bool supervisorLost_ = false;
    bool termSent_ = false;
    bool killSent_ = false;
    bool delivered_ = false;
    bool released_ = false;
    int exitCode_ = -1;
    int signal_ = 0;
    int errorNumber_ = 0;
    QString errorText_;
};

void ProcessRunner::Child::start() {
    startedAt_ = std::chrono::steady_clock::now();
    ProcessResult failure;
    if (!spawn(failure)) {
        closeAll();
        delivered_ = true;
        released_ = true;
        if (mailbox_) {
            mailbox_->deliver(std::move(failure));
        }
        runner_->childDone(this);
        return;
    }

    for (QTimer *timer : {&timeoutTimer_, &killTimer_, &exitGraceTimer_, &giveUpTimer_}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    remainsTimer_.setInterval(10ms);
    connect(&remainsTimer_, &QTimer::timeout, this, [this] { takeExit(); });
    connect(&timeoutTimer_, &QTimer::timeout, this, [this] { onTimeout(); });
    connect(&killTimer_, &QTimer::timeout, this, [this] { onKillDue(); });
    connect(&exitGraceTimer_, &QTimer::timeout, this, [this] {
        // Something other than the child still holds the pipes: take what is already there and stop.
        drain(stdout_, readBudgetPerWake);
        drain(stderr_, readBudgetPerWake);
        finish();
    });
    connect(&giveUpTimer_, &QTimer::timeout, this, [this] {
        if (!exited_) {
            // The last resort: the supervisor itself, whatever it still holds.
            Supervisors::shared().signal(pid_, SIGKILL);
            finish(QStringLiteral("the process did not end after SIGKILL"));
        }
    });

    for (Capture *capture : {&stdout_, &stderr_}) {
        if (capture->fd < 0) {
            continue; // standard error shares the output pipe, or goes to the null device
        }
        capture->notifier = new QSocketNotifier(capture->fd, QSocketNotifier::Read, this);
        connect(capture->notifier, &QSocketNotifier::activated, this,
                [this, capture] { drain(*capture, readBudgetPerWake); });
    }
    if (stdinFd_ >= 0) {
        stdinNotifier_ = new QSocketNotifier(stdinFd_, QSocketNotifier::Write, this);
        connect(stdinNotifier_, &QSocketNotifier::activated, this, [this] { writeStdin(); });
    }
    if (status_.fd >= 0) {
        statusNotifier_ = new QSocketNotifier(status_.fd, QSocketNotifier::Read, this);
        connect(statusNotifier_, &QSocketNotifier::activated, this, [this] { readStatus(); });
    }

    timeoutTimer_.start(std::max(request_.timeout, std::chrono::milliseconds(0)));
    if (request_.onStarted) {
        request_.onStarted(qint64(pid_));
    }
    // The program may have ended already, its record read with the start's.
    if (status_.over()) {
        QTimer::singleShot(0, this, [this] { takeExit(); });
    }
}

bool ProcessRunner::Child::spawn(ProcessResult &failure) {
    SpawnedChild spawned;
    if (!spawnChild(request_, spawned, failure)) {
        return false;
    }
    pid_ = spawned.pid;
    stdout_.fd = spawned.stdoutFd;
    stderr_.fd = spawned.stderrFd;
    stdinFd_ = spawned.stdinFd;
    status_ = spawned.status;
    return true;
}

namespace {

// The one thread that starts supervisors. The kernel tells a supervisor that the app has gone when the thread
// that started it ends, so that thread has to live as long as the app: the main thread may not be the one
// that asks (a pool's worker ends when it has been idle a while), and this one never ends.
class SpawnThread {
public:
    static SpawnThread &shared() {
        static SpawnThread *const thread = new SpawnThread;
        return *thread;
    }

    int run(const std::function<int()> &job) {
        const std::lock_guard caller(callers_);
        std::unique_lock lock(mutex_);
        job_ = &job;
        done_ = false;
        wake_.notify_all();
        finished_.wait(lock, [this] { return done_; });
        return result_;
    }

private:
    SpawnThread() {
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return job_ != nullptr; });
            const std::function<int()> *job = job_;
            job_ = nullptr;
            lock.unlock();
            const int result = (*job)();
            lock.lock();
            result_ = result;
            done_ = true;
            finished_.notify_all();
        }
    }

    std::mutex callers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<int()> *job_ = nullptr;
    bool done_ = false;
    int result_ = 0;
};

// Where the supervisor is: in libexec/tarnwick (or lib/tarnwick) beside the bin folder of an installed app,
// else beside this executable, else, for an executable that lives elsewhere in the build tree this was built
// in (tests, benchmarks), that tree's copy. An executable outside the build tree never takes the tree's copy,
// which may be another build's or gone.
QString findSupervisor(const QString &executable) {
    const QString name = QStringLiteral("/tarnwick-supervise");
    const QString executableFolder = QFileInfo(executable).path();
    QStringList candidates;
    if (QFileInfo(executableFolder).fileName() == QLatin1String("bin")) {
        const QString prefix = QDir::cleanPath(executableFolder + QStringLiteral("/.."));
#ifdef TARNWICK_INSTALL_LIBEXECDIR
        const QString libexec = QStringLiteral(TARNWICK_INSTALL_LIBEXECDIR);
        candidates.push_back(QDir::cleanPath(QDir::isAbsolutePath(libexec) ? libexec : prefix + u'/' + libexec) +
                             QStringLiteral("/tarnwick") + name);
#endif
        candidates.push_back(prefix + QStringLiteral("/libexec/tarnwick") + name);
        candidates.push_back(prefix + QStringLiteral("/lib/tarnwick") + name);
    }
    candidates.push_back(executableFolder + name);
#if defined(TARNWICK_BUILD_SUPERVISOR) && defined(TARNWICK_BUILD_TREE)
    if (executable.startsWith(QStringLiteral(TARNWICK_BUILD_TREE "/"))) {
        candidates.push_back(QStringLiteral(TARNWICK_BUILD_SUPERVISOR));
    }
#endif
    for (const QString &candidate : std::as_const(candidates)) {
        if (::access(QFile::encodeName(candidate).constData(), X_OK) == 0) {
            return candidate;
        }
    }
    return candidates.front();
}

// Starts the supervisor in a session of its own with the run's streams, folder and environment, and the
// status pipe on its descriptor 3. Returns 0 or an errno value.
int spawnSupervisor(const QByteArray &supervisor, char *const argv[], char *const envp[], int stdinFd, int stdoutFd,
                    int stderrFd, int statusFd, const char *workingDirectory, pid_t &pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    // With an output file the pipes stay unconnected: their read ends see end of file once the write ends
    // here are closed, and the run ends with the child's exit.
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions, statusFd, supervise::statusDescriptor);
    if (workingDirectory != nullptr) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory);
    }
    // Nothing of the app's beyond the streams reaches the run, close-on-exec or not.
    posix_spawn_file_actions_addclosefrom_np(&actions, supervise::statusDescriptor + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own makes the supervisor the leader of a new process group (group id = its pid) with
    // no controlling terminal; the app's ignored signals (SIGPIPE) are not passed on. The signals it takes
    // stay blocked from its first instruction, so one sent early waits for it rather than ending it.
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t held;
    sigemptyset(&held);
    for (const int number : {SIGTERM, SIGINT, SIGHUP, supervise::killNowSignal, supervise::endSoonSignal, SIGCHLD}) {
        sigaddset(&held, number);
    }
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &held);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const int rc = SpawnThread::shared().run(
        [&] { return ::posix_spawn(&pid, supervisor.constData(), &actions, &attributes, argv, envp); });
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc;
}

// How long the supervisor may take to say whether the program started (an exec stuck on a dead network
// file system) before the run is given up on.
constexpr auto startAnswerLimit = 30s;

bool spawnChild(const ProcessRequest &request, SpawnedChild &child, ProcessResult &failure) {
    const QString &program = request.program;
    if (program.isEmpty()) {
        failure = startFailure(EINVAL, QStringLiteral("no program given"));
        return false;
    }
    if (hasNul(program) || std::any_of(request.arguments.cbegin(), request.arguments.cend(), hasNul)) {
        failure = startFailure(EINVAL, program + QStringLiteral(": a NUL character in the command line"));
        return false;
    }

    QProcessEnvironment environment =
        request.inheritEnvironment ? QProcessEnvironment::systemEnvironment() : QProcessEnvironment();
    for (const auto &[name, value] : request.environment) {
        if (name.isEmpty() || name.contains(QLatin1Char('=')) || hasNul(name) || (value && hasNul(*value))) {
            failure = startFailure(EINVAL, program + QStringLiteral(": invalid environment variable \"%1\"")
                                                         .arg(QString(name).replace(QChar(u'\0'), u' ')));
            return false;
        }
        if (value) {
            environment.insert(name, *value);
        } else {
            environment.remove(name);
        }
    }

    if (!request.workingDirectory.isEmpty()) {
        struct stat info = {};
        if (::stat(QFile::encodeName(request.workingDirectory).constData(), &info) != 0) {
            failure = startFailure(errno, QStringLiteral("working folder ") + request.workingDirectory);
            return false;
        }
        if (!S_ISDIR(info.st_mode)) {
            failure = startFailure(ENOTDIR, QStringLiteral("working folder ") + request.workingDirectory);
            return false;
        }
    }

    // Byte forms that stay alive until posix_spawn has returned.
    const QByteArray programBytes = QFile::encodeName(program);
    std::vector<QByteArray> argumentBytes;
    argumentBytes.reserve(size_t(request.arguments.size()) + 1);
    argumentBytes.push_back(programBytes);
    for (const QString &argument : std::as_const(request.arguments)) {
        argumentBytes.push_back(argument.toLocal8Bit());
    }
    std::vector<char *> argv;
    for (QByteArray &bytes : argumentBytes) {
        argv.push_back(bytes.data());
    }
    argv.push_back(nullptr);
    // Where the supervisor keeps the list of the run's processes for a later launch; without the folder the
    // list only reaches the app through the status pipe.
    if (const QString lists = ProcessGroup::listFolder(); QDir().mkpath(lists)) {
        environment.insert(QString::fromLatin1(supervise::listVariable), lists);
    }
    const QStringList environmentLines = environment.toStringList();
    std::vector<QByteArray> environmentBytes;
    environmentBytes.reserve(size_t(environmentLines.size()));
    for (const QString &line : environmentLines) {
        environmentBytes.push_back(line.toLocal8Bit());
    }
    std::vector<char *> envp;
    for (QByteArray &bytes : environmentBytes) {
        envp.push_back(bytes.data());
    }
    envp.push_back(nullptr);
    const QByteArray workingDirectoryBytes = QFile::encodeName(request.workingDirectory);

    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    int inPipe[2] = {-1, -1};
    int childStdin = -1;
    int outputFile = -1;
    int errNull = -1;
    auto closeAllPipes = [&] {
        for (int *fd :
             {&outPipe[0], &outPipe[1], &errPipe[0], &errPipe[1], &inPipe[1], &childStdin, &outputFile, &errNull}) {
            closeFd(*fd);
        }
    };
    const auto pipeFailure = [&](const char *what) {
        const int error = errno;
        closeAllPipes();
        failure = startFailure(error, program + QLatin1String(": ") + QLatin1String(what));
        return false;
    };
    const ProcessRequest::ErrorOutput errorOutput = request.errorOutput;
    if (::pipe2(outPipe, O_CLOEXEC) != 0 ||
        (errorOutput == ProcessRequest::ErrorOutput::Pipe && ::pipe2(errPipe, O_CLOEXEC) != 0)) {
        return pipeFailure("cannot create the output pipes");
    }
    if (errorOutput == ProcessRequest::ErrorOutput::Null && request.outputFile.isEmpty()) {
        errNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (errNull < 0) {
            return pipeFailure("cannot open /dev/null");
        }
    }
    if (request.stdinData.isEmpty()) {
        childStdin = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (childStdin < 0) {
            return pipeFailure("cannot open /dev/null");
        }
    } else {
        if (::pipe2(inPipe, O_CLOEXEC) != 0) {
            return pipeFailure("cannot create the input pipe");
        }
        childStdin = inPipe[0];
        inPipe[0] = -1;
    }
    if (!request.outputFile.isEmpty()) {
        outputFile = ::open(QFile::encodeName(request.outputFile).constData(),
                            O_WRONLY | O_APPEND | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (outputFile < 0) {
            return pipeFailure("cannot open the output file");
        }
    }
    if (!moveAboveStandardStreams(outPipe[1]) || (errPipe[1] >= 0 && !moveAboveStandardStreams(errPipe[1])) ||
        (errNull >= 0 && !moveAboveStandardStreams(errNull)) || !moveAboveStandardStreams(childStdin) ||
        (outputFile >= 0 && !moveAboveStandardStreams(outputFile))) {
        return pipeFailure("cannot place the pipes");
    }
    if (!setNonBlocking(outPipe[0]) || (errPipe[0] >= 0 && !setNonBlocking(errPipe[0])) ||
        (inPipe[1] >= 0 && !setNonBlocking(inPipe[1]))) {
        return pipeFailure("cannot make the pipes non-blocking");
    }

    const int outputTarget = outputFile >= 0 ? outputFile : outPipe[1];
    const int errorTarget = outputFile >= 0                                      ? outputFile
                            : errorOutput == ProcessRequest::ErrorOutput::Stdout ? outPipe[1]
                            : errorOutput == ProcessRequest::ErrorOutput::Null   ? errNull
                                                                                 : errPipe[1];
    int statusPipe[2] = {-1, -1};
    if (::pipe2(statusPipe, O_CLOEXEC) != 0) {
        return pipeFailure("cannot create the status pipe");
    }
    StatusReader status;
    status.fd = statusPipe[0];
    int statusWrite = statusPipe[1];
    // Above the supervisor's own descriptor 3 as well, so no earlier step of the start overwrites it.
    const int movedStatus = ::fcntl(statusWrite, F_DUPFD_CLOEXEC, supervise::statusDescriptor + 1);
    closeFd(statusWrite);
    if (movedStatus < 0 || !setNonBlocking(status.fd)) {
        closeFd(status.fd);
        closeFd(statusWrite);
        if (movedStatus >= 0) {
            ::close(movedStatus);
        }
        return pipeFailure("cannot place the status pipe");
    }
    statusWrite = movedStatus;

    const QString supervisor = ProcessRunner::supervisorPath();
    const QByteArray supervisorBytes = QFile::encodeName(supervisor);
    const bool searchPath = !program.contains(QLatin1Char('/'));
    // The search the app's own start always made: the app's PATH, not the run's.
    QByteArray path = qgetenv("PATH");
    if (path.isNull()) {
        path = "/bin:/usr/bin";
    }
    QByteArray appPid = QByteArray::number(qint64(::getpid()));
    QByteArray grace = QByteArray::number(qint64(std::max<qint64>(0, request.killGrace.count())));
    QByteArray mode = searchPath ? QByteArray("search") : QByteArray("exact");
    QByteArray separator("--");
    QByteArray supervisorName = supervisorBytes;
    std::vector<char *> supervisorArgv = {supervisorName.data(), appPid.data(), grace.data(),
                                          mode.data(),           path.data(),   separator.data()};
    supervisorArgv.insert(supervisorArgv.end(), argv.begin(), argv.end()); // ends with its nullptr

    pid_t supervisorPid = -1;
    ++Orphans::starting;
    const int rc = spawnSupervisor(
        supervisorBytes, supervisorArgv.data(), envp.data(), childStdin, outputTarget, errorTarget, statusWrite,
        request.workingDirectory.isEmpty() ? nullptr : workingDirectoryBytes.constData(), supervisorPid);
    closeFd(statusWrite);
    if (rc != 0) {
        --Orphans::starting;
        closeFd(status.fd);
        closeAllPipes();
        failure = startFailure(rc, QStringLiteral("cannot start the run's supervisor ") + supervisor);
        return false;
    }
    Supervisors::shared().add(supervisorPid);
    --Orphans::starting;
    status.supervisor = supervisorPid;

    // The supervisor says whether the program started before the run is handed on.
    const auto answerBy = std::chrono::steady_clock::now() + startAnswerLimit;
    while (!status.started && !status.failed && !status.ended) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(answerBy - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd answer = {status.fd, POLLIN, 0};
        ::poll(&answer, 1, int(std::min<qint64>(left.count(), 60'000)));
        status.read();
    }
    if (!status.started) {
        Supervisors::shared().signal(supervisorPid, SIGKILL);
        closeFd(status.fd);
        closeAllPipes();
        failure = status.failed ? startFailure(status.failure, program)
                                : startFailure(status.ended ? ECHILD : ETIMEDOUT,
                                               program + QStringLiteral(": the run's supervisor did not start it"));
        return false;
    }
    child.pid = supervisorPid;
    child.status = status;

    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    closeFd(errNull);
    closeFd(childStdin);
    closeFd(outputFile);
    child.stdoutFd = outPipe[0];
    child.stderrFd = errPipe[0];
    child.stdinFd = inPipe[1];
    return true;
}

} // namespace

void ProcessRunner::Child::drain(Capture &capture, qsizetype budget) {
    char buffer[readChunk];
    qsizetype taken = 0;
    while (capture.fd >= 0 && taken < budget) {
        const ssize_t count = ::read(capture.fd, buffer, sizeof buffer);
        if (count > 0) {
            appendCapped(capture.data, capture.cap, capture.truncated, buffer, count);
            taken += count;
            if (&capture == &stdout_ && request_.onOutput) {
                request_.onOutput(QByteArray(buffer, count));
            }
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // End of file, or an error that no further read would cure.
        closeCapture(capture);
        maybeFinish();
        return;
    }
}

void ProcessRunner::Child::closeCapture(Capture &capture) {
    if (capture.notifier != nullptr) {
        capture.notifier->setEnabled(false);
        capture.notifier->deleteLater();
        capture.notifier = nullptr;
    }
    closeFd(capture.fd);
}

void ProcessRunner::Child::writeStdin() {
    const QByteArray &data = request_.stdinData;
    while (stdinFd_ >= 0 && stdinOffset_ < data.size()) {
        const size_t size = size_t(std::min<qsizetype>(writeChunk, data.size() - stdinOffset_));
        const ssize_t written = writeWithoutSigpipe(stdinFd_, data.constData() + stdinOffset_, size);
        if (written > 0) {
            stdinOffset_ += written;
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // EPIPE: the child closed its input or exited; what it did not read is dropped.
        break;
    }
    closeStdin();
}

void ProcessRunner::Child::closeStdin() {
    if (stdinNotifier_ != nullptr) {
        stdinNotifier_->setEnabled(false);
        stdinNotifier_->deleteLater();
        stdinNotifier_ = nullptr;
    }
    closeFd(stdinFd_);
}

void ProcessRunner::Child::readStatus() {
    status_.read();
    takeExit();
}

void ProcessRunner::Child::takeExit() {
    if (exited_ || !status_.over()) {
        return;
    }
    if (status_.supervisorLost() && !Supervisors::shared().gone(pid_)) {
        // The supervisor was killed: the run is over once what it held has been ended, so that a caller
        // who keeps the run's mark until the run is over keeps it as long as something carries it.
        closeStatus();
        remainsTimer_.start();
        return;
    }
    remainsTimer_.stop();
    supervisorLost_ = status_.supervisorLost();
    status_.takeOutcome(exitCode_, signal_, errorText_);
    exited_ = true;
    closeStatus();
    onExited();
}

void ProcessRunner::Child::closeStatus() {
    if (statusNotifier_ != nullptr) {
        statusNotifier_->setEnabled(false);
        statusNotifier_->deleteLater();
        statusNotifier_ = nullptr;
    }
    closeFd(status_.fd);
}

void ProcessRunner::Child::onExited() {
    timeoutTimer_.stop();
    giveUpTimer_.stop();
    closeStdin();

    if (delivered_) {
        // The run was given up on after SIGKILL; nothing is left to wait for.
        release();
        return;
    }
    // Output the child wrote just before it went is usually already in the pipes.
    drain(stdout_, readBudgetPerWake);
    drain(stderr_, readBudgetPerWake);
    if (!delivered_) {
        exitGraceTimer_.start(std::max(request_.exitGrace, std::chrono::milliseconds(0)));
        maybeFinish();
    }
}

void ProcessRunner::Child::onTimeout() {
    if (exited_ || delivered_) {
        return;
    }
    timedOut_ = true;
    terminateGroup();
}

void ProcessRunner::Child::terminateGroup() {
    if (termSent_) {
        return;
    }
    termSent_ = true;
    // The supervisor passes it on to every process of the run and sends SIGKILL after the kill grace.
    Supervisors::shared().signal(pid_, SIGTERM);
    killTimer_.start(std::max(request_.killGrace, std::chrono::milliseconds(0)));
}

void ProcessRunner::Child::onKillDue() {
    if (!killSent_) {
        killSent_ = true;
        Supervisors::shared().signal(pid_, supervise::killNowSignal);
    }
    if (delivered_) {
        release();
        return;
    }
    if (!exited_) {
        giveUpTimer_.start(giveUpAfterKill);
    }
}

void ProcessRunner::Child::maybeFinish() {
    if (!delivered_ && exited_ && stdout_.fd < 0 && stderr_.fd < 0) {
        finish();
    }
}

void ProcessRunner::Child::finish(const QString &errorText) {
    if (delivered_) {
        return;
    }
    delivered_ = true;
    if (!errorText.isEmpty() && errorText_.isEmpty()) {
        errorText_ = errorText;
    }
    duration_ = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt_);
    exitGraceTimer_.stop();
    closeCapture(stdout_);
    closeCapture(stderr_);
    closeStdin();
    if (mailbox_) {
        mailbox_->deliver(buildResult());
    }
    if (!exited_) {
        return; // given up on after SIGKILL
    }
    if (timedOut_ || request_.leftovers == ProcessRequest::Leftovers::Terminate) {
        // What the program left behind gets SIGTERM and, after the kill grace, SIGKILL from the supervisor,
        // which then goes too. Left running, it stays in the supervisor's hold until the app goes.
        Supervisors::shared().signal(pid_, SIGTERM);
    }
    release();
}

void ProcessRunner::Child::release() {
    killTimer_.stop();
    if (!released_) {
        released_ = true;
        runner_->childDone(this);
    }
}

void ProcessRunner::Child::cancel() {
    if (released_) {
        return;
    }
    released_ = true;
    if (!delivered_) {
        cancelled_ = true;
    }
    if (pid_ > 0) {
        Supervisors::shared().signal(pid_, supervise::killNowSignal);
    }
    if (!delivered_) {
        // A child that had already exited reports how; one killed just now is not waited for.
        status_.read();
        if (!exited_ && status_.exited) {
            recordExit(status_.exitCode, status_.exitStatus, exitCode_, signal_);
            exited_ = true;
        }
        delivered_ = true;
        duration_ =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt_);
        if (mailbox_) {
            mailbox_->deliver(buildResult());
        }
    }
    closeAll();
}

void ProcessRunner::Child::askToEnd() {
    if (!released_ && pid_ > 0) {
        Supervisors::shared().signal(pid_, SIGTERM);
    }
}

void ProcessRunner::Child::waitForExit(std::chrono::steady_clock::time_point deadline) {
    if (!released_ && pid_ > 0) {
        Supervisors::shared().waitGone(pid_, deadline);
    }
}

void ProcessRunner::Child::closeAll() {
    for (QTimer *timer : {&timeoutTimer_, &killTimer_, &exitGraceTimer_, &giveUpTimer_, &remainsTimer_}) {
        timer->stop();
    }
    closeCapture(stdout_);
    closeCapture(stderr_);
    closeStdin();
    closeStatus();
}

ProcessResult ProcessRunner::Child::buildResult() const {
    ProcessResult result;
    result.exitCode = exitCode_;
    result.signal = signal_;
    result.timedOut = timedOut_;
    result.cancelled = cancelled_;
    result.supervisorLost = supervisorLost_;
    result.errorNumber = errorNumber_;
    result.errorText = errorText_;
    result.stdoutData = stdout_.data;
    result.stderrData = stderr_.data;
    result.stdoutTruncated = stdout_.truncated;
    result.stderrTruncated = stderr_.truncated;
    result.duration = duration_;
    return result;
}

namespace {

// One run of runAndWait(): the same steps as ProcessRunner::Child, driven by poll() on the calling thread.
class BlockingRun {
public:
    BlockingRun(const ProcessRequest &request, SpawnedChild &child, std::chrono::steady_clock::time_point start)
        : request_(request)
        , pid_(child.pid)
        , stdinFd_(child.stdinFd)
        , status_(child.status)
        , startedAt_(start) {
        child.status.fd = -1;
        stdout_.fd = child.stdoutFd;
        stdout_.cap = std::max<qsizetype>(0, request.stdoutCap);
        stderr_.fd = child.stderrFd;
        stderr_.cap = std::max<qsizetype>(0, request.stderrCap);
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    ~BlockingRun() {
        closeFd(stdout_.fd);
        closeFd(stderr_.fd);
        closeFd(stdinFd_);
        closeFd(status_.fd);
        closeFd(wakeFd_);
    }

    BlockingRun(const BlockingRun &) = delete;
    BlockingRun &operator=(const BlockingRun &) = delete;

    ProcessResult wait();

private:
    using Clock = std::chrono::steady_clock;

    struct Capture {
        int fd = -1;
        QByteArray data;
        qsizetype cap = 0;
        bool truncated = false;
    };

    static std::chrono::milliseconds atLeastZero(std::chrono::milliseconds value) {
        return std::max(value, std::chrono::milliseconds(0));
    }

    void drain(Capture &capture);
    void writeStdin();
    void takeExit();
    void askToEnd(int signal, Clock::time_point now);

    const ProcessRequest &request_;
    pid_t pid_;
    int stdinFd_;
    StatusReader status_;
    int wakeFd_ = -1;
    qsizetype stdinOffset_ = 0;
    Capture stdout_;
    Capture stderr_;
    Clock::time_point startedAt_;

    bool exited_ = false;
    bool timedOut_ = false;
    bool cancelled_ = false;
    bool supervisorLost_ = false;
    bool termSent_ = false;
    bool killSent_ = false;
    Clock::time_point killDue_;
    int exitCode_ = -1;
    int signal_ = 0;
    QString errorText_;
};

void BlockingRun::drain(Capture &capture) {
    char buffer[readChunk];
    while (capture.fd >= 0) {
        const ssize_t count = ::read(capture.fd, buffer, sizeof buffer);
        if (count > 0) {
            appendCapped(capture.data, capture.cap, capture.truncated, buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        closeFd(capture.fd); // end of file, or an error no further read would cure
    }
}

void BlockingRun::writeStdin() {
    const QByteArray &data = request_.stdinData;
    while (stdinFd_ >= 0 && stdinOffset_ < data.size()) {
        const size_t size = size_t(std::min<qsizetype>(writeChunk, data.size() - stdinOffset_));
        const ssize_t written = writeWithoutSigpipe(stdinFd_, data.constData() + stdinOffset_, size);
        if (written > 0) {
            stdinOffset_ += written;
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        break; // EPIPE: the child closed its input or exited
    }
    closeFd(stdinFd_);
}

void BlockingRun::takeExit() {
    status_.read();
    if (exited_ || !status_.over()) {
        return;
    }
    if (status_.supervisorLost()) {
        // What the killed supervisor held is ended by the thread that reaps it; the run is over after that.
        supervisorLost_ = true;
        Supervisors::shared().waitGone(pid_, Clock::now() + giveUpAfterKill);
    }
    exited_ = true;
    status_.takeOutcome(exitCode_, signal_, errorText_);
    closeFd(status_.fd);
}

// SIGTERM (the time-out) or the end-soon signal (the app's quit) for every process of the run, from the
// supervisor, which follows with SIGKILL after its grace; here the kill-now signal follows after the kill grace.
void BlockingRun::askToEnd(int signal, Clock::time_point now) {
    Supervisors::shared().signal(pid_, signal);
    if (!termSent_) {
        termSent_ = true;
        killDue_ = now + atLeastZero(request_.killGrace);
    }
}

ProcessResult BlockingRun::wait() {
    const bool allowed = wakeFd_ >= 0 && RunGate::shared().enter(wakeFd_);
    const Clock::time_point timeoutAt = startedAt_ + atLeastZero(request_.timeout);
    Clock::time_point exitGraceEnd;
    Clock::time_point giveUpAt;
    bool givenUp = false;
    if (!allowed) {
        cancelled_ = true;
        askToEnd(supervise::endSoonSignal, Clock::now());
    }
    takeExit();
    bool exitSeen = false;
    while (true) {
        if (exited_ && !exitSeen) {
            exitSeen = true;
            closeFd(stdinFd_);
            exitGraceEnd = Clock::now() + atLeastZero(request_.exitGrace);
            // What the child wrote just before it went is usually already in the pipes.
            drain(stdout_);
            drain(stderr_);
        }
        const Clock::time_point now = Clock::now();
        if (exited_ && ((stdout_.fd < 0 && stderr_.fd < 0) || now >= exitGraceEnd)) {
            break;
        }
        if (!exited_ && !termSent_ && now >= timeoutAt) {
            timedOut_ = true;
            askToEnd(SIGTERM, now);
        }
        if (!exited_ && termSent_ && !killSent_ && now >= killDue_) {
            killSent_ = true;
            Supervisors::shared().signal(pid_, supervise::killNowSignal);
            giveUpAt = now + giveUpAfterKill;
        }
        if (!exited_ && killSent_ && now >= giveUpAt) {
            Supervisors::shared().signal(pid_, SIGKILL);
            errorText_ = QStringLiteral("the process did not end after SIGKILL");
            givenUp = true;
            break;
        }

        const Clock::time_point next = exited_      ? exitGraceEnd
                                       : !termSent_ ? timeoutAt
                                       : !killSent_ ? killDue_
                                                    : giveUpAt;
        const auto waitFor = std::chrono::ceil<std::chrono::milliseconds>(next - now);
        pollfd fds[5] = {};
        nfds_t count = 0;
        for (const int fd : {stdout_.fd, stderr_.fd}) {
            if (fd >= 0) {
                fds[count++] = {fd, POLLIN, 0};
            }
        }
        if (stdinFd_ >= 0) {
            fds[count++] = {stdinFd_, POLLOUT, 0};
        }
        if (status_.fd >= 0) {
            fds[count++] = {status_.fd, POLLIN, 0};
        }
        if (wakeFd_ >= 0 && allowed && !cancelled_) {
            fds[count++] = {wakeFd_, POLLIN, 0};
        }
        const int ready = ::poll(fds, count, int(std::clamp<qint64>(waitFor.count(), 0, 60'000)));
        if (ready <= 0) {
            continue; // a deadline, or EINTR
        }
        drain(stdout_);
        drain(stderr_);
        if (stdinFd_ >= 0) {
            writeStdin();
        }
        takeExit();
        std::uint64_t woken = 0;
        if (!cancelled_ && wakeFd_ >= 0 && ::read(wakeFd_, &woken, sizeof woken) == ssize_t(sizeof woken)) {
            // The app is quitting: the run ends within a second, and this wait with it.
            cancelled_ = true;
            if (!exited_) {
                askToEnd(supervise::endSoonSignal, Clock::now());
            }
        }
    }
    if (allowed) {
        RunGate::shared().leave(wakeFd_);
    }

    ProcessResult result;
    result.exitCode = exitCode_;
    result.signal = signal_;
    result.timedOut = timedOut_;
    result.cancelled = cancelled_;
    result.supervisorLost = supervisorLost_;
    result.errorText = errorText_;
    result.stdoutData = std::move(stdout_.data);
    result.stderrData = std::move(stderr_.data);
    result.stdoutTruncated = stdout_.truncated;
    result.stderrTruncated = stderr_.truncated;
    result.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startedAt_);
    if (!givenUp && (timedOut_ || cancelled_ || request_.leftovers == ProcessRequest::Leftovers::Terminate)) {
        // What the program left behind gets SIGTERM, and SIGKILL after the kill grace, from the supervisor.
        Supervisors::shared().signal(pid_, SIGTERM);
    }
    return result;
}

} // namespace

ProcessResult ProcessRunner::runAndWait(const ProcessRequest &request) {
    const auto startedAt = std::chrono::steady_clock::now();
    SpawnedChild child;
    ProcessResult failure;
    if (!RunGate::shared().open()) {
        return startFailure(ECANCELED, request.program);
    }
    if (!spawnChild(request, child, failure)) {
        return failure;
    }
    if (request.onStarted) {
        request.onStarted(qint64(child.pid));
    }
    BlockingRun run(request, child, startedAt);
    return run.wait();
}

ProcessRequest &ProcessRequest::setEnv(const QString &name, const QString &value) {
    environment[name] = value;
    return *this;
}

ProcessRequest &ProcessRequest::unsetEnv(const QString &name) {
    environment[name] = std::nullopt;
    return *this;
}

ProcessRunner::ProcessRunner(QObject *parent)
    : QObject(parent) {}

ProcessRunner::~ProcessRunner() {
    destroying_ = true;
    stop();
}

void ProcessRunner::stop() {
    stop(std::chrono::milliseconds(0));
}

void ProcessRunner::stop(std::chrono::milliseconds grace) {
    // Cancelling hands results to mailboxes whose coroutines resume later from the event loop, so nothing
    // re-enters this loop; a run started meanwhile lands in a fresh list.
    std::vector<std::unique_ptr<Child>> children = std::move(children_);
    children_.clear();
    if (grace.count() > 0) {
        // Every group hears SIGTERM at once, so the grace is shared rather than added up.
        for (auto &child : children) {
            child->askToEnd();
        }
        const auto deadline = std::chrono::steady_clock::now() + grace;
        for (auto &child : children) {
            child->waitForExit(deadline);
        }
    }
    for (auto &child : children) {
        child->cancel();
    }
}

QString ProcessRunner::supervisorPath() {
    static const QString path = findSupervisor(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return path;
}

QString ProcessRunner::supervisorPathFor(const QString &executable) {
    return findSupervisor(executable);
}

bool ProcessRunner::endAll(std::chrono::milliseconds grace) {
    const auto deadline = std::chrono::steady_clock::now() + grace;
    RunGate::shared().close();
    Supervisors::shared().signalAll(supervise::endSoonSignal);
    if (!Supervisors::shared().waitAllGone(deadline)) {
        // A supervisor that did not end its run in time (stuck, or stopped again): killed, its run's
        // processes are ended by the thread that reaps it.
        Supervisors::shared().signalAll(SIGKILL);
        Supervisors::shared().waitAllGone(std::chrono::steady_clock::now() + endAfterKill);
    }
    const bool supervisorsGone = Supervisors::shared().waitAllGone(std::chrono::steady_clock::now());
    const bool remainsGone = Supervisors::shared().endLost(std::chrono::steady_clock::now() + endAfterKill);
    return supervisorsGone && remainsGone;
}

void ProcessRunner::adoptOrphans() {
    // Whatever a run's processes leave when their supervisor has been killed comes to this process, rather
    // than to the system's first process, so that it can still be ended; Orphans reaps it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    Orphans::shared().start();
}

std::vector<qint64> ProcessRunner::processesOf(qint64 group) {
    return Supervisors::shared().members(pid_t(group));
}

void ProcessRunner::reapWhenOrphaned(qint64 pid) {
    Orphans::shared().adopt(pid);
}

void ProcessRunner::allowRunsAgain() {
    RunGate::shared().reopen();
}

int ProcessRunner::activeCount() const {
    return int(std::count_if(children_.cbegin(), children_.cend(),
                             [](const std::unique_ptr<Child> &child) { return !child->delivered(); }));
}

void ProcessRunner::childDone(Child *child) {
    const auto found = std::find_if(children_.begin(), children_.end(),
                                    [child](const std::unique_ptr<Child> &owned) { return owned.get() == child; });
    if (found != children_.end()) {
        // Never deleted from inside its own callbacks; as a QObject child it still goes with the runner.
        found->release()->deleteLater();
        children_.erase(found);
    }
}

QCoro::Task<ProcessResult> ProcessRunner::run(ProcessRequest request) {
    if (destroying_ || !RunGate::shared().open()) {
        co_return startFailure(ECANCELED, request.program);
    }
    // The child's own timers end every run; this bound only keeps the await finite whatever happens.
    const auto backstop = std::max(request.timeout, std::chrono::milliseconds(0)) +
                          std::max(request.killGrace, std::chrono::milliseconds(0)) +
                          std::max(request.exitGrace, std::chrono::milliseconds(0)) +
                          std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAfterKill) + 5s;
    auto mailbox = std::make_unique<RunMailbox>();
    auto owned = std::make_unique<Child>(this, std::move(request), mailbox.get());
    Child *child = owned.get();
    children_.push_back(std::move(owned));
    child->start();
    if (!mailbox->result) {
        co_await qCoro(mailbox.get(), &RunMailbox::ready, backstop);
        // `this` may be gone by now (its destruction is what ends a cancelled run): only the mailbox is used.
    }
    if (!mailbox->result) {
        ProcessResult lost;
        lost.timedOut = true;
        lost.errorNumber = ETIMEDOUT;
        lost.errorText = QStringLiteral("the process runner lost track of the run");
        co_return lost;
    }
    co_return std::move(*mailbox->result);
}

} // namespace tarnwick::platform

#include "ProcessRunner.moc"
