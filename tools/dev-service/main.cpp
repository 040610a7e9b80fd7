// tarnwick-dev-service: the local stand-in for the Tarnwick service that `make run` points the app at.
#include "DevService.h"

#include "platform/UnixSignalWatcher.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>

// The options are checked first, then the service is built, its log sink and the signal watcher
// are attached, and the event loop runs until something quits it. Status 2 stands for an option
// value that was refused and 1 for a service that could not be built; otherwise the event loop's
// own status is returned.
int main(int argc, char *argv[]) {
    // By default SIGPIPE ends the process when it writes to a socket or pipe whose reader has
    // gone. Ignored, it leaves the write to fail with an error instead.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarnwick-dev-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local stand-in for the Tarnwick service, keeping what it is told in memory, and with\n"
                       "--state in that file too (0600), so that a restart keeps sign-ins, keys, uploads and\n"
                       "submissions. The boards, the inbox and the community library answer small made-up replies.\n"
                       "Control calls: POST /dev/keys/reject or /dev/keys/accept with the key in x-api-key,\n"
                       "POST /dev/keys/reject-all to answer 403 for every key minted so far."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                                  QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption email(QStringLiteral("email"), QStringLiteral("E-mail address of the signed-in user."),
                                   QStringLiteral("address"), QStringLiteral("developer@example.com"));
    const QCommandLineOption unread(QStringLiteral("unread"),
                                    QStringLiteral("Unread notifications until the app marks them read."),
                                    QStringLiteral("count"), QStringLiteral("2"));
    const QCommandLineOption unreadMessages(QStringLiteral("unread-messages"),
                                            QStringLiteral("Unread messages in the newest message thread."),
                                            QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption rotate(QStringLiteral("rotate-refresh-tokens"),
                                    QStringLiteral("Answer each refresh with a new refresh token, retiring the old."));
    const QCommandLineOption state(QStringLiteral("state"),
                                   QStringLiteral("Keep sign-ins, minted keys and uploads in this file between runs."),
                                   QStringLiteral("file"));
    const QCommandLineOption fresh(QStringLiteral("fresh"),
                                   QStringLiteral("Start empty, replacing what the --state file holds."));
    parser.addOptions({port, email, unread, unreadMessages, rotate, state, fresh});
    // This call ends the process itself for --help and for unknown options, so nothing below runs
    // in those cases. It checks no values: they stay text until the conversions below.
    parser.process(app);

    tarnwick::devservice::DevServiceOptions options;
    bool ok = false;
    // The range has to be checked on the wide number, before it is narrowed to quint16: 65536
    // would wrap to 0, which asks for any free port. Text that is no number, or a negative one,
    // leaves ok false.
    const uint portNumber = parser.value(port).toUInt(&ok);
    if (!ok || portNumber > 65535) {
        std::fprintf(stderr, "tarnwick-dev-service: --port must be a number from 0 to 65535\n");
        return 2;
    }
    options.port = quint16(portNumber);
    // A minus sign parses well here: "-1" gives ok true and the value -1, so the sign needs its
    // own test.
    options.unreadNotifications = parser.value(unread).toLongLong(&ok);
    if (!ok || options.unreadNotifications < 0) {
        std::fprintf(stderr, "tarnwick-dev-service: --unread must be a whole number of 0 or more\n");
        return 2;
    }
    options.unreadMessages = parser.value(unreadMessages).toLongLong(&ok);
    if (!ok || options.unreadMessages < 0) {
        std::fprintf(stderr, "tarnwick-dev-service: --unread-messages must be a whole number of 0 or more\n");
        return 2;
    }
    options.email = parser.value(email);
    options.rotateRefreshTokens = parser.isSet(rotate);
    options.stateFile = parser.value(state);
    options.fresh = parser.isSet(fresh);

    // Declared outside the try block so that the service lives on while the event loop runs. Being
    // declared after app, it is also destroyed before it.
    std::unique_ptr<tarnwick::devservice::DevService> service;
    try {
        service = std::make_unique<tarnwick::devservice::DevService>(options);
    } catch (const tarnwick::devservice::StateFileError &failure) {
        // Handlers are tried in order, so this one has to stay ahead of the general one below,
        // which would report a port problem.
        std::fprintf(stderr, "tarnwick-dev-service: %s (--fresh starts empty)\n", failure.what());
        return 1;
    } catch (const std::exception &) {
        std::fprintf(stderr, "tarnwick-dev-service: cannot listen on 127.0.0.1:%u (is the port in use?)\n", portNumber);
        return 1;
    }
    service->setLogSink([](const QString &line) {
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    });

    // These signals end the event loop instead of the process, so main returns normally and the
    // service's destructor runs.
    tarnwick::platform::UnixSignalWatcher watcher({SIGTERM, SIGINT, SIGHUP});
    QObject::connect(&watcher, &tarnwick::platform::UnixSignalWatcher::signalReceived, &app,
                     [](int) { QCoreApplication::quit(); });

    // The address comes from the service rather than from portNumber, since a requested 0 names no
    // real port. The flush matters when stdout is a pipe or a file: the line could otherwise sit
    // in the buffer for as long as exec() runs.
    std::printf("Tarnwick dev service listening on %s\n", service->url().toString().toLocal8Bit().constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}
