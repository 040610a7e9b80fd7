#include "quota/ClaudeCredentialService.h"

#include "agents/AgentFiles.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "quota/ClaudeCredentialsFile.h"
#include "quota/FindClaudeCLI.h"
#include "quota/OutputTail.h"
#include "quota/PrivateTempFile.h"
#include "service/DebugLog.h"
#include "service/DecodingError.h"
#include "service/WireJson.h"

#include <QFile>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarnwick {

namespace {

// Output kept from a run: the tail shows at most this many characters, decoded from four times as many bytes.
constexpr int outputTailCharacters = 400;
constexpr qint64 outputTailBytes = qint64(outputTailCharacters) * 4;
// Without an output file the run's output comes through pipes; this much of each is plenty for the tail.
constexpr qsizetype pipeCap = 256 * 1024;
// A time-out longer than this (or not a number) is taken as this: a day.
constexpr double longestTimeoutSeconds = 86400;

QString orNil(const std::optional<QString> &text) {
    return text ? *text : QStringLiteral("nil");
}

QString durationText(double seconds) {
    return QString::asprintf("%.1fs", seconds);
}

QString dateText(const std::optional<QDateTime> &date) {
    if (!date || !date->isValid()) {
        return QStringLiteral("unknown");
    }
    return date->toUTC().toString(Qt::ISODate);
}

// The object's keys, sorted, joined with ", ".
QString topLevelKeys(const nlohmann::json &object) {
    QStringList keys;
    for (const auto &[key, value] : object.items()) {
        keys.append(QString::fromStdString(key));
    }
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) { return a.toUcs4() < b.toUcs4(); });
    return keys.join(QStringLiteral(", "));
}

// The last `count` bytes of the file, or nothing when it cannot be read.
QByteArray fileTail(const QString &path, qint64 count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const qint64 size = file.size();
    if (size > count && !file.seek(size - count)) {
        return {};
    }
    return file.read(count);
}

std::chrono::milliseconds timeoutFor(double seconds) {
    if (!(seconds > 0)) {
        return std::chrono::milliseconds(0);
    }
    return std::chrono::milliseconds(qint64(std::llround(std::min(seconds, longestTimeoutSeconds) * 1000)));
}

} // namespace

// Plain functions, not coroutines: each hands back the task it starts, to be awaited as one plain temporary.
QCoro::Task<std::optional<QString>> ClaudeCredentialService::lookUpCLI(const CLIFinder &finder) {
    return finder ? finder() : findClaudeCLI();
}

QCoro::Task<ClaudeCredentialService::RefreshOutcome>
ClaudeCredentialService::startRun(const Runner &run, QString claudePath, QStringList arguments, double timeout,
                                  platform::ProcessRunner *runner) {
    if (run) {
        return run(std::move(claudePath), std::move(arguments), timeout);
    }
    return runClaudeRefresh(std::move(claudePath), std::move(arguments), timeout,
                            QPointer<platform::ProcessRunner>(runner));
}

QStringList ClaudeCredentialService::refreshArguments() {
    return {QStringLiteral("-p"), QStringLiteral("--no-session-persistence"), QStringLiteral("/usage")};
}

ClaudeCredentialService::ClaudeCredentialService(QObject *parent)
    : ClaudeCredentialService(Dependencies(), parent) {}

ClaudeCredentialService::ClaudeCredentialService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , dependencies_(std::move(dependencies))
    , runner_(std::make_unique<platform::ProcessRunner>())
    , credentialsPath_(platform::Paths::inHome(QStringLiteral(".claude/.credentials.json"))) {}

// A run in flight is ended with the runner; its coroutine resumes later from the event loop, finds the
// service gone and does nothing.
ClaudeCredentialService::~ClaudeCredentialService() = default;

platform::Clock &ClaudeCredentialService::clock() const {
    return dependencies_.clock != nullptr ? *dependencies_.clock : platform::Clock::system();
}

DebugLog &ClaudeCredentialService::log() const {
    return dependencies_.log != nullptr ? *dependencies_.log : DebugLog::shared();
}

void ClaudeCredentialService::logLine(const QString &message) const {
    log().log(message);
}

QCoro::Task<std::optional<ClaudeOAuthCredentials>> ClaudeCredentialService::delegatedRefresh() {
    QPointer<ClaudeCredentialService> self(this);

    if (auto credentials = loadCredentials(clock().now())) {
        co_return credentials;
    }
    if (signInState_.kind() == ClaudeSignInState::Kind::ended) {
        // Paused until Claude Code is signed in again: only a new login can help.
        co_return std::nullopt;
    }
    if (!QFileInfo::exists(credentialsPath_)) {
        // Claude Code keeps its sign-in in that file: without one there is no token the command line could
        // refresh, and running it (some twenty seconds) would only end in "still expired".
        if (!loggedNoSignIn_) {
            logLine(QStringLiteral("Delegated refresh skipped: Claude Code is not signed in on this computer (no ") +
                    withHomeAbbreviated(credentialsPath_) + QStringLiteral("); nothing to refresh until it is"));
            loggedNoSignIn_ = true;
        }
        co_return std::nullopt;
    }
    loggedNoSignIn_ = false;
    const platform::Clock::Duration attemptAt = clock().bootTime();
    if (!refreshBackoff_.mayAttempt(storedLogin_, attemptAt)) {
        co_return std::nullopt;
    }
    // Counted before anything can fail or suspend: a call made while this attempt runs finds the wait not
    // yet over and starts nothing.
    refreshBackoff_.recordAttempt(storedLogin_, attemptAt);
    const QString nextTry = QStringLiteral("next try in %1 min").arg(refreshBackoff_.spacingSeconds() / 60);

    const std::optional<QString> claudePath = co_await lookUpCLI(dependencies_.findCLI);
    if (!self) {
        co_return std::nullopt;
    }
    if (!claudePath) {
        logLine(QStringLiteral("Delegated refresh failed: claude CLI not found in ") + claudeCLISearchedPlaces());
        co_return std::nullopt;
    }
    logLine(QStringLiteral("Delegated refresh: running ") + withHomeAbbreviated(*claudePath) +
            QStringLiteral(" -p /usage so the CLI refreshes its token"));

    const RefreshOutcome outcome =
        co_await startRun(dependencies_.run, *claudePath, refreshArguments(), refreshTimeoutSeconds, runner_.get());
    if (!self) {
        co_return std::nullopt;
    }

    const QString duration = durationText(outcome.duration);
    if (outcome.launchError) {
        logLine(QStringLiteral("Delegated refresh failed: could not start claude (") + *outcome.launchError +
                QStringLiteral("); ") + nextTry);
        co_return std::nullopt;
    }
    if (outcome.timedOut) {
        logLine(QStringLiteral("Delegated refresh failed: claude timed out after ") + duration + QStringLiteral("; ") +
                nextTry + QStringLiteral(". Output: ") + outcome.outputTail);
        co_return std::nullopt;
    }
    if (outcome.exitCode != 0) {
        logLine(QStringLiteral("Delegated refresh failed: claude exited with code ") +
                QString::number(outcome.exitCode) + QStringLiteral(" after ") + duration + QStringLiteral("; ") +
                nextTry + QStringLiteral(". Output: ") + outcome.outputTail);
        co_return std::nullopt;
    }

    cachedCredentials_.reset();
    lastLoggedExpiredAt_.reset();
    const QDateTime now = clock().now();
    if (auto credentials = loadCredentials(now)) {
        refreshBackoff_.recordSuccess();
        logLine(QStringLiteral("Delegated refresh OK in ") + duration + QStringLiteral(": token ") +
                credentials->expiryText(now));
        co_return credentials;
    }
    logLine(QStringLiteral("Delegated refresh ran (exit 0, ") + duration +
            QStringLiteral(") but the stored token is still expired, so the CLI did not write a new one; ") + nextTry +
            QStringLiteral(". Output: ") + outcome.outputTail);
    co_return std::nullopt;
}

std::optional<ClaudeOAuthCredentials> ClaudeCredentialService::loadCredentials(const QDateTime &now) {
    if (cachedCredentials_) {
        const qint64 nowMs = now.toMSecsSinceEpoch();
        // In doubles, so an expiry near the ends of the 64-bit range cannot overflow the comparison.
        const bool nearExpiry =
            double(nowMs) + double(cacheMarginSeconds) * 1000.0 >= double(cachedCredentials_->expiresAt);
        if (!nearExpiry) {
            const ClaudeSignInState state(cachedCredentials_, now);
            if (state.kind() == ClaudeSignInState::Kind::ok) {
                updateSignInState(state, cachedCredentials_);
                return cachedCredentials_;
            }
        }
    }
    cachedCredentials_.reset();

    if (const auto fromFile = readCredentialsFile()) {
        return logLoaded(*fromFile, fileSourceLabel, now);
    }

    storedLogin_ = QStringLiteral("none");
    updateSignInState(ClaudeSignInState::unknown(), std::nullopt);
    logLine(QStringLiteral("No Claude credentials found — file exists: ") +
            (QFileInfo::exists(credentialsPath_) ? QStringLiteral("true") : QStringLiteral("false")) +
            QStringLiteral(", path: ") + credentialsPath_);
    return std::nullopt;
}

std::optional<ClaudeOAuthCredentials> ClaudeCredentialService::readCredentialsFile() {
    // Reads only a regular file, and never blocks on a FIFO put in its place.
    const AgentFiles::ReadResult read = AgentFiles::read(credentialsPath_);
    if (read.state != AgentFiles::ReadState::readable) {
        return std::nullopt;
    }
    return parseCredentials(read.bytes);
}

std::optional<ClaudeOAuthCredentials> ClaudeCredentialService::parseCredentials(const QByteArray &bytes) {
    const std::optional<nlohmann::json> parsed = AgentFiles::parseJson(bytes);
    const bool isObject = parsed && parsed->is_object();
    try {
        if (!parsed) {
            throw DecodingError(DecodingError::Kind::invalidJson, {});
        }
        const auto file = wire::record<ClaudeCredentialsFile>(*parsed);
        if (!file.claudeAiOauth) {
            logLine(QStringLiteral("Credentials file parsed but no claudeAiOauth — top-level keys: [") +
                    topLevelKeys(*parsed) + QStringLiteral("]"));
            return std::nullopt;
        }
        return file.claudeAiOauth;
    } catch (const DecodingError &error) {
        if (isObject) {
            logLine(QStringLiteral("Credentials parse failed — top-level keys: [") + topLevelKeys(*parsed) +
                    QStringLiteral("], error: ") + error.userText());
        } else {
            // The bytes themselves stay out of the log: a damaged file can still hold a token. The parser's
            // own message is left out for the same reason, as it quotes the text it stopped at.
            const QString reason = parsed ? error.userText() : QStringLiteral("The data is not one valid JSON text");
            logLine(QStringLiteral("Credentials parse failed — not valid JSON (%1 bytes, not shown), error: ")
                        .arg(bytes.size()) +
                    reason);
        }
        return std::nullopt;
    }
}

std::optional<ClaudeOAuthCredentials> ClaudeCredentialService::logLoaded(const ClaudeOAuthCredentials &credentials,
                                                                         const QString &source, const QDateTime &now) {
    storedLogin_ = source + QLatin1Char(':') + QString::number(credentials.expiresAt);
    updateSignInState(ClaudeSignInState(credentials, now), credentials);
    if (credentials.accessToken.isEmpty()) {
        return std::nullopt;
    }
    if (now.toMSecsSinceEpoch() >= credentials.expiresAt) {
        logTokenExpiry(credentials, source, now);
        return std::nullopt;
    }
    cachedCredentials_ = credentials;
    if (lastLoggedLoadedAt_ != credentials.expiresAt) {
        lastLoggedLoadedAt_ = credentials.expiresAt;
        logLine(QStringLiteral("Claude credentials loaded from ") + source + QStringLiteral(" (sub=") +
                orNil(credentials.subscriptionType) + QStringLiteral(", tier=") + orNil(credentials.rateLimitTier) +
                QStringLiteral(", ") + credentials.expiryText(now) + QStringLiteral(")"));
    }
    return credentials;
}

void ClaudeCredentialService::logTokenExpiry(const ClaudeOAuthCredentials &credentials, const QString &source,
                                             const QDateTime &now) {
    if (lastLoggedExpiredAt_ == credentials.expiresAt) {
        return;
    }
    lastLoggedExpiredAt_ = credentials.expiresAt;
    logLine(QStringLiteral("Claude token in ") + source + QLatin1Char(' ') + credentials.expiryText(now) +
            QStringLiteral(" (sub=") + orNil(credentials.subscriptionType) + QStringLiteral(")"));
}

void ClaudeCredentialService::updateSignInState(const ClaudeSignInState &state,
                                                const std::optional<ClaudeOAuthCredentials> &credentials) {
    if (state == signInState_) {
        return;
    }
    signInState_ = state;
    const QString date = dateText(state.date());
    switch (state.kind()) {
    case ClaudeSignInState::Kind::ok:
        logLine(QStringLiteral("Claude Code sign-in: ok, login ends ") + date);
        break;
    case ClaudeSignInState::Kind::endingSoon:
        logLine(QStringLiteral("Claude Code sign-in: ends soon, at ") + date);
        break;
    case ClaudeSignInState::Kind::ended:
        logLine(QStringLiteral("Claude Code sign-in: ended (loginEnded=") +
                orNil(credentials ? credentials->loginEnded : std::nullopt) + QStringLiteral(", ends ") + date +
                QStringLiteral("); delegated refresh paused until it signs in again"));
        break;
    case ClaudeSignInState::Kind::unknown:
        break;
    }
}

QCoro::Task<ClaudeCredentialService::RefreshOutcome>
ClaudeCredentialService::runClaudeRefresh(QString claudePath, QStringList arguments, double timeout,
                                          QPointer<platform::ProcessRunner> runner) {
    std::unique_ptr<platform::ProcessRunner> ownRunner;
    if (!runner) {
        ownRunner = std::make_unique<platform::ProcessRunner>();
        runner = ownRunner.get();
    }

    const PrivateTempFile output =
        PrivateTempFile::create(QStringLiteral("tarnwick-claude-refresh-"), QStringLiteral(".log"));
    platform::ProcessRequest request;
    request.program = claudePath;
    request.arguments = arguments;
    request.workingDirectory = PrivateTempFile::folder();
    if (output.isValid()) {
        request.outputFile = output.path();
    } else {
        // No private file to write to: the output comes through the pipes instead.
        request.stdoutCap = pipeCap;
        request.stderrCap = pipeCap;
    }
    request.timeout = timeoutFor(timeout);
    // Print mode opens nothing for the user: what the command line leaves behind ends with the run, as
    // every run's leftovers do.

    const platform::ProcessResult result = co_await runner->run(std::move(request));

    RefreshOutcome outcome;
    if (result.failedToStart) {
        outcome.exitCode = -1;
        outcome.launchError = result.errorText;
    } else {
        outcome.duration = double(result.duration.count()) / 1000.0;
        outcome.exitCode = result.signal != 0 ? result.signal : result.exitCode;
        outcome.timedOut = result.signal != 0 && (result.timedOut || outcome.duration >= timeout - 0.5);
        const QByteArray bytes =
            output.isValid() ? fileTail(output.path(), outputTailBytes) : result.stdoutData + result.stderrData;
        outcome.outputTail = tarnwick::outputTail(bytes, outputTailCharacters);
    }
    removeTemporaryLog(output.path());
    co_return outcome;
}

void ClaudeCredentialService::removeTemporaryLog(const QString &path) {
    PrivateTempFile::remove(path);
}

} // namespace tarnwick

#include "moc_ClaudeCredentialService.cpp"
