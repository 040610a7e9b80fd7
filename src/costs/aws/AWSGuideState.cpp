#include "costs/aws/AWSGuideState.h"

#include "setup/SetupGuide.h"

namespace tarnwick {

AWSGuideState::AWSGuideState(Access access, QObject *parent)
    : QObject(parent)
    , access_(std::move(access)) {}

void AWSGuideState::open() {
    connected_ = access_.connected();
    emit changed();
}

void AWSGuideState::setWantsSettings(bool wants) {
    if (wantsSettings_ != wants) {
        wantsSettings_ = wants;
        emit changed();
    }
}

void AWSGuideState::apply(SetupGuide &guide) {
    setWantsSettings(!connected_);
    guide.record(SetupGuide::Outcome::on(connected_ ? QStringLiteral("Connected")
                                                    : QStringLiteral("Settings opens on AWS next")));
}

} // namespace tarnwick

#include "moc_AWSGuideState.cpp"
