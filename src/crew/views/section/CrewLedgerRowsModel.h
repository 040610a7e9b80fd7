#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The ledger desk's shown rows, group after group, keyed by the row's line: a change of filter, selection or
// ruling inserts, moves, removes and changes rows in place, so the list keeps its place and focus.
class CrewLedgerRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the ledger desk")

public:
    enum Role {
        lineRole = Qt::UserRole + 1,
        projectRole,
        fileNameRole,
        dateRole,
        summaryRole,
        statusRole,
        suspectedRole,
        currentRole,
        labelRole,
    };

    struct Entry {
        int line = 0;
        QString project;
        QString fileName;
        QString date;
        QString summary; // the remark text, inline Markdown
        QString status;
        bool suspected = false;
        bool current = false;
        QString label;
        bool operator==(const Entry &) const = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Entry> &entries() const { return entries_; }
    // Brings the rows to `wanted` by line: removals, moves and insertions, and changes of the rows kept.
    void update(const QList<Entry> &wanted);
    // The position of the row with `line`, or -1.
    Q_INVOKABLE int indexOfLine(int line) const;

private:
    QList<Entry> entries_;
};

} // namespace tarnwick
