#pragma once

#include "app/StatusItemState.h"

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tarnwick {

namespace platform {
class TrayItem;
}

class AppDelegate;

// The desktop's tray item: shown once at launch (a StatusNotifierItem where the desktop hosts them, else Qt's tray
// icon), its clicks routed to the status bar, and its icon, title and tooltip drawn from the status bar and its
// neighbours as they change. Main thread only; owned by the delegate it reaches.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(AppDelegate &app);
    ~TrayIcon() override;

    QCoro::Task<void> show();
    // What the item is drawn from, read from the status bar and its neighbours now.
    StatusItemState state() const;
    void draw();
    // The item once shown (none before).
    platform::TrayItem *item() const { return item_.get(); }

private:
    AppDelegate &app_;
    std::unique_ptr<platform::TrayItem> item_;
};

} // namespace tarnwick
