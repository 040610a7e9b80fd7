#pragma once

// One run of ProcessRunner, whichever form drives it. ProcessRunner's own; not for other callers.

#include "platform/ProcessRunner.h"
#include "platform/SupervisedSpawn.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

#include <sys/types.h>

namespace tarnwick::platform::detail {

// A program run under its supervisor, from its start until its result, as a machine that never waits: its owner
// watches the descriptors it names and calls step() when one is ready or the next deadline has come. The event
// loop's runner watches them with socket notifiers and a timer, the blocking form with poll(); both get the same
// feeding of standard input, reading of the outputs under their caps, time-out, kill grace, exit grace and
// leftovers' end.
class ProcessRun {
public:
    using Clock = std::chrono::steady_clock;

    // The descriptors a run may be watched on, each -1 once it is closed.
    enum class Stream { stdoutPipe, stderrPipe, stdinPipe, status };
    static constexpr std::array<Stream, 4> streams = {Stream::stdoutPipe, Stream::stderrPipe, Stream::stdinPipe,
                                                      Stream::status};

    // `request` lives as long as the run. `forwardOutput`: hand standard output to the request's onOutput.
    ProcessRun(const ProcessRequest &request, bool forwardOutput);
    ~ProcessRun();

    ProcessRun(const ProcessRun &) = delete;
    ProcessRun &operator=(const ProcessRun &) = delete;

    // Starts the program and calls the request's onStarted; false, with `failure` saying why, when it did not
    // start. The duration counts from `since`.
    bool start(Clock::time_point since, ProcessResult &failure);

    // The run's process group: its supervisor's pid.
    pid_t group() const { return pid_; }
    int fd(Stream stream) const;
    // Whether `stream` is watched for being writable (standard input) rather than readable.
    static bool writes(Stream stream) { return stream == Stream::stdinPipe; }
    // When step() is due at the latest, whatever the descriptors do; none when only they can move the run on.
    std::optional<Clock::time_point> nextDeadline() const;

    // Takes what the descriptors hold (a bounded share of each output), feeds standard input and acts on every
    // deadline that has come.
    void step();

    // The result is there to take (once).
    bool finished() const { return finished_; }
    ProcessResult takeResult() { return std::move(result_); }
    // Nothing is left to watch: finished, and the program's end seen or no longer waited for.
    bool over() const { return finished_ && (exited_ || dropped_); }

    // The runner's own end of the run: the supervisor kills it at once, and the result, taken at once, says
    // `cancelled` (and how the program ended when that was already known).
    void cancel();
    // The app's quit for a run that is waited for: it ends as cancelled, SIGTERM first from the supervisor.
    void endSoon();
    // SIGTERM to every process of the run.
    void askToEnd();
    // Blocks until the supervisor and all it held have gone or `deadline` has passed.
    void waitGone(Clock::time_point deadline);

private:
    struct Capture {
        int fd = -1;
        QByteArray data;
        qsizetype cap = 0;
        bool truncated = false;
    };

    void drain(Capture &capture, qsizetype budget);
    void writeStdin();
    void takeExit(Clock::time_point now);
    void onExited(Clock::time_point now);
    void askToEnd(int signal, Clock::time_point now);
    void finish(Clock::time_point now, const QString &errorText = {});
    ProcessResult buildResult(Clock::time_point now) const;
    void closeAll();

    const ProcessRequest &request_;
    const bool forwardOutput_;

    // The run's supervisor: the app's child, the leader of the run's process group.
    pid_t pid_ = -1;
    StatusReader status_;
    Capture stdout_;
    Capture stderr_;
    int stdinFd_ = -1;
    qsizetype stdinOffset_ = 0;

    Clock::time_point startedAt_;
    Clock::time_point timeoutAt_;
    Clock::time_point killDue_;
    Clock::time_point giveUpAt_;
    Clock::time_point exitGraceEnd_;
    // While what a killed supervisor left is being ended: when to look again, and until when at most.
    std::optional<Clock::time_point> remainsCheckAt_;
    std::optional<Clock::time_point> remainsUntil_;

    bool exited_ = false;
    bool timedOut_ = false;
    bool cancelled_ = false;
    bool supervisorLost_ = false;
    bool termSent_ = false;
    bool killSent_ = false;
    bool finished_ = false;
    // Cancelled by its runner: nothing more is watched.
    bool dropped_ = false;
    int exitCode_ = -1;
    int signal_ = 0;
    QString errorText_;
    ProcessResult result_;
};

} // namespace tarnwick::platform::detail
