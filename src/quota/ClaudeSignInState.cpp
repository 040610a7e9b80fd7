#include "quota/ClaudeSignInState.h"

#include <utility>

namespace tarnwick {

namespace {

// The login's end: refreshTokenExpiresAt in milliseconds since 1970, when it is above 0 and a date at all.
std::optional<QDateTime> loginEnd(const ClaudeOAuthCredentials &credentials) {
    if (!credentials.refreshTokenExpiresAt || *credentials.refreshTokenExpiresAt <= 0) {
        return std::nullopt;
    }
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(*credentials.refreshTokenExpiresAt, Qt::UTC);
    if (!end.isValid()) {
        return std::nullopt;
    }
    return end;
}

} // namespace

ClaudeSignInState::ClaudeSignInState(Kind kind, std::optional<QDateTime> date)
    : kind_(kind)
    , date_(std::move(date)) {}

ClaudeSignInState ClaudeSignInState::ok(std::optional<QDateTime> endsAt) {
    return ClaudeSignInState(Kind::ok, std::move(endsAt));
}

ClaudeSignInState ClaudeSignInState::endingSoon(QDateTime endsAt) {
    return ClaudeSignInState(Kind::endingSoon, std::move(endsAt));
}

ClaudeSignInState ClaudeSignInState::ended(std::optional<QDateTime> since) {
    return ClaudeSignInState(Kind::ended, std::move(since));
}

ClaudeSignInState ClaudeSignInState::unknown() {
    return ClaudeSignInState(Kind::unknown, std::nullopt);
}

ClaudeSignInState::ClaudeSignInState(const std::optional<ClaudeOAuthCredentials> &credentials, const QDateTime &now) {
    if (!credentials) {
        *this = unknown();
        return;
    }
    const std::optional<QDateTime> end = loginEnd(*credentials);
    if (end && *end <= now) {
        *this = ended(end);
    } else if (credentials->accessToken.isEmpty()) {
        // Signed out: the end, if any, may still lie ahead; only the marker says the login is over.
        *this = credentials->loginEnded ? ended(end) : unknown();
    } else if (!end) {
        *this = ok(std::nullopt);
    } else if (now.msecsTo(*end) < endingSoonSeconds * 1000) {
        *this = endingSoon(*end);
    } else {
        *this = ok(end);
    }
}

std::optional<QDateTime> ClaudeSignInState::endsAt() const {
    return kind_ == Kind::ok || kind_ == Kind::endingSoon ? date_ : std::nullopt;
}

std::optional<QDateTime> ClaudeSignInState::since() const {
    return kind_ == Kind::ended ? date_ : std::nullopt;
}

std::optional<QString> ClaudeSignInState::wireText() const {
    switch (kind_) {
    case Kind::ok:
        return QStringLiteral("ok");
    case Kind::endingSoon:
        return QStringLiteral("ending_soon");
    case Kind::ended:
        return QStringLiteral("ended");
    case Kind::unknown:
        break;
    }
    return std::nullopt;
}

} // namespace tarnwick
