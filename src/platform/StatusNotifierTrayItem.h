#pragma once

#include "platform/TrayItem.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>

class QDBusServiceWatcher;

namespace tarnwick::platform {

class StatusNotifierItemAdaptor;

// The tray item as a StatusNotifierItem that the app exports itself: the object /StatusNotifierItem under
// a name of its own ("org.kde.StatusNotifierItem-<pid>-<n>"), announced to the desktop's
// StatusNotifierWatcher. The icon goes out as pixmaps of every size it has, the title as the item's label
// (shown by hosts that show labels) and in the tooltip.
//
// A watcher that starts later, or starts again after a crash or a restart of the desktop's shell, knows
// nothing of the item: every time the watcher's name gets an owner the item registers again.
class StatusNotifierTrayItem : public TrayItem {
    Q_OBJECT
public:
    static inline const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
    static inline const QString watcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
    static inline const QString itemPath = QStringLiteral("/StatusNotifierItem");
    static inline const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
    static inline const QString defaultId = QStringLiteral("tarnwick");
    static constexpr std::chrono::milliseconds defaultCallTimeout{5000};

    // `id` names the application to the host (stable across runs); `name` is the item's readable title,
    // the application's name when empty.
    explicit StatusNotifierTrayItem(QObject *parent = nullptr);
    StatusNotifierTrayItem(QDBusConnection bus, QString id, QString name, std::chrono::milliseconds callTimeout,
                           QObject *parent = nullptr);
    ~StatusNotifierTrayItem() override;

    // Exports the item and registers it with the watcher (now, if one runs, and whenever one appears).
    void show() override;

    QString id() const { return id_; }
    QString name() const { return name_; }
    QString serviceName() const { return serviceName_; }
    // Whether the item is exported on the bus (show() has succeeded).
    bool isExported() const { return exported_; }
    // Whether the current watcher has accepted the item.
    bool isRegistered() const { return registered_; }

signals:
    // The watcher accepted the registration (again, after each start of a watcher).
    void registeredWithWatcher();
    // The watcher refused the registration or did not answer in time; the item stays exported and tries
    // again when a watcher next appears.
    void registrationFailed(const QString &errorText);
    // The item could not be put on the bus at all (its name or its object path was taken).
    void exportFailed(const QString &errorText);

protected:
    void iconChanged() override;
    void titleChanged() override;
    void toolTipChanged() override;

private:
    void registerWithWatcher();
    void watcherOwnerChanged(const QString &newOwner);

    QDBusConnection bus_;
    QString id_;
    QString name_;
    std::chrono::milliseconds callTimeout_;
    QString serviceName_;
    StatusNotifierItemAdaptor *adaptor_ = nullptr;
    QDBusServiceWatcher *watcher_ = nullptr;
    bool exported_ = false;
    bool registered_ = false;
    // Answers to a registration sent to an earlier watcher are ignored.
    quint64 registration_ = 0;
};

} // namespace tarnwick::platform
