#pragma once

#include "app/AppFeatures.h"
#include "app/AppServices.h"
#include "app/FeatureLinks.h"
#include "app/FeatureSettings.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace tarnwick {

namespace platform {
class SystemLog;
} // namespace platform

class ActivityMonitor;
class AuthService;
class ClientPolicyService;
class ConfirmationPrompt;
class LiveActivityWatcher;
class PaceNotifier;
class PollingService;
class SettingsRouter;
class ShellPlace;

// What a feature of the list may be made with: the shared services, the app-wide services some features take,
// what the app's environment sets for particular features, and the features made before it. A feature's factory
// names what it takes from here, so its dependencies show in one place of its own. Everything here outlives
// every feature.
struct FeatureContext {
    const AppServices &services;
    // The service sign-in.
    AuthService &auth;
    // Routes the answers to notifications and asks for the permission to post them.
    PaceNotifier &pace;
    PollingService &polling;
    SettingsRouter &settingsRouter;
    ActivityMonitor &activity;
    LiveActivityWatcher &liveActivity;
    ClientPolicyService &clientPolicy;
    // Where the notifications the app posts are recorded.
    platform::SystemLog &notificationsLog;
    // Asks the user to confirm.
    ConfirmationPrompt &prompt;
    // The app's source operations: minting a key for a source type and putting it in place (may fail), and
    // disconnecting one. Both do nothing once the app is gone.
    std::function<QCoro::Task<void>(QString type)> addSource;
    std::function<void(QString type)> disconnectSource;
    // Shows the shell window on a place; nothing once the app is gone.
    std::function<void(const ShellPlace &place)> showPlace;

    // What the app's environment sets for particular features, each under a type of the feature's own; a feature
    // that finds none of its own does as the app does by itself.
    const FeatureSettings &settings;

    // The features made so far, in list order.
    const AppFeatures &made;
    // The parts the features offer one another and the app's flows: a feature offers its own as it is made, and
    // finds those of the features made before it (any may be missing, as its feature may be left out).
    FeatureLinks &links;
};

} // namespace tarnwick
