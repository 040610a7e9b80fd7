#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// One shown row of the ledger desk.
struct CrewLedgerRow {
    int line = 0;
    QString project;
    QString fileName;
    QString date;
    QString summary; // the remark text, inline Markdown
    QString status;
    bool suspected = false;
    bool current = false;
    QString label;
    bool operator==(const CrewLedgerRow &) const = default;
};

} // namespace tarnwick

// QString, int and bool all move by memmove, so inserting and removing rows in a long list stays a block move.
Q_DECLARE_TYPEINFO(tarnwick::CrewLedgerRow, Q_RELOCATABLE_TYPE);

namespace tarnwick {

// The ledger desk's shown rows, group after group, keyed by the row's line: a change of filter, selection or
// ruling inserts, moves, removes and changes rows in place, so the list keeps its place and focus. A change too
// large for that to be cheap (a new filter over a ledger of many thousand findings) resets the rows instead.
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

    using Entry = CrewLedgerRow;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Entry> &entries() const { return entries_; }
    // Brings the rows to `wanted` by line: removals, moves and insertions, and changes of the rows kept, in runs of
    // neighbouring rows. When those steps would shift the rows more than `shiftBudget` places in all, one reset.
    void update(QList<Entry> wanted);
    // The position of the row with `line`, or -1.
    Q_INVOKABLE int indexOfLine(int line) const;

    // Each step moves up to every row once, so steps times rows bounds the work of a fine-grained update.
    static constexpr qsizetype shiftBudget = 1'000'000;

private:
    QList<Entry> entries_;
};

} // namespace tarnwick
