#include "service/TransportError.h"

namespace tarnwick {

TransportError::TransportError(QNetworkReply::NetworkError code, QString detail)
    : code_(code)
    , detail_(std::move(detail))
    , what_(userText().toStdString()) {}

QString TransportError::userText() const {
    if (timedOut()) {
        return QStringLiteral("The request timed out.");
    }
    return QStringLiteral("The service could not be reached: ") + detail_;
}

} // namespace tarnwick
