#include "platform/Workspace.h"

#include "platform/DetachedProcess.h"
#include "platform/ProcessRunner.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace tarnwick::platform {

namespace {

const QString appScheme = QStringLiteral("tarnwick");

bool isLoopbackHost(const QString &host) {
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("::1") ||
           host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

// A scheme is letters, digits, "+", "-" and "." (QUrl checks that), but keep a reason short whatever it holds.
QString schemeForReason(const QString &scheme) {
    return scheme.left(32);
}

// Starts the opener with `url` as its only argument, its output thrown away: openers print the
// address in their error messages, and addresses can carry tokens.
bool launch(const QUrl &url) {
    return DetachedProcess::start({Workspace::opener(), {url.toString(QUrl::FullyEncoded)}, {}});
}

QCoro::Task<Workspace::RevealResult> revealPaths(QStringList paths, std::chrono::milliseconds timeout) {
    QStringList urls;
    QString firstPath;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (path.isEmpty() || !info.isAbsolute() || (!info.exists() && !info.isSymLink())) {
            continue;
        }
        const QString cleanPath = QDir::cleanPath(path);
        if (firstPath.isEmpty()) {
            firstPath = cleanPath;
        }
        urls << QUrl::fromLocalFile(cleanPath).toString(QUrl::FullyEncoded);
    }
    if (urls.isEmpty()) {
        co_return Workspace::RevealResult::Failed;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        message << urls << QString();
        const QDBusPendingCall call = bus.asyncCall(message, static_cast<int>(timeout.count()));
        const QDBusMessage reply = co_await call;
        if (reply.type() == QDBusMessage::ReplyMessage) {
            co_return Workspace::RevealResult::ShownByFileManager;
        }
    }
    const QString folder = QFileInfo(firstPath).absolutePath();
    if (!launch(QUrl::fromLocalFile(folder))) {
        co_return Workspace::RevealResult::Failed;
    }
    co_return Workspace::RevealResult::FolderOpened;
}

} // namespace

QString Workspace::opener() {
    const QString configured = qEnvironmentVariable("TARNWICK_URL_OPENER");
    return configured.isEmpty() ? QStringLiteral("xdg-open") : configured;
}

QString Workspace::refusal(const QUrl &url, OpenPolicy policy) {
    if (url.isEmpty() || !url.isValid()) {
        return QStringLiteral("not a valid URL");
    }
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) {
        return QStringLiteral("the URL has no scheme");
    }
    if (scheme == QLatin1String("https")) {
        return url.host().isEmpty() ? QStringLiteral("an https URL needs a host") : QString();
    }
    if (policy == OpenPolicy::Trusted) {
        if (scheme == appScheme) {
            return {};
        }
        if (scheme == QLatin1String("http")) {
            return isLoopbackHost(url.host()) ? QString()
                                              : QStringLiteral("plain http is allowed only to this machine");
        }
        if (scheme == QLatin1String("file")) {
            const bool local = url.host().isEmpty() || isLoopbackHost(url.host());
            return local && QDir::isAbsolutePath(url.path()) ? QString()
                                                             : QStringLiteral("a file URL must name a local path");
        }
        if (scheme == QLatin1String("mailto")) {
            return {};
        }
        // The desktop's Trash, for the clean-up notice; nothing below it.
        if (scheme == QLatin1String("trash")) {
            return url == QUrl(QStringLiteral("trash:///")) ? QString()
                                                            : QStringLiteral("only the Trash itself may be opened");
        }
    }
    return QStringLiteral("the scheme \"%1\" is not allowed for %2")
        .arg(schemeForReason(scheme),
             policy == OpenPolicy::OutsideData ? QStringLiteral("outside data") : QStringLiteral("this app"));
}

Workspace::OpenResult Workspace::open(const QUrl &url, OpenPolicy policy) const {
    if (QString reason = refusal(url, policy); !reason.isEmpty()) {
        return {false, std::move(reason)};
    }
    if (!launch(url)) {
        return {false, QStringLiteral("could not start the URL opener")};
    }
    return {true, {}};
}

QCoro::Task<Workspace::RevealResult> Workspace::reveal(QString path, std::chrono::milliseconds timeout) const {
    return revealPaths(QStringList{std::move(path)}, timeout);
}

QCoro::Task<Workspace::RevealResult> Workspace::revealAll(QStringList paths, std::chrono::milliseconds timeout) const {
    return revealPaths(std::move(paths), timeout);
}

} // namespace tarnwick::platform
