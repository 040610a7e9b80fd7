#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tarnwick::platform {

// One child process to run. The program gets exactly these arguments (no shell ever sees them).
struct ProcessRequest {
    // What to do with processes the child left behind in its process group once it has exited.
    enum class Leftovers {
        // SIGTERM to every process the run left as soon as it is over, SIGKILL after `killGrace` (the
        // default: a tool's background helpers never outlive the run), both from the run's supervisor.
        Terminate,
        // Leave them running in the supervisor's hold (they still end when the app quits or dies); the run
        // still ends `exitGrace` after the child's exit.
        Leave,
    };

    // An absolute path, or a plain name looked up in the app's PATH.
    QString program;
    QStringList arguments;
    // Start from the app's environment (true) or from an empty one (false), then apply `environment`:
    // a value sets the variable, std::nullopt removes it.
    bool inheritEnvironment = true;
    std::map<QString, std::optional<QString>> environment;
    // Empty: the app's own working folder.
    QString workingDirectory;
    // Written to the child's standard input without blocking the caller, which is then closed. Empty: the
    // child reads the null device.
    QByteArray stdinData;
    // From the start; zero or less ends the child at once. Every process of the run gets SIGTERM, then
    // SIGKILL after `killGrace`.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    std::chrono::milliseconds killGrace{std::chrono::seconds(2)};
    // After the child has exited, how long output is still read while something else (a grandchild) keeps
    // the pipes open.
    std::chrono::milliseconds exitGrace{std::chrono::milliseconds(250)};
    // Bytes kept of each output; the rest is read and thrown away, and the result says it was truncated.
    qsizetype stdoutCap = qsizetype(16) * 1024 * 1024;
    qsizetype stderrCap = qsizetype(1) * 1024 * 1024;
    // Where the child's standard error goes while the outputs go to pipes.
    enum class ErrorOutput {
        // A pipe of its own, kept in stderrData.
        Pipe,
        // The standard-output pipe: both in the order the child writes them, in stdoutData under stdoutCap.
        Stdout,
        // The null device.
        Null,
    };
    ErrorOutput errorOutput = ErrorOutput::Pipe;
    // Empty: the outputs go to pipes (stdoutData, stderrData). Otherwise the path of an existing file that
    // both outputs are appended to, in the order the child writes them, uncapped, whatever `errorOutput` says;
    // the result's data then stays empty. The file is opened without following a symbolic link; when it
    // cannot be, the run does not start.
    QString outputFile;
    Leftovers leftovers = Leftovers::Terminate;
    // Called with the run's process group id (its supervisor's pid; see ProcessRunner) once the program has
    // started, before any output is read, on the thread that runs it. Not called when it does not start.
    std::function<void(qint64 pid)> onStarted;
    // Called with each piece of standard output as it is read (before the cap applies), on the thread that
    // runs the child, for a caller that must act on what the child says while it still runs (an address to
    // open). The async form only; it must not stop or destroy the runner.
    std::function<void(const QByteArray &chunk)> onOutput;

    ProcessRequest &setEnv(const QString &name, const QString &value);
    ProcessRequest &unsetEnv(const QString &name);
};

struct ProcessResult {
    // The exit status when the child exited on its own; -1 when it was ended by a signal or never ran.
    int exitCode = -1;
    // The signal that ended the child, 0 when none did.
    int signal = 0;
    bool timedOut = false;
    // The run was ended by ProcessRunner::stop(), the runner's destruction or ProcessRunner::endAll().
    bool cancelled = false;
    // The run's supervisor was killed before the program ended (`signal` then says SIGKILL); every process of
    // the run was ended then, before the result came.
    bool supervisorLost = false;
    bool failedToStart = false;
    // Why it did not start (or, rarely, why it could not be waited for): an errno text with context.
    QString errorText;
    int errorNumber = 0;
    QByteArray stdoutData;
    QByteArray stderrData;
    bool stdoutTruncated = false;
    bool stderrTruncated = false;
    std::chrono::milliseconds duration{0};

    // Started, ended on its own by exiting with status 0.
    bool succeeded() const { return !failedToStart && !timedOut && !cancelled && signal == 0 && exitCode == 0; }
};

// Runs child processes for the main thread without ever blocking it. Both output pipes are drained at the
// same time, standard input is fed from the event loop, and a write to a reader that went away returns EPIPE
// instead of raising SIGPIPE, whatever the app's SIGPIPE disposition.
//
// Every run is contained: the program runs under tarnwick-supervise, a small parent of the app's own that
// leads the run's session and process group, takes in every process of the run that loses its parent (a
// `setsid` grandchild, a daemon's double fork) and ends them all, SIGTERM and then SIGKILL, when the run is
// ended, when the app quits and when the app dies, however it dies (SIGKILL, a crash). Each process of a run
// carries the run's mark in its environment (SuperviseProtocol.h), so a later launch can tell the app's own
// from processes that merely took over an old pid. Supervisors are started from one thread that lives as long
// as the app, since the kernel's word that the app has gone comes when the starting thread ends.
//
// The runner owns its runs: stop() and the destructor end every run still going (SIGKILL to all of it) with
// `cancelled` set. Lives on the main thread.
class ProcessRunner : public QObject {
    Q_OBJECT
public:
    explicit ProcessRunner(QObject *parent = nullptr);
    ~ProcessRunner() override;

    // Never throws; every outcome, including a failure to start, is in the result.
    QCoro::Task<ProcessResult> run(ProcessRequest request);

    // Ends every run in flight (their results say `cancelled`) and kills what they left behind.
    void stop();
    // The same, giving each child's process group SIGTERM first and SIGKILL only when the child has not
    // exited within `grace` (or at once after its exit, for what it left behind). Blocks for at most `grace`:
    // meant for the app's quit, when nothing else waits for the event loop.
    void stop(std::chrono::milliseconds grace);

    // Runs started and not yet finished.
    int activeCount() const;

    // For the app's quit, from any thread: no run starts from now on (both forms refuse with ECANCELED), every
    // run still going, and whatever a run left running, is ended (SIGTERM, SIGKILL a second later at most),
    // and the blocking runs return `cancelled`. Waits up to `grace` for all of it to go; whether it did.
    // A supervisor that does not end its run in time is killed, and so is every process of its run.
    static bool endAll(std::chrono::milliseconds grace);
    // Makes this process a child subreaper, for the app's main: the processes of a run whose supervisor was
    // killed come to it, are ended at once and are reaped here (only those: other children keep their own
    // waiters, Qt's for a QProcess).
    static void adoptOrphans();
    // Reaps process `pid` once it is this process's child and has gone: what a detached start left, which
    // comes to this process as its subreaper and has no waiter.
    static void reapWhenOrphaned(qint64 pid);
    // The processes of the run led by `group` (its supervisor's pid) as the supervisor has listed them so far,
    // the ones gone since included; empty once the run is over.
    static std::vector<qint64> processesOf(qint64 group);
    // Lets runs start again after endAll(): for tests, which end everything and go on.
    static void allowRunsAgain();

    // The supervisor's executable: libexec/tarnwick below the prefix when installed, beside the app's in a
    // build tree.
    static QString supervisorPath();
    // The same for an app whose executable is `executable` (an absolute path).
    static QString supervisorPathFor(const QString &executable);

    // The same run for a worker thread: blocks the calling thread until the run is over, with the same
    // spawn, caps, time-out (SIGTERM to the group, SIGKILL after `killGrace`) and `exitGrace` as run(), so a
    // grandchild holding the pipes cannot keep it waiting. Needs no event loop and no runner object; safe on
    // several threads at once. endAll() ends it (`cancelled`) within a second or so; otherwise it lasts at most
    // the time-out, the kill grace and a few seconds for a child stuck after SIGKILL. What the program left
    // behind is ended by its supervisor, so the caller does not wait out the kill grace after a normal exit.
    static ProcessResult runAndWait(const ProcessRequest &request);

private:
    class Child;
    // A child whose run is over and whose process has been reaped goes away here.
    void childDone(Child *child);

    std::vector<std::unique_ptr<Child>> children_;
    bool destroying_ = false;
};

} // namespace tarnwick::platform
