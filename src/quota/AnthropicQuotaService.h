#pragma once

#include "platform/Clock.h"
#include "quota/AnthropicQuotaState.h"
#include "quota/AnthropicUsageResponse.h"
#include "quota/ClaudeCredentialService.h"
#include "quota/ClaudeLoginPayload.h"
#include "quota/ClaudeOAuthCredentials.h"
#include "quota/ClaudeSignInState.h"
#include "quota/QuotaSnapshotPayload.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tarnwick {

class AnthropicAPIClient;
class APIClient;
class DebugLog;

// The Claude side of the quota. Once per poll cycle it takes Claude Code's own login from this machine (through
// the credential service), publishes Claude Code's sign-in state, reports that state to the Tarnwick service when
// it changed and otherwise once an hour, reads the plan's usage from the vendor's usage endpoint and publishes it
// as an AnthropicQuotaState, and posts each good reading to the service as a quota snapshot.
//
// When the vendor cannot be read it keeps a real reading for up to 30 minutes, and otherwise marks the state as
// the service's own estimate (source tandrelP90). After a 429 it stays quiet for the time the vendor asked for
// (its Retry-After, else 300 s): no vendor request, no credential check and no sign-in report until then.
// Intervals are measured on the boot clock, so a wall clock set back or forward neither stretches nor cuts them.
//
// Every assignment of `state` and `signInState` is announced, also one that leaves the value unchanged. Nothing
// is saved: a new run starts with the empty state, no quiet time and no remembered report. Tokens never reach the
// log. Main thread only.
class AnthropicQuotaService : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarnwick::AnthropicQuotaState state READ state NOTIFY stateChanged)
    Q_PROPERTY(tarnwick::ClaudeSignInState signInState READ signInState NOTIFY signInStateChanged)

public:
    // How long a real reading is kept when the vendor cannot be read.
    static constexpr std::chrono::seconds realReadingKeep{1800};
    // The quiet time after a 429 without a usable Retry-After.
    static constexpr std::chrono::seconds defaultQuietTime{300};
    // The longest quiet time a Retry-After can ask for; a longer one is cut to this.
    static constexpr std::chrono::seconds longestQuietTime{86400};
    // An unchanged sign-in state is reported again after this long.
    static constexpr std::chrono::seconds loginReportInterval{3600};

    // What the service uses. The defaults are the app's own.
    struct Dependencies {
        platform::Clock *clock = nullptr;         // null: platform::Clock::system()
        DebugLog *log = nullptr;                  // null: DebugLog::shared()
        QNetworkAccessManager *session = nullptr; // the vendor client's session; null: the shared one
        // The credential service's own; a null clock or log there is this service's clock and log.
        ClaudeCredentialService::Dependencies credentials;
    };

    explicit AnthropicQuotaService(QObject *parent = nullptr);
    explicit AnthropicQuotaService(Dependencies dependencies, QObject *parent = nullptr);
    ~AnthropicQuotaService() override;

    const AnthropicQuotaState &state() const { return state_; }
    const ClaudeSignInState &signInState() const { return signInState_; }

    // The source of Claude Code's credentials (the launch sequence empties its cache after a sign-in).
    ClaudeCredentialService &credentialService() { return *credentialService_; }
    AnthropicAPIClient &apiClient() { return *apiClient_; }

    // The last "Quota source: " note written to the log.
    const std::optional<QString> &lastSourceNote() const { return lastSourceNote_; }
    // No vendor request and no credential check before this moment.
    const std::optional<QDateTime> &quietUntil() const { return quietUntil_; }
    // The last sign-in report handed to the service client, and when.
    const std::optional<ClaudeLoginPayload> &lastLoginReport() const { return lastLoginReport_; }
    const std::optional<QDateTime> &lastLoginReportAt() const { return lastLoginReportAt_; }
    bool loggedLoginReport404() const { return loggedLoginReport404_; }
    // Whether a refresh is under way.
    bool isRefreshing() const { return refreshing_; }

    // One refresh. The sign-in report and the quota snapshot go to the service only when both the client and a
    // non-empty key are given; the vendor is read either way. Never throws. A refresh asked for while another is
    // under way does nothing, so one slow vendor or command-line run never stacks up requests behind it.
    QCoro::Task<void> refresh(QPointer<APIClient> apiClient, std::optional<QString> apiKey);
    // Starts refresh() without waiting for it: what the monitoring start and the start of every poll cycle call.
    void startRefresh(APIClient *apiClient, std::optional<QString> apiKey);

    // The state made from a successful usage reply and the credentials whose token was used, at `now`.
    static AnthropicQuotaState makeState(const AnthropicUsageResponse &response,
                                         const ClaudeOAuthCredentials &credentials, const QDateTime &now);

    // "42%" for 42.9 (the whole part, cut toward zero), "n/a" when absent: the figures of the "quota OK" line.
    static QString percentText(const std::optional<double> &percent);
    // The quiet time a 429 asks for: its Retry-After when that is a number from 0 to longestQuietTime (a larger
    // one is cut to it), else defaultQuietTime.
    static std::chrono::duration<double> quietTimeFor(const std::optional<double> &retryAfter);

signals:
    void stateChanged(const tarnwick::AnthropicQuotaState &state);
    void signInStateChanged(const tarnwick::ClaudeSignInState &signInState);

private:
    using BootTime = platform::Clock::Duration;

    // Whether a coroutine of the service must stop after a suspension: the service is gone or going.
    static bool gone(const QPointer<AnthropicQuotaService> &self);

    QCoro::Task<void> runRefresh(QPointer<APIClient> apiClient, std::optional<QString> apiKey);
    // Hands the sign-in report to the service client when it changed or an hour has passed.
    void updateSignIn(const ClaudeSignInState &signIn, const QPointer<APIClient> &apiClient, const QString &apiKey,
                      const QDateTime &now, BootTime bootNow);
    QCoro::Task<void> syncSnapshot(QuotaSnapshotPayload payload, QPointer<APIClient> apiClient, QString apiKey);
    QCoro::Task<void> reportLogin(ClaudeLoginPayload report, QPointer<APIClient> apiClient, QString apiKey);

    void succeeded(const AnthropicUsageResponse &response, const ClaudeOAuthCredentials &credentials,
                   const QPointer<APIClient> &apiClient, const std::optional<QString> &apiKey);
    void failed(const std::optional<std::optional<double>> &rateLimitedRetryAfter, const QString &errorText);

    // Whether the state holds a real reading younger than realReadingKeep.
    bool holdsFreshReading(BootTime bootNow) const;
    // Turns the state into the estimate, every figure kept.
    void fallBackToEstimate();
    void setState(AnthropicQuotaState state);
    // Logs `note` unless it is the last note logged.
    void noteSource(const QString &note);

    platform::Clock &clock_;
    DebugLog &log_;
    std::unique_ptr<ClaudeCredentialService> credentialService_;
    std::unique_ptr<AnthropicAPIClient> apiClient_;

    AnthropicQuotaState state_ = AnthropicQuotaState::empty();
    ClaudeSignInState signInState_ = ClaudeSignInState::unknown();
    std::optional<QString> lastSourceNote_;
    std::optional<QDateTime> quietUntil_;
    std::optional<ClaudeLoginPayload> lastLoginReport_;
    std::optional<QDateTime> lastLoginReportAt_;
    bool loggedLoginReport404_ = false;

    // The same moments on the boot clock, for measuring.
    std::optional<BootTime> quietUntilBoot_;
    std::optional<BootTime> lastLoginReportBoot_;
    std::optional<BootTime> lastRealReadingBoot_;
    bool refreshing_ = false;
    bool destroying_ = false;
};

} // namespace tarnwick
