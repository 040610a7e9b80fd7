#include "TestStatusNotifierWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace tarnwick::test {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

} // namespace

TestStatusNotifierWatcher::TestStatusNotifierWatcher(QObject *parent)
    : QObject(parent) {}

TestStatusNotifierWatcher::~TestStatusNotifierWatcher() {
    stop();
}

bool TestStatusNotifierWatcher::start() {
    if (connection_) {
        return true;
    }
    static int count = 0;
    connectionName_ = QStringLiteral("test-status-notifier-watcher-%1").arg(++count);
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(connectionName_);
        return false;
    }
    connection_ = connection;
    const bool exported =
        connection.registerObject(watcherPath, this,
                                  QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals |
                                      QDBusConnection::ExportAllProperties);
    if (!exported || !connection.registerService(watcherService)) {
        stop();
        return false;
    }
    return true;
}

void TestStatusNotifierWatcher::stop() {
    if (!connection_) {
        return;
    }
    connection_->unregisterObject(watcherPath);
    connection_.reset();
    QDBusConnection::disconnectFromBus(connectionName_);
}

QString TestStatusNotifierWatcher::uniqueName() const {
    return connection_ ? connection_->baseService() : QString();
}

QStringList TestStatusNotifierWatcher::registeredItems() const {
    QStringList items;
    for (const Registration &registration : registrations_) {
        if (!items.contains(registration.service)) {
            items.append(registration.service);
        }
    }
    return items;
}

void TestStatusNotifierWatcher::RegisterStatusNotifierItem(const QString &service) {
    if (!refusal_.isEmpty()) {
        sendErrorReply(refusal_, QStringLiteral("The test watcher refuses items"));
        return;
    }
    registrations_.append({service, message().service()});
    emit StatusNotifierItemRegistered(service);
}

void TestStatusNotifierWatcher::RegisterStatusNotifierHost(const QString &) {
    emit StatusNotifierHostRegistered();
}

} // namespace tarnwick::test
