#include "ui/popover/LauncherServiceRows.h"

#include "app/StatusBarController.h"
#include "app/statusbar/LauncherRowModel.h"

namespace tarnwick {

LauncherServiceRows::LauncherServiceRows(QObject *parent)
    : QAbstractListModel(parent) {}

LauncherServiceRows::~LauncherServiceRows() = default;

void LauncherServiceRows::setController(StatusBarController *controller) {
    if (controller_ == controller) {
        return;
    }
    if (controller_) {
        disconnect(controller_, nullptr, this, nullptr);
    }
    controller_ = controller;
    if (controller_) {
        connect(controller_, &StatusBarController::drawnRowsChanged, this, &LauncherServiceRows::reload);
        connect(controller_, &QObject::destroyed, this, &LauncherServiceRows::reload);
    }
    reload();
}

void LauncherServiceRows::reload() {
    std::vector<DrawnRow> next = controller_ ? controller_->drawnRows() : std::vector<DrawnRow>{};
    const auto same = [](const DrawnRow &a, const DrawnRow &b) {
        return a.name == b.name && a.glyph == b.glyph && a.component == b.component && a.model == b.model;
    };
    if (std::equal(next.begin(), next.end(), rows_.begin(), rows_.end(), same)) {
        return;
    }
    // The rows change only as features install themselves or go: each change is a new card.
    beginResetModel();
    rows_ = std::move(next);
    endResetModel();
}

int LauncherServiceRows::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant LauncherServiceRows::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) {
        return {};
    }
    const DrawnRow &row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case nameRole:
        return row.name;
    case glyphRole:
        return row.glyph.toVariantMap();
    case componentRole:
        return row.component;
    case rowModelRole:
        return QVariant::fromValue<QObject *>(row.model.data());
    default:
        return {};
    }
}

QHash<int, QByteArray> LauncherServiceRows::roleNames() const {
    return {{nameRole, "name"}, {glyphRole, "glyph"}, {componentRole, "component"}, {rowModelRole, "rowModel"}};
}

QStringList LauncherServiceRows::names() const {
    QStringList list;
    for (const DrawnRow &row : rows_) {
        list << row.name;
    }
    return list;
}

QObject *LauncherServiceRows::rowModel(const QString &name) const {
    for (const DrawnRow &row : rows_) {
        if (row.name == name) {
            return row.model.data();
        }
    }
    return nullptr;
}

void LauncherServiceRows::recompute() {
    for (const DrawnRow &row : rows_) {
        if (auto *model = qobject_cast<LauncherRowModel *>(row.model.data())) {
            model->recompute();
        }
    }
}

} // namespace tarnwick

#include "moc_LauncherServiceRows.cpp"
