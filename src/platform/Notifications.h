#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <optional>

class QDBusMessage;
class QDBusServiceWatcher;

namespace tarnwick::platform {

// Local notifications through the desktop's notification server (org.freedesktop.Notifications).
//
// The model is identifier based: every notification has our own string identifier, and posting again
// with the same identifier replaces the one on screen (replaces_id). We keep the registry of delivered
// notifications (identifier <-> the server's id, with the request's category, thread and user info):
// the server's NotificationClosed removes an entry, withdraw() closes one by identifier, and an action
// the user picks comes back as actionInvoked() with our identifier, the action's identifier and the
// user info of the request. A click on the notification itself is the action `defaultActionIdentifier`.
//
// Categories are our own registry too: a category names the action buttons that a notification posted
// with it carries. Signals count only when they come from the current owner of the server's name; the
// registry is emptied when that owner changes (a new server knows nothing of the old ids).
//
// The body is outside data. When the server renders body markup (capability "body-markup", or its
// capabilities are unknown), & < > " and ' are escaped so that nothing in it becomes markup; a server
// that shows plain text gets it as it is. The title is plain text for every server. The subtitle, which
// the protocol does not have, becomes the first line of the body.
//
// Every D-Bus call is asynchronous with the call time-out given at construction.
class Notifications : public QObject {
    Q_OBJECT
public:
    struct Action {
        QString identifier;
        QString title;
    };

    struct Category {
        QString identifier;
        QList<Action> actions;
    };

    enum class Urgency { Low = 0, Normal = 1, Critical = 2 };

    struct Request {
        QString identifier; // ours; the same identifier replaces an earlier notification
        QString title;
        QString subtitle; // shown as the first line of the body
        QString body;
        QString categoryIdentifier; // a registered category adds its action buttons
        QString threadIdentifier;   // kept in the registry for callers that group notifications
        QVariantMap userInfo;       // kept in the registry and handed back with actions
        std::optional<Urgency> urgency;
        QString hintCategory; // the server's category hint ("im.received", ...), sent only when set
        QString imagePath;    // a picture shown with the notification (the "image-path" hint), when set
        QString soundName;    // a sound of the desktop's sound theme played with it (the "sound-name" hint)
    };

    struct Delivered {
        QString identifier;
        uint serverId = 0;
        QString categoryIdentifier;
        QString threadIdentifier;
        QVariantMap userInfo;
    };

    enum class Permission {
        Allowed,     // a notification server owns the name
        Unavailable, // no server is running
    };

    enum class Status {
        Posted,
        Unavailable, // no notification server on the bus
        Failed,      // the server refused or did not answer in time, or the request was not valid
    };

    struct PostResult {
        Status status = Status::Failed;
        uint serverId = 0;
        QString errorText;
        bool ok() const { return status == Status::Posted; }
    };

    static inline const QString defaultActionIdentifier = QStringLiteral("default");
    static inline const QString appName = QStringLiteral("Tarnwick");
    static inline const QString desktopEntry = QStringLiteral("tarnwick");
    // The sound theme's sound for a notification that arrives now: the default sound of an alert.
    static inline const QString defaultSoundName = QStringLiteral("message-new-instant");
    static constexpr std::chrono::milliseconds defaultCallTimeout{5000};

    explicit Notifications(QObject *parent = nullptr);
    Notifications(QDBusConnection bus, std::chrono::milliseconds callTimeout, QObject *parent = nullptr);
    ~Notifications() override;

    // Replaces the set of categories, as registering categories does on other systems.
    void setCategories(QList<Category> categories);
    QList<Category> categories() const;
    std::optional<Category> category(const QString &identifier) const;

    // Allowed when a notification server owns the name now; there is nothing to ask the user.
    QCoro::Task<Permission> permission();

    QCoro::Task<PostResult> post(Request request);
    // Closes the delivered notification with this identifier; false when none is known or the server
    // refused. The entry leaves the registry either way.
    QCoro::Task<bool> withdraw(QString identifier);
    // Closes every delivered notification of ours.
    QCoro::Task<void> withdrawAll();

    QList<Delivered> delivered() const;
    std::optional<Delivered> deliveredNotification(const QString &identifier) const;

    // The text with & < > " ' replaced by entities.
    static QString escapeMarkup(const QString &text);

signals:
    // The user chose an action of a notification of ours (`defaultActionIdentifier` for a click on it).
    void actionInvoked(const QString &identifier, const QString &actionIdentifier, const QVariantMap &userInfo);
    // The server closed a notification of ours (expired, dismissed, ...); reason as the server gave it.
    void closed(const QString &identifier, uint reason);

private slots:
    void handleActionInvoked(const QDBusMessage &message);
    void handleNotificationClosed(const QDBusMessage &message);

private:
    struct Server {
        QString owner; // unique bus name
        std::optional<bool> bodyMarkup;
    };

    QCoro::Task<std::optional<QString>> currentOwner();
    QCoro::Task<bool> rendersBodyMarkup(QString owner);
    void ownerChanged(const QString &newOwner);
    bool fromServer(const QDBusMessage &message) const;
    void forget(const QString &identifier);

    QDBusConnection bus_;
    std::chrono::milliseconds callTimeout_;
    QDBusServiceWatcher *watcher_ = nullptr;
    Server server_;
    QList<Category> categories_;
    QHash<QString, Delivered> delivered_;
    QHash<uint, QString> byServerId_;
};

} // namespace tarnwick::platform
