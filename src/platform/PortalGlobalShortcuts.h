#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace tarnwick::platform {

// Shortcuts the desktop watches in every application, through the desktop portal
// (org.freedesktop.portal.GlobalShortcuts): one session, whose shortcuts are bound with a suggested trigger the
// desktop may offer to the user, and whose Activated and Deactivated signals say when a bound shortcut is pressed
// and let go. The desktop owns the keys: the application never sees them, nor anything typed meanwhile. Main thread
// only.
class PortalGlobalShortcuts : public QObject {
    Q_OBJECT
public:
    static inline const QString interface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

    explicit PortalGlobalShortcuts(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~PortalGlobalShortcuts() override;

    // Whether the session's portal offers global shortcuts (KDE Plasma 5.27, GNOME 48 do; GNOME 43 does not).
    static QCoro::Task<bool> offered(QDBusConnection bus = QDBusConnection::sessionBus());

    // Binds one shortcut under `id` in this object's session (made on first use), suggesting `preferredTrigger`
    // (the freedesktop shortcut form, as "CTRL+SHIFT+D" or "Control_R"). The trigger the desktop describes,
    // which may be empty, or none when the portal refused or did not answer.
    QCoro::Task<std::optional<QString>> bind(QString id, QString description, QString preferredTrigger);
    // Closes the session: no shortcut of it fires any more.
    void close();
    // Whether a session is open: made, and closed neither here nor by the desktop.
    bool isOpen() const { return !session_.isEmpty(); }

signals:
    void activated(const QString &id);
    void deactivated(const QString &id);

private slots:
    void portalActivated(const QDBusMessage &message);
    void portalDeactivated(const QDBusMessage &message);
    void sessionClosed();

private:
    void forget();

    QDBusConnection bus_;
    QString session_;
    quint64 generation_ = 0; // a bind begun before a close must not reopen
};

} // namespace tarnwick::platform
