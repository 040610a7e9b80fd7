/*
 * Accepts connections on the loopback address, cuts the incoming bytes into HTTP requests, records
 * them and answers from registered handlers. Data runs from onConnection() to onReadable(), which
 * parses as many whole requests as have arrived, and on to respond(), which gets a handler from
 * find() and writes what it returns. Unfinished bytes stay on their socket between reads, while
 * the routes, the fallback and the recorded requests are shared by all connections. Reading and
 * delayed writing are driven by Qt signals and timers, so the thread must turn its event loop for
 * a request to be seen.
 */
#include "FakeHttpServer.h"

#include "RunTask.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace tarnwick::test {

namespace {

// Limit on the bytes collected while the blank line that ends the headers has not been found:
// 1048576.
constexpr qsizetype maxHeaderBytes = 1 << 20;

QByteArray reasonFor(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// Per-connection parse state, kept on the socket so a request may arrive in pieces.
struct Pending {
    QByteArray buffer;
};

} // namespace

// An empty result stands for an absent header as well as for one sent with an empty value;
// hasHeader() tells them apart.
QByteArray RecordedRequest::header(const QByteArray &name) const {
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const {
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QList<QByteArray> RecordedRequest::headerNames() const {
    QList<QByteArray> names;
    for (const auto &entry : headers) {
        names.append(entry.first.toLower());
    }
    return names;
}

FakeResponse FakeResponse::json(int status, const QByteArray &body) {
    FakeResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "application/json"}};
    response.body = body;
    return response;
}

FakeResponse FakeResponse::text(int status, const QByteArray &body) {
    FakeResponse response;
    response.status = status;
    response.headers = {{"Content-Type", "text/plain"}};
    response.body = body;
    return response;
}

FakeResponse FakeResponse::dropConnection() {
    FakeResponse response;
    // The status keeps its default of 200 but is not sent: respond() looks at this flag before it
    // builds the status line.
    response.closeWithoutReply = true;
    return response;
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : FakeHttpServer(0, parent) {}

FakeHttpServer::FakeHttpServer(quint16 port, QObject *parent)
    : QObject(parent) {
    // Listening starts in the constructor, so url() and port() hold the real port at once, also
    // when 0 let the system pick one.
    if (!server_.listen(QHostAddress::LocalHost, port)) {
        throw std::runtime_error("FakeHttpServer could not listen on 127.0.0.1");
    }
    connect(&server_, &QTcpServer::newConnection, this, &FakeHttpServer::onConnection);
    fallback_ = [](const RecordedRequest &) { return FakeResponse::json(404, R"({"error":"not found"})"); };
}

FakeHttpServer::~FakeHttpServer() = default;

QUrl FakeHttpServer::url() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

quint16 FakeHttpServer::port() const {
    return server_.serverPort();
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, FakeResponse response) {
    route(method, path, [response](const RecordedRequest &) { return response; });
}

void FakeHttpServer::route(const QByteArray &method, const QString &path, Handler handler) {
    // Only an entry of the same kind, method and path is dropped, so "*" and "GET" on one path
    // stay side by side. The new route goes to the end, which matters because find() takes the
    // first match.
    std::erase_if(routes_, [&](const Route &r) { return !r.prefix && r.method == method && r.path == path; });
    routes_.push_back(Route{method, path, false, std::move(handler)});
}

void FakeHttpServer::routePrefix(const QByteArray &method, const QString &prefix, Handler handler) {
    std::erase_if(routes_, [&](const Route &r) { return r.prefix && r.method == method && r.path == prefix; });
    routes_.push_back(Route{method, prefix, true, std::move(handler)});
}

void FakeHttpServer::setFallback(Handler handler) {
    fallback_ = std::move(handler);
}

QList<RecordedRequest> FakeHttpServer::requestsTo(const QString &path) const {
    QList<RecordedRequest> matching;
    for (const auto &request : requests_) {
        if (request.path == path) {
            matching.append(request);
        }
    }
    return matching;
}

bool FakeHttpServer::waitForRequests(qsizetype count, std::chrono::milliseconds limit) {
    // Counts what is recorded since the last clearRequests(), not since this call: with 2 requests
    // already kept, a count of 3 waits for one more.
    return waitUntil([&] { return requests_.size() >= count; }, limit);
}

// Exact routes are tried before prefixes, each group in the order of registration. The first match
// wins, not the longest prefix: "/a" registered before "/a/b" takes "/a/b/c". The handler is
// returned as a copy, so it may change the routes while it runs.
FakeHttpServer::Handler FakeHttpServer::find(const RecordedRequest &request) const {
    auto matches = [&](const Route &r) { return r.method == "*" || r.method == request.method; };
    for (const auto &r : routes_) {
        if (!r.prefix && matches(r) && r.path == request.path) {
            return r.handler;
        }
    }
    for (const auto &r : routes_) {
        if (r.prefix && matches(r) && request.path.startsWith(r.path)) {
            return r.handler;
        }
    }
    return fallback_;
}

void FakeHttpServer::onConnection() {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Deletion waits for the event loop, so a socket aborted inside onReadable() can still be
        // used until that call returns.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeHttpServer::onReadable(QTcpSocket *socket) {
    // A request may be split at any byte, so each read is joined to the rest the last one left. An
    // incomplete request is parsed again from its start, and nothing is recorded until it is
    // whole.
    QByteArray buffer = socket->property("fakeHttpBuffer").toByteArray() + socket->readAll();
    while (true) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            if (buffer.size() > maxHeaderBytes) {
                socket->abort();
                return;
            }
            break;
        }
        // Splitting at the line feed leaves a carriage return on each line; the trimming below
        // removes it.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        if (requestLine.size() < 3) {
            socket->abort();
            return;
        }
        RecordedRequest request;
        request.method = requestLine[0];
        request.rawTarget = requestLine[1];
        // The target is only a path and query, so a made-up host turns it into a full URL that
        // QUrl can take apart. "/a%20b?x=1" gives the path "/a b" and the query x=1.
        const QUrl target = QUrl::fromEncoded("http://fake" + request.rawTarget);
        request.path = target.path();
        request.query = QUrlQuery(target);
        qsizetype contentLength = 0;
        bool chunked = false;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0) {
                continue;
            }
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
                // A value that is not a number converts to 0, which means no body.
                contentLength = value.toLongLong();
            } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 &&
                       value.toLower().contains("chunked")) {
                chunked = true;
            }
        }
        // The 4 bytes are the blank line itself, so this is where the body begins.
        qsizetype consumed = headerEnd + 4;
        if (chunked) {
            // Walks the chunks without touching the buffer, so running out of data loses nothing.
            // With the body at 0, "4\r\nabcd\r\n0\r\n\r\n" has its first size line end at 1, needs
            // 9 bytes and moves on to 9; the zero chunk then ends the body at 14.
            qsizetype at = consumed;
            bool complete = false;
            QByteArray body;
            while (true) {
                const qsizetype lineEnd = buffer.indexOf("\r\n", at);
                if (lineEnd < 0) {
                    break;
                }
                bool ok = false;
                // The size is hexadecimal and anything after a semicolon is an extension to
                // ignore: "1a;x=y" means 26 bytes.
                const qsizetype size = buffer.mid(at, lineEnd - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
                if (!ok) {
                    socket->abort();
                    return;
                }
                if (buffer.size() < lineEnd + 2 + size + 2) {
                    break;
                }
                body.append(buffer.mid(lineEnd + 2, size));
                at = lineEnd + 2 + size + 2;
                if (size == 0) {
                    complete = true;
                    break;
                }
            }
            if (!complete) {
                break;
            }
            request.body = body;
            consumed = at;
        } else {
            if (buffer.size() < consumed + contentLength) {
                break;
            }
            request.body = buffer.mid(consumed, contentLength);
            consumed += contentLength;
        }
        // The request leaves the buffer and is recorded before it is answered, so a handler that
        // looks at requests() finds its own request there. The loop then goes on with any further
        // request that came in the same read.
        buffer.remove(0, consumed);
        requests_.append(request);
        emit requestReceived(request);
        respond(socket, request);
    }
    socket->setProperty("fakeHttpBuffer", buffer);
}

void FakeHttpServer::respond(QTcpSocket *socket, const RecordedRequest &request) {
    const FakeResponse response = find(request)(request);
    // The answer may be sent after a delay, when the client has gone and the socket is deleted;
    // the guarded pointer is then null.
    QPointer<QTcpSocket> guarded(socket);
    auto send = [guarded, response] {
        if (!guarded) {
            return;
        }
        if (response.closeWithoutReply) {
            guarded->abort();
            return;
        }
        QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                         (response.reason.isEmpty() ? reasonFor(response.status) : response.reason) + "\r\n";
        bool hasLength = false;
        for (const auto &[name, value] : response.headers) {
            out += name + ": " + value + "\r\n";
            hasLength = hasLength || name.compare("Content-Length", Qt::CaseInsensitive) == 0;
        }
        if (response.chunkSize > 0) {
            // A chunked answer returns from this branch, so cutBodyAfter and trickle have no
            // effect on it. A body of 10 bytes with a chunkSize of 4 goes out as chunks of 4, 4
            // and 2, then the zero chunk.
            out += "Transfer-Encoding: chunked\r\n\r\n";
            for (qsizetype at = 0; at < response.body.size(); at += response.chunkSize) {
                const QByteArray chunk = response.body.mid(at, response.chunkSize);
                out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
            }
            guarded->write(out + "0\r\n\r\n");
            guarded->flush();
            return;
        }
        if (!hasLength) {
            // The length is that of the whole body even when it will be cut: 10 bytes with
            // cutBodyAfter 4 announce 10, send 4 and close.
            out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        }
        out += "\r\n";
        const QByteArray body = response.cutBodyAfter >= 0 ? response.body.left(response.cutBodyAfter) : response.body;
        // A limit at or beyond the body's size cuts nothing, and the connection then stays open.
        const bool cut = response.cutBodyAfter >= 0 && response.cutBodyAfter < response.body.size();
        if (response.trickle.count() <= 0) {
            guarded->write(out + body);
            guarded->flush();
            if (cut) {
                guarded->disconnectFromHost();
            }
            return;
        }
        guarded->write(out);
        guarded->flush();
        // As a child of the socket, the timer ends with it if the client leaves midway.
        auto *timer = new QTimer(guarded.data());
        // The count is shared because the lambda's own captures are const.
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, guarded.data(), [guarded, timer, sent, body, cut] {
            // The end is noticed one tick after the last byte, so a 3-byte body takes four ticks.
            if (*sent >= body.size()) {
                timer->stop();
                timer->deleteLater();
                if (cut) {
                    guarded->disconnectFromHost();
                }
                return;
            }
            guarded->write(body.mid((*sent)++, 1));
            guarded->flush();
        });
        timer->start(response.trickle);
    };
    if (response.delay.count() > 0) {
        // With the socket as context, the pending call is dropped when the socket is deleted
        // first.
        QTimer::singleShot(response.delay, socket, send);
    } else {
        send();
    }
}

} // namespace tarnwick::test
