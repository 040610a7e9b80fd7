#include "CrewLedgerRowsModel.h"

#include <QHash>

#include <algorithm>
#include <utility>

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

void CrewLedgerRowsModel::update(QList<Entry> wanted) {
    // Where each wanted line goes, and which shown rows stay: one pass over each list, so a ledger of many thousand
    // findings costs no more than a look at every row.
    QHash<int, qsizetype> wantedAt;
    wantedAt.reserve(wanted.size());
    for (qsizetype index = 0; index < wanted.size(); ++index) {
        wantedAt.insert(wanted.at(index).line, index);
    }
    QList<bool> keptLine(wanted.size(), false);
    QList<bool> stays(entries_.size(), false);
    QList<qsizetype> keptOrder; // the wanted position of each row that stays, in the rows' order
    keptOrder.reserve(std::min(entries_.size(), wanted.size()));
    qsizetype steps = 0;
    bool removing = false;
    for (qsizetype index = 0; index < entries_.size(); ++index) {
        const auto found = wantedAt.constFind(entries_.at(index).line);
        stays[index] = found != wantedAt.constEnd() && !keptLine.at(*found);
        if (stays.at(index)) {
            keptLine[*found] = true;
            keptOrder.append(*found);
        } else if (!removing) {
            ++steps;
        }
        removing = !stays.at(index);
    }
    // The rows that stay keep their order but for those the walk below moves up: it places the wanted rows one by
    // one, the next row that stays in place when it is the wanted one, moved up to it otherwise.
    QList<bool> movedUp(wanted.size(), false);
    qsizetype next = 0;
    bool inserting = false;
    for (qsizetype index = 0; index < wanted.size(); ++index) {
        if (!keptLine.at(index)) {
            if (!inserting) {
                ++steps;
            }
            inserting = true;
            continue;
        }
        inserting = false;
        while (next < keptOrder.size() && movedUp.at(keptOrder.at(next))) {
            ++next;
        }
        if (next < keptOrder.size() && keptOrder.at(next) == index) {
            ++next;
        } else {
            movedUp[index] = true;
            ++steps;
        }
    }

    const qsizetype longest = std::max(entries_.size(), wanted.size());
    if (steps > 1 && steps * longest > shiftBudget) {
        beginResetModel();
        entries_ = std::move(wanted);
        endResetModel();
        return;
    }

    // Removals, last run first so the earlier positions hold.
    for (qsizetype last = entries_.size() - 1; last >= 0;) {
        if (stays.at(last)) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !stays.at(first - 1)) {
            --first;
        }
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
        entries_.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    // Then the wanted rows top down: everything above `index` is already in its place.
    qsizetype changedFrom = -1;
    const auto flushChanged = [&](qsizetype end) {
        if (changedFrom >= 0) {
            emit dataChanged(createIndex(static_cast<int>(changedFrom), 0), createIndex(static_cast<int>(end - 1), 0));
            changedFrom = -1;
        }
    };
    for (qsizetype index = 0; index < wanted.size();) {
        if (!keptLine.at(index)) {
            flushChanged(index);
            qsizetype end = index;
            while (end < wanted.size() && !keptLine.at(end)) {
                ++end;
            }
            beginInsertRows({}, static_cast<int>(index), static_cast<int>(end - 1));
            // Room first (a block move of the rows below), then the new rows moved in.
            entries_.insert(index, end - index, Entry{});
            for (qsizetype at = index; at < end; ++at) {
                entries_[at] = std::move(wanted[at]);
            }
            endInsertRows();
            index = end;
            continue;
        }
        if (movedUp.at(index)) {
            flushChanged(index);
            qsizetype from = index + 1;
            while (entries_.at(from).line != wanted.at(index).line) {
                ++from;
            }
            beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(index));
            entries_.move(from, index);
            endMoveRows();
        }
        if (entries_.at(index) == wanted.at(index)) {
            flushChanged(index);
        } else {
            entries_[index] = std::move(wanted[index]);
            if (changedFrom < 0) {
                changedFrom = index;
            }
        }
        ++index;
    }
    flushChanged(wanted.size());
}

} // namespace tarnwick

#include "moc_CrewLedgerRowsModel.cpp"
