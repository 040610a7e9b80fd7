#include "costs/aws/AWSProcessRunner.h"

#include <QDir>

#include <algorithm>
#include <cmath>

namespace tarnwick {

QString AWSProcessResult::description() const {
    return QStringLiteral("AWSProcessResult(exit %1, %2 bytes stdout, timedOut %3)")
        .arg(QString::number(exitCode), QString::number(stdoutData.size()),
             timedOut ? QStringLiteral("true") : QStringLiteral("false"));
}

AWSProcessRunner::AWSProcessRunner(QObject *parent)
    : QObject(parent) {}

AWSProcessRunner::~AWSProcessRunner() = default;

platform::ProcessRequest AWSProcessRunner::request(const QString &executable, const QStringList &arguments,
                                                   const std::optional<std::map<QString, QString>> &environment,
                                                   double timeout, std::optional<qsizetype> outputCap) {
    platform::ProcessRequest request;
    request.program = executable;
    request.arguments = arguments;
    if (environment) {
        request.inheritEnvironment = false;
        for (const auto &[name, value] : *environment) {
            request.environment[name] = value;
        }
    }
    request.workingDirectory = QDir::tempPath();
    const double milliseconds = std::isfinite(timeout) ? std::clamp(timeout * 1000.0, 0.0, 1e12) : 0.0;
    request.timeout = std::chrono::milliseconds(qint64(std::llround(milliseconds)));
    request.killGrace = killGrace;
    request.stdoutCap = outputCap && *outputCap > 0 ? *outputCap : stdoutCap;
    request.stderrCap = stderrCap;
    // What a tool leaves behind ends with its run (the request's default): nothing here is the user's, since a
    // sign-in runs with --no-browser and the app opens its page itself.
    return request;
}

AWSProcessResult AWSProcessRunner::result(const platform::ProcessResult &finished) {
    if (finished.failedToStart) {
        throw AWSLaunchError(finished.errorText);
    }
    AWSProcessResult result;
    result.exitCode = finished.signal != 0 ? finished.signal : finished.exitCode;
    result.stdoutData = finished.stdoutData;
    result.stderrText = QString::fromUtf8(finished.stderrData);
    result.timedOut = finished.timedOut;
    result.stdoutTruncated = finished.stdoutTruncated;
    return result;
}

QCoro::Task<AWSProcessResult> AWSProcessRunner::run(QString executable, QStringList arguments,
                                                    std::optional<std::map<QString, QString>> environment,
                                                    double timeout) {
    // The platform runner ends this run (cancelled) if the runner goes away, so nothing here is touched after.
    const platform::ProcessResult finished = co_await runner_.run(request(executable, arguments, environment, timeout));
    co_return result(finished);
}

QCoro::Task<AWSProcessResult> AWSProcessRunner::runKeeping(qsizetype outputCap, QString executable,
                                                           QStringList arguments,
                                                           std::optional<std::map<QString, QString>> environment,
                                                           double timeout) {
    const platform::ProcessResult finished =
        co_await runner_.run(request(executable, arguments, environment, timeout, outputCap));
    co_return result(finished);
}

QCoro::Task<AWSProcessResult> AWSProcessRunner::runReading(QString executable, QStringList arguments,
                                                           std::optional<std::map<QString, QString>> environment,
                                                           double timeout,
                                                           std::function<void(const QByteArray &chunk)> onOutput) {
    platform::ProcessRequest reading = request(executable, arguments, environment, timeout);
    reading.onOutput = std::move(onOutput);
    const platform::ProcessResult finished = co_await runner_.run(std::move(reading));
    co_return result(finished);
}

} // namespace tarnwick

#include "moc_AWSProcessRunner.cpp"
