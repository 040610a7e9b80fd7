#pragma once

#include <exception>

namespace tarnwick {

// The sign-in's own failures. No text for people: callers word the message, and treat `cancelled` as
// the user's choice rather than a failure.
class AuthError : public std::exception {
public:
    enum class Kind {
        codeParsingFailed,   // the callback is not a valid callback, lacks what it must carry, or its state differs
        tokenExchangeFailed, // the code exchange got no 2xx HTTP answer, or one without a refresh token
        tokenRefreshFailed,  // the refresh got no 2xx HTTP answer
        cancelled,           // the user cancelled the sign-in, or it ended without a callback
    };

    explicit AuthError(Kind kind)
        : kind_(kind) {}

    Kind kind() const { return kind_; }
    const char *what() const noexcept override;

    bool operator==(const AuthError &other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

} // namespace tarnwick
