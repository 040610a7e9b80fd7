#pragma once

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <optional>

class QLocalSocket;

namespace tarnwick {

// One running Tarnwick per user and home, and the road by which "tarnwick://" links reach it.
//
// The running app listens on a local socket, "tarnwick-<uid>" in the user's runtime folder ($XDG_RUNTIME_DIR),
// reachable by this user only. Without a runtime folder, or where it cannot hold the socket (not a folder, not
// writable, as on a read-only mount, or so deep that the socket's path is too long for a Unix socket), the socket
// goes in a private folder of ours under the temporary folder instead. The choice rests on the environment and the
// folders alone, never on how a listen went, so a second instance and the forwarder look where the running app
// listens. When the desktop opens a "tarnwick://" link (the sign-in's callback), it starts a second tarnwick with
// the link as its argument; that process forwards the link over the socket and exits. The running app checks it
// again and announces it with urlReceived().
//
// A run in a home of its own (TARNWICK_HOME: development, tests) uses a socket of its own,
// "tarnwick-<uid>-<home digest>", so it neither finds nor blocks the user's own Tarnwick. Links reach it
// only from a forwarder started with the same TARNWICK_HOME (the desktop's handler runs without one).
//
// The exchange is one line each way: the link in its encoded form (visible ASCII only) and "\n"; then "ok\n" or
// "refused\n".
// Only valid URLs of the "tarnwick" scheme up to maxURLBytes are taken; links are never printed or
// logged (they carry sign-in codes and tokens).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maxURLBytes = 8192;
    static constexpr int maxConnections = 8;
    static constexpr std::chrono::milliseconds defaultTimeout{std::chrono::seconds(5)};

    enum class ListenResult {
        listening,            // this process is the running instance now
        otherInstanceRunning, // another process of this user already listens
        failed,               // no socket could be set up (see the error text)
    };

    enum class ForwardResult {
        delivered,  // the running instance took the link
        noInstance, // nobody listens
        refused,    // the running instance would not take it
        invalid,    // not a link this app takes; nothing was sent
        failed,     // the exchange broke off or timed out
    };

    // The socket's path; empty when neither the runtime folder nor a private one of ours can hold it.
    static QString socketPath();
    // The socket's name in the runtime folder: "tarnwick-<uid>", followed by "-" and the first 16 hex
    // digits of the SHA-256 of the home folder when TARNWICK_HOME sets one.
    static QString socketName();

    // The first argument that is meant as a link for the app ("tarnwick:" in any case), if any.
    static std::optional<QString> linkArgument(const QStringList &arguments);
    // A valid URL of the "tarnwick" scheme, no longer than maxURLBytes encoded.
    static bool isAcceptable(const QUrl &url);

    // Sends `link` to the running instance, waiting at most `timeout` for each step. Blocks: meant for
    // the short-lived forwarding process, which has nothing else to do.
    static ForwardResult forward(const QString &link, QString *errorText = nullptr,
                                 std::chrono::milliseconds timeout = defaultTimeout);
    // The whole forwarding process: forward(), a clear line on stderr when it did not work, and the exit
    // status (0 when delivered).
    static int runForwarder(const QString &link);

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // Starts listening. A socket left behind by an instance that died is replaced.
    ListenResult listen(QString *errorText = nullptr);
    bool isListening() const { return server_.isListening(); }
    QString serverPath() const { return server_.fullServerName(); }
    // Connections taken and not yet closed (each ends with its answer, or at the time-out).
    int openConnections() const { return connections_; }

signals:
    // A link another tarnwick process handed over, already checked with isAcceptable().
    void urlReceived(const QUrl &url);

private:
    void onNewConnection();
    void onReadable(QLocalSocket *socket);

    QLocalServer server_;
    QString path_;
    int connections_ = 0;
};

} // namespace tarnwick
