/*
 * Holds the alerts step's switch and last known permission, and emits changed() so the screen can
 * follow them. Switch edits stay in memory until apply() stores them and records the outcome in
 * the guide. Permission reads are coroutines, so each checks its QPointers after a suspension
 * before touching the state or the guide again.
 */
#include "quota/AlertsGuideState.h"

#include "service/FireAndForget.h"
#include "setup/SetupGuide.h"

#include <QPointer>

namespace tarnwick {

AlertsGuideState::AlertsGuideState(Access access, QObject *parent)
    : QObject(parent)
    , access_(std::move(access)) {}

// Drops a switch edit that was never applied, and emits even when the value stays the same.
void AlertsGuideState::open() {
    on_ = access_.enabled();
    emit changed();
}

void AlertsGuideState::setOn(bool on) {
    if (on_ != on) {
        on_ = on;
        emit changed();
    }
}

void AlertsGuideState::setPermission(Permission permission) {
    if (permission_ != permission) {
        permission_ = permission;
        emit changed();
    }
}

void AlertsGuideState::prefetchPermission() {
    // Only an empty optional starts a read; notAsked already counts as known.
    if (!permission_) {
        refreshPermission();
    }
}

void AlertsGuideState::refreshPermission() {
    if (access_.permission) {
        fireAndForget(readPermission());
    }
}

QCoro::Task<void> AlertsGuideState::readPermission() {
    const QPointer<AlertsGuideState> self(this);
    const Permission permission = co_await access_.permission();
    if (self) {
        setPermission(permission);
    }
}

QCoro::Task<void> AlertsGuideState::apply(SetupGuide *guide) {
    const QPointer<AlertsGuideState> self(this);
    const QPointer<SetupGuide> shown(guide);
    if (on_ != access_.enabled()) {
        access_.setEnabled(on_);
    }
    if (!on_) {
        shown->record(SetupGuide::Outcome::off(QStringLiteral("Off")));
        co_return;
    }
    const Permission first = co_await access_.permission();
    if (!self || !shown) {
        co_return;
    }
    // A denied or unavailable answer skips the request and goes straight to the second read.
    if (first == Permission::notAsked) {
        co_await access_.requestPermission();
        if (!self || !shown) {
            co_return;
        }
    }
    // The request returns no answer, so it is read again: notAsked before and allowed now records
    // On.
    const Permission answer = co_await access_.permission();
    if (!self || !shown) {
        co_return;
    }
    // Set even when unchanged, as the guide did: the screen redraws on the answer.
    permission_ = answer;
    emit changed();
    switch (answer) {
    case Permission::denied:
        shown->record(SetupGuide::Outcome::failed(deniedText));
        break;
    case Permission::unavailable:
        // Without a notification server no alert can appear, whatever the switch says.
        shown->record(SetupGuide::Outcome::failed(unavailableText));
        break;
    case Permission::allowed:
    // Still unanswered counts as on, and asks() stays true.
    case Permission::notAsked:
        shown->record(SetupGuide::Outcome::on(QStringLiteral("On")));
        break;
    }
}

} // namespace tarnwick

#include "moc_AlertsGuideState.cpp"
