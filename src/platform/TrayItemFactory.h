#pragma once

#include "platform/TrayItem.h"

#include <QCoroTask>
#include <QDBusConnection>

#include <chrono>
#include <memory>

namespace tarnwick::platform {

// Chooses how the tray item reaches the desktop: as a StatusNotifierItem when a StatusNotifierWatcher owns
// its name on the session bus, through Qt's tray icon otherwise (also when the bus does not answer).
class TrayItemFactory {
public:
    enum class Kind { StatusNotifier, SystemTray };

    static constexpr std::chrono::milliseconds defaultCallTimeout{5000};

    static QCoro::Task<Kind> choose(QDBusConnection bus, std::chrono::milliseconds timeout = defaultCallTimeout);
    // An item of that kind, not shown yet; a StatusNotifier item on `bus`.
    static std::unique_ptr<TrayItem> make(Kind kind, QDBusConnection bus);
    static QCoro::Task<std::unique_ptr<TrayItem>> create(QDBusConnection bus,
                                                         std::chrono::milliseconds timeout = defaultCallTimeout);
};

} // namespace tarnwick::platform
