#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>

namespace tarnwick::test {

// Waits until `service` has answered a ping sent now on `connection`, then until the events queued before that answer
// was handled have been handled too. The bus delivers one sender's messages to one receiver in order and the service
// answers them in turn, so the answers to calls made earlier on `connection` to the same service, and the signals it
// sent before the ping came, have reached their handlers by then. An absent service is answered by the bus, in the
// same order. Returns whether the answer came within `limit`.
[[nodiscard]] bool waitForBusRoundTrip(const QDBusConnection &connection, const QString &service,
                                       std::chrono::milliseconds limit = std::chrono::seconds(30));

// These helpers need the private session bus that CTest gives a SESSION_BUS test (dbus-run-session).
// They refuse to start on a bus that is not private to the test.
bool onPrivateSessionBus();

// A second bus daemon in a temporary folder, standing in for the system bus: DBUS_SYSTEM_BUS_ADDRESS
// points at it while this lives, so the machine's own system bus is never touched.
class PrivateSystemBus {
public:
    PrivateSystemBus();
    ~PrivateSystemBus();
    PrivateSystemBus(const PrivateSystemBus &) = delete;
    PrivateSystemBus &operator=(const PrivateSystemBus &) = delete;
    QString address() const { return address_; }
    QDBusConnection connection() const;

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    std::optional<QByteArray> savedAddress_;
};

// gnome-keyring-daemon serving the Secret Service on the private session bus, its login keyring
// unlocked and kept in the test's temporary home (a TempHome must be alive).
class SessionKeyring {
public:
    SessionKeyring();
    ~SessionKeyring();
    SessionKeyring(const SessionKeyring &) = delete;
    SessionKeyring &operator=(const SessionKeyring &) = delete;

private:
    QProcess daemon_;
};

// A python3-dbusmock template (for example "notification_daemon", "logind", "upower") on the private
// session bus, or on a PrivateSystemBus when one is given.
class DBusMock {
public:
    // A bare mock without a template: it owns `busName` on the private session bus and serves one
    // object at `path` with `interfaceName`, which has no methods until callMock(path, "AddMethod", ...).
    struct Object {
        QString busName;
        QString path;
        QString interfaceName;
    };

    explicit DBusMock(const QString &templateName, const QVariantMap &parameters = {},
                      const PrivateSystemBus *systemBus = nullptr);
    explicit DBusMock(const Object &object);
    ~DBusMock();
    DBusMock(const DBusMock &) = delete;
    DBusMock &operator=(const DBusMock &) = delete;

    QDBusConnection connection() const;
    // The bus name the template owns.
    QString busName() const { return busName_; }
    // Calls a method of the mock's control interface (org.freedesktop.DBus.Mock) on `path`.
    QVariantList callMock(const QString &path, const QString &method, const QVariantList &arguments = {}) const;
    // The calls the mock has logged on `path`: each entry is [time, method, arguments].
    QVariantList methodCalls(const QString &path) const;
    QString output() const;

private:
    void start(const QStringList &arguments, const std::string &what);
    QProcess process_;
    QString busName_;
    bool system_ = false;
    QString systemAddress_;
};

} // namespace tarnwick::test
