#include "service/NetworkError.h"

#include <utility>

namespace tarnwick {

NetworkError::NetworkError(QNetworkReply::NetworkError code, QString text)
    : code_(code)
    , text_(std::move(text))
    , what_(text_.toStdString()) {}

NetworkError NetworkError::fromReply(const QNetworkReply &reply) {
    QString text = reply.errorString();
    if (text.isEmpty()) {
        text = QStringLiteral("The request failed (network error %1).").arg(int(reply.error()));
    }
    return NetworkError(reply.error(), std::move(text));
}

NetworkError NetworkError::invalidRequest(const QString &text) {
    NetworkError error(QNetworkReply::ProtocolInvalidOperationError,
                       QStringLiteral("The request could not be made: ") + text);
    error.invalidRequest_ = true;
    return error;
}

} // namespace tarnwick
