#pragma once

#include "platform/ProcessRunner.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>

namespace tarnwick {

// Why the weekly digest (or a crew job's `claude` run) came to nothing. The text is what the user sees.
class CrewDigestFailure : public std::exception {
public:
    enum class Kind {
        runFailed,      // `claude` could not be started, failed, or was ended by a signal
        claudeNotFound, // no `claude` executable was found
        notADigest,     // the answer was not a digest
        cancelled,      // the app ended the run (it quits)
    };

    explicit CrewDigestFailure(Kind kind, QString message = {});
    static CrewDigestFailure runFailed(const QString &message) { return CrewDigestFailure(Kind::runFailed, message); }

    Kind kind() const { return kind_; }
    // What `runFailed` carries.
    QString message() const { return message_; }
    QString text() const;
    const char *what() const noexcept override { return what_.constData(); }

    bool operator==(const CrewDigestFailure &other) const { return kind_ == other.kind_ && message_ == other.message_; }

private:
    Kind kind_;
    QString message_;
    QByteArray what_;
};

// Runs the `claude` command line once for the crew: the executable at `claudePath` (as findClaudeCLI() found
// it; never through a shell) with `arguments`, in `directory`, with the app's own environment and the
// prompt on its standard input, and gives what it printed on standard output.
class ClaudeCommandRunner {
public:
    ClaudeCommandRunner() = delete;

    // Told the pid of the claude process (the leader of its own process group) as soon as it has started.
    using Started = std::function<void(qint64 pid)>;

    // The run is a child of `runner`, which lives on the main thread and ends it when it stops (the crew's
    // runner does at quit); the caller is only suspended. Without a runner the run gets one of its own, which
    // nothing else can stop. The child runs in a process group of its own and dies with the app, however the
    // app ends. The time limit counts from the launch: a child still running then gets SIGTERM, and SIGKILL a
    // little later if it ignores that. Output that is not UTF-8 gives the empty text. Throws
    // CrewDigestFailure (runFailed, or cancelled when the runner ended it).
    static QCoro::Task<QString> run(QPointer<platform::ProcessRunner> runner, QString claudePath, QStringList arguments,
                                    QString prompt, QString directory, std::chrono::milliseconds timeout,
                                    Started started = {});

    // The outcome of a finished run: its output text, or the runFailed failure it amounts to.
    static QString outcome(const platform::ProcessResult &result);
};

} // namespace tarnwick
