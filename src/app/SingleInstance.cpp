#include "app/SingleInstance.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarnwick {

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray okReply = QByteArrayLiteral("ok\n");
const QByteArray refusedReply = QByteArrayLiteral("refused\n");

// A link in its encoded form, as forward() writes it, is visible ASCII only. QUrl would also read raw bytes past
// ASCII, putting U+FFFD for those that are no UTF-8, and so announce a link other than the one sent.
bool isEncodedForm(const QByteArray &line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

QString userSuffix() {
    return QString::number(::getuid());
}

// A folder only this user can enter: it exists (or is made now) as a real folder, not a link, owned by
// us, with no access for anyone else.
bool isPrivateFolder(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// Whether the path of a socket named `name` in `folder` fits a Unix socket's address.
bool fitsSocketAddress(const QString &folder, const QString &name) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    return path.size() < qsizetype(sizeof(sockaddr_un::sun_path));
}

// Whether a socket named `name` can be made in `folder`: a folder this process may write in (a read-only mount
// or another user's folder cannot take one), and a path that fits a Unix socket's address.
bool canHoldSocket(const QString &folder, const QString &name) {
    return QFileInfo(folder).isDir() && fitsSocketAddress(folder, name) &&
           ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

// The folder of the socket. The listener and the forwarder both ask here, so they meet at the same path: the
// decision rests only on the environment and the folders, never on how a listen went.
QString runtimeFolder(const QString &name) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && canHoldSocket(QDir::cleanPath(runtime), name)) {
        return QDir::cleanPath(runtime);
    }
    // Without a session's runtime folder that can take the socket, one of our own in the shared temporary
    // folder; someone else may have made that name first, so it counts only when it is ours and private. A
    // temporary folder too deep for a socket's address (a long TMPDIR) gives way to the system's /tmp, whose
    // path always fits.
    QStringList temporaries{QDir::tempPath()};
    if (temporaries.constFirst() != QLatin1String("/tmp")) {
        temporaries << QStringLiteral("/tmp");
    }
    for (const QString &temporary : std::as_const(temporaries)) {
        const QString fallback = temporary + QStringLiteral("/tarnwick-runtime-") + userSuffix();
        if (!fitsSocketAddress(fallback, name)) {
            continue;
        }
        ::mkdir(QFile::encodeName(fallback).constData(), 0700);
        return isPrivateFolder(fallback) && canHoldSocket(fallback, name) ? fallback : QString();
    }
    return {};
}

enum class PathState { absent, socket, other };

PathState pathState(const QString &path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return errno == ENOENT ? PathState::absent : PathState::other;
    }
    return S_ISSOCK(info.st_mode) ? PathState::socket : PathState::other;
}

// Whether the process at the other end of `socket` runs as this user (root can reach any socket).
bool peerIsThisUser(const QLocalSocket *socket) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    const int descriptor = static_cast<int>(socket->socketDescriptor());
    return descriptor >= 0 && ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           credentials.uid == ::getuid();
}

int remainingMilliseconds(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<qint64>(left, 0));
}

void printError(const QString &text) {
    std::fprintf(stderr, "tarnwick: %s\n", text.toLocal8Bit().constData());
}

} // namespace

QString SingleInstance::socketName() {
    QString name = QStringLiteral("tarnwick-") + userSuffix();
    if (!qEnvironmentVariableIsEmpty("TARNWICK_HOME")) {
        // A digest, not the path: socket paths are short, and any home gives a name of the same length.
        const QByteArray digest =
            QCryptographicHash::hash(QFile::encodeName(platform::Paths::home()), QCryptographicHash::Sha256);
        name += QLatin1Char('-') + QString::fromLatin1(digest.toHex().left(16));
    }
    return name;
}

QString SingleInstance::socketPath() {
    const QString name = socketName();
    const QString folder = runtimeFolder(name);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

std::optional<QString> SingleInstance::linkArgument(const QStringList &arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(QLatin1String("tarnwick:"), Qt::CaseInsensitive)) {
            return arguments.at(i);
        }
    }
    return std::nullopt;
}

bool SingleInstance::isAcceptable(const QUrl &url) {
    return url.isValid() && url.scheme() == QLatin1String("tarnwick") &&
           url.toEncoded(QUrl::FullyEncoded).size() <= maxURLBytes;
}

SingleInstance::ForwardResult SingleInstance::forward(const QString &link, QString *errorText,
                                                      std::chrono::milliseconds timeout) {
    auto fail = [errorText](ForwardResult result, const QString &text) {
        if (errorText != nullptr) {
            *errorText = text;
        }
        return result;
    };
    if (link.size() > maxURLBytes) {
        return fail(ForwardResult::invalid, QStringLiteral("the link is too long"));
    }
    const QUrl url(link);
    if (!isAcceptable(url)) {
        return fail(ForwardResult::invalid, QStringLiteral("not a tarnwick:// link"));
    }
    const QString path = socketPath();
    if (path.isEmpty()) {
        return fail(ForwardResult::noInstance, QStringLiteral("there is no private runtime folder"));
    }
    const auto deadline = Clock::now() + timeout;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(remainingMilliseconds(deadline))) {
        const QLocalSocket::LocalSocketError error = socket.error();
        if (error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError) {
            return fail(ForwardResult::noInstance, QStringLiteral("nothing listens on the app's socket"));
        }
        return fail(ForwardResult::failed, socket.errorString());
    }
    socket.write(url.toEncoded(QUrl::FullyEncoded) + '\n');
    socket.flush();
    while (!socket.canReadLine()) {
        if (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0) {
            return fail(ForwardResult::failed, QStringLiteral("the running app closed the connection"));
        }
        if (!socket.waitForReadyRead(remainingMilliseconds(deadline))) {
            if (socket.canReadLine()) {
                break;
            }
            return fail(ForwardResult::failed, socket.error() == QLocalSocket::SocketTimeoutError
                                                   ? QStringLiteral("the running app did not answer in time")
                                                   : socket.errorString());
        }
    }
    const QByteArray reply = socket.readLine(64);
    socket.disconnectFromServer();
    if (reply == okReply) {
        return ForwardResult::delivered;
    }
    if (reply == refusedReply) {
        return fail(ForwardResult::refused, QStringLiteral("the running app refused the link"));
    }
    return fail(ForwardResult::failed, QStringLiteral("the running app gave an unexpected answer"));
}

int SingleInstance::runForwarder(const QString &link) {
    QString errorText;
    switch (forward(link, &errorText)) {
    case ForwardResult::delivered:
        return 0;
    case ForwardResult::noInstance:
        printError(QStringLiteral("Tarnwick is not running. Start Tarnwick, then open the link again."));
        return 1;
    case ForwardResult::invalid:
        printError(
            QStringLiteral("Not a Tarnwick link (%1); only tarnwick:// links are handed to the app.").arg(errorText));
        return 2;
    case ForwardResult::refused:
        printError(QStringLiteral("The running Tarnwick did not take the link."));
        return 1;
    case ForwardResult::failed:
        printError(QStringLiteral("The link could not be handed to the running Tarnwick: %1.").arg(errorText));
        return 1;
    }
    return 1;
}

SingleInstance::SingleInstance(QObject *parent)
    : QObject(parent) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(maxConnections);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance() {
    // Closing removes the socket file, so the next start finds no stale one.
    server_.close();
}

SingleInstance::ListenResult SingleInstance::listen(QString *errorText) {
    auto fail = [errorText](ListenResult result, const QString &text) {
        if (errorText != nullptr) {
            *errorText = text;
        }
        return result;
    };
    if (server_.isListening()) {
        return ListenResult::listening;
    }
    path_ = socketPath();
    if (path_.isEmpty()) {
        return fail(ListenResult::failed, QStringLiteral("there is no private runtime folder for the app's socket"));
    }
    // Listening replaces whatever is at the path, so anything that is not a socket is left alone.
    const PathState state = pathState(path_);
    if (state == PathState::other) {
        return fail(ListenResult::failed, QStringLiteral("something other than a socket is in the way at ") + path_);
    }
    if (state == PathState::socket) {
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (probe.waitForConnected(1000)) {
            probe.abort();
            return fail(ListenResult::otherInstanceRunning, QStringLiteral("another Tarnwick is running"));
        }
        // Left behind by an instance that died.
        QLocalServer::removeServer(path_);
    }
    if (!server_.listen(path_)) {
        return fail(ListenResult::failed, server_.errorString());
    }
    ::chmod(QFile::encodeName(path_).constData(), 0600);
    return ListenResult::listening;
}

void SingleInstance::onNewConnection() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (connections_ >= maxConnections || !peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++connections_;
        connect(socket, &QObject::destroyed, this, [this] { --connections_; });
        // A line longer than a link may be fills the buffer without ever ending: refused below.
        socket->setReadBufferSize(maxURLBytes + 2);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
        QTimer::singleShot(defaultTimeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        onReadable(socket);
    }
}

void SingleInstance::onReadable(QLocalSocket *socket) {
    if (socket->property("answered").toBool()) {
        return;
    }
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxURLBytes) {
            socket->setProperty("answered", true);
            socket->write(refusedReply);
            socket->disconnectFromServer();
        }
        return;
    }
    // The read buffer holds at most maxURLBytes + 2 bytes, so the whole line is here. A line cut short by a
    // read limit would lose its last byte to the chop and pass as a shorter link: only a line that ends in
    // its "\n" within the cap is taken.
    QByteArray line = socket->readLine();
    socket->setProperty("answered", true);
    const bool whole = line.endsWith('\n');
    line.chop(1);
    const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
    const bool accepted = whole && line.size() <= maxURLBytes && isEncodedForm(line) && isAcceptable(url);
    socket->write(accepted ? okReply : refusedReply);
    socket->disconnectFromServer();
    if (accepted) {
        emit urlReceived(url);
    }
}

} // namespace tarnwick

#include "moc_SingleInstance.cpp"
