/*
 * Answers the desktop's settings calls on the session bus from a map that the test fills. The
 * constructor opens a connection, puts the object on it and then, if asked, takes the service
 * name; a failure in any of these throws. From then on handleMessage() turns each call into a
 * reply looked up in the map, while change() stores a value and announces it with a signal. The
 * map and the read counter are shared between the test and the bus side, so both are touched only
 * under the mutex.
 */
#include "FakeSettingsPortal.h"

#include "Appearance.h"

#include <QDBusMessage>
#include <QDBusVariant>

#include <atomic>
#include <stdexcept>

namespace tarnwick::test {

namespace {

// The counter is raised before use, so the names run fake-settings-portal-1, -2 and so on. Qt
// hands back the existing connection when a name is reused, so two portals with one name would
// share it.
QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("fake-settings-portal-%1").arg(++counter);
}

} // namespace

FakeSettingsPortal::FakeSettingsPortal(bool legacyOnly, bool claimNow)
    : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, nextConnectionName()))
    , legacyOnly_(legacyOnly) {
    if (!connection_.isConnected()) {
        throw std::runtime_error("FakeSettingsPortal: no session bus");
    }
    if (!connection_.registerVirtualObject(Appearance::portalPath, this)) {
        throw std::runtime_error("FakeSettingsPortal: could not register the object");
    }
    // The name comes last: whoever sees it appear on the bus can already call the object.
    if (claimNow) {
        claimName();
    }
}

void FakeSettingsPortal::claimName() {
    if (!connection_.registerService(service)) {
        throw std::runtime_error("FakeSettingsPortal: could not own the portal's name");
    }
}

FakeSettingsPortal::~FakeSettingsPortal() {
    connection_.unregisterService(service);
    connection_.unregisterObject(Appearance::portalPath);
    // The name is kept first because the handle that knows it is replaced next. Qt wants no
    // QDBusConnection left on a connection when it is disconnected.
    const QString name = connection_.name();
    connection_ = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

int FakeSettingsPortal::readCount() const {
    QMutexLocker lock(&mutex_);
    return reads_;
}

void FakeSettingsPortal::set(const QString &nameSpace, const QString &key, const QVariant &value) {
    QMutexLocker lock(&mutex_);
    values_[{nameSpace, key}] = value;
}

void FakeSettingsPortal::change(const QString &nameSpace, const QString &key, const QVariant &value) {
    set(nameSpace, key, value);
    // set() has stored the value and released the lock by now, so a read prompted by the signal
    // finds the new value.
    QDBusMessage signal = QDBusMessage::createSignal(Appearance::portalPath, Appearance::settingsInterface,
                                                     QStringLiteral("SettingChanged"));
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    connection_.send(signal);
}

QString FakeSettingsPortal::introspect(const QString &) const {
    return {};
}

bool FakeSettingsPortal::handleMessage(const QDBusMessage &message, const QDBusConnection &connection) {
    // False leaves calls on other interfaces to Qt; true below means a reply, even an error, was
    // sent.
    if (message.interface() != Appearance::settingsInterface) {
        return false;
    }
    const bool readOne = message.member() == QLatin1String("ReadOne");
    const bool read = message.member() == QLatin1String("Read");
    if ((!readOne && !read) || (readOne && legacyOnly_)) {
        connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method")));
        return true;
    }
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 2) {
        connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("Two strings expected")));
        return true;
    }
    QMutexLocker lock(&mutex_);
    // Reads of a missing setting count too; unknown methods and wrong argument counts have already
    // returned.
    ++reads_;
    const auto found = values_.constFind({arguments.at(0).toString(), arguments.at(1).toString()});
    if (found == values_.constEnd()) {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                 QStringLiteral("Requested setting not found")));
        return true;
    }
    // A stored 1 goes out as variant(1) for ReadOne and as variant(variant(1)) for Read.
    const QVariant value = QVariant::fromValue(QDBusVariant(*found));
    connection.send(message.createReply(read ? QVariant::fromValue(QDBusVariant(value)) : value));
    return true;
}

} // namespace tarnwick::test
