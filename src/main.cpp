#include "app/AppDelegate.h"
#include "app/AppIdentity.h"
#include "app/AppQmlModules.h"
#include "app/SchemeHandlerRegistration.h"
#include "app/SingleInstance.h"
#include "platform/CNumberLocale.h"
#include "platform/DisplaySession.h"
#include "platform/ProcessRunner.h"
#include "platform/UnixSignalWatcher.h"
#include "platform/WaylandSeat.h"
#include "saver/SoftwareRendering.h"
#include "service/DebugLog.h"
#include "ui/kit/KitStyle.h"

#include <QApplication>
#include <QQmlApplicationEngine>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

QStringList commandLine(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}

// Keeps the desktop's "tarnwick://" handler pointing at this program. Skipped when TARNWICK_HOME puts the
// app in a home of its own (tests, development sandboxes): the desktop never reads that home's entries.
QCoro::Task<void> registerSchemeHandler(tarnwick::platform::ProcessRunner *runner) {
    if (!qEnvironmentVariableIsEmpty("TARNWICK_HOME")) {
        co_return;
    }
    tarnwick::SchemeHandlerRegistration registration(*runner);
    const tarnwick::SchemeHandlerRegistration::Result result = co_await registration.install();
    if (!result.ok) {
        tarnwick::DebugLog::shared().log(
            QStringLiteral("Sign-in links: the tarnwick:// handler could not be set up: ") + result.errorText);
    }
}

// A signal that ends the app can come before its watcher is in place (a logout while the app starts): until
// then it is only remembered, and the app ends cleanly as soon as the watcher stands.
volatile std::sig_atomic_t stopBeforeWatching = 0;

extern "C" void rememberStop(int signalNumber) {
    stopBeforeWatching = signalNumber;
}

// A stop asked for by a signal leaves one line naming it, so that the end of the log never reads as a crash.
void logStop(int signalNumber, const char *when) {
    const char *abbreviation = ::sigabbrev_np(signalNumber);
    const QString name = abbreviation ? QStringLiteral("SIG") + QString::fromLatin1(abbreviation)
                                      : QStringLiteral("signal %1").arg(signalNumber);
    tarnwick::DebugLog::shared().log(QStringLiteral("Quitting: %1 received%2").arg(name, QString::fromLatin1(when)));
}

} // namespace

// Qt's scene graph hands the texture of an image that goes while another window lives to its render context, which
// frees it at that context's next frame or when its last window goes; at exit neither comes. Only those
// allocations pass the leak check of a sanitizer build (other builds never read this). The check can match them only
// where allocations record their stacks through Qt's libraries, at least six frames of them (ASAN_OPTIONS
// fast_unwind_on_malloc=0, as the tests that run the app set).
extern "C" const char *__lsan_default_suppressions() {
    return "leak:QSGRenderContext::textureForFactory\n"
           "leak:QQuickTextureFactory::textureFactoryForImage\n";
}

int main(int argc, char *argv[]) {
    // A reader that went away must never kill the app through a write to its pipe or socket.
    std::signal(SIGPIPE, SIG_IGN);

    // Started by the desktop for a "tarnwick://" link: hand it to the running app and end.
    if (const auto link = tarnwick::SingleInstance::linkArgument(commandLine(argc, argv))) {
        QCoreApplication forwarder(argc, argv);
        return tarnwick::SingleInstance::runForwarder(*link);
    }

    // Without any display Qt would abort with advice to reinstall the app: say what is missing instead.
    if (const QString missing =
            tarnwick::platform::DisplaySession::unreachableTextForThisProcess(commandLine(argc, argv));
        !missing.isEmpty()) {
        std::fprintf(stderr, "tarnwick: %s\n", missing.toLocal8Bit().constData());
        return 1;
    }

    for (const int stop : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(stop, rememberStop);
    }
    // A child subreaper before any run starts: the processes of a run whose supervisor was killed come to the
    // app, which ends and reaps them, and endAll() reaches them at the quit.
    tarnwick::platform::ProcessRunner::adoptOrphans();

    // The platform plugin is asked for on the command line, never through QT_QPA_PLATFORM, so the programs the
    // app starts (a terminal, the browser) choose their own.
    const tarnwick::platform::DisplaySession::PlatformChoice platform =
        tarnwick::platform::DisplaySession::choosePlatform(tarnwick::platform::DisplaySession::Environment::current());
    // Before Qt chooses its input method: on a compositor without an input seat, Qt's Wayland text input would
    // crash the app at its first text item.
    const QString inputMethodNote = tarnwick::platform::WaylandSeat::guardThisProcess(
        tarnwick::platform::DisplaySession::Environment::current(), platform.platform);
    std::vector<char *> arguments(argv, argv + argc);
    char platformOption[] = "-platform";
    QByteArray platformName = platform.platform;
    if (!platformName.isEmpty()) {
        arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), {platformOption, platformName.data()});
    }
    int argumentCount = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);

    // A QApplication: where no StatusNotifierItem host runs, the tray icon is a widget embedded in the tray.
    QApplication app(argumentCount, arguments.data());
    // Qt has set every locale category from the environment; numbers stay in the C locale, as every file the app
    // reads and writes holds them.
    tarnwick::platform::CNumberLocale::adoptForProcess();
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationVersion(tarnwick::AppIdentity::appVersion());
    QApplication::setDesktopFileName(QStringLiteral("tarnwick"));
    // A tray app: closing its last window never quits it.
    QApplication::setQuitOnLastWindowClosed(false);

    tarnwick::SingleInstance instance;
    QString listenError;
    switch (instance.listen(&listenError)) {
    case tarnwick::SingleInstance::ListenResult::listening:
        break;
    case tarnwick::SingleInstance::ListenResult::otherInstanceRunning:
        std::fprintf(stderr, "tarnwick: Tarnwick is already running.\n");
        return 0;
    case tarnwick::SingleInstance::ListenResult::failed:
        tarnwick::DebugLog::shared().log(QStringLiteral("Sign-in links: no listener for tarnwick:// links: ") +
                                         listenError);
        break;
    }

    tarnwick::platform::UnixSignalWatcher signalWatcher({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&signalWatcher, &tarnwick::platform::UnixSignalWatcher::signalReceived, &app,
                     [](int signalNumber) {
                         logStop(signalNumber, "");
                         QCoreApplication::quit();
                     });
    if (stopBeforeWatching != 0) {
        logStop(stopBeforeWatching, " while starting");
        return 0;
    }

    tarnwick::DebugLog::shared().log(
        tarnwick::platform::DisplaySession::logLine(platform, QGuiApplication::platformName()));
    if (!inputMethodNote.isEmpty()) {
        tarnwick::DebugLog::shared().log(inputMethodNote);
    }
    // Before the first window, for the whole app and its live saver previews: without a GPU, Qt Quick's software
    // renderer costs a fraction of emulated OpenGL.
    if (const QString renderer = tarnwick::SoftwareRendering::chooseBeforeFirstWindow(); !renderer.isEmpty()) {
        tarnwick::DebugLog::shared().log(renderer);
    }

    tarnwick::platform::ProcessRunner processRunner;
    registerSchemeHandler(&processRunner);

    tarnwick::useKitStyle();
    QQmlApplicationEngine engine;
    // Our static QML modules keep their qmldir files under qrc:/<URI>/.
    engine.addImportPath(QStringLiteral("qrc:/"));
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
        Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Tarnwick/App/AppRoot.qml")));

    // Every long-lived service of the app, for the whole run.
    tarnwick::AppDelegate::Environment environment;
    // A development home of its own (TARNWICK_HOME) never puts this build in the desktop's autostart list.
    environment.registerLoginItem = qEnvironmentVariableIsEmpty("TARNWICK_HOME");
    environment.qmlEngine = &engine;
    auto delegate = std::make_unique<tarnwick::AppDelegate>(std::move(environment));
    QObject::connect(&instance, &tarnwick::SingleInstance::urlReceived, delegate.get(),
                     [app = delegate.get()](const QUrl &url) { app->deliverLink(url); });
    delegate->applicationDidFinishLaunching();

    const int status = QApplication::exec();
    // Every run still going, and whatever a run left running, ends now (SIGKILL follows SIGTERM within a
    // second), and the workers blocked on a run return: the quit never waits on a child, nor leaves one.
    tarnwick::platform::ProcessRunner::endAll(std::chrono::seconds(2));
    // The windows go with the delegate, and their scene graphs hand textures to deferred deletion, which only an
    // event loop runs: run those deletions once more, now that the loop has ended.
    delegate.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
