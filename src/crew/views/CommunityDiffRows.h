#pragma once

#include "crew/engine/LineDiff.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The rows of a diff as a list: each row's kind ("same", "added", "removed", "gap"), marker, marker name and
// text. Shared by every page that shows a charter's changes.
class CommunityDiffRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The pages that show a diff fill it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { kindRole = Qt::UserRole + 1, markerRole, markerNameRole, textRole };

    // What one row shows: the marker ("+", "−" or a space) with its accessible name ("Added", "Removed" or
    // empty), and the text (a space for an empty line).
    struct Row {
        QString kind;
        QString marker;
        QString markerName;
        QString text;
        bool operator==(const Row &) const = default;
    };
    static Row diffRow(const LineDiff::Line &line);

    using QAbstractListModel::QAbstractListModel;

    int count() const { return static_cast<int>(rows_.size()); }
    const QList<Row> &rows() const { return rows_; }
    void setLines(const QList<LineDiff::Line> &lines);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<Row> rows_;
};

} // namespace tarnwick
