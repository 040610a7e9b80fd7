#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace tarnwick::test {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One request as the server received it, headers in the order they came.
struct RecordedRequest {
    QByteArray method;
    QString path;         // decoded path, without the query
    QByteArray rawTarget; // the request target exactly as sent
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
    // Header names in the order they were sent, lower-cased.
    QList<QByteArray> headerNames() const;
};

struct FakeResponse {
    int status = 200;
    QByteArray reason;  // derived from the status when empty
    HeaderList headers; // Content-Length is added unless given
    QByteArray body;
    std::chrono::milliseconds delay{0};
    bool closeWithoutReply = false; // drop the connection instead of answering
    // Send only this many bytes of the body, then close the connection: the headers still promise the
    // whole body (negative: send it all).
    qsizetype cutBodyAfter = -1;
    // Send the body one byte at a time, this long apart (zero: all at once).
    std::chrono::milliseconds trickle{0};
    // Send the body with "Transfer-Encoding: chunked" in chunks of this many bytes, announcing no length
    // (zero: a plain body with its Content-Length).
    qsizetype chunkSize = 0;

    static FakeResponse json(int status, const QByteArray &body);
    static FakeResponse text(int status, const QByteArray &body);
    static FakeResponse dropConnection();
};

// An HTTP/1.1 server on 127.0.0.1 and a free port for tests. Routes are set per test by method and
// path; every request received is kept for assertions. Unrouted requests get 404. The developer's local
// service (tools/dev-service) is built on it too, on the port it is asked for.
class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    // Listens on `port` of 127.0.0.1 (0: a free one); throws std::runtime_error when it cannot.
    explicit FakeHttpServer(quint16 port, QObject *parent = nullptr);
    ~FakeHttpServer() override;

    QUrl url() const; // http://127.0.0.1:<port>
    quint16 port() const;

    // Replaces any earlier route of the same method and path. A method of "*" matches every method.
    void route(const QByteArray &method, const QString &path, FakeResponse response);
    void route(const QByteArray &method, const QString &path, Handler handler);
    // Answers requests whose path starts with `prefix` (after exact routes failed to match).
    void routePrefix(const QByteArray &method, const QString &prefix, Handler handler);
    void setFallback(Handler handler);

    const QList<RecordedRequest> &requests() const { return requests_; }
    QList<RecordedRequest> requestsTo(const QString &path) const;
    void clearRequests() { requests_.clear(); }
    // Runs the event loop until at least `count` requests arrived or the limit passed.
    bool waitForRequests(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(10));

signals:
    void requestReceived(const tarnwick::test::RecordedRequest &request);

private:
    struct Route {
        QByteArray method;
        QString path;
        bool prefix = false;
        Handler handler;
    };
    void onConnection();
    void onReadable(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const RecordedRequest &request);
    Handler find(const RecordedRequest &request) const;

    QTcpServer server_;
    std::vector<Route> routes_;
    Handler fallback_;
    QList<RecordedRequest> requests_;
};

} // namespace tarnwick::test
