#include "costs/aws/CostError.h"

#include "service/NetworkError.h"

#include <QTextBoundaryFinder>

#include <ostream>

namespace tarnwick {

CostError::CostError(Kind kind, std::optional<QString> profile, QString text)
    : kind_(kind)
    , profile_(std::move(profile))
    , text_(std::move(text))
    , what_(debugText().toStdString()) {}

CostError CostError::needsSignIn(std::optional<QString> profile) {
    return CostError(Kind::needsSignIn, std::move(profile));
}

CostError CostError::other(QString text) {
    return CostError(Kind::other, std::nullopt, std::move(text));
}

CostError CostError::fromCode(const QString &code, const std::optional<QString> &message,
                              const std::optional<QString> &profile) {
    if (code == QLatin1String("AccessDeniedException") || code == QLatin1String("AccessDenied")) {
        if (message && message->toLower().contains(QLatin1String("not enabled for cost explorer"))) {
            return notEnabled();
        }
        return accessDenied();
    }
    if (code == QLatin1String("DataUnavailableException")) {
        return notEnabled();
    }
    if (code == QLatin1String("ExpiredToken") || code == QLatin1String("ExpiredTokenException") ||
        code == QLatin1String("UnauthorizedException") || code == QLatin1String("InvalidGrantException")) {
        return needsSignIn(profile);
    }
    if (code == QLatin1String("UnrecognizedClientException") || code == QLatin1String("InvalidClientTokenId") ||
        code == QLatin1String("SignatureDoesNotMatch")) {
        return credentialsInvalid();
    }
    return other(message.value_or(code));
}

QString CostError::shortened(const QString &message) {
    const QString trimmed = message.trimmed();
    if (trimmed.size() <= messageLimit) {
        return trimmed; // every character takes at least one UTF-16 unit
    }
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, trimmed);
    qsizetype end = 0;
    for (qsizetype characters = 0; characters < messageLimit; ++characters) {
        const qsizetype next = boundaries.toNextBoundary();
        if (next < 0 || next >= trimmed.size()) {
            return trimmed;
        }
        end = next;
    }
    return trimmed.left(end) + QStringLiteral("…");
}

CostError CostError::from(const AWSClientError &error) {
    using ClientKind = AWSClientError::Kind;
    switch (error.kind()) {
    case ClientKind::needsSignIn:
        // The client's error has no absent profile: an empty one is a login without one.
        return needsSignIn(error.profile().isEmpty() ? std::nullopt : std::optional<QString>(error.profile()));
    case ClientKind::accessDenied:
        return accessDenied();
    case ClientKind::invalidProfileName:
        return other(QStringLiteral("That profile name has characters Tarnwick won't pass to the AWS CLI. Pick "
                                    "another profile in Settings."));
    case ClientKind::cliFailed:
        return other(shortened(error.message()));
    case ClientKind::service:
        return fromCode(error.code(),
                        error.message().isEmpty() ? std::nullopt : std::optional<QString>(shortened(error.message())),
                        std::nullopt);
    case ClientKind::notConnected:
        return notConnected();
    case ClientKind::cliMissing:
        return cliMissing();
    case ClientKind::credentialsInvalid:
        return credentialsInvalid();
    case ClientKind::costExplorerNotEnabled:
        return notEnabled();
    case ClientKind::network:
        return network();
    }
    return other(error.debugText());
}

CostError CostError::from(std::exception_ptr error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const CostError &cost) {
        return cost;
    } catch (const AWSClientError &client) {
        return from(client);
    } catch (const NetworkError &) {
        return network();
    } catch (const std::exception &failure) {
        return other(QString::fromUtf8(failure.what()));
    } catch (...) {
    }
    return other(QStringLiteral("An unknown error occurred."));
}

QString CostError::debugText() const {
    switch (kind_) {
    case Kind::needsSignIn:
        return QStringLiteral("needsSignIn(%1)").arg(profile_.value_or(QStringLiteral("none")));
    case Kind::other:
        return QStringLiteral("other(%1)").arg(text_);
    case Kind::notConnected:
        return QStringLiteral("notConnected");
    case Kind::cliMissing:
        return QStringLiteral("cliMissing");
    case Kind::notEnabled:
        return QStringLiteral("notEnabled");
    case Kind::accessDenied:
        return QStringLiteral("accessDenied");
    case Kind::credentialsInvalid:
        return QStringLiteral("credentialsInvalid");
    case Kind::network:
        return QStringLiteral("network");
    }
    return {};
}

void PrintTo(const CostError &error, std::ostream *out) {
    *out << error.debugText().toStdString();
}

} // namespace tarnwick
