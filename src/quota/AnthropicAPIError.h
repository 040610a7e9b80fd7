#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tarnwick {

// The errors of a request to the vendor's usage endpoint. The client itself throws only httpError (never with
// 429) and rateLimited; the Claude quota service raises the credential cases.
class AnthropicAPIError : public std::exception {
public:
    enum class Kind {
        httpError,          // a reply outside 200 to 299 (status 0: not an HTTP reply)
        rateLimited,        // a 429, with its Retry-After in seconds when that was a number
        noCredentials,      // no Claude Code login found
        credentialsExpired, // the login's token has expired
    };

    static AnthropicAPIError httpError(int statusCode);
    static AnthropicAPIError rateLimited(std::optional<double> retryAfter);
    static AnthropicAPIError noCredentials();
    static AnthropicAPIError credentialsExpired();

    Kind kind() const { return kind_; }
    int statusCode() const { return statusCode_; }                          // httpError only; 0 otherwise
    const std::optional<double> &retryAfter() const { return retryAfter_; } // rateLimited only

    // "Auth failed (HTTP 401). Token may be expired.", "Rate limited by Anthropic API",
    // "Anthropic API error (HTTP 500)", "No Claude credentials found", "Claude token expired".
    QString errorDescription() const;
    QString userText() const { return errorDescription(); }
    const char *what() const noexcept override { return what_.c_str(); }

    bool operator==(const AnthropicAPIError &other) const {
        return kind_ == other.kind_ && statusCode_ == other.statusCode_ && retryAfter_ == other.retryAfter_;
    }

private:
    AnthropicAPIError(Kind kind, int statusCode, std::optional<double> retryAfter);

    Kind kind_;
    int statusCode_;
    std::optional<double> retryAfter_;
    std::string what_;
};

} // namespace tarnwick
