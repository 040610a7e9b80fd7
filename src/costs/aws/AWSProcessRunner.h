#pragma once

#include "platform/ProcessRunner.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarnwick {

// The outcome of one command-line run.
struct AWSProcessResult {
    // The exit status, or the number of the signal that ended the process.
    int exitCode = 0;
    QByteArray stdoutData;
    // Standard error as UTF-8, invalid bytes replaced.
    QString stderrText;
    // The time-out fired while the process was still running.
    bool timedOut = false;
    // Standard output went past the runner's cap: stdoutData holds only its start.
    bool stdoutTruncated = false;

    // "AWSProcessResult(exit 0, 12 bytes stdout, timedOut false)": never the output itself.
    QString description() const;
};

// The program could not be started; `what()` is the system's reason.
class AWSLaunchError : public std::exception {
public:
    explicit AWSLaunchError(const QString &reason)
        : what_(reason.toStdString()) {}
    const char *what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// Runs a command-line tool (the AWS CLI, the GitHub CLI). Callers hold the runner as this interface.
class AWSProcessRunning {
public:
    virtual ~AWSProcessRunning() = default;

    // Runs `executable` (a full path) with `arguments` as they are (no shell), with exactly `environment` when
    // given and the app's own otherwise, for at most `timeout` seconds. Throws AWSLaunchError only when the
    // program cannot be started; a failure, crash or kill is a result with its status.
    virtual QCoro::Task<AWSProcessResult> run(QString executable, QStringList arguments,
                                              std::optional<std::map<QString, QString>> environment,
                                              double timeout) = 0;

    // The same run keeping up to `outputCap` bytes of standard output instead of the runner's own cap, for a
    // tool whose answer can be large (a month's usage report). A runner that keeps no cap of its own, like a
    // test's, may leave this as it is.
    virtual QCoro::Task<AWSProcessResult> runKeeping(qsizetype outputCap, QString executable, QStringList arguments,
                                                     std::optional<std::map<QString, QString>> environment,
                                                     double timeout) {
        Q_UNUSED(outputCap);
        return run(std::move(executable), std::move(arguments), std::move(environment), timeout);
    }
};

// The runner over platform::ProcessRunner. Standard input is the null device and the working folder the
// temporary one; both outputs are drained together and capped, so memory stays bounded whatever a tool
// prints. At the time-out the tool's process group gets SIGTERM and, 2 s later, SIGKILL. What the tool leaves
// running in its group once it has exited gets the same as soon as the run is over, and the run ends shortly
// after the tool's own exit even when such a process still holds the pipes. No tool run here opens a program
// for the user: a sign-in's page is opened by the app itself, outside any run.
//
// Owns its runs: destroying it ends those in flight. Main thread only.
class AWSProcessRunner : public QObject, public AWSProcessRunning {
    Q_OBJECT

public:
    static constexpr qsizetype stdoutCap = qsizetype(1) * 1024 * 1024;
    static constexpr qsizetype stderrCap = qsizetype(256) * 1024;
    static constexpr std::chrono::milliseconds killGrace{std::chrono::seconds(2)};

    explicit AWSProcessRunner(QObject *parent = nullptr);
    ~AWSProcessRunner() override;

    QCoro::Task<AWSProcessResult> run(QString executable, QStringList arguments,
                                      std::optional<std::map<QString, QString>> environment, double timeout) override;
    QCoro::Task<AWSProcessResult> runKeeping(qsizetype outputCap, QString executable, QStringList arguments,
                                             std::optional<std::map<QString, QString>> environment,
                                             double timeout) override;

    // The same run, handing each piece of standard output to `onOutput` as it is read, while the tool still
    // runs (the address a sign-in prints and then waits on). `onOutput` runs on the main thread and must not
    // destroy the runner.
    QCoro::Task<AWSProcessResult> runReading(QString executable, QStringList arguments,
                                             std::optional<std::map<QString, QString>> environment, double timeout,
                                             std::function<void(const QByteArray &chunk)> onOutput);

    // The request run() hands to the platform runner; `outputCap` replaces the runner's cap when given.
    static platform::ProcessRequest request(const QString &executable, const QStringList &arguments,
                                            const std::optional<std::map<QString, QString>> &environment,
                                            double timeout, std::optional<qsizetype> outputCap = std::nullopt);
    // The result of a finished platform run; throws AWSLaunchError for one that never started.
    static AWSProcessResult result(const platform::ProcessResult &finished);

private:
    platform::ProcessRunner runner_;
};

} // namespace tarnwick
