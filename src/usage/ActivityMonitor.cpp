#include "usage/ActivityMonitor.h"

#include "platform/IdleTime.h"

#include <QMetaObject>

namespace tarnwick {

namespace {

const QString loginService = QStringLiteral("org.freedesktop.login1");
const QString loginPath = QStringLiteral("/org/freedesktop/login1");
const QString loginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString prepareForSleepSignal = QStringLiteral("PrepareForSleep");

} // namespace

ActivityMonitor::ActivityMonitor(double idleThreshold, platform::IdleTime &idleTime, QObject *parent)
    : QObject(parent)
    , idleThreshold_(idleThreshold)
    , idleTime_(idleTime) {}

ActivityMonitor::ActivityMonitor(double idleThreshold, platform::IdleTime &idleTime, QDBusConnection systemBus,
                                 QObject *parent)
    : QObject(parent)
    , idleThreshold_(idleThreshold)
    , idleTime_(idleTime)
    , bus_(std::move(systemBus)) {}

ActivityMonitor::~ActivityMonitor() {
    stop();
}

bool ActivityMonitor::hasBeenIdleFor(double seconds) const {
    const std::optional<double> idle = idleTime_.secondsSinceLastInput();
    return idle.has_value() && *idle >= seconds;
}

void ActivityMonitor::start() {
    stop();
    if (!bus_) {
        bus_ = QDBusConnection::systemBus();
    }
    // With no bus this returns false and nothing is heard: never asleep.
    bus_->connect(loginService, loginPath, loginManager, prepareForSleepSignal, this, SLOT(prepareForSleep(bool)));
    started_ = true;
}

void ActivityMonitor::stop() {
    if (!started_) {
        return;
    }
    bus_->disconnect(loginService, loginPath, loginManager, prepareForSleepSignal, this, SLOT(prepareForSleep(bool)));
    started_ = false;
}

void ActivityMonitor::prepareForSleep(bool goingToSleep) {
    // Observers hear of it in a later turn, never from inside the delivery of the bus signal. A monitor
    // gone by then drops the call with its queued event.
    QMetaObject::invokeMethod(
        this, [this, goingToSleep] { setSleeping(goingToSleep); }, Qt::QueuedConnection);
}

void ActivityMonitor::setSleeping(bool sleeping) {
    isSleeping_ = sleeping;
    emit isSleepingChanged(sleeping);
}

} // namespace tarnwick

#include "moc_ActivityMonitor.cpp"
