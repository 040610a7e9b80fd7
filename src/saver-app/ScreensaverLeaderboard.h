#pragma once

#include "saver/ScreensaverSnapshot.h"
#include "service/KeychainService.h"
#include "service/SignedInClient.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace tarnwick {

class AuthService;
class DebugLog;

namespace platform {
class Clock;
}

// Today's board of lines shipped for the saver's leaderboard design: one GET of the service's daily board
// (metric lines_net) signed with the stored id token, at most one unforced attempt per 240 s, one session refresh
// and one retry when the service refuses the token, and at most eight rows (the top seven, then the user's own row
// when it is further down). Every failure is logged or silent; refresh() never throws.
//
// Main thread only. Destroying it aborts its request in flight; the refresh waiting on it then returns none.
class ScreensaverLeaderboard : public QObject {
    Q_OBJECT

public:
    // The shortest gap between two unforced attempts, counted on the clock's boot time.
    static constexpr std::chrono::seconds minimumInterval{240};
    static constexpr std::chrono::milliseconds requestTimeout{std::chrono::seconds(60)};

    // The failure of a request that got an answer: `http` with its status, or `unauthorized` (401 or 403).
    using LeaderboardError = SignedInClient::Failure;

    // `auth` refreshes the session and must outlive the fetcher; `session` carries the request
    // (sharedNetworkAccessManager() when null); `baseURL` is the service API's (ServiceConfig::apiBaseURL() when
    // empty); `clock` gives the gap and the boards' fetch time (the system clock when null).
    ScreensaverLeaderboard(KeychainService keychain, AuthService &auth, QNetworkAccessManager *session = nullptr,
                           QString baseURL = {}, platform::Clock *clock = nullptr, QObject *parent = nullptr);
    ~ScreensaverLeaderboard() override;

    // Where the lines go: DebugLog::shared() unless set. The log must outlive the fetcher's operations.
    void setDebugLog(DebugLog &log);

    // Today's board, or none: within 240 s of the last attempt (unless `force`), without both stored tokens (no
    // request, no line), or after a failure, logged as "Screensaver leaderboard fetch failed: <reason>" or, once
    // the token was refused, "Screensaver leaderboard: session refresh failed: <reason>". A refreshed session's id
    // token is stored, and so is a refresh token the answer brings (the old one may be spent then).
    QCoro::Task<std::optional<ScreensaverSnapshot::Leaderboard>> refresh(bool force);

    // One request with `token`. Throws LeaderboardError, DecodingError or NetworkError.
    QCoro::Task<ScreensaverSnapshot::Leaderboard> fetch(QString token);

    // The board in a reply body, fetched at `now`. Throws DecodingError: every key but "your_rank" is required.
    static ScreensaverSnapshot::Leaderboard decode(const QByteArray &bytes, const QDateTime &now);

    // The boot time of the last attempt that found both tokens.
    std::optional<std::chrono::nanoseconds> lastFetch() const { return lastFetch_; }

private:
    static bool gone(const QPointer<ScreensaverLeaderboard> &self);
    static QString describe(const std::exception_ptr &error);
    DebugLog &log() const;

    KeychainService keychain_;
    QPointer<AuthService> auth_;
    platform::Clock &clock_;
    QPointer<DebugLog> log_;
    std::optional<std::chrono::nanoseconds> lastFetch_;
    SignedInClient client_;
};

} // namespace tarnwick
