#pragma once

#include "quota/ClaudeOAuthCredentials.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarnwick {

// The state of Claude Code's login on this machine, derived from its stored credentials:
// - ok: signed in; the login's end may be unknown;
// - endingSoon: signed in, and the login ends less than 86,400 s from now (the end is always known);
// - ended: the login is over or signed out; since when may be unknown (or, for a signed-out login, later);
// - unknown: no credentials are known.
// Two states are equal when they have the same kind and equal dates (two absent dates are equal).
class ClaudeSignInState {
public:
    enum class Kind { ok, endingSoon, ended, unknown };

    // How far ahead of the login's end it counts as ending soon.
    static constexpr qint64 endingSoonSeconds = 86400;

    static ClaudeSignInState ok(std::optional<QDateTime> endsAt);
    static ClaudeSignInState endingSoon(QDateTime endsAt);
    static ClaudeSignInState ended(std::optional<QDateTime> since);
    static ClaudeSignInState unknown();

    // The state the credentials (or none) give at `now`. The access token's own expiry plays no part: only
    // the login's end (refreshTokenExpiresAt, 0 or below counting as unknown), an empty access token and the
    // loginEnded marker do.
    ClaudeSignInState(const std::optional<ClaudeOAuthCredentials> &credentials, const QDateTime &now);

    Kind kind() const { return kind_; }
    // The login's end for ok and endingSoon, the moment it ended for ended; absent for unknown.
    const std::optional<QDateTime> &date() const { return date_; }
    std::optional<QDateTime> endsAt() const; // ok and endingSoon only
    std::optional<QDateTime> since() const;  // ended only

    // "ok", "ending_soon" or "ended"; none for unknown, which is never reported.
    std::optional<QString> wireText() const;

    bool operator==(const ClaudeSignInState &) const = default;

private:
    ClaudeSignInState(Kind kind, std::optional<QDateTime> date);

    Kind kind_ = Kind::unknown;
    std::optional<QDateTime> date_;
};

} // namespace tarnwick
