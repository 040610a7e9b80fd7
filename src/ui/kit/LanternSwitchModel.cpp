/*
 * Stores the options and selection and works out the selected index at each read, so the two can
 * be set in either order.
 */
#include "LanternSwitchModel.h"

#include <QVariantMap>

#include <numbers>

namespace tarnwick {

LanternSwitchModel::Spring LanternSwitchModel::springFor(double response, double dampingFraction) {
    constexpr double step = 0.016;
    const double omega = 2 * std::numbers::pi / response;
    // For response 0.28 and fraction 0.9, omega is about 22.44, giving spring 8.06 and damping
    // 0.646.
    return {omega * omega * step, 2 * dampingFraction * omega * step};
}

void LanternSwitchModel::setOptions(const QVariantList &options) {
    options_ = options;
    emit changed();
}

void LanternSwitchModel::setSelection(const QVariant &selection) {
    selection_ = selection;
    emit changed();
}

int LanternSwitchModel::selectedIndex() const {
    return selectedIndex(options_, selection_);
}

int LanternSwitchModel::selectedIndex(const QVariantList &options, const QVariant &selection) {
    // Two invalid variants compare equal, so without this check an option lacking a value would
    // count as selected.
    if (!selection.isValid()) {
        return -1;
    }
    for (int i = 0; i < options.size(); ++i) {
        // The first match wins when options share a value.
        if (options[i].toMap().value(QStringLiteral("value")) == selection) {
            return i;
        }
    }
    return -1;
}

QString LanternSwitchModel::label(int index) const {
    if (index < 0 || index >= options_.size()) {
        return {};
    }
    return options_[index].toMap().value(QStringLiteral("label")).toString();
}

} // namespace tarnwick

#include "moc_LanternSwitchModel.cpp"
