#include "quota/AnthropicAPIError.h"

namespace tarnwick {

AnthropicAPIError::AnthropicAPIError(Kind kind, int statusCode, std::optional<double> retryAfter)
    : kind_(kind)
    , statusCode_(statusCode)
    , retryAfter_(retryAfter)
    , what_(errorDescription().toStdString()) {}

AnthropicAPIError AnthropicAPIError::httpError(int statusCode) {
    return AnthropicAPIError(Kind::httpError, statusCode, std::nullopt);
}

AnthropicAPIError AnthropicAPIError::rateLimited(std::optional<double> retryAfter) {
    return AnthropicAPIError(Kind::rateLimited, 0, retryAfter);
}

AnthropicAPIError AnthropicAPIError::noCredentials() {
    return AnthropicAPIError(Kind::noCredentials, 0, std::nullopt);
}

AnthropicAPIError AnthropicAPIError::credentialsExpired() {
    return AnthropicAPIError(Kind::credentialsExpired, 0, std::nullopt);
}

QString AnthropicAPIError::errorDescription() const {
    switch (kind_) {
    case Kind::httpError:
        if (statusCode_ == 401 || statusCode_ == 403) {
            return QStringLiteral("Auth failed (HTTP ") + QString::number(statusCode_) +
                   QStringLiteral("). Token may be expired.");
        }
        if (statusCode_ == 429) {
            return QStringLiteral("Rate limited by Anthropic API");
        }
        return QStringLiteral("Anthropic API error (HTTP ") + QString::number(statusCode_) + QLatin1Char(')');
    case Kind::rateLimited:
        return QStringLiteral("Rate limited by Anthropic API");
    case Kind::noCredentials:
        return QStringLiteral("No Claude credentials found");
    case Kind::credentialsExpired:
        return QStringLiteral("Claude token expired");
    }
    return {};
}

} // namespace tarnwick
