#include "costs/views/ActionsSettingsRowModel.h"

#include "costs/actions/ActionsMonitor.h"

namespace tarnwick {

ActionsSettingsRowModel::ActionsSettingsRowModel(QObject *parent)
    : QObject(parent) {}

QObject *ActionsSettingsRowModel::monitorObject() const {
    return monitor_.data();
}

void ActionsSettingsRowModel::setMonitorObject(QObject *monitor) {
    ActionsMonitor *const actions = qobject_cast<ActionsMonitor *>(monitor);
    if (monitor_ == actions) {
        return;
    }
    if (monitor_) {
        disconnect(monitor_, nullptr, this, nullptr);
    }
    monitor_ = actions;
    if (monitor_) {
        connect(monitor_, &ActionsMonitor::isEnabledChanged, this, &ActionsSettingsRowModel::changed);
        connect(monitor_, &ActionsMonitor::dataChanged, this, &ActionsSettingsRowModel::changed);
    }
    emit changed();
}

bool ActionsSettingsRowModel::isEnabled() const {
    return monitor_ && monitor_->isEnabled();
}

std::optional<ActionsErrorCopy::Info> ActionsSettingsRowModel::problem(bool enabled,
                                                                       const std::optional<ActionsError> &error) {
    if (!enabled || !error) {
        return std::nullopt;
    }
    return ActionsErrorCopy::info(*error);
}

QString ActionsSettingsRowModel::detail(const std::optional<ActionsErrorCopy::Info> &problem) {
    if (problem) {
        return problem->title + QStringLiteral(". ") + problem->detail;
    }
    return QStringLiteral("Minutes, the free allowance and what is billed for your organizations, read through the "
                          "gh command you're signed in to. Tarnwick never sees your GitHub token.");
}

std::optional<ActionsErrorCopy::Info> ActionsSettingsRowModel::currentProblem() const {
    return monitor_ ? problem(monitor_->isEnabled(), monitor_->error()) : std::nullopt;
}

QString ActionsSettingsRowModel::detail() const {
    return detail(currentProblem());
}

bool ActionsSettingsRowModel::detailIsProblem() const {
    return currentProblem().has_value();
}

void ActionsSettingsRowModel::setEnabled(bool enabled) {
    if (monitor_) {
        monitor_->setEnabled(enabled);
    }
}

} // namespace tarnwick

#include "moc_ActionsSettingsRowModel.cpp"
