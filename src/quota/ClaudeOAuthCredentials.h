#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// Claude Code's own OAuth login as it keeps it on this machine (the "claudeAiOauth" object of its stored
// login). The app only ever reads it. It holds secrets: never log it, and never log its tokens.
//
// Decoding: "accessToken" (a JSON string) and "expiresAt" (a JSON integer) must be present; every other key
// may be missing or null (absent), but a value of the wrong type fails the whole record; unknown keys are
// ignored. Faults throw DecodingError.
struct ClaudeOAuthCredentials {
    QString accessToken;                         // "accessToken": the bearer token for the vendor; may be empty
    std::optional<QString> refreshToken;         // "refreshToken"
    qint64 expiresAt = 0;                        // "expiresAt": ms since 1970 when the access token expires
    std::optional<QString> subscriptionType;     // "subscriptionType": the plan code
    std::optional<QString> rateLimitTier;        // "rateLimitTier": e.g. "default_claude_max_20x"
    std::optional<qint64> refreshTokenExpiresAt; // "refreshTokenExpiresAt": ms since 1970 when the login ends
    std::optional<QString> loginEnded;           // "loginEnded": only whether it is there counts

    bool operator==(const ClaudeOAuthCredentials &) const = default;

    // "valid for " and the duration until the access token expires, or "expired ", the duration since it
    // did and " ago" (a token expiring exactly at `now` has expired): for log lines, without the token.
    QString expiryText(const QDateTime &now) const;

    static ClaudeOAuthCredentials decode(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, ClaudeOAuthCredentials &credentials);

} // namespace tarnwick
