#pragma once

// How ProcessRunner starts a run: its program under a supervisor of its own, and the parent's end of the
// supervisor's status pipe. ProcessRunner's own; not for other callers.

#include "platform/ProcessRunner.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdint>

#include <sys/types.h>

namespace tarnwick::platform::detail {

// The result for a run that never started.
ProcessResult startFailure(int error, const QString &what);
void closeFd(int &fd);
bool setNonBlocking(int fd);
// How the program ended, from the supervisor's record of its waitid.
void recordExit(int code, int status, int &exitCode, int &signal);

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
    void read();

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
    void take();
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

// Starts the request's program under a supervisor of its own (the two forms of the runner share this), once the
// supervisor has said the program started. On failure `failure` says why and nothing is left open.
bool spawnChild(const ProcessRequest &request, SpawnedChild &child, ProcessResult &failure);

// Where the supervisor of an app whose executable is `executable` is (see ProcessRunner::supervisorPathFor()).
QString findSupervisor(const QString &executable);

} // namespace tarnwick::platform::detail
