#pragma once

#include "FakeHttpServer.h"

#include <QString>
#include <QStringList>

namespace tarnwick::test {

// The key revocations (DELETE /v1/api-keys/<id>) a fake service received, in order, each as
// "<key id> by <the x-api-key that asked>".
inline QStringList keyRevocations(const FakeHttpServer &server) {
    const QString prefix = QStringLiteral("/v1/api-keys/");
    QStringList asked;
    for (const RecordedRequest &request : server.requests()) {
        if (request.method == "DELETE" && request.path.startsWith(prefix)) {
            asked.append(request.path.mid(prefix.size()) + QStringLiteral(" by ") +
                         QString::fromUtf8(request.header("x-api-key")));
        }
    }
    return asked;
}

} // namespace tarnwick::test
