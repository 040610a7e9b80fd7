#pragma once

#include <QDateTime>
#include <QString>

#include <iosfwd>
#include <optional>

class QDebug;

namespace tarnwick {

// What an AWS login resolves to: the keys that sign a request, with a session token and an expiry for
// temporary credentials. Every printed form (description(), operator<<, QDebug, GoogleTest's PrintTo) is the
// redacted text, so neither the secret nor the token ever reaches a log or a test's output.
struct AWSCredentials {
    QString accessKeyId;
    QString secretAccessKey;
    std::optional<QString> sessionToken;
    std::optional<QDateTime> expiration;

    // "AWSCredentials(", the first four characters of the key id (all of it when shorter), "…, secret
    // redacted", ", token redacted" with a token, " expires " and the expiry in UTC ("2026-03-01 18:00:00
    // +0000") with one, then ")".
    QString description() const;

    bool operator==(const AWSCredentials &other) const = default;
};

std::ostream &operator<<(std::ostream &out, const AWSCredentials &credentials);
QDebug operator<<(QDebug debug, const AWSCredentials &credentials);
void PrintTo(const AWSCredentials &credentials, std::ostream *out);

} // namespace tarnwick
