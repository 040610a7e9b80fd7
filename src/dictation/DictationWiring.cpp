#include "DictationWiring.h"

#include "DictationController.h"
#include "DictationHUD.h"
#include "platform/X11Keyboard.h"
#include "ui/kit/Appearance.h"

namespace tarnwick {

DictationWiring::DictationWiring(platform::Preferences &preferences, ActivityMonitor *activity,
                                 const platform::Clock &clock, DebugLog *log, QQmlEngine *engine, QObject *parent)
    : QObject(parent)
    , keyboard_(std::make_unique<platform::X11Keyboard>()) {
    controller_ = std::make_unique<DictationController>(
        preferences, DictationController::liveParts(preferences, keyboard_.get(), activity, clock, log), noticeDuration,
        log);
    hud_ = std::make_unique<DictationHUD>(controller_.get(), engine);
    Appearance &appearance = Appearance::shared();
    hud_->setReduceMotion(appearance.reduceMotion());
    connect(&appearance, &Appearance::reduceMotionChanged, hud_.get(),
            [hud = hud_.get(), &appearance] { hud->setReduceMotion(appearance.reduceMotion()); });
}

// The panel and the controller go before the keyboard connection they use.
DictationWiring::~DictationWiring() {
    hud_.reset();
    controller_.reset();
}

void DictationWiring::start() {
    controller_->start();
}

} // namespace tarnwick
