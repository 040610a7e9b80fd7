/*
 * Keeps the step's choices as a copy of its own: the setters change only that copy, and keep-awake
 * sees nothing of it until apply() passes it to access_.set.
 */
#include "awake/AwakeGuideState.h"

#include "setup/SetupGuide.h"

namespace tarnwick {

AwakeGuideState::AwakeGuideState(Access access, QObject *parent)
    : QObject(parent)
    , access_(std::move(access)) {}

void AwakeGuideState::open() {
    quietMinutes_ = access_.quietMinutes();
    available_ = access_.available();
    otherApps_ = access_.otherApps();
    emit changed();
}

void AwakeGuideState::setOn(bool on) {
    // Signals real changes only, so a view that writes the same value back in answer to changed()
    // starts no loop.
    if (on_ != on) {
        on_ = on;
        emit changed();
    }
}

void AwakeGuideState::setQuietMinutes(int minutes) {
    if (quietMinutes_ != minutes) {
        quietMinutes_ = minutes;
        emit changed();
    }
}

bool AwakeGuideState::turnsOn() const {
    return on_ && access_.enabled && !access_.enabled();
}

void AwakeGuideState::apply(SetupGuide &guide) {
    // Compares with the settings as they are now, not as open() found them; the outcome is
    // recorded even when nothing needs storing.
    if (on_ != access_.enabled() || quietMinutes_ != access_.quietMinutes()) {
        access_.set(on_, quietMinutes_);
    }
    guide.record(on_ ? SetupGuide::Outcome::on(QStringLiteral("While agents work, then ") +
                                               QString::number(quietMinutes_) + QStringLiteral(" minutes"))
                     : SetupGuide::Outcome::off(QStringLiteral("Off")));
}

} // namespace tarnwick

#include "moc_AwakeGuideState.cpp"
