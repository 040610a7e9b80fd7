#include "costs/aws/AWSCredentials.h"

#include <QDebug>
#include <QTimeZone>

#include <ostream>

namespace tarnwick {

QString AWSCredentials::description() const {
    QString text = QStringLiteral("AWSCredentials(") + accessKeyId.left(4) + QStringLiteral("…, secret redacted");
    if (sessionToken) {
        text += QStringLiteral(", token redacted");
    }
    if (expiration) {
        const QDateTime utc = expiration->toTimeZone(QTimeZone::utc());
        text += QStringLiteral(" expires ") + utc.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                QStringLiteral(" +0000");
    }
    return text + QLatin1Char(')');
}

std::ostream &operator<<(std::ostream &out, const AWSCredentials &credentials) {
    return out << credentials.description().toStdString();
}

QDebug operator<<(QDebug debug, const AWSCredentials &credentials) {
    const QDebugStateSaver saver(debug);
    debug.noquote().nospace() << credentials.description();
    return debug;
}

void PrintTo(const AWSCredentials &credentials, std::ostream *out) {
    *out << credentials;
}

} // namespace tarnwick
