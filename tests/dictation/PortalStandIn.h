// The desktop portal of a Wayland session, for the dictation tests: Debian's own xdg-desktop-portal frontend on a bus
// daemon of the test's own, with a portal description of the test's (XDG_DESKTOP_PORTAL_DIR) naming a stand-in
// backend (portal_backend.py) that serves GlobalShortcuts and RemoteDesktop, records what it is asked and presses the
// bound shortcut when told. The bus starts no service on demand, so nothing of the machine's desktop is reached.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>
#include <utility>

namespace tarnwick::test {

// Builds a private desktop portal in a temporary directory and lets a test drive it. The
// constructor starts the bus daemon, then the backend script, then the real frontend unless the
// script plays that part, and waits for each before going on; any failure returns early and leaves
// isReady() false. Tests check isReady() first, since bus() and the control calls use a connection
// that exists only once the bus is up. Presses, releases and the recorded requests and keysyms all
// travel as blocking D-Bus calls to the script. The destructor stops the processes in the reverse
// order.
class PortalStandIn {
public:
    struct Options {
        bool shortcuts = true;      // the description lists GlobalShortcuts (GNOME 43's does not)
        bool typing = true;         // ... and RemoteDesktop
        bool declineTyping = false; // the user refuses the typing session
        // No Debian frontend: the script stands in for a later one whose RemoteDesktop (version 2) keeps approvals.
        bool frontendVersion2 = false;
    };

    static inline const QString backendName = QStringLiteral("org.freedesktop.impl.portal.desktop.tarnwicktest");
    static inline const QString frontend = QStringLiteral("/usr/libexec/xdg-desktop-portal");

    // Delegates instead of giving the other constructor a default argument: the member
    // initializers of a nested struct cannot be used in a default argument while the enclosing
    // class is still being defined.
    PortalStandIn()
        : PortalStandIn(Options{}) {}
    explicit PortalStandIn(Options options) {
        if (!dir_.isValid()) {
            return;
        }
        QDir root(dir_.path());
        root.mkpath(QStringLiteral("run"));
        // A runtime directory has to belong to its user alone, mode 0700, which is what the XDG
        // base directory rules ask of XDG_RUNTIME_DIR.
        QFile::setPermissions(root.filePath(QStringLiteral("run")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        root.mkpath(QStringLiteral("home"));
        root.mkpath(QStringLiteral("portals"));
        // Stays empty. It is the only service directory the bus configuration names, so the daemon
        // finds nothing to activate.
        root.mkpath(QStringLiteral("services"));
        // The list decides which portals the frontend finds a backend for. With typing off the
        // description reads "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;" and nothing
        // offers RemoteDesktop.
        QStringList interfaces;
        if (options.shortcuts) {
            interfaces << QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");
        }
        if (options.typing) {
            interfaces << QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop");
        }
        // UseIn has to match the XDG_CURRENT_DESKTOP set below, and DBusName the name the script
        // takes on the bus, or the frontend would not pair this backend with the session.
        write(QStringLiteral("portals/tarnwicktest.portal"),
              QStringLiteral("[portal]\nDBusName=%1\nInterfaces=%2;\nUseIn=tarnwicktest\n")
                  .arg(backendName, interfaces.join(u';'))
                  .toUtf8());
        address_ = QStringLiteral("unix:path=") + root.filePath(QStringLiteral("bus"));
        write(QStringLiteral("bus.conf"),
              QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                             "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>%1</listen><servicedir>%2</servicedir>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                  .arg(address_, root.filePath(QStringLiteral("services")))
                  .toUtf8());

        // The changes go into a copy handed to the children; the test process keeps its own
        // environment.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home/.local/share")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("home/.cache")));
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("tarnwicktest"));
        environment.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), root.filePath(QStringLiteral("portals")));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        // Without these two variables no child can open a window on the display the tests run
        // under.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));

        // Standard output stays a pipe here, because the address printed on descriptor 1 is the
        // sign of readiness read below. With --nofork the daemon remains the direct child, so its
        // state can be watched and it can be terminated.
        start(bus_, QStringLiteral("dbus-daemon"),
              {QStringLiteral("--config-file=") + root.filePath(QStringLiteral("bus.conf")), QStringLiteral("--nofork"),
               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")},
              environment, QStringLiteral("bus.log"), false);
        // The daemon prints its address once it listens (its socket file appears a moment earlier).
        if (!waitUntil([&] { return bus_.canReadLine() || bus_.state() == QProcess::NotRunning; }) ||
            !bus_.canReadLine()) {
            return;
        }
        // Connects by address under a name of its own, so Qt's shared session bus connection is
        // not involved.
        connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, connectionName()));
        if (!connection_->isConnected()) {
            return;
        }
        // The name that control calls go to. In version 2 mode the script owns the frontend's
        // public name itself; otherwise it owns the backend name and the real frontend takes the
        // public one.
        controlName_ = options.frontendVersion2 ? QStringLiteral("org.freedesktop.portal.Desktop") : backendName;
        QStringList backendArguments{QStringLiteral(TARNWICK_PORTAL_BACKEND), controlName_};
        if (options.declineTyping) {
            backendArguments << QStringLiteral("--deny-remote-desktop");
        }
        if (options.frontendVersion2) {
            backendArguments << QStringLiteral("--as-frontend-v2");
        }
        start(backend_, QStringLiteral("/usr/bin/python3"), backendArguments, environment,
              QStringLiteral("backend.log"));
        // The backend must own its name before the frontend starts, since this bus cannot launch
        // it on demand.
        if (!waitForName(controlName_, backend_)) {
            return;
        }
        if (options.frontendVersion2) {
            ready_ = true;
            return;
        }
        start(portal_, frontend, {QStringLiteral("--verbose")}, environment, QStringLiteral("portal.log"));
        ready_ = waitForName(QStringLiteral("org.freedesktop.portal.Desktop"), portal_);
    }

    ~PortalStandIn() {
        // Both steps are needed: the handle goes first, then the connection that Qt keeps
        // registered under the name.
        connection_.reset();
        QDBusConnection::disconnectFromBus(connectionName());
        // Clients stop before the bus they talk to. Processes that were never started report
        // NotRunning and are skipped, so a constructor that returned early is cleaned up the same
        // way.
        for (QProcess *process : {&portal_, &backend_, &bus_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(5000);
                }
            }
        }
    }
    PortalStandIn(const PortalStandIn &) = delete;
    PortalStandIn &operator=(const PortalStandIn &) = delete;

    bool isReady() const { return ready_; }
    QDBusConnection bus() const { return *connection_; }
    QString address() const { return address_; }

    // The desktop's Activated and Deactivated of the newest session that bound `id`; false when none bound it.
    bool press(const QString &id) { return control(QStringLiteral("Press"), {id}).value(0).toBool(); }
    bool release(const QString &id) { return control(QStringLiteral("Release"), {id}).value(0).toBool(); }
    // The desktop ends every session it made (its user revoked them).
    void endSessions() { control(QStringLiteral("EndSessions"), {}); }
    // What the backend was asked, in order: {"method": "RemoteDesktop.Start", ...}.
    QJsonArray requests() { return json(control(QStringLiteral("Requests"), {}).value(0).toString()); }
    // Method names in the order asked, repeats included, for tests that check only the sequence.
    QStringList methods() {
        QStringList names;
        for (const QJsonValue &request : requests()) {
            names << request.toObject().value(QStringLiteral("method")).toString();
        }
        return names;
    }
    // The keysyms typed, each with true for its press and false for its release.
    QList<std::pair<quint32, bool>> keysyms() {
        QList<std::pair<quint32, bool>> list;
        // Each event arrives as a pair of numbers: [97, 1] becomes {97, true} and [97, 0] becomes
        // {97, false}.
        for (const QJsonValue &event : json(control(QStringLiteral("Keysyms"), {}).value(0).toString())) {
            list.append({quint32(event.toArray().at(0).toInteger()), event.toArray().at(1).toInt() != 0});
        }
        return list;
    }
    // The text of the keysyms pressed: each as the code point it types (BackSpace deletes the last one).
    QString typedText() {
        // Holds whole code points, so a BackSpace removes one character even where UTF-16 needs
        // two units for it. Presses of 0x61, 0xff08 and 0x10020ac give just the euro sign: "a" is
        // added, removed, and 0x10020ac - 0x1000000 is U+20AC.
        QList<char32_t> text;
        for (const auto &[keysym, pressed] : keysyms()) {
            if (!pressed) {
                continue;
            }
            if (keysym == 0xff08) {
                // A BackSpace with nothing typed before it leaves the text empty.
                if (!text.isEmpty()) {
                    text.removeLast();
                }
            } else if (keysym >= 0x1000000) {
                text.append(char32_t(keysym - 0x1000000));
            } else if (keysym == 0xff0d) {
                text.append(U'\n');
            } else {
                text.append(char32_t(keysym)); // Latin-1 keysyms are their code points
            }
        }
        return QString::fromUcs4(text.constData(), text.size());
    }
    QByteArray logs() const {
        QByteArray all;
        for (const char *name : {"portal.log", "backend.log", "bus.log"}) {
            QFile file(QDir(dir_.path()).filePath(QString::fromLatin1(name)));
            if (file.open(QIODevice::ReadOnly)) {
                all += QByteArray("--- ") + name + "\n" + file.readAll();
            }
        }
        return all;
    }

private:
    QString connectionName() const { return QStringLiteral("tarnwick-test-portal-") + dir_.path(); }

    // The parent directory must exist already, as opening a file does not create it.
    void write(const QString &relative, const QByteArray &bytes) {
        QFile file(QDir(dir_.path()).filePath(relative));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            file.write(bytes);
        }
    }

    void start(QProcess &process, const QString &program, const QStringList &arguments,
               const QProcessEnvironment &environment, const QString &logName, bool logOutput = true) {
        process.setProcessEnvironment(environment);
        process.setProgram(program);
        process.setArguments(arguments);
        const QString log = QDir(dir_.path()).filePath(logName);
        if (logOutput) {
            process.setStandardOutputFile(log);
        }
        // Appending, since both channels may share this file and a truncating open would start at
        // its beginning.
        process.setStandardErrorFile(log, QIODevice::Append);
        process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        process.start();
        // The result is not needed: a program that failed to start is NotRunning, which ends the
        // caller's wait at once.
        process.waitForStarted(10000);
    }

    template <typename Condition> static bool waitUntil(Condition done) {
        // Bounds a program that never comes up; a loaded machine takes its time, nothing is measured.
        QElapsedTimer timer;
        timer.start();
        // The condition is looked at before the timer, so one that already holds returns true
        // without any wait.
        while (!done()) {
            if (timer.hasExpired(60000)) {
                return false;
            }
            // Processing events lets QProcess notice output and exits, which the conditions depend
            // on; the sleep keeps the loop from spinning when no events are waiting.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        return true;
    }

    // Ends early when the process exits, then checks the state again, so a process that died gives
    // false instead of using up the whole time limit.
    bool waitForName(const QString &name, const QProcess &process) {
        return waitUntil([&] {
                   return process.state() == QProcess::NotRunning ||
                          connection_->interface()->isServiceRegistered(name).value();
               }) &&
               process.state() != QProcess::NotRunning;
    }

    QVariantList control(const QString &method, const QVariantList &arguments) {
        QDBusMessage call =
            QDBusMessage::createMethodCall(controlName_, QStringLiteral("/org/freedesktop/portal/desktop"),
                                           QStringLiteral("com.tarnwick.test.PortalBackend"), method);
        call.setArguments(arguments);
        // Blocks without running the event loop, for at most 30 seconds, so signals caused by the
        // call reach the test's slots only once it runs the loop again.
        return connection_->call(call, QDBus::Block, 30000).arguments();
    }

    // Text that does not parse as a JSON array gives an empty array, so the lists built from it
    // are empty too.
    static QJsonArray json(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).array(); }

    // Declared first and so destroyed last, when the processes that use its files are gone.
    QTemporaryDir dir_;
    QString address_;
    QString controlName_;
    QProcess bus_;
    QProcess backend_;
    QProcess portal_;
    // Null until the bus daemon listens.
    std::unique_ptr<QDBusConnection> connection_;
    // Set only at the end of a complete start; it does not follow a process that exits later.
    bool ready_ = false;
};

} // namespace tarnwick::test
