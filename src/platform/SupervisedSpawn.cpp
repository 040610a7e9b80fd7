#include "platform/SupervisedSpawn.h"

#include "platform/ProcessGroup.h"
#include "platform/RunSupervisors.h"
#include "platform/SuperviseProtocol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick::platform::detail {

using namespace std::chrono_literals;

namespace {

QString errnoText(int error) {
    return qt_error_string(error);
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

bool hasNul(const QString &text) {
    return text.contains(QChar(u'\0'));
}

} // namespace

ProcessResult startFailure(int error, const QString &what) {
    ProcessResult result;
    result.failedToStart = true;
    result.errorNumber = error;
    result.errorText = what + QStringLiteral(": ") + errnoText(error);
    return result;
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

void recordExit(int code, int status, int &exitCode, int &signal) {
    if (code == CLD_EXITED) {
        exitCode = status;
    } else if (code == CLD_KILLED || code == CLD_DUMPED) {
        signal = status;
    }
}

void StatusReader::read() {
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

void StatusReader::take() {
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
            Supervisors::shared().addMember(supervisor, record[1], std::uint32_t(record[2]));
            break;
        default:
            break;
        }
    }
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

} // namespace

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

namespace {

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

} // namespace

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
    // The program runs before its supervisor has told of its start, so a supervisor that went without a word (killed,
    // by the program itself as like as not) may have left it running: that run is handed on, and ends as a run
    // whose supervisor was lost, what it held ended with it.
    const bool lostAtStart = status.ended && !status.started && !status.failed;
    if (!status.started && !lostAtStart) {
        Supervisors::shared().signal(supervisorPid, SIGKILL);
        closeFd(status.fd);
        closeAllPipes();
        failure = status.failed
                      ? startFailure(status.failure, program)
                      : startFailure(ETIMEDOUT, program + QStringLiteral(": the run's supervisor did not start it"));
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

} // namespace tarnwick::platform::detail
