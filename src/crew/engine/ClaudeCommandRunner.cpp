#include "crew/engine/ClaudeCommandRunner.h"

#include "crew/team/CrewText.h"
#include "platform/ProcessRunner.h"

#include <cerrno>
#include <cstring>
#include <memory>

namespace tarnwick {

CrewDigestFailure::CrewDigestFailure(Kind kind, QString message)
    : kind_(kind)
    , message_(std::move(message))
    , what_(text().toUtf8()) {}

QString CrewDigestFailure::text() const {
    switch (kind_) {
    case Kind::runFailed:
        return QStringLiteral("Claude Code stopped before the digest was written. ") + message_;
    case Kind::claudeNotFound:
        return QStringLiteral(
            "Tarnwick couldn't find Claude Code on this computer, so there is no one to write the digest.");
    case Kind::cancelled:
        return QStringLiteral("Tarnwick quit while it was running.");
    case Kind::notADigest:
        break;
    }
    return QStringLiteral("The answer that came back wasn't a digest, so it wasn't saved. Try again.");
}

QString ClaudeCommandRunner::outcome(const platform::ProcessResult &result) {
    // A runner already being destroyed refuses new runs with ECANCELED: the same end as a run it stopped.
    if (result.cancelled || (result.failedToStart && result.errorNumber == ECANCELED)) {
        throw CrewDigestFailure(CrewDigestFailure::Kind::cancelled);
    }
    if (result.failedToStart) {
        throw CrewDigestFailure::runFailed(result.errorText);
    }
    // Each ends the child by a signal; the note says which it was.
    if (result.supervisorLost) {
        throw CrewDigestFailure::runFailed(
            QStringLiteral("Its supervisor was ended before it finished, so Tarnwick ended the job."));
    }
    if (result.timedOut) {
        throw CrewDigestFailure::runFailed(QStringLiteral("It ran past the time allowed."));
    }
    if (result.signal != 0) {
        const char *name = sigabbrev_np(result.signal);
        throw CrewDigestFailure::runFailed(
            name != nullptr ? QStringLiteral("It was ended by a signal (SIG%1).").arg(QString::fromLatin1(name))
                            : QStringLiteral("It was ended by a signal (%1).").arg(result.signal));
    }
    if (result.exitCode != 0) {
        const QString errors = crewtext::decodeUtf8(result.stderrData).value_or(QString()).trimmed();
        throw CrewDigestFailure::runFailed(crewtext::firstCharacters(errors, 300));
    }
    return crewtext::decodeUtf8(result.stdoutData).value_or(QString());
}

QCoro::Task<QString> ClaudeCommandRunner::run(QPointer<platform::ProcessRunner> runner, QString claudePath,
                                              QStringList arguments, QString prompt, QString directory,
                                              std::chrono::milliseconds timeout, Started started) {
    platform::ProcessRequest request;
    request.program = std::move(claudePath);
    request.arguments = std::move(arguments);
    request.workingDirectory = std::move(directory);
    request.stdinData = prompt.toUtf8();
    request.timeout = timeout;
    request.onStarted = std::move(started);
    // Started on the main thread and awaited there: no worker thread is held for the run, so nothing at
    // quit waits for it.
    std::unique_ptr<platform::ProcessRunner> own;
    if (!runner) {
        own = std::make_unique<platform::ProcessRunner>();
        runner = own.get();
    }
    const platform::ProcessResult result = co_await runner->run(std::move(request));
    co_return outcome(result);
}

} // namespace tarnwick
