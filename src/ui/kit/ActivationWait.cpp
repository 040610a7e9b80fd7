#include "ui/kit/ActivationWait.h"

namespace tarnwick {

ActivationWait::ActivationWait(QObject *parent)
    : QObject(parent) {
    fallbackTimer_.setSingleShot(true);
    connect(&fallbackTimer_, &QTimer::timeout, this, &ActivationWait::end);
}

ActivationWait::~ActivationWait() = default;

void ActivationWait::start() {
    waiting_ = true;
    fallbackTimer_.start(fallback_);
}

void ActivationWait::cancel() {
    waiting_ = false;
    fallbackTimer_.stop();
}

void ActivationWait::windowActivated() {
    end();
}

void ActivationWait::end() {
    if (!waiting_) {
        return;
    }
    cancel();
    emit due();
}

} // namespace tarnwick

#include "moc_ActivationWait.cpp"
