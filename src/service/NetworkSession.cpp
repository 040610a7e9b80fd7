#include "service/NetworkSession.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>

namespace tarnwick {

QNetworkAccessManager *sharedNetworkAccessManager() {
    static QNetworkAccessManager *const manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

} // namespace tarnwick
