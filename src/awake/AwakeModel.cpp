#include "awake/AwakeModel.h"

namespace tarnwick {

AwakeModel::AwakeModel(bool lidAvailable, QObject *parent)
    : QObject(parent)
    , lidAvailable_(lidAvailable) {}

void AwakeModel::setPower(const AwakePower &power) {
    if (power == power_) {
        return;
    }
    power_ = power;
    emit powerChanged();
}

} // namespace tarnwick
