#include "DBusHarness.h"

#include "RunTask.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QJsonDocument>
#include <QJsonObject>

#include <stdexcept>

#include <dlfcn.h>

namespace tarnwick::test {

namespace {

// A give-up limit, not a margin: on a loaded machine Python and dbusmock can take many seconds to come up.
constexpr auto startLimit = std::chrono::seconds(60);
const QString python = QStringLiteral("/usr/bin/python3");

// The well-known names the dbusmock templates we use take on the bus.
QString templateBusName(const QString &templateName) {
    if (templateName == QLatin1String("notification_daemon")) {
        return QStringLiteral("org.freedesktop.Notifications");
    }
    if (templateName == QLatin1String("logind")) {
        return QStringLiteral("org.freedesktop.login1");
    }
    if (templateName == QLatin1String("upower")) {
        return QStringLiteral("org.freedesktop.UPower");
    }
    if (templateName == QLatin1String("power_profiles_daemon")) {
        return QStringLiteral("net.hadess.PowerProfiles");
    }
    if (templateName == QLatin1String("screensaver") || templateName == QLatin1String("gnome_screensaver")) {
        return QStringLiteral("org.gnome.ScreenSaver");
    }
    throw std::invalid_argument("no bus name known for dbusmock template " + templateName.toStdString());
}

void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

bool waitForName(const QDBusConnection &connection, const QString &name, const QProcess &process) {
    return waitUntil(
               [&] {
                   return process.state() == QProcess::NotRunning ||
                          connection.interface()->isServiceRegistered(name).value();
               },
               startLimit) &&
           process.state() != QProcess::NotRunning;
}

// Until `process` itself owns `name`: another program may hold it first (one the bus started on demand).
bool waitForOwnName(const QDBusConnection &connection, const QString &name, const QProcess &process) {
    return waitUntil(
               [&] {
                   return process.state() == QProcess::NotRunning ||
                          qint64(connection.interface()->servicePid(name).value()) == process.processId();
               },
               startLimit) &&
           process.state() != QProcess::NotRunning;
}

// The keyring library QtKeychain loads keeps its session with the Secret Service for the life of the process; a
// keyring started after another one went knows no such session ("The session wrapping the secret does not exist").
// The library is told to let it go, so the next call opens a session with this keyring.
void forgetSecretServiceSessions() {
    void *library = ::dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (library == nullptr) {
        return;
    }
    if (auto *disconnect = reinterpret_cast<void (*)()>(::dlsym(library, "secret_service_disconnect"))) {
        disconnect();
    }
    ::dlclose(library);
}

} // namespace

bool waitForBusRoundTrip(const QDBusConnection &connection, const QString &service, std::chrono::milliseconds limit) {
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        service, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCallWatcher watcher(connection.asyncCall(ping, static_cast<int>(limit.count())));
    bool answered = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
    // The answer's own delivery is queued behind the earlier ones; the marker then lets what they queued run.
    return waitUntil([&] { return answered; }, limit) && waitForQueuedEvents(limit);
}

bool onPrivateSessionBus() {
    // dbus-run-session sets DBUS_SESSION_BUS_ADDRESS to a fresh bus; CTest marks such tests.
    return qEnvironmentVariable("TARNWICK_TEST_PRIVATE_BUS") == QLatin1String("1") &&
           !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

PrivateSystemBus::PrivateSystemBus() {
    if (!dir_.isValid()) {
        throw std::runtime_error("PrivateSystemBus: no temporary folder");
    }
    address_ = QStringLiteral("unix:path=") + dir_.path() + QStringLiteral("/system_bus_socket");
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // The daemon prints its address once it listens. Its socket file appears a moment earlier, at bind(): a client
    // that connects in between is refused and stays cut off from the bus for good.
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--address=") + address_, QStringLiteral("--print-address=1")});
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start();
    if (!daemon_.waitForStarted(5000) ||
        !waitUntil([&] { return daemon_.canReadLine() || daemon_.state() == QProcess::NotRunning; }, startLimit) ||
        !daemon_.canReadLine()) {
        stop(daemon_);
        throw std::runtime_error("PrivateSystemBus: dbus-daemon did not start");
    }
    if (qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS")) {
        savedAddress_ = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());
}

PrivateSystemBus::~PrivateSystemBus() {
    QDBusConnection::disconnectFromBus(QStringLiteral("tarnwick-test-system"));
    stop(daemon_);
    if (savedAddress_) {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", *savedAddress_);
    } else {
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }
}

QDBusConnection PrivateSystemBus::connection() const {
    return QDBusConnection::connectToBus(address_, QStringLiteral("tarnwick-test-system"));
}

SessionKeyring::SessionKeyring() {
    if (!onPrivateSessionBus()) {
        throw std::runtime_error("SessionKeyring needs the test's private session bus");
    }
    daemon_.setProgram(QStringLiteral("gnome-keyring-daemon"));
    // --replace: a keyring that another program started on the same bus (the private session starts none on
    // demand) would keep the name for the rest of a run of the whole program. This keyring takes the name over;
    // when such a start races with this one and takes the name after all, it is started again, and then replaces
    // that one.
    daemon_.setArguments({QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--replace"),
                          QStringLiteral("--components=secrets")});
    daemon_.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray output;
    for (int attempt = 0; attempt < 3; ++attempt) {
        daemon_.start();
        if (!daemon_.waitForStarted(5000)) {
            throw std::runtime_error("gnome-keyring-daemon did not start");
        }
        // --unlock reads the login keyring's password from stdin; a new keyring is created with it.
        daemon_.write("tarnwick-test");
        daemon_.closeWriteChannel();
        if (waitForOwnName(QDBusConnection::sessionBus(), QStringLiteral("org.freedesktop.secrets"), daemon_)) {
            forgetSecretServiceSessions();
            return;
        }
        stop(daemon_);
        output += daemon_.readAll();
    }
    throw std::runtime_error("gnome-keyring-daemon did not take org.freedesktop.secrets: " + output.toStdString());
}

SessionKeyring::~SessionKeyring() {
    stop(daemon_);
}

DBusMock::DBusMock(const QString &templateName, const QVariantMap &parameters, const PrivateSystemBus *systemBus)
    : busName_(templateBusName(templateName))
    , system_(systemBus != nullptr) {
    if (!system_ && !onPrivateSessionBus()) {
        throw std::runtime_error("DBusMock needs the test's private session bus");
    }
    QStringList arguments{QStringLiteral("-m"), QStringLiteral("dbusmock")};
    if (system_) {
        systemAddress_ = systemBus->address();
        arguments << QStringLiteral("--system");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemAddress_);
        process_.setProcessEnvironment(environment);
    }
    arguments << QStringLiteral("--template") << templateName;
    if (!parameters.isEmpty()) {
        arguments << QStringLiteral("--parameters")
                  << QString::fromUtf8(
                         QJsonDocument(QJsonObject::fromVariantMap(parameters)).toJson(QJsonDocument::Compact));
    }
    start(arguments, "dbusmock template " + templateName.toStdString());
}

DBusMock::DBusMock(const Object &object)
    : busName_(object.busName) {
    if (!onPrivateSessionBus()) {
        throw std::runtime_error("DBusMock needs the test's private session bus");
    }
    start({QStringLiteral("-m"), QStringLiteral("dbusmock"), object.busName, object.path, object.interfaceName},
          "dbusmock for " + object.busName.toStdString());
}

void DBusMock::start(const QStringList &arguments, const std::string &what) {
    process_.setProgram(python);
    process_.setArguments(arguments);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start();
    if (!process_.waitForStarted(5000) || !waitForName(connection(), busName_, process_)) {
        const std::string output = process_.readAll().toStdString();
        // A constructor that throws runs no destructor: end the mock here.
        stop(process_);
        throw std::runtime_error(what + " did not start: " + output);
    }
}

DBusMock::~DBusMock() {
    stop(process_);
    if (system_) {
        QDBusConnection::disconnectFromBus(QStringLiteral("tarnwick-test-mock-system"));
    }
}

QDBusConnection DBusMock::connection() const {
    if (system_) {
        return QDBusConnection::connectToBus(systemAddress_, QStringLiteral("tarnwick-test-mock-system"));
    }
    return QDBusConnection::sessionBus();
}

QVariantList DBusMock::callMock(const QString &path, const QString &method, const QVariantList &arguments) const {
    QDBusMessage call =
        QDBusMessage::createMethodCall(busName_, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = connection().call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        throw std::runtime_error("dbusmock " + method.toStdString() + ": " + reply.errorMessage().toStdString());
    }
    return reply.arguments();
}

QVariantList DBusMock::methodCalls(const QString &path) const {
    QVariantList calls;
    const QVariantList reply = callMock(path, QStringLiteral("GetCalls"));
    if (reply.isEmpty()) {
        return calls;
    }
    // a(tsav): demarshal by hand, QtDBus has no automatic type for it.
    const QDBusArgument argument = reply.first().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        quint64 time = 0;
        QString method;
        QVariantList args;
        argument.beginStructure();
        argument >> time >> method;
        argument.beginArray();
        while (!argument.atEnd()) {
            QDBusVariant value;
            argument >> value;
            args.append(value.variant());
        }
        argument.endArray();
        argument.endStructure();
        calls.append(QVariant(QVariantList{time, method, args}));
    }
    argument.endArray();
    return calls;
}

QString DBusMock::output() const {
    return QString::fromUtf8(const_cast<QProcess &>(process_).readAll());
}

} // namespace tarnwick::test
