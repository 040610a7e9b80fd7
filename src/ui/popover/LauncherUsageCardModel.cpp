#include "ui/popover/LauncherUsageCardModel.h"

namespace tarnwick {

LauncherUsageCardModel::LauncherUsageCardModel(QObject *parent)
    : QObject(parent) {}

void LauncherUsageCardModel::setInputs(std::optional<AnthropicQuotaState>, std::optional<SevenDayBurn>, QDateTime,
                                       ResetText) {
    emit changed();
}

} // namespace tarnwick
