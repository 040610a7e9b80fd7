#pragma once

#include "costs/aws/AWSClientError.h"

#include <QString>

#include <exception>
#include <iosfwd>
#include <optional>
#include <string>

namespace tarnwick {

// The one error of the cost feature that the user sees. Every failure of the AWS client, the credential
// provider and the fetches is reduced to one of these first, so that one table of texts covers them all.
class CostError : public std::exception {
public:
    enum class Kind {
        needsSignIn,        // the login's sign-in ended; `profile()` is the profile to sign in again with
        other,              // anything else; `text()` is for the user
        notConnected,       // no usable AWS login is connected
        cliMissing,         // a profile needs the AWS CLI, which is not installed
        notEnabled,         // Cost Explorer is off for the account, or has no data yet
        accessDenied,       // the identity may not read billing data
        credentialsInvalid, // AWS did not accept the access keys
        network,            // AWS was out of reach
    };

    static constexpr qsizetype messageLimit = 200; // user-perceived characters

    static CostError needsSignIn(std::optional<QString> profile);
    static CostError other(QString text);
    static CostError notConnected() { return CostError(Kind::notConnected); }
    static CostError cliMissing() { return CostError(Kind::cliMissing); }
    static CostError notEnabled() { return CostError(Kind::notEnabled); }
    static CostError accessDenied() { return CostError(Kind::accessDenied); }
    static CostError credentialsInvalid() { return CostError(Kind::credentialsInvalid); }
    static CostError network() { return CostError(Kind::network); }

    // The error an AWS error code (compared exactly) stands for, with its message and the login's profile.
    static CostError fromCode(const QString &code, const std::optional<QString> &message,
                              const std::optional<QString> &profile);
    static CostError from(const AWSClientError &error);
    // Any failure: a CostError stays itself, an AWSClientError goes through the table above, a request that
    // never got an answer (NetworkError) becomes network, anything else other with its description.
    static CostError from(std::exception_ptr error);

    // `message` trimmed, and cut to its first 200 characters followed by "…" when longer.
    static QString shortened(const QString &message);

    Kind kind() const { return kind_; }
    // The profile of needsSignIn; none for every other kind and for a login without one.
    std::optional<QString> profile() const { return kind_ == Kind::needsSignIn ? profile_ : std::nullopt; }
    // The text of other; empty for every other kind.
    QString text() const { return text_; }

    QString debugText() const;
    const char *what() const noexcept override { return what_.c_str(); }

    bool operator==(const CostError &other) const {
        return kind_ == other.kind_ && profile_ == other.profile_ && text_ == other.text_;
    }

private:
    explicit CostError(Kind kind, std::optional<QString> profile = std::nullopt, QString text = {});

    Kind kind_;
    std::optional<QString> profile_;
    QString text_;
    std::string what_;
};

// GoogleTest's printer.
void PrintTo(const CostError &error, std::ostream *out);

} // namespace tarnwick
