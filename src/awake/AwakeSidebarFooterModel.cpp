/*
 * Turns the Awake model's power reading into the footer's texts, bar fraction and colour. The
 * static functions work on a given reading, and the instance getters pass them the current one.
 * Nothing computed is stored: a power or dark mode change emits the one shared signal, and the
 * getters work out their values anew when read.
 */
#include "awake/AwakeSidebarFooterModel.h"

#include "awake/AwakeModel.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/Palette.h"

#include <algorithm>

namespace tarnwick {

AwakeSidebarFooterModel::AwakeSidebarFooterModel(QObject *parent)
    : QObject(parent) {
    connect(&Appearance::shared(), &Appearance::darkChanged, this, &AwakeSidebarFooterModel::changed);
}

QString AwakeSidebarFooterModel::powerText(const AwakePower &power) {
    return power.onPower ? QStringLiteral("On power") : QStringLiteral("On battery");
}

QString AwakeSidebarFooterModel::batteryText(const AwakePower &power) {
    return QString::number(power.battery) + QLatin1Char('%');
}

// A reading of 120 gives 1.0 and -3 gives 0.0, though batteryText shows both numbers unclamped.
double AwakeSidebarFooterModel::fillFraction(const AwakePower &power) {
    return std::clamp(power.battery, 0, 100) / 100.0;
}

bool AwakeSidebarFooterModel::fillIsDanger(const AwakePower &power) {
    // On battery, 20 is danger and 21 is not; on power no level is.
    return power.battery < 21 && !power.onPower;
}

QColor AwakeSidebarFooterModel::fillColor(const AwakePower &power, bool dark) {
    return (fillIsDanger(power) ? Palette::danger : Palette::teal).resolve(dark);
}

QObject *AwakeSidebarFooterModel::modelObject() const {
    return model_.data();
}

void AwakeSidebarFooterModel::setModelObject(QObject *model) {
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_) {
        return;
    }
    // Without this, a replaced model would go on triggering changed here.
    disconnect(powerConnection_);
    model_ = awake;
    if (awake != nullptr) {
        powerConnection_ = connect(awake, &AwakeModel::powerChanged, this, &AwakeSidebarFooterModel::changed);
    }
    emit changed();
}

AwakePower AwakeSidebarFooterModel::power() const {
    return model_ != nullptr ? model_->power() : AwakePower();
}

QColor AwakeSidebarFooterModel::fillColor() const {
    return fillColor(power(), Appearance::shared().dark());
}

} // namespace tarnwick

#include "moc_AwakeSidebarFooterModel.cpp"
