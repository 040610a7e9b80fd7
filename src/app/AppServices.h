#pragma once

#include "service/KeychainService.h"

#include <QString>

class QNetworkAccessManager;
class QQmlEngine;

namespace tarnwick {

namespace platform {
class Clock;
class IdleTime;
class Notifications;
class Preferences;
class Workspace;
} // namespace platform

class DebugLog;

// The shared services the app holds for its whole run: every feature is made from these and nothing else of the
// app's own. Each outlives every feature.
struct AppServices {
    platform::Preferences &preferences;
    platform::Clock &clock;
    KeychainService keychain;
    platform::Notifications &notifications;
    // The shared URL session.
    QNetworkAccessManager *network = nullptr;
    DebugLog &log;
    QString home;
    platform::IdleTime &idleTime;
    platform::Workspace &workspace;
    // The engine the app's windows are built on.
    QQmlEngine *qmlEngine = nullptr;
};

} // namespace tarnwick
