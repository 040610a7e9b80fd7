#include "platform/FolderChooser.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileDialog>
#include <QUrl>

namespace tarnwick::platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
// A portal call waits on the user; this only bounds a portal that never answers the call itself.
constexpr int callTimeoutMs = 25000;

} // namespace

FolderChooser::FolderChooser(QDBusConnection sessionBus, QObject *parent) : QObject(parent), bus_(std::move(sessionBus)) {}

FolderChooser::~FolderChooser() {
    stopListening();
    if (dialog_) {
        dialog_->disconnect(this);
        dialog_->deleteLater();
    }
}

bool FolderChooser::choose(const Request &request) {
    if (open_) {
        return false;
    }
    open_ = true;
    if (!bus_.isConnected()) {
        askDialog(request);
        return true;
    }
    // The portal names the request object after our unique name and this token; listening before the call
    // means a quick answer is not lost.
    const QString token = QStringLiteral("tarnwick%1_%2").arg(QCoreApplication::applicationPid()).arg(++requests_);
    QString sender = bus_.baseService();
    sender.remove(0, sender.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
    listen(portalPath + QStringLiteral("/request/") + sender + u'/' + token);

    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("accept_label"), request.acceptLabel},
                        {QStringLiteral("directory"), true},
                        {QStringLiteral("multiple"), request.multiple},
                        {QStringLiteral("modal"), true}};
    if (request.currentFolder) {
        // A byte string with its terminating NUL, as the portal wants paths.
        QByteArray path = request.currentFolder->toUtf8();
        path.append('\0');
        options.insert(QStringLiteral("current_folder"), path);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface,
                                                       QStringLiteral("OpenFile"));
    call << QString() << request.title << options;
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (!open_ || listening_.isEmpty()) {
            return; // answered already
        }
        if (reply.isError()) {
            stopListening();
            askDialog(request);
            return;
        }
        const QString path = reply.value().path();
        if (path != listening_) {
            listen(path);
        }
    });
    return true;
}

void FolderChooser::listen(const QString &path) {
    stopListening();
    listening_ = path;
    bus_.connect(portalService, path, requestInterface, QStringLiteral("Response"), this,
                 SLOT(portalResponded(uint, QVariantMap)));
}

void FolderChooser::stopListening() {
    if (!listening_.isEmpty()) {
        bus_.disconnect(portalService, listening_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(portalResponded(uint, QVariantMap)));
        listening_.clear();
    }
}

void FolderChooser::portalResponded(uint response, const QVariantMap &results) {
    if (!open_) {
        return;
    }
    stopListening();
    QStringList folders;
    if (response == 0) {
        for (const QString &uri : results.value(QStringLiteral("uris")).toStringList()) {
            const QUrl url(uri);
            if (url.isLocalFile()) {
                folders << url.toLocalFile();
            }
        }
    }
    finish(folders);
}

void FolderChooser::askDialog(const Request &request) {
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // No widgets to show a dialog with: answer "nothing chosen", later, like any other answer.
        QMetaObject::invokeMethod(this, [this] { finish({}); }, Qt::QueuedConnection);
        return;
    }
    auto *dialog = new QFileDialog(nullptr, request.title);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
    if (request.currentFolder) {
        dialog->setDirectory(*request.currentFolder);
    }
    dialog_ = dialog;
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        QStringList folders;
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            folders << dialog->selectedFiles().first();
        }
        finish(folders);
    });
    dialog->open();
}

void FolderChooser::finish(const QStringList &folders) {
    if (!open_) {
        return;
    }
    open_ = false;
    emit chosen(folders);
}

} // namespace tarnwick::platform

#include "moc_FolderChooser.cpp"
