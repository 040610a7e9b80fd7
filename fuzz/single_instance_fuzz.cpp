// The single-instance socket's message: a line handed over by a second tarnwick process, answered by the
// running one (links tarnwick_fuzz_core). The input is sent as the line (a line feed added when it has none).
// Properties: the answer is "ok\n" exactly when the line is within the length limit, visible ASCII (a link's
// encoded form) and an acceptable link, else "refused\n"; a taken link is announced once, as the URL the line
// encodes. A line taken is a URI of the "tarnwick" scheme by RFC 3986's own grammar, as a reader written here from
// it reads it (UriReader.h), and a line that is one, within the limit and naming its host as RFC 1123 writes
// host names (as every link the app is sent does), is taken.
#include "FuzzSupport.h"
#include "UriReader.h"

#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QUrl>

#include <algorithm>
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

// No host, or a host name as RFC 1123 writes one: labels of up to 63 letters, digits and hyphens, with no hyphen
// at either end, and none of them an IDNA label ("xn--"), which QUrl decodes and may refuse.
bool plainHost(const fuzz::UriParts &uri) {
    if (!uri.host || uri.host->empty()) {
        return true;
    }
    std::string_view rest = *uri.host;
    while (true) {
        const std::size_t dot = rest.find('.');
        const std::string_view label = rest.substr(0, dot);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-' ||
            fuzz::asciiLower(label.substr(0, 4)) == "xn--") {
            return false;
        }
        for (const char c : label) {
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) {
                return false;
            }
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        rest.remove_prefix(dot + 1);
    }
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
    const bool encodedForm = std::all_of(line.begin(), line.end(), [](char c) { return c > ' ' && c <= '~'; });
    const bool acceptable =
        line.size() <= SingleInstance::maxURLBytes && encodedForm && SingleInstance::isAcceptable(url);
    fuzz::check(answer == (acceptable ? "ok\n" : "refused\n"), "the answer does not follow the link's check");
    fuzz::check(running.received == (acceptable ? QList<QUrl>{url} : QList<QUrl>{}),
                "the announced links do not match the answer");

    const std::optional<fuzz::UriParts> uri = fuzz::readUri(std::string_view(line.data(), line.size()));
    const bool tarnwickUri = uri && fuzz::asciiLower(uri->scheme) == "tarnwick";
    if (acceptable) {
        fuzz::check(tarnwickUri, "a line that is no tarnwick URI was taken");
    }
    if (tarnwickUri && line.size() <= SingleInstance::maxURLBytes && plainHost(*uri)) {
        fuzz::check(acceptable, "a tarnwick URI within the limit was refused");
    }
    return 0;
}
