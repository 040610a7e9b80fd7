#include "platform/ProcessRunner.h"

#include "platform/ProcessRun.h"
#include "platform/RunSupervisors.h"
#include "platform/SuperviseProtocol.h"
#include "platform/SupervisedSpawn.h"

#include <QCoroSignal>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace tarnwick::platform {

using detail::findSupervisor;
using detail::Orphans;
using detail::ProcessRun;
using detail::RunGate;
using detail::startFailure;
using detail::Supervisors;

namespace {

using namespace std::chrono_literals;

// How long endAll() waits, after killing a supervisor that did not end its run in time, for the run's processes
// to be ended.
constexpr auto endAfterKill = 1s;
// How long a run may last beyond its time-out, kill grace and exit grace before its await gives up on it: the
// give-up after SIGKILL and then some.
constexpr auto backstopMargin = 10s;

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

// One run for the event loop: ProcessRun watched with socket notifiers and one timer, from its start until it
// is over.
class ProcessRunner::Child : public QObject {
public:
    Child(ProcessRunner *runner, ProcessRequest request, RunMailbox *mailbox)
        : QObject(runner)
        , runner_(runner)
        , request_(std::move(request))
        , run_(request_, true)
        , mailbox_(mailbox) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { step(); });
    }

    ~Child() override { cancel(); }

    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    bool delivered() const { return delivered_; }

    void start() {
        ProcessResult failure;
        if (!run_.start(std::chrono::steady_clock::now(), failure)) {
            delivered_ = true;
            released_ = true;
            if (mailbox_) {
                mailbox_->deliver(std::move(failure));
            }
            runner_->childDone(this);
            return;
        }
        watch();
        // The first step from the event loop: the program may have ended already, its record read with the
        // start's, and what it wrote is taken then.
        timer_.start(0);
    }

    // Has the supervisor kill the run at once, and ends the run as cancelled.
    void cancel() {
        if (released_) {
            return;
        }
        released_ = true;
        run_.cancel();
        deliver();
        unwatch();
    }

    // SIGTERM to every process of the run, the first step of ending it at quit.
    void askToEnd() {
        if (!released_) {
            run_.askToEnd();
        }
    }

    // Blocks until everything of the run has gone or `deadline` has passed.
    void waitForExit(std::chrono::steady_clock::time_point deadline) {
        if (!released_) {
            run_.waitGone(deadline);
        }
    }

private:
    void step() {
        run_.step();
        deliver();
        if (run_.over()) {
            unwatch();
            released_ = true;
            runner_->childDone(this);
            return;
        }
        watch();
    }

    void deliver() {
        if (run_.finished() && !delivered_) {
            delivered_ = true;
            if (mailbox_) {
                mailbox_->deliver(run_.takeResult());
            }
        }
    }

    // A notifier for each descriptor the run still has, none for those it closed, and the timer set to its next
    // deadline.
    void watch() {
        for (size_t i = 0; i < ProcessRun::streams.size(); ++i) {
            const ProcessRun::Stream stream = ProcessRun::streams[i];
            const int fd = run_.fd(stream);
            if (notifiers_[i] != nullptr && notifiers_[i]->socket() != fd) {
                drop(notifiers_[i]);
            }
            if (fd >= 0 && notifiers_[i] == nullptr) {
                notifiers_[i] = new QSocketNotifier(
                    fd, ProcessRun::writes(stream) ? QSocketNotifier::Write : QSocketNotifier::Read, this);
                connect(notifiers_[i], &QSocketNotifier::activated, this, [this] { step(); });
            }
        }
        if (const auto next = run_.nextDeadline()) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
            timer_.start(std::max(wait, std::chrono::milliseconds(0)));
        } else {
            timer_.stop();
        }
    }

    void unwatch() {
        timer_.stop();
        for (QSocketNotifier *&notifier : notifiers_) {
            drop(notifier);
        }
    }

    // Never deleted from inside its own signal.
    static void drop(QSocketNotifier *&notifier) {
        if (notifier != nullptr) {
            notifier->setEnabled(false);
            notifier->deleteLater();
            notifier = nullptr;
        }
    }

    ProcessRunner *runner_;
    ProcessRequest request_;
    ProcessRun run_;
    QPointer<RunMailbox> mailbox_;
    QTimer timer_;
    std::array<QSocketNotifier *, ProcessRun::streams.size()> notifiers_ = {};
    bool delivered_ = false;
    bool released_ = false;
};

ProcessResult ProcessRunner::runAndWait(const ProcessRequest &request) {
    const auto startedAt = std::chrono::steady_clock::now();
    if (!RunGate::shared().open()) {
        return startFailure(ECANCELED, request.program);
    }
    ProcessRun run(request, false);
    ProcessResult failure;
    if (!run.start(startedAt, failure)) {
        return failure;
    }
    // Written to by endAll(): the app is quitting, and the run ends within a second, this wait with it.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const bool allowed = wake >= 0 && RunGate::shared().enter(wake);
    bool woken = !allowed;
    if (woken) {
        run.endSoon();
    }
    run.step();
    while (!run.finished()) {
        std::array<pollfd, ProcessRun::streams.size() + 1> fds = {};
        nfds_t count = 0;
        for (const ProcessRun::Stream stream : ProcessRun::streams) {
            if (const int fd = run.fd(stream); fd >= 0) {
                fds[count++] = {fd, short(ProcessRun::writes(stream) ? POLLOUT : POLLIN), 0};
            }
        }
        if (!woken) {
            fds[count++] = {wake, POLLIN, 0};
        }
        int waitFor = -1;
        if (const auto next = run.nextDeadline()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
            waitFor = int(std::clamp<qint64>(left.count(), 0, 60'000));
        }
        ::poll(fds.data(), count, waitFor);
        std::uint64_t value = 0;
        if (!woken && ::read(wake, &value, sizeof value) == ssize_t(sizeof value)) {
            woken = true;
            run.endSoon();
        }
        run.step();
    }
    if (allowed) {
        RunGate::shared().leave(wake);
    }
    if (wake >= 0) {
        ::close(wake);
    }
    return run.takeResult();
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
                          std::chrono::milliseconds(backstopMargin);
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

#include "moc_ProcessRunner.cpp"
