#include "quota/ClaudeOAuthCredentials.h"

#include "quota/DurationText.h"
#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, ClaudeOAuthCredentials &credentials) {
    wire::expectObject(json);
    credentials.accessToken = wire::required(json, "accessToken", wire::text);
    credentials.refreshToken = wire::optional(json, "refreshToken", wire::text);
    credentials.expiresAt = wire::required(json, "expiresAt", wire::integer);
    credentials.subscriptionType = wire::optional(json, "subscriptionType", wire::text);
    credentials.rateLimitTier = wire::optional(json, "rateLimitTier", wire::text);
    credentials.refreshTokenExpiresAt = wire::optional(json, "refreshTokenExpiresAt", wire::integer);
    credentials.loginEnded = wire::optional(json, "loginEnded", wire::text);
}

ClaudeOAuthCredentials ClaudeOAuthCredentials::decode(const QByteArray &bytes) {
    return wire::decodeReply<ClaudeOAuthCredentials>(bytes);
}

QString ClaudeOAuthCredentials::expiryText(const QDateTime &now) const {
    // In doubles, as seconds: an expiry in milliseconds near the ends of the 64-bit range cannot overflow.
    const double remaining = double(expiresAt) / 1000.0 - double(now.toMSecsSinceEpoch()) / 1000.0;
    if (remaining > 0) {
        return QStringLiteral("valid for ") + formatDuration(remaining);
    }
    return QStringLiteral("expired ") + formatDuration(-remaining) + QStringLiteral(" ago");
}

} // namespace tarnwick
