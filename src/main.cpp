#include "app/AppIdentity.h"
#include "platform/UnixSignalWatcher.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <csignal>

Q_IMPORT_QML_PLUGIN(Tarnwick_AppPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)

int main(int argc, char *argv[]) {
    // A reader that went away must never kill the app through a write to its pipe or socket.
    std::signal(SIGPIPE, SIG_IGN);

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QGuiApplication::setApplicationVersion(tarnwick::AppIdentity::appVersion());
    QGuiApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    // A tray app: closing its last window never quits it.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    tarnwick::platform::UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signalWatcher, &tarnwick::platform::UnixSignalWatcher::signalReceived, &app,
                     [](int) { QCoreApplication::quit(); });

    QQmlApplicationEngine engine;
    // Our static QML modules keep their qmldir files under qrc:/<URI>/.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Tarnwick/App/AppRoot.qml")));

    return QGuiApplication::exec();
}
