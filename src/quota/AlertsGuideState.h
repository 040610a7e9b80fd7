#pragma once

#include "quota/PaceNotifier.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace tarnwick {

class SetupGuide;

// The choices of the setup guide's usage cap alerts step and what it reads and changes of the alerts: the switch
// starts at the stored setting as the guide opens; the notification permission is read as the guide reaches the
// step (while it is not known), again whenever the screen asks, and after the step's button asked for it. Main
// thread only.
class AlertsGuideState : public QObject {
    Q_OBJECT

public:
    using Permission = PaceNotifier::Permission;

    // What the step reads and changes of the alerts.
    struct Access {
        std::function<bool()> enabled;
        std::function<void(bool)> setEnabled;
        std::function<QCoro::Task<Permission>()> permission;
        std::function<QCoro::Task<void>()> requestPermission;
    };

    static inline const QString deniedText =
        QStringLiteral("On, but notifications are off for Tarnwick in the desktop's notification settings");
    static inline const QString unavailableText =
        QStringLiteral("On, but notifications aren't available: no notification server is running.");

    explicit AlertsGuideState(Access access, QObject *parent = nullptr);

    // The guide opens: reads the stored switch.
    void open();

    const Access &access() const { return access_; }
    bool on() const { return on_; }
    void setOn(bool on);
    const std::optional<Permission> &permission() const { return permission_; }
    void setPermission(Permission permission);

    // Reads the permission unless it is known already (the guide has reached the step).
    void prefetchPermission();
    // Reads the permission again (the screen shows while the app becomes active).
    void refreshPermission();
    // The primary button turns the alerts on and asks for the permission first.
    bool asks() const { return on_ && permission_ == Permission::notAsked; }
    // Stores the switch when it changed; switched on, asks for the permission where it was never asked and records
    // what the answer allows.
    QCoro::Task<void> apply(SetupGuide *guide);

signals:
    void changed();

private:
    QCoro::Task<void> readPermission();

    Access access_;
    bool on_ = false;
    std::optional<Permission> permission_;
};

} // namespace tarnwick
