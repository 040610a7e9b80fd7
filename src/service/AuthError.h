#pragma once

#include <exception>

namespace tarnwick {

// The sign-in's own failures. No text for people: callers word the message, and treat `cancelled` as
// the user's choice rather than a failure.
class AuthError : public std::exception {
public:
    enum class Kind {
        codeParsingFailed,   // the callback is not a valid callback, lacks what it must carry, or its state differs
        tokenExchangeFailed, // the code exchange got no 2xx HTTP answer (status()), or one without a refresh token
        tokenRefreshFailed,  // the refresh got no 2xx HTTP answer (status())
        cancelled,           // the user cancelled the sign-in, or it ended without a callback
    };

    // `status` is the HTTP status of a token request's refusal (0 when the answer was not an HTTP answer, and
    // for the kinds that have no answer behind them).
    explicit AuthError(Kind kind, int status = 0)
        : kind_(kind)
        , status_(status) {}

    Kind kind() const { return kind_; }
    // The refusing answer's HTTP status, so a server failure (5xx) is told from a refusal of the grant (4xx).
    int status() const { return status_; }
    const char *what() const noexcept override;

    bool operator==(const AuthError &other) const { return kind_ == other.kind_ && status_ == other.status_; }

private:
    Kind kind_;
    int status_ = 0;
};

} // namespace tarnwick
