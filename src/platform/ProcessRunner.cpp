#include "platform/ProcessRunner.h"

#include <QCoroSignal>
#include <QFile>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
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
// Without pidfds (old kernels) the child's exit is polled.
constexpr auto exitPollInterval = 20ms;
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

// Reaps a child that was sent SIGKILL without waiting for it on this thread.
void reapInBackground(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) != 0) {
        return; // reaped now, or not ours any more
    }
    std::thread([pid] {
        int finalStatus = 0;
        while (::waitpid(pid, &finalStatus, 0) < 0 && errno == EINTR) {
        }
    }).detach();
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

// A child just started: its pid (the leader of its own process group) and the parent's ends of its pipes,
// each -1 when that stream is not a pipe. The read ends and the stdin end are non-blocking.
struct SpawnedChild {
    pid_t pid = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    int stdinFd = -1;
};

// Starts the request's program in a session of its own (the two forms of the runner share this). On failure
// `failure` says why and nothing is left open.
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
    // Kills the group at once, ends the run as cancelled and leaves the reaping to a background thread.
    void cancel();
    // SIGTERM to the group, the first step of ending the run at quit.
    void askToEnd();
    // Blocks until the child has exited or `deadline` has passed.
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
    void checkExit();
    void onExited(const siginfo_t &info);
    void recordStatus(const siginfo_t &info);
    void onTimeout();
    void terminateGroup();
    void onKillDue();
    void maybeFinish();
    void finish(const QString &errorText = {});
    void reapAndRelease();
    void closeAll();
    ProcessResult buildResult() const;

    ProcessRunner *runner_;
    ProcessRequest request_;
    QPointer<RunMailbox> mailbox_;

    pid_t pid_ = -1;
    int pidFd_ = -1;
    QSocketNotifier *exitNotifier_ = nullptr;
    QTimer *exitPoll_ = nullptr;
    Capture stdout_;
    Capture stderr_;
    int stdinFd_ = -1;
    QSocketNotifier *stdinNotifier_ = nullptr;
    qsizetype stdinOffset_ = 0;

    QTimer timeoutTimer_;
    QTimer killTimer_;
    QTimer exitGraceTimer_;
    QTimer giveUpTimer_;
    std::chrono::steady_clock::time_point startedAt_;
    std::chrono::milliseconds duration_{0};

    bool exited_ = false;
    bool reaped_ = false;
    bool timedOut_ = false;
    bool cancelled_ = false;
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
        reaped_ = true;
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

    // Through syscall(): glibc's own declaration lacks C linkage in some releases. Pidfds are close-on-exec.
    pidFd_ = int(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidFd_ >= 0) {
        exitNotifier_ = new QSocketNotifier(pidFd_, QSocketNotifier::Read, this);
        connect(exitNotifier_, &QSocketNotifier::activated, this, [this] { checkExit(); });
    } else {
        exitPoll_ = new QTimer(this);
        exitPoll_->setInterval(exitPollInterval);
        connect(exitPoll_, &QTimer::timeout, this, [this] { checkExit(); });
        exitPoll_->start();
    }

    timeoutTimer_.start(std::max(request_.timeout, std::chrono::milliseconds(0)));
    if (request_.onStarted) {
        request_.onStarted(qint64(pid_));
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
    return true;
}

namespace {

// The usual start: posix_spawn in a session of its own. Returns 0 or an errno value.
int posixSpawnChild(const QByteArray &program, bool searchPath, char *const argv[], char *const envp[], int stdinFd,
                    int stdoutFd, int stderrFd, const char *workingDirectory, pid_t &pid) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    // With an output file the pipes stay unconnected: their read ends see end of file once the write ends
    // here are closed, and the run ends with the child's exit.
    posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    if (workingDirectory != nullptr) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory);
    }
    // Nothing of the app's beyond the three streams reaches the child, close-on-exec or not.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own makes the child the leader of a new process group (group id = its pid) with no
    // controlling terminal; the app's ignored signals (SIGPIPE) and blocked mask are not passed on.
    sigset_t defaults;
    sigfillset(&defaults);
    sigdelset(&defaults, SIGKILL);
    sigdelset(&defaults, SIGSTOP);
    sigset_t emptyMask;
    sigemptyset(&emptyMask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &emptyMask);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const int rc = searchPath ? ::posix_spawnp(&pid, program.constData(), &actions, &attributes, argv, envp)
                              : ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return rc;
}

// The places a plain program name is looked for, in the app's PATH, in order (the same search as
// posix_spawnp's; an empty entry is the working folder).
std::vector<QByteArray> pathCandidates(const QByteArray &program) {
    QByteArray path = qgetenv("PATH");
    if (path.isNull()) {
        path = "/bin:/usr/bin";
    }
    std::vector<QByteArray> candidates;
    for (const QByteArray &folder : path.split(':')) {
        candidates.push_back(folder.isEmpty() ? program : folder + '/' + program);
    }
    return candidates;
}

// What the forked child needs, all prepared before the fork: after it only async-signal-safe calls are made.
struct ForkPlan {
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    int streams[3] = {-1, -1, -1};
    const char *workingDirectory = nullptr;
    pid_t parent = -1;
    int errorFd = -1;
    const char *const *candidates = nullptr;
    size_t candidateCount = 0;
};

[[noreturn]] void failInChild(int errorFd, int error) {
    while (::write(errorFd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(127);
}

// The forked child, up to its exec. Every signal is blocked on entry (the parent blocked them around the
// fork), so no handler of the app's can run here.
[[noreturn]] void execInChild(const ForkPlan &plan) {
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int number = 1; number < NSIG; ++number) {
        if (number != SIGKILL && number != SIGSTOP) {
            ::sigaction(number, &defaults, nullptr); // the C library's own signals refuse; that is fine
        }
    }
    if (::setsid() < 0) {
        failInChild(plan.errorFd, errno);
    }
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
        failInChild(plan.errorFd, errno);
    }
    // The app may have gone between the fork and the line above: then no signal will ever come.
    if (::getppid() != plan.parent) {
        ::_exit(127);
    }
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::dup2(plan.streams[stream], stream) < 0) {
            failInChild(plan.errorFd, errno);
        }
    }
    if (plan.workingDirectory != nullptr && ::chdir(plan.workingDirectory) != 0) {
        failInChild(plan.errorFd, errno);
    }
    // Nothing of the app's beyond the three streams reaches the program. The error pipe is close-on-exec
    // already, so marking every descriptor keeps it open until the exec.
    if (::syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        rlimit limit = {};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                ? std::min<rlim_t>(limit.rlim_cur, rlim_t(1) << 20)
                                : rlim_t(1) << 16;
        for (rlim_t fd = STDERR_FILENO + 1; fd < last; ++fd) {
            ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
        }
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // The search execvp makes: on past a missing entry, and a refused one is what is reported if no
    // entry runs.
    int error = ENOENT;
    bool refused = false;
    for (size_t index = 0; index < plan.candidateCount; ++index) {
        ::execve(plan.candidates[index], plan.argv, plan.envp);
        error = errno;
        if (error == EACCES) {
            refused = true;
        } else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT) {
            break;
        }
    }
    failInChild(plan.errorFd, refused && (error == ENOENT || error == ENOTDIR) ? EACCES : error);
}

// Starts the child through fork so that it can ask for SIGKILL when the app goes (posix_spawn cannot).
// Returns 0 or an errno value; the exec's own failure comes back through a close-on-exec pipe.
int forkChild(ForkPlan plan, const std::vector<QByteArray> &candidates, pid_t &pid) {
    std::vector<const char *> candidatePointers;
    for (const QByteArray &candidate : candidates) {
        candidatePointers.push_back(candidate.constData());
    }
    plan.candidates = candidatePointers.data();
    plan.candidateCount = candidatePointers.size();

    int errorPipe[2] = {-1, -1};
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return errno;
    }
    if (!moveAboveStandardStreams(errorPipe[1])) {
        const int error = errno;
        closeFd(errorPipe[0]);
        closeFd(errorPipe[1]);
        return error;
    }
    plan.errorFd = errorPipe[1];
    plan.parent = ::getpid();

    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t forked = ::fork();
    if (forked == 0) {
        execInChild(plan);
    }
    const int forkError = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    closeFd(errorPipe[1]);
    if (forked < 0) {
        closeFd(errorPipe[0]);
        return forkError;
    }

    int childError = 0;
    ssize_t count = 0;
    do {
        count = ::read(errorPipe[0], &childError, sizeof childError);
    } while (count < 0 && errno == EINTR);
    closeFd(errorPipe[0]);
    if (count == ssize_t(sizeof childError)) {
        int status = 0;
        while (::waitpid(forked, &status, 0) < 0 && errno == EINTR) {
        }
        return childError != 0 ? childError : ECHILD;
    }
    pid = forked;
    return 0;
}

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
    const bool searchPath = !program.contains(QLatin1Char('/'));
    int rc = 0;
    if (request.diesWithApp) {
        ForkPlan plan;
        plan.argv = argv.data();
        plan.envp = envp.data();
        plan.streams[STDIN_FILENO] = childStdin;
        plan.streams[STDOUT_FILENO] = outputTarget;
        plan.streams[STDERR_FILENO] = errorTarget;
        plan.workingDirectory = request.workingDirectory.isEmpty() ? nullptr : workingDirectoryBytes.constData();
        rc = forkChild(plan, searchPath ? pathCandidates(programBytes) : std::vector<QByteArray>{programBytes},
                       child.pid);
    } else {
        rc = posixSpawnChild(programBytes, searchPath, argv.data(), envp.data(), childStdin, outputTarget, errorTarget,
                             request.workingDirectory.isEmpty() ? nullptr : workingDirectoryBytes.constData(),
                             child.pid);
    }
    if (rc != 0) {
        child.pid = -1;
        closeAllPipes();
        failure = startFailure(rc, program);
        return false;
    }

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

void ProcessRunner::Child::checkExit() {
    if (exited_ || pid_ < 0) {
        return;
    }
    siginfo_t info = {};
    // WNOWAIT leaves the child a zombie: its pid, and so its process group id, cannot be reused while we may
    // still signal the group.
    const int rc = ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid_) {
        onExited(info);
    } else if (rc < 0 && errno != EINTR) {
        // Someone else reaped it (a process-wide SIGCHLD handler). Its status is lost, but it is gone.
        errorNumber_ = errno;
        errorText_ = QStringLiteral("cannot wait for the process: ") + errnoText(errorNumber_);
        reaped_ = true;
        siginfo_t unknown = {};
        onExited(unknown);
    }
}

void ProcessRunner::Child::recordStatus(const siginfo_t &info) {
    exited_ = true;
    if (info.si_code == CLD_EXITED) {
        exitCode_ = info.si_status;
    } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
        signal_ = info.si_status;
    }
}

void ProcessRunner::Child::onExited(const siginfo_t &info) {
    recordStatus(info);
    if (exitNotifier_ != nullptr) {
        exitNotifier_->setEnabled(false);
        exitNotifier_->deleteLater();
        exitNotifier_ = nullptr;
    }
    if (exitPoll_ != nullptr) {
        exitPoll_->stop();
    }
    closeFd(pidFd_);
    timeoutTimer_.stop();
    giveUpTimer_.stop();
    closeStdin();

    if (delivered_) {
        // The run was given up on after SIGKILL; all that is left is the reaping.
        reapAndRelease();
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
    if (termSent_ || reaped_) {
        return;
    }
    termSent_ = true;
    ::kill(-pid_, SIGTERM);
    killTimer_.start(std::max(request_.killGrace, std::chrono::milliseconds(0)));
}

void ProcessRunner::Child::onKillDue() {
    if (!reaped_ && !killSent_) {
        killSent_ = true;
        ::kill(-pid_, SIGKILL);
    }
    if (delivered_) {
        if (exited_) {
            reapAndRelease();
        }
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
        return; // given up on after SIGKILL; reaped when it finally goes
    }
    if (timedOut_ || request_.leftovers == ProcessRequest::Leftovers::Terminate) {
        // The zombie child keeps the group id reserved until the group has had its SIGKILL.
        terminateGroup();
        if (killSent_ || reaped_) {
            reapAndRelease();
        }
    } else {
        reapAndRelease();
    }
}

void ProcessRunner::Child::reapAndRelease() {
    if (!reaped_ && pid_ > 0) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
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
    if (!reaped_ && pid_ > 0) {
        ::kill(-pid_, SIGKILL);
    }
    if (!delivered_) {
        // A child that had already exited reports how; one killed just now is not waited for.
        siginfo_t info = {};
        if (!exited_ && pid_ > 0 && ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid_) {
            recordStatus(info);
        }
        delivered_ = true;
        duration_ =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startedAt_);
        if (mailbox_) {
            mailbox_->deliver(buildResult());
        }
    }
    if (!reaped_ && pid_ > 0) {
        reaped_ = true;
        reapInBackground(pid_);
    }
    closeAll();
}

void ProcessRunner::Child::askToEnd() {
    if (!released_ && !reaped_ && pid_ > 0) {
        ::kill(-pid_, SIGTERM);
    }
}

void ProcessRunner::Child::waitForExit(std::chrono::steady_clock::time_point deadline) {
    while (!released_ && !reaped_ && !exited_ && pid_ > 0) {
        siginfo_t info = {};
        // WNOWAIT: the zombie keeps the group id ours until cancel() has sent the group its SIGKILL.
        const int rc = ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
        if (rc == 0 && info.si_pid == pid_) {
            recordStatus(info);
            return;
        }
        if (rc < 0 && errno != EINTR) {
            return; // not ours to wait for any more; cancel() copes
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return;
        }
        if (pidFd_ >= 0) {
            pollfd exit = {pidFd_, POLLIN, 0};
            ::poll(&exit, 1, int(std::min<qint64>(left.count(), 60'000)));
        } else {
            const auto nap = std::min<std::chrono::milliseconds>(left, exitPollInterval);
            std::this_thread::sleep_for(nap);
        }
    }
}

void ProcessRunner::Child::closeAll() {
    for (QTimer *timer : {&timeoutTimer_, &killTimer_, &exitGraceTimer_, &giveUpTimer_}) {
        timer->stop();
    }
    if (exitPoll_ != nullptr) {
        exitPoll_->stop();
    }
    closeCapture(stdout_);
    closeCapture(stderr_);
    closeStdin();
    if (exitNotifier_ != nullptr) {
        exitNotifier_->setEnabled(false);
    }
    closeFd(pidFd_);
}

ProcessResult ProcessRunner::Child::buildResult() const {
    ProcessResult result;
    result.exitCode = exitCode_;
    result.signal = signal_;
    result.timedOut = timedOut_;
    result.cancelled = cancelled_;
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

// Sends SIGKILL to the process groups of children that have exited but may have left processes behind, once
// their kill grace is over, and then reaps the child, whose zombie keeps the group id reserved until then.
// One thread for the whole process, started on first use and never stopped.
class GroupReaper {
public:
    static GroupReaper &shared() {
        static GroupReaper *const reaper = new GroupReaper; // never destroyed: its thread runs to the end
        return *reaper;
    }

    void killAt(pid_t pid, std::chrono::steady_clock::time_point when) {
        {
            const std::lock_guard lock(mutex_);
            due_.emplace_back(when, pid);
            if (!started_) {
                started_ = true;
                std::thread([this] { loop(); }).detach();
            }
        }
        wake_.notify_one();
    }

private:
    GroupReaper() = default;

    void loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto first = std::min_element(due_.begin(), due_.end());
            const auto [when, pid] = *first;
            if (std::chrono::steady_clock::now() < when) {
                wake_.wait_until(lock, when);
                continue;
            }
            due_.erase(first);
            lock.unlock();
            ::kill(-pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, pid_t>> due_;
    bool started_ = false;
};

// One run of runAndWait(): the same steps as ProcessRunner::Child, driven by poll() on the calling thread.
class BlockingRun {
public:
    BlockingRun(const ProcessRequest &request, const SpawnedChild &child, std::chrono::steady_clock::time_point start)
        : request_(request)
        , pid_(child.pid)
        , stdinFd_(child.stdinFd)
        , startedAt_(start) {
        stdout_.fd = child.stdoutFd;
        stdout_.cap = std::max<qsizetype>(0, request.stdoutCap);
        stderr_.fd = child.stderrFd;
        stderr_.cap = std::max<qsizetype>(0, request.stderrCap);
    }

    ~BlockingRun() {
        closeFd(stdout_.fd);
        closeFd(stderr_.fd);
        closeFd(stdinFd_);
        closeFd(pidFd_);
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
    void checkExit();
    void releaseChild(bool givenUp);

    const ProcessRequest &request_;
    pid_t pid_;
    int pidFd_ = -1;
    int stdinFd_;
    qsizetype stdinOffset_ = 0;
    Capture stdout_;
    Capture stderr_;
    Clock::time_point startedAt_;

    bool exited_ = false;
    bool timedOut_ = false;
    bool termSent_ = false;
    bool killSent_ = false;
    Clock::time_point killDue_;
    int exitCode_ = -1;
    int signal_ = 0;
    int errorNumber_ = 0;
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

void BlockingRun::checkExit() {
    siginfo_t info = {};
    // WNOWAIT leaves the child a zombie, so its group id stays ours while the group may still be signalled.
    const int rc = ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (rc == 0 && info.si_pid == pid_) {
        exited_ = true;
        if (info.si_code == CLD_EXITED) {
            exitCode_ = info.si_status;
        } else if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
            signal_ = info.si_status;
        }
    } else if (rc < 0 && errno != EINTR) {
        // Reaped elsewhere (a process-wide SIGCHLD handler): its status is lost, but it is gone.
        errorNumber_ = errno;
        errorText_ = QStringLiteral("cannot wait for the process: ") + errnoText(errorNumber_);
        exited_ = true;
        pid_ = -1;
    }
}

ProcessResult BlockingRun::wait() {
    // Through syscall(): glibc's own declaration lacks C linkage in some releases. Pidfds are close-on-exec.
    pidFd_ = int(::syscall(SYS_pidfd_open, pid_, 0));
    const Clock::time_point timeoutAt = startedAt_ + atLeastZero(request_.timeout);
    Clock::time_point exitGraceEnd;
    Clock::time_point giveUpAt;
    bool givenUp = false;
    while (true) {
        if (!exited_) {
            checkExit();
            if (exited_) {
                closeFd(stdinFd_);
                closeFd(pidFd_);
                exitGraceEnd = Clock::now() + atLeastZero(request_.exitGrace);
                // What the child wrote just before it went is usually already in the pipes.
                drain(stdout_);
                drain(stderr_);
            }
        }
        const Clock::time_point now = Clock::now();
        if (exited_ && ((stdout_.fd < 0 && stderr_.fd < 0) || now >= exitGraceEnd)) {
            break;
        }
        if (!exited_ && !termSent_ && now >= timeoutAt) {
            timedOut_ = true;
            termSent_ = true;
            ::kill(-pid_, SIGTERM);
            killDue_ = now + atLeastZero(request_.killGrace);
        }
        if (!exited_ && termSent_ && !killSent_ && now >= killDue_) {
            killSent_ = true;
            ::kill(-pid_, SIGKILL);
            giveUpAt = now + giveUpAfterKill;
        }
        if (!exited_ && killSent_ && now >= giveUpAt) {
            errorText_ = QStringLiteral("the process did not end after SIGKILL");
            givenUp = true;
            break;
        }

        const Clock::time_point next = exited_      ? exitGraceEnd
                                       : !termSent_ ? timeoutAt
                                       : !killSent_ ? killDue_
                                                    : giveUpAt;
        auto waitFor = std::chrono::ceil<std::chrono::milliseconds>(next - now);
        if (!exited_ && pidFd_ < 0) {
            waitFor = std::min<std::chrono::milliseconds>(waitFor, exitPollInterval); // no pidfd: poll the exit
        }
        pollfd fds[4] = {};
        nfds_t count = 0;
        for (const int fd : {stdout_.fd, stderr_.fd}) {
            if (fd >= 0) {
                fds[count++] = {fd, POLLIN, 0};
            }
        }
        if (stdinFd_ >= 0) {
            fds[count++] = {stdinFd_, POLLOUT, 0};
        }
        if (!exited_ && pidFd_ >= 0) {
            fds[count++] = {pidFd_, POLLIN, 0};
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
    }

    ProcessResult result;
    result.exitCode = exitCode_;
    result.signal = signal_;
    result.timedOut = timedOut_;
    result.errorNumber = errorNumber_;
    result.errorText = errorText_;
    result.stdoutData = std::move(stdout_.data);
    result.stderrData = std::move(stderr_.data);
    result.stdoutTruncated = stdout_.truncated;
    result.stderrTruncated = stderr_.truncated;
    result.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - startedAt_);
    releaseChild(givenUp);
    return result;
}

void BlockingRun::releaseChild(bool givenUp) {
    if (pid_ <= 0) {
        return;
    }
    if (givenUp) {
        reapInBackground(pid_); // reaped whenever it finally goes
        return;
    }
    if (killSent_ || (!timedOut_ && request_.leftovers == ProcessRequest::Leftovers::Leave)) {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        return;
    }
    // What the child left in its group gets SIGTERM now and SIGKILL after the grace, from the reaper.
    if (!termSent_) {
        termSent_ = true;
        ::kill(-pid_, SIGTERM);
        killDue_ = Clock::now() + atLeastZero(request_.killGrace);
    }
    GroupReaper::shared().killAt(pid_, killDue_);
}

} // namespace

ProcessResult ProcessRunner::runAndWait(const ProcessRequest &request) {
    const auto startedAt = std::chrono::steady_clock::now();
    SpawnedChild child;
    ProcessResult failure;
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
    if (destroying_) {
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
