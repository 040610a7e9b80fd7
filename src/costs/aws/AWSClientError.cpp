#include "costs/aws/AWSClientError.h"

#include <QTextBoundaryFinder>

#include <ostream>

namespace tarnwick {

AWSClientError::AWSClientError(Kind kind, QString first, QString second)
    : kind_(kind)
    , first_(std::move(first))
    , second_(std::move(second))
    , what_(debugText().toStdString()) {}

AWSClientError AWSClientError::needsSignIn(QString profile) {
    return AWSClientError(Kind::needsSignIn, std::move(profile), {});
}

AWSClientError AWSClientError::accessDenied(QString message) {
    return AWSClientError(Kind::accessDenied, {}, std::move(message));
}

AWSClientError AWSClientError::invalidProfileName(QString name) {
    return AWSClientError(Kind::invalidProfileName, std::move(name), {});
}

AWSClientError AWSClientError::cliFailed(QString message) {
    return AWSClientError(Kind::cliFailed, {}, std::move(message));
}

AWSClientError AWSClientError::service(QString code, QString message) {
    return AWSClientError(Kind::service, std::move(code), std::move(message));
}

AWSClientError AWSClientError::notConnected() {
    return AWSClientError(Kind::notConnected, {}, {});
}

AWSClientError AWSClientError::cliMissing() {
    return AWSClientError(Kind::cliMissing, {}, {});
}

AWSClientError AWSClientError::credentialsInvalid() {
    return AWSClientError(Kind::credentialsInvalid, {}, {});
}

AWSClientError AWSClientError::costExplorerNotEnabled() {
    return AWSClientError(Kind::costExplorerNotEnabled, {}, {});
}

AWSClientError AWSClientError::network() {
    return AWSClientError(Kind::network, {}, {});
}

namespace {

bool isExpiredTokenCode(const QString &code) {
    return code == QLatin1String("ExpiredToken") || code == QLatin1String("ExpiredTokenException");
}

} // namespace

AWSClientError AWSClientError::fromCode(const QString &code, const QString &message) {
    if (code == QLatin1String("AccessDeniedException") || code == QLatin1String("AccessDenied")) {
        if (message.toLower().contains(QLatin1String("not enabled for cost explorer"))) {
            return costExplorerNotEnabled();
        }
        return accessDenied(message);
    }
    if (code == QLatin1String("DataUnavailableException")) {
        return costExplorerNotEnabled();
    }
    if (code == QLatin1String("UnrecognizedClientException") || code == QLatin1String("InvalidClientTokenId") ||
        code == QLatin1String("SignatureDoesNotMatch") || code == QLatin1String("InvalidSignatureException")) {
        return credentialsInvalid();
    }
    // An expired session token is no wrong key: the user has to sign in again, which the cost error says for a
    // service error with this code. The cached credentials are still forgotten (rejectsCredentials).
    return service(code, message);
}

AWSClientError AWSClientError::fromCLIOutput(const QString &output, const QString &profile) {
    const QString lower = output.toLower();
    if (lower.contains(QLatin1String("could not be found")) && lower.contains(QLatin1String("profile"))) {
        return notConnected();
    }
    if (lower.contains(QLatin1String("invalid choice"))) {
        return cliFailed(QStringLiteral("This AWS CLI is too old. Tarnwick needs version 2.9 or later."));
    }
    for (const char *phrase : {"sso login", "token has expired", "unable to locate credentials", "sso token",
                               "sso session", "expired", "refresh failed", "mfa"}) {
        if (lower.contains(QLatin1String(phrase))) {
            return needsSignIn(profile);
        }
    }
    const QString said = output.trimmed();
    if (said.isEmpty()) {
        return cliFailed(QStringLiteral("The AWS CLI failed without saying why."));
    }
    // The first 300 user-perceived characters, never half of one.
    constexpr int maxCharacters = 300;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, said);
    int characters = 0;
    qsizetype end = said.size();
    while (graphemes.toNextBoundary() >= 0) {
        if (++characters == maxCharacters) {
            end = graphemes.position();
            break;
        }
    }
    return cliFailed(said.left(end));
}

bool AWSClientError::rejectsCredentials(const AWSClientError &error) {
    return error.kind() == Kind::credentialsInvalid ||
           (error.kind() == Kind::service && isExpiredTokenCode(error.code()));
}

QString AWSClientError::debugText() const {
    switch (kind_) {
    case Kind::needsSignIn:
        return QStringLiteral("needsSignIn(%1)").arg(first_);
    case Kind::accessDenied:
        return QStringLiteral("accessDenied(%1)").arg(second_);
    case Kind::invalidProfileName:
        return QStringLiteral("invalidProfileName(%1)").arg(first_);
    case Kind::cliFailed:
        return QStringLiteral("cliFailed(%1)").arg(second_);
    case Kind::service:
        return QStringLiteral("service(%1, %2)").arg(first_, second_);
    case Kind::notConnected:
        return QStringLiteral("notConnected");
    case Kind::cliMissing:
        return QStringLiteral("cliMissing");
    case Kind::credentialsInvalid:
        return QStringLiteral("credentialsInvalid");
    case Kind::costExplorerNotEnabled:
        return QStringLiteral("costExplorerNotEnabled");
    case Kind::network:
        return QStringLiteral("network");
    }
    return {};
}

void PrintTo(const AWSClientError &error, std::ostream *out) {
    *out << error.debugText().toStdString();
}

} // namespace tarnwick
