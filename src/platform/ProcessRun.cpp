#include "platform/ProcessRun.h"

#include "platform/RunSupervisors.h"
#include "platform/SuperviseProtocol.h"

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <pthread.h>
#include <unistd.h>

namespace tarnwick::platform::detail {

namespace {

using namespace std::chrono_literals;

// How long a child may take to go after SIGKILL before its run is given up on (a process stuck in the
// kernel, e.g. on a dead network file system). It is still reaped whenever it does go.
constexpr auto giveUpAfterKill = 5s;
// How often it is looked whether what a killed supervisor left has been ended, before the run's end is told.
constexpr auto remainsInterval = 10ms;
constexpr qsizetype readChunk = 64 * 1024;
// Bytes read from one pipe per step, so a fast writer never starves the rest of the event loop (nor keeps a
// blocking wait from its deadlines).
constexpr qsizetype readBudget = 1024 * 1024;
constexpr qsizetype writeChunk = 64 * 1024;

std::chrono::milliseconds atLeastZero(std::chrono::milliseconds value) {
    return std::max(value, std::chrono::milliseconds(0));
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

} // namespace

ProcessRun::ProcessRun(const ProcessRequest &request, bool forwardOutput)
    : request_(request)
    , forwardOutput_(forwardOutput) {
    stdout_.cap = std::max<qsizetype>(0, request.stdoutCap);
    stderr_.cap = std::max<qsizetype>(0, request.stderrCap);
}

ProcessRun::~ProcessRun() {
    closeAll();
}

bool ProcessRun::start(Clock::time_point since, ProcessResult &failure) {
    startedAt_ = since;
    SpawnedChild spawned;
    if (!spawnChild(request_, spawned, failure)) {
        return false;
    }
    pid_ = spawned.pid;
    stdout_.fd = spawned.stdoutFd;
    stderr_.fd = spawned.stderrFd;
    stdinFd_ = spawned.stdinFd;
    status_ = spawned.status;
    // The time-out counts from the program's start, not from the wait for its supervisor.
    timeoutAt_ = Clock::now() + atLeastZero(request_.timeout);
    if (request_.onStarted) {
        request_.onStarted(qint64(pid_));
    }
    return true;
}

int ProcessRun::fd(Stream stream) const {
    switch (stream) {
    case Stream::stdoutPipe:
        return stdout_.fd;
    case Stream::stderrPipe:
        return stderr_.fd;
    case Stream::stdinPipe:
        return stdinFd_;
    case Stream::status:
        return status_.fd;
    }
    return -1;
}

std::optional<ProcessRun::Clock::time_point> ProcessRun::nextDeadline() const {
    std::optional<Clock::time_point> next = remainsCheckAt_;
    if (finished_) {
        return next; // given up on after SIGKILL: the program's end is still looked for
    }
    const auto consider = [&next](Clock::time_point at) { next = next ? std::min(*next, at) : at; };
    if (exited_) {
        consider(exitGraceEnd_);
    } else if (!termSent_) {
        consider(timeoutAt_);
    } else if (killSent_) {
        consider(giveUpAt_);
    }
    if (termSent_ && !killSent_) {
        consider(killDue_);
    }
    return next;
}

void ProcessRun::step() {
    if (finished_) {
        // Given up on after SIGKILL: only the program's end is still looked for.
        takeExit(Clock::now());
        return;
    }
    drain(stdout_, readBudget);
    drain(stderr_, readBudget);
    writeStdin();
    const Clock::time_point now = Clock::now();
    if (!exited_) {
        takeExit(now);
        if (exited_) {
            onExited(now);
        }
    }
    if (finished_) {
        return;
    }
    if (exited_) {
        if (stdout_.fd < 0 && stderr_.fd < 0) {
            finish(now);
        } else if (now >= exitGraceEnd_) {
            // Something other than the child still holds the pipes: take what is already there and stop.
            drain(stdout_, readBudget);
            drain(stderr_, readBudget);
            finish(now);
        }
    } else if (!termSent_ && now >= timeoutAt_) {
        timedOut_ = true;
        askToEnd(SIGTERM, now);
    }
    if (finished_) {
        return;
    }
    if (termSent_ && !killSent_ && now >= killDue_) {
        killSent_ = true;
        Supervisors::shared().signal(pid_, supervise::killNowSignal);
        giveUpAt_ = now + giveUpAfterKill;
    } else if (!exited_ && killSent_ && now >= giveUpAt_) {
        // The last resort: the supervisor itself, whatever it still holds.
        Supervisors::shared().signal(pid_, SIGKILL);
        finish(now, QStringLiteral("the process did not end after SIGKILL"));
    }
}

void ProcessRun::drain(Capture &capture, qsizetype budget) {
    char buffer[readChunk];
    qsizetype taken = 0;
    while (capture.fd >= 0 && taken < budget) {
        const ssize_t count = ::read(capture.fd, buffer, sizeof buffer);
        if (count > 0) {
            appendCapped(capture.data, capture.cap, capture.truncated, buffer, count);
            taken += count;
            if (&capture == &stdout_ && forwardOutput_ && request_.onOutput) {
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
        closeFd(capture.fd); // end of file, or an error that no further read would cure
    }
}

void ProcessRun::writeStdin() {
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
        break; // EPIPE: the child closed its input or exited; what it did not read is dropped
    }
    closeFd(stdinFd_);
}

void ProcessRun::takeExit(Clock::time_point now) {
    status_.read();
    if (exited_ || !status_.over()) {
        return;
    }
    if (status_.supervisorLost() && !Supervisors::shared().gone(pid_)) {
        // The supervisor was killed: the run is over once what it held has been ended (by the thread that reaps
        // it), so that a caller who keeps the run's mark until the run is over keeps it as long as something
        // carries it.
        closeFd(status_.fd);
        if (!remainsUntil_) {
            remainsUntil_ = now + giveUpAfterKill;
        }
        if (now < *remainsUntil_) {
            remainsCheckAt_ = now + remainsInterval;
            return;
        }
    }
    remainsCheckAt_.reset();
    supervisorLost_ = status_.supervisorLost();
    status_.takeOutcome(exitCode_, signal_, errorText_);
    exited_ = true;
    closeFd(status_.fd);
}

void ProcessRun::onExited(Clock::time_point now) {
    closeFd(stdinFd_);
    exitGraceEnd_ = now + atLeastZero(request_.exitGrace);
    // Output the child wrote just before it went is usually already in the pipes.
    drain(stdout_, readBudget);
    drain(stderr_, readBudget);
}

// SIGTERM (the time-out) or the end-soon signal (the app's quit) for every process of the run, from the
// supervisor, which follows with SIGKILL after its grace; the kill-now signal follows after the kill grace.
void ProcessRun::askToEnd(int signal, Clock::time_point now) {
    Supervisors::shared().signal(pid_, signal);
    if (!termSent_) {
        termSent_ = true;
        killDue_ = now + atLeastZero(request_.killGrace);
    }
}

void ProcessRun::finish(Clock::time_point now, const QString &errorText) {
    finished_ = true;
    if (!errorText.isEmpty() && errorText_.isEmpty()) {
        errorText_ = errorText;
    }
    closeFd(stdout_.fd);
    closeFd(stderr_.fd);
    closeFd(stdinFd_);
    result_ = buildResult(now);
    if (exited_ && (timedOut_ || cancelled_ || request_.leftovers == ProcessRequest::Leftovers::Terminate)) {
        // What the program left behind gets SIGTERM and, after the kill grace, SIGKILL from the supervisor,
        // which then goes too. Left running, it stays in the supervisor's hold until the app goes.
        Supervisors::shared().signal(pid_, SIGTERM);
    }
}

void ProcessRun::cancel() {
    if (over()) {
        return;
    }
    if (pid_ > 0) {
        Supervisors::shared().signal(pid_, supervise::killNowSignal);
    }
    if (!finished_) {
        cancelled_ = true;
        // A child that had already exited reports how; one killed just now is not waited for.
        status_.read();
        if (!exited_ && status_.exited) {
            recordExit(status_.exitCode, status_.exitStatus, exitCode_, signal_);
            exited_ = true;
        }
        finished_ = true;
        result_ = buildResult(Clock::now());
    }
    dropped_ = true;
    closeAll();
}

void ProcessRun::endSoon() {
    cancelled_ = true;
    if (!exited_) {
        askToEnd(supervise::endSoonSignal, Clock::now());
    }
}

void ProcessRun::askToEnd() {
    if (!over() && pid_ > 0) {
        Supervisors::shared().signal(pid_, SIGTERM);
    }
}

void ProcessRun::waitGone(Clock::time_point deadline) {
    if (!over() && pid_ > 0) {
        Supervisors::shared().waitGone(pid_, deadline);
    }
}

ProcessResult ProcessRun::buildResult(Clock::time_point now) const {
    ProcessResult result;
    result.exitCode = exitCode_;
    result.signal = signal_;
    result.timedOut = timedOut_;
    result.cancelled = cancelled_;
    result.supervisorLost = supervisorLost_;
    result.errorText = errorText_;
    result.stdoutData = stdout_.data;
    result.stderrData = stderr_.data;
    result.stdoutTruncated = stdout_.truncated;
    result.stderrTruncated = stderr_.truncated;
    result.duration = std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt_);
    return result;
}

void ProcessRun::closeAll() {
    closeFd(stdout_.fd);
    closeFd(stderr_.fd);
    closeFd(stdinFd_);
    closeFd(status_.fd);
}

} // namespace tarnwick::platform::detail
