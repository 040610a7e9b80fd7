/*
 * Builds the dictation controller and its panel for the current display session and owns
 * everything they use. In a Wayland session the controller's parts are adapted to desktop portals
 * before the controller takes them; otherwise they work through an X11 keyboard connection.
 * Construction only connects the pieces, and start then sets the controller going.
 */
#include "DictationWiring.h"

#include "DictationController.h"
#include "DictationHUD.h"
#include "dictation/DictationPreferenceKeys.h"
#include "dictation/PortalDictation.h"
#include "platform/DisplaySession.h"
#include "platform/PortalGlobalShortcuts.h"
#include "platform/PortalRemoteDesktop.h"
#include "platform/Preferences.h"
#include "platform/X11Keyboard.h"
#include "ui/kit/Appearance.h"

namespace tarnwick {

DictationWiring::DictationWiring(platform::Preferences &preferences, ActivityMonitor *activity,
                                 const platform::Clock &clock, DebugLog *log, QQmlEngine *engine, QObject *parent)
    : QObject(parent) {
    const bool wayland = platform::DisplaySession::currentKind() == platform::DisplaySession::Kind::wayland;
    if (!wayland) {
        keyboard_ = std::make_unique<platform::X11Keyboard>();
    }
    // In a Wayland session keyboard_ is still empty, so liveParts receives a null keyboard.
    DictationController::Parts parts =
        DictationController::liveParts(preferences, keyboard_.get(), activity, clock, log);
    if (wayland) {
        // Both token callbacks keep this plain pointer, so the preferences must outlive typing_.
        platform::Preferences *store = &preferences;
        const QString restoreTokenKey = PreferenceKeys::dictationTypingRestoreToken.key();
        shortcuts_ = std::make_unique<platform::PortalGlobalShortcuts>();
        typing_ = std::make_unique<platform::PortalRemoteDesktop>(
            QDBusConnection::sessionBus(),
            platform::PortalRemoteDesktop::TokenStore{
                [store, restoreTokenKey] { return store->stringValue(restoreTokenKey).value_or(QString()); },
                [store, restoreTokenKey](const QString &token) {
                    // An empty token removes the key instead of storing an empty value; the reader
                    // above returns an empty string for a missing key.
                    if (token.isEmpty()) {
                        store->remove(restoreTokenKey);
                    } else {
                        store->setValue(restoreTokenKey, token);
                    }
                }});
        hold_ = std::make_unique<PortalHold>();
        // Must run before the parts are moved into the controller below.
        PortalDictation::adapt(parts, {shortcuts_.get(), typing_.get(), hold_.get()}, log);
    }
    controller_ = std::make_unique<DictationController>(preferences, std::move(parts), noticeDuration, log);
    hud_ = std::make_unique<DictationHUD>(controller_.get(), engine);
    Appearance &appearance = Appearance::shared();
    // The signal only tells of later changes, so the current setting is applied once by hand.
    hud_->setReduceMotion(appearance.reduceMotion());
    // With the panel as context object, Qt drops this connection when the panel is destroyed, so
    // the lambda's raw pointer isn't used afterwards.
    connect(&appearance, &Appearance::reduceMotionChanged, hud_.get(),
            [hud = hud_.get(), &appearance] { hud->setReduceMotion(appearance.reduceMotion()); });
}

// The panel and the controller go before the keyboard connection and the portals they use.
DictationWiring::~DictationWiring() {
    // The panel goes first because it was given a plain pointer to the controller.
    hud_.reset();
    controller_.reset();
}

void DictationWiring::start() {
    controller_->start();
}

} // namespace tarnwick

#include "moc_DictationWiring.cpp"
