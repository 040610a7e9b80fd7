// The single-instance socket's message: a line handed over by a second tarnwick process, answered by the
// running one (links tarnwick_fuzz_core). The input is sent as the line (a line feed added when it has none).
// Properties: the answer is "ok\n" exactly when the line is within the length limit and an acceptable link,
// else "refused\n"; a taken link is announced once, as the URL the line encodes.
#include "FuzzSupport.h"

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QUrl>

#include <memory>

using namespace tarnwick;

namespace {

struct Server {
    SingleInstance instance;
    QList<QUrl> received;

    Server() {
        QObject::connect(&instance, &SingleInstance::urlReceived, [this](const QUrl &url) { received.append(url); });
        QString error;
        fuzz::check(instance.listen(&error) == SingleInstance::ListenResult::listening, error.toStdString());
    }
};

Server &server() {
    static const bool ready = [] {
        const QString runtime = fuzz::home() + QStringLiteral("/runtime");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        return true;
    }();
    (void)ready;
    static Server running;
    return running;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    Server &running = server();
    running.received.clear();
    QByteArray message = fuzz::bytes(data, size);
    if (!message.contains('\n')) {
        message += '\n';
    }
    const QByteArray line = message.left(message.indexOf('\n'));

    QLocalSocket client;
    client.connectToServer(running.instance.serverPath());
    fuzz::check(client.waitForConnected(5000), "the running instance could not be reached");
    client.write(message);
    client.flush();
    QByteArray answer;
    for (int round = 0; round < 100000 && !answer.endsWith('\n'); ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (client.waitForReadyRead(1)) {
            answer += client.readAll();
        }
        if (client.state() == QLocalSocket::UnconnectedState) {
            answer += client.readAll();
            break;
        }
    }
    // The next input must find a free connection: wait for this one to be closed on the listener's side,
    // rather than for some time, which a loaded machine may not keep.
    client.disconnectFromServer();
    for (int round = 0; round < 100000 && running.instance.openConnections() > 0; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    fuzz::check(running.instance.openConnections() == 0, "the listener kept a connection open");
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    const bool acceptable = line.size() <= SingleInstance::maxURLBytes && SingleInstance::isAcceptable(url);
    fuzz::check(answer == (acceptable ? "ok\n" : "refused\n"), "the answer does not follow the link's check");
    fuzz::check(running.received == (acceptable ? QList<QUrl>{url} : QList<QUrl>{}),
                "the announced links do not match the answer");
    return 0;
}
