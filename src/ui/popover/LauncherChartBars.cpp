/*
 * Serves the chart's bars as a flat list: setBars() is the one place that writes bars_ and
 * announces what changed, and data() then answers the view by row and role.
 */
#include "LauncherChartBars.h"

namespace tarnwick {

LauncherChartBars::LauncherChartBars(QObject *parent)
    : QAbstractListModel(parent) {}

int LauncherChartBars::rowCount(const QModelIndex &parent) const {
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : count();
}

QVariant LauncherChartBars::data(const QModelIndex &index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Bar &bar = bars_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ValueRole:
        return QVariant::fromValue(bar.value);
    case BarHeightRole:
        return bar.height;
    case HighlightedRole:
        return bar.highlighted;
    case EmptyRole:
        return bar.value <= 0;
    case AccessibleLabelRole:
        return bar.accessibleLabel;
    default:
        return {};
    }
}

QHash<int, QByteArray> LauncherChartBars::roleNames() const {
    return {
        {ValueRole, "value"},
        {BarHeightRole, "barHeight"},
        {HighlightedRole, "highlighted"},
        {EmptyRole, "empty"},
        {AccessibleLabelRole, "accessibleLabel"},
    };
}

void LauncherChartBars::setBars(std::vector<Bar> bars) {
    if (bars.size() != bars_.size()) {
        beginResetModel();
        bars_ = std::move(bars);
        endResetModel();
        emit countChanged();
        return;
    }
    // If only the highlight moves from row 6 to row 2, those two rows signal and the others keep
    // their delegates untouched.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        if (bars[i] == bars_[i]) {
            continue;
        }
        bars_[i] = std::move(bars[i]);
        const QModelIndex changed = index(static_cast<int>(i));
        // No roles are named, so the view rereads all of them for this row.
        emit dataChanged(changed, changed);
    }
}

} // namespace tarnwick

#include "moc_LauncherChartBars.cpp"
