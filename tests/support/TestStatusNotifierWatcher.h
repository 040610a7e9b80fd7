#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick::test {

// A StatusNotifierWatcher on the private session bus, on a connection of its own as a desktop's would be.
// It records every RegisterStatusNotifierItem call with its sender, and can refuse them.
class TestStatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    struct Registration {
        QString service; // as the item gave it
        QString sender;  // the unique name of the caller
    };

    explicit TestStatusNotifierWatcher(QObject *parent = nullptr);
    ~TestStatusNotifierWatcher() override;

    // Connects, exports the watcher and takes its name; false when any step fails.
    bool start();
    // Leaves the bus the way a watcher that ends or crashes does: its connection closes.
    void stop();
    bool isRunning() const { return connection_.has_value(); }
    QString uniqueName() const;

    QList<Registration> registrations() const { return registrations_; }
    // Registrations are answered with this D-Bus error while it is set.
    void refuseWith(QString errorName) { refusal_ = std::move(errorName); }

    QStringList registeredItems() const;
    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    Q_SCRIPTABLE void RegisterStatusNotifierItem(const QString &service);
    Q_SCRIPTABLE void RegisterStatusNotifierHost(const QString &service);

signals:
    Q_SCRIPTABLE void StatusNotifierItemRegistered(const QString &service);
    Q_SCRIPTABLE void StatusNotifierHostRegistered();

private:
    std::optional<QDBusConnection> connection_;
    QString connectionName_;
    QList<Registration> registrations_;
    QString refusal_;
};

} // namespace tarnwick::test
