#include "CrewLedgerRowsModel.h"

#include <QSet>

namespace tarnwick {

int CrewLedgerRowsModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant CrewLedgerRowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= entries_.size()) {
        return {};
    }
    const Entry &entry = entries_.at(index.row());
    switch (role) {
    case lineRole:
        return entry.line;
    case projectRole:
        return entry.project;
    case fileNameRole:
        return entry.fileName;
    case dateRole:
        return entry.date;
    case summaryRole:
        return entry.summary;
    case statusRole:
        return entry.status;
    case suspectedRole:
        return entry.suspected;
    case currentRole:
        return entry.current;
    case labelRole:
        return entry.label;
    default:
        return {};
    }
}

QHash<int, QByteArray> CrewLedgerRowsModel::roleNames() const {
    return {{lineRole, "line"},           {projectRole, "project"}, {fileNameRole, "fileName"},
            {dateRole, "date"},           {summaryRole, "summary"}, {statusRole, "status"},
            {suspectedRole, "suspected"}, {currentRole, "current"}, {labelRole, "label"}};
}

int CrewLedgerRowsModel::indexOfLine(int line) const {
    for (qsizetype index = 0; index < entries_.size(); ++index) {
        if (entries_.at(index).line == line) {
            return static_cast<int>(index);
        }
    }
    return -1;
}

void CrewLedgerRowsModel::update(const QList<Entry> &wanted) {
    QSet<int> keep;
    for (const Entry &entry : wanted) {
        keep.insert(entry.line);
    }
    for (qsizetype index = entries_.size() - 1; index >= 0; --index) {
        if (!keep.contains(entries_.at(index).line)) {
            beginRemoveRows({}, static_cast<int>(index), static_cast<int>(index));
            entries_.removeAt(index);
            endRemoveRows();
        }
    }
    for (qsizetype index = 0; index < wanted.size(); ++index) {
        const Entry &entry = wanted.at(index);
        const int at = static_cast<int>(index);
        if (index < entries_.size() && entries_.at(index).line == entry.line) {
            // in place
        } else if (const int from = indexOfLine(entry.line); from > at) {
            beginMoveRows({}, from, from, {}, at);
            entries_.move(from, at);
            endMoveRows();
        } else {
            beginInsertRows({}, at, at);
            entries_.insert(index, entry);
            endInsertRows();
            continue;
        }
        if (!(entries_.at(index) == entry)) {
            entries_[index] = entry;
            const QModelIndex changed = createIndex(at, 0);
            emit dataChanged(changed, changed);
        }
    }
}

} // namespace tarnwick
