/*
 * Keeps at most one install action and polls for a moment to run it. hold() stores the action and
 * starts the timer, each timeout enters installIfIdle, and both that and an outside caller remove
 * the action through takePendingInstall, which keeps timer, action and log flag in step.
 */
#include "app/UpdateInstallGate.h"

#include "platform/IdleTime.h"
#include "service/DebugLog.h"

#include <exception>

namespace tarnwick {

UpdateInstallGate::UpdateInstallGate(QObject *parent)
    : UpdateInstallGate(Options{}, parent) {}

UpdateInstallGate::UpdateInstallGate(Options options, QObject *parent)
    : QObject(parent)
    , idleSeconds_(std::move(options.idleSeconds))
    , log_(options.log)
    , tickInterval_(options.tickInterval) {
    if (!idleSeconds_) {
        ownIdleTime_ = std::make_unique<platform::IdleTime>();
        platform::IdleTime *idleTime = ownIdleTime_.get();
        // The raw pointer stays valid because the gate owns both the IdleTime and this closure.
        idleSeconds_ = [idleTime] { return idleTime->secondsSinceLastInput(); };
    }
}

UpdateInstallGate::~UpdateInstallGate() = default;

DebugLog &UpdateInstallGate::log() const {
    return log_ != nullptr ? *log_ : DebugLog::shared();
}

void UpdateInstallGate::setIsInterfaceOpen(std::function<bool()> test) {
    isInterfaceOpen_ = std::move(test);
}

bool UpdateInstallGate::isInterfaceOpen() const {
    return isInterfaceOpen_ ? isInterfaceOpen_() : false;
}

void UpdateInstallGate::hold(Action install) {
    if (!install) {
        return;
    }
    pendingInstall_ = std::move(install);
    // A replacement joins the running timer: held at 0 s and replaced at 50 s, the new action
    // still gets its first tick at 60 s.
    if (timer_) {
        return;
    }
    // The timer belongs to the gate, so a tick can never reach a gate that is gone.
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(tickInterval_);
    connect(timer_, &QTimer::timeout, this, &UpdateInstallGate::installIfIdle);
    timer_->start();
}

void UpdateInstallGate::installIfIdle() {
    if (!pendingInstall_) {
        return;
    }
    const std::optional<double> idle = idleSeconds_();
    const bool open = isInterfaceOpen();
    if (!idle) {
        if (!unknownIdleLogged_) {
            unknownIdleLogged_ = true;
            log().log(QStringLiteral("Updater: the time since the last input is unknown, so the held update "
                                     "waits for Check for Updates…"));
        }
        return;
    }
    // With 179.9 s idle the action waits; at 180.0 s with nothing open it runs. Idle time is only
    // sampled on ticks, so the install can come up to one interval after the threshold is reached.
    if (open || *idle < idleThreshold) {
        return;
    }
    // The gate is emptied before the action runs, so the action may itself call hold(), and a
    // failed install is not retried on the next tick.
    Action install = takePendingInstall();
    log().log(QStringLiteral("Updater: installing the held update while you are away"));
    try {
        install();
    } catch (const std::exception &error) {
        log().log(QStringLiteral("Updater: installing the held update failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        log().log(QStringLiteral("Updater: installing the held update failed"));
    }
}

UpdateInstallGate::Action UpdateInstallGate::takePendingInstall() {
    // The timer goes first: a gate never has a timer without an action.
    if (timer_) {
        timer_->stop();
        // Not deleted here: this may run inside the timer's own timeout.
        timer_->deleteLater();
        timer_ = nullptr;
    }
    unknownIdleLogged_ = false;
    Action install = std::move(pendingInstall_);
    // A moved-from std::function has an unspecified value, so it is cleared explicitly;
    // hasPendingInstall() relies on this.
    pendingInstall_ = nullptr;
    return install;
}

} // namespace tarnwick

#include "moc_UpdateInstallGate.cpp"
