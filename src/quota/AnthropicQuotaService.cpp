#include "quota/AnthropicQuotaService.h"

#include "quota/AnthropicAPIClient.h"
#include "quota/AnthropicAPIError.h"
#include "service/APIClient.h"
#include "service/APIError.h"
#include "service/DebugLog.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <utility>

namespace tarnwick {

namespace {

const QString realSourceNote = QStringLiteral("Quota source: real, from the Anthropic usage API");
const QString noTokenSourceNote = QStringLiteral("Quota source: estimate (~), no valid Claude token");

// The text of a failure that is not one of the typed errors of our clients.
const QString unknownErrorText = QStringLiteral("unknown error");

// The whole part of `value`, cut toward zero, in plain decimal ("-0" never shows).
QString wholeNumberText(double value) {
    if (std::isnan(value)) {
        return QStringLiteral("nan");
    }
    if (std::isinf(value)) {
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    }
    double whole = std::trunc(value);
    if (whole == 0) {
        whole = 0;
    }
    return QString::number(whole, 'f', 0);
}

QString errorText(const std::exception &error) {
    const QString text = QString::fromUtf8(error.what());
    return text.isEmpty() ? unknownErrorText : text;
}

platform::Clock &clockOf(const AnthropicQuotaService::Dependencies &dependencies) {
    return dependencies.clock ? *dependencies.clock : platform::Clock::system();
}

DebugLog &logOf(const AnthropicQuotaService::Dependencies &dependencies) {
    return dependencies.log ? *dependencies.log : DebugLog::shared();
}

ClaudeCredentialService::Dependencies credentialDependencies(AnthropicQuotaService::Dependencies dependencies) {
    ClaudeCredentialService::Dependencies credentials = std::move(dependencies.credentials);
    if (!credentials.clock) {
        credentials.clock = &clockOf(dependencies);
    }
    if (!credentials.log) {
        credentials.log = &logOf(dependencies);
    }
    return credentials;
}

// Clears the in-flight mark when a refresh ends, however it ends, unless the service went away meanwhile.
class RefreshMark {
public:
    RefreshMark(QPointer<AnthropicQuotaService> service, bool &flag)
        : service_(std::move(service))
        , flag_(flag) {
        flag_ = true;
    }
    ~RefreshMark() {
        if (service_) {
            flag_ = false;
        }
    }
    RefreshMark(const RefreshMark &) = delete;
    RefreshMark &operator=(const RefreshMark &) = delete;

private:
    QPointer<AnthropicQuotaService> service_;
    bool &flag_;
};

} // namespace

AnthropicQuotaService::AnthropicQuotaService(QObject *parent)
    : AnthropicQuotaService(Dependencies{}, parent) {}

AnthropicQuotaService::AnthropicQuotaService(Dependencies dependencies, QObject *parent)
    : QObject(parent)
    , clock_(clockOf(dependencies))
    , log_(logOf(dependencies))
    , credentialService_(std::make_unique<ClaudeCredentialService>(credentialDependencies(dependencies)))
    , apiClient_(std::make_unique<AnthropicAPIClient>(dependencies.session)) {
    apiClient_->setDebugLog(log_);
}

AnthropicQuotaService::~AnthropicQuotaService() {
    // The clients end their calls in flight as they go, and the refreshes waiting on them resume right here,
    // while every member still lives; `destroying_` tells them to stop at once.
    destroying_ = true;
    apiClient_.reset();
    credentialService_.reset();
}

bool AnthropicQuotaService::gone(const QPointer<AnthropicQuotaService> &self) {
    return !self || self->destroying_;
}

AnthropicQuotaState AnthropicQuotaService::makeState(const AnthropicUsageResponse &response,
                                                     const ClaudeOAuthCredentials &credentials, const QDateTime &now) {
    return AnthropicQuotaState::fromUsage(response, credentials, now);
}

QString AnthropicQuotaService::percentText(const std::optional<double> &percent) {
    if (!percent) {
        return QStringLiteral("n/a");
    }
    return wholeNumberText(*percent) + QLatin1Char('%');
}

std::chrono::duration<double> AnthropicQuotaService::quietTimeFor(const std::optional<double> &retryAfter) {
    using Seconds = std::chrono::duration<double>;
    if (!retryAfter || !std::isfinite(*retryAfter) || *retryAfter < 0) {
        return Seconds(defaultQuietTime);
    }
    return std::min(Seconds(*retryAfter), Seconds(longestQuietTime));
}

void AnthropicQuotaService::startRefresh(APIClient *apiClient, std::optional<QString> apiKey) {
    // refresh() catches everything itself; the task runs on by itself until it ends.
    refresh(QPointer<APIClient>(apiClient), std::move(apiKey));
}

QCoro::Task<void> AnthropicQuotaService::refresh(QPointer<APIClient> apiClient, std::optional<QString> apiKey) {
    if (refreshing_) {
        co_return;
    }
    const RefreshMark mark(QPointer<AnthropicQuotaService>(this), refreshing_);
    try {
        co_await runRefresh(std::move(apiClient), std::move(apiKey));
    } catch (...) {
        // Nothing may escape into the event loop; every expected failure has been logged already.
    }
}

QCoro::Task<void> AnthropicQuotaService::runRefresh(QPointer<APIClient> apiClient, std::optional<QString> apiKey) {
    const QPointer<AnthropicQuotaService> self(this);
    const QDateTime now = clock_.now();
    const BootTime bootNow = clock_.bootTime();

    if (quietUntilBoot_ && bootNow < *quietUntilBoot_) {
        // Quiet after a 429: only age the reading.
        if (!holdsFreshReading(bootNow)) {
            fallBackToEstimate();
        }
        co_return;
    }

    std::optional<ClaudeOAuthCredentials> credentials;
    try {
        credentials = co_await credentialService_->delegatedRefresh();
    } catch (...) {
        credentials.reset();
    }
    if (gone(self)) {
        co_return;
    }

    signInState_ = credentialService_->signInState();
    emit signInStateChanged(signInState_);

    const bool reporting = apiClient && apiKey && !apiKey->isEmpty();
    if (reporting) {
        updateSignIn(signInState_, apiClient, *apiKey, now, bootNow);
    }

    if (!credentials) {
        fallBackToEstimate();
        noteSource(noTokenSourceNote);
        co_return;
    }

    std::optional<AnthropicUsageResponse> response;
    std::optional<std::optional<double>> rateLimitedRetryAfter;
    QString failure;
    try {
        response = co_await apiClient_->fetchUsage(credentials->accessToken);
    } catch (const AnthropicAPIError &error) {
        failure = error.errorDescription();
        if (error.kind() == AnthropicAPIError::Kind::rateLimited) {
            rateLimitedRetryAfter = error.retryAfter();
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    } catch (...) {
        failure = unknownErrorText;
    }
    if (gone(self)) {
        co_return;
    }

    if (response) {
        succeeded(*response, *credentials, apiClient, reporting ? apiKey : std::nullopt);
    } else {
        failed(rateLimitedRetryAfter, failure);
    }
}

void AnthropicQuotaService::succeeded(const AnthropicUsageResponse &response, const ClaudeOAuthCredentials &credentials,
                                      const QPointer<APIClient> &apiClient, const std::optional<QString> &apiKey) {
    lastRealReadingBoot_ = clock_.bootTime();
    setState(makeState(response, credentials, clock_.now()));
    noteSource(realSourceNote);
    log_.log(QStringLiteral("Anthropic quota OK: 5h=%1, 7d=%2")
                 .arg(percentText(state_.fiveHourPct), percentText(state_.sevenDayPct)));
    if (apiClient && apiKey) {
        // Sent after every good read, without comparing it with the last one; the refresh does not wait.
        syncSnapshot(QuotaSnapshotPayload::fromUsage(response, credentials), apiClient, *apiKey);
    }
}

void AnthropicQuotaService::failed(const std::optional<std::optional<double>> &rateLimitedRetryAfter,
                                   const QString &errorText) {
    const BootTime bootNow = clock_.bootTime();
    if (rateLimitedRetryAfter) {
        const std::chrono::duration<double> wait = quietTimeFor(*rateLimitedRetryAfter);
        quietUntil_ = clock_.now().addMSecs(qint64(std::llround(wait.count() * 1000)));
        quietUntilBoot_ = bootNow + std::chrono::duration_cast<BootTime>(wait);
        log_.log(QStringLiteral("Anthropic usage API: quiet for %1s after a 429").arg(wholeNumberText(wait.count())));
    }
    if (holdsFreshReading(bootNow)) {
        log_.log(QStringLiteral("Anthropic API failed: %1, keeping the last real reading").arg(errorText));
        return;
    }
    log_.log(QStringLiteral("Anthropic API failed: %1, falling back to P90").arg(errorText));
    fallBackToEstimate();
    noteSource(QStringLiteral("Quota source: estimate (~), Anthropic usage API failed: ") + errorText);
}

void AnthropicQuotaService::updateSignIn(const ClaudeSignInState &signIn, const QPointer<APIClient> &apiClient,
                                         const QString &apiKey, const QDateTime &now, BootTime bootNow) {
    const std::optional<ClaudeLoginPayload> report = ClaudeLoginPayload::from(signIn);
    if (!report) {
        return; // unknown: nothing to report, and the remembered report stays
    }
    if (lastLoginReport_ && lastLoginReportBoot_ && *report == *lastLoginReport_ &&
        bootNow - *lastLoginReportBoot_ < loginReportInterval) {
        return;
    }
    // Remembered before anything is sent, so a failed send waits for the next change or the next hour.
    lastLoginReport_ = report;
    lastLoginReportAt_ = now;
    lastLoginReportBoot_ = bootNow;
    reportLogin(*report, apiClient, apiKey);
}

QCoro::Task<void> AnthropicQuotaService::syncSnapshot(QuotaSnapshotPayload payload, QPointer<APIClient> apiClient,
                                                      QString apiKey) {
    const QPointer<AnthropicQuotaService> self(this);
    std::optional<QString> failure;
    try {
        if (!apiClient) {
            co_return;
        }
        co_await apiClient->postQuotaSnapshot(nlohmann::json(payload), std::move(apiKey));
    } catch (const std::exception &error) {
        failure = errorText(error);
    } catch (...) {
        failure = unknownErrorText;
    }
    if (gone(self)) {
        co_return;
    }
    if (failure) {
        log_.log(QStringLiteral("Quota snapshot sync failed: ") + *failure);
    } else {
        log_.log(QStringLiteral("Quota snapshot synced to backend"));
    }
}

QCoro::Task<void> AnthropicQuotaService::reportLogin(ClaudeLoginPayload report, QPointer<APIClient> apiClient,
                                                     QString apiKey) {
    const QPointer<AnthropicQuotaService> self(this);
    std::optional<QString> failure;
    bool notFound = false;
    try {
        if (!apiClient) {
            co_return;
        }
        co_await apiClient->postClaudeLogin(nlohmann::json(report), std::move(apiKey));
    } catch (const APIError &error) {
        notFound = error.kind() == APIError::Kind::httpError && error.statusCode() == 404;
        failure = errorText(error);
    } catch (const std::exception &error) {
        failure = errorText(error);
    } catch (...) {
        failure = unknownErrorText;
    }
    if (gone(self)) {
        co_return;
    }
    if (!failure) {
        log_.log(QStringLiteral("Claude Code sign-in state sent to backend: ") + report.state);
    } else if (notFound) {
        // The service may not know the endpoint yet; the hourly resend is the only retry, so say so once.
        if (!loggedLoginReport404_) {
            loggedLoginReport404_ = true;
            log_.log(QStringLiteral("Claude Code sign-in report: backend has no /v1/usage/claude-login yet (404); "
                                    "trying hourly"));
        }
    } else {
        log_.log(QStringLiteral("Claude Code sign-in report failed: ") + *failure);
    }
}

bool AnthropicQuotaService::holdsFreshReading(BootTime bootNow) const {
    return state_.source == AnthropicQuotaState::Source::oauthAPI && lastRealReadingBoot_ &&
           bootNow - *lastRealReadingBoot_ < realReadingKeep;
}

void AnthropicQuotaService::fallBackToEstimate() {
    AnthropicQuotaState next = state_;
    next.source = AnthropicQuotaState::Source::tandrelP90;
    setState(std::move(next));
}

void AnthropicQuotaService::setState(AnthropicQuotaState state) {
    state_ = std::move(state);
    emit stateChanged(state_);
}

void AnthropicQuotaService::noteSource(const QString &note) {
    if (lastSourceNote_ == note) {
        return;
    }
    lastSourceNote_ = note;
    log_.log(note);
}

} // namespace tarnwick

#include "moc_AnthropicQuotaService.cpp"
