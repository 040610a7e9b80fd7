#include "KitGallerySamples.h"

#include "awake/AwakeMenuModel.h"
#include "awake/AwakeModel.h"
#include "awake/AwakeSettingBinding.h"
#include "awake/AwakeText.h"
#include "disk/DiskQuestion.h"

namespace tarnwick {

KitGallerySamples::KitGallerySamples(QObject *parent)
    : QObject(parent)
    , awake_(new AwakeModel(true, false, this))
    , quiet_(new AwakeMenuModel(this))
    , unmatched_(new AwakeMenuModel(this)) {
    AwakeSettings settings;
    settings.batteryFloor = 25;
    awake_->setSettings(settings);

    auto *quietBinding = new AwakeSettingBinding(this);
    quietBinding->setModel(awake_);
    quietBinding->setField(QStringLiteral("quietMinutes"));
    quiet_->setChoices({qint64(5), qint64(10), qint64(20), qint64(30), qint64(60)},
                       [](const QVariant &choice) { return AwakeText::minutes(choice.toLongLong()); });
    quiet_->setBinding(quietBinding);

    auto *floorBinding = new AwakeSettingBinding(this);
    floorBinding->setModel(awake_);
    floorBinding->setField(QStringLiteral("batteryFloor"));
    unmatched_->setChoices({qint64(10), qint64(20), qint64(30), QVariant()}, [](const QVariant &choice) {
        return choice.isValid() ? QString::number(choice.toLongLong()) + QStringLiteral("%") : QStringLiteral("Never");
    });
    unmatched_->setBinding(floorBinding);
}

QVariant KitGallerySamples::question(const QString &symbol, const QString &title, const QString &message,
                                     const QString &confirm) const {
    return QVariant::fromValue(DiskQuestion(symbol, title, message, confirm, []() -> QCoro::Task<void> { co_return; }));
}

QObject *KitGallerySamples::awakeModel() const {
    return awake_;
}

} // namespace tarnwick
