/*
 * Serves a line diff to Qt views as a flat list model. Incoming lines are converted to display
 * rows once, when they are set, and the role lookups only read those stored rows. A changed diff
 * replaces all rows in one model reset.
 */
#include "crew/views/CommunityDiffRows.h"

namespace tarnwick {

CommunityDiffRows::Row CommunityDiffRows::diffRow(const LineDiff::Line &line) {
    using Kind = LineDiff::Line::Kind;
    Row row;
    // An empty line becomes a single space, so no row has empty text.
    row.text = line.text.isEmpty() ? QStringLiteral(" ") : line.text;
    switch (line.kind) {
    case Kind::added:
        // The new Row is built in full before the assignment, so row.text still holds the line's
        // text when it is read here.
        row = {QStringLiteral("added"), QStringLiteral("+"), QStringLiteral("Added"), row.text};
        break;
    case Kind::removed:
        row = {QStringLiteral("removed"), QStringLiteral("\u2212"), QStringLiteral("Removed"), row.text};
        break;
    case Kind::same:
        row = {QStringLiteral("same"), QStringLiteral(" "), QString(), row.text};
        break;
    case Kind::gap:
        // A gap ignores the line's own text and shows an ellipsis instead.
        row = {QStringLiteral("gap"), QStringLiteral(" "), QString(), QStringLiteral("\u22ef")};
        break;
    }
    return row;
}

void CommunityDiffRows::setLines(const QList<LineDiff::Line> &lines) {
    QList<Row> rows;
    rows.reserve(lines.size());
    for (const auto &line : lines)
        rows.append(diffRow(line));
    // Equal rows return before the reset, so views keep their state and countChanged stays silent.
    if (rows == rows_)
        return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    emit countChanged();
}

int CommunityDiffRows::rowCount(const QModelIndex &parent) const {
    // A valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : count();
}

QVariant CommunityDiffRows::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const Row &row = rows_.at(index.row());
    switch (role) {
    case kindRole:
        return row.kind;
    case markerRole:
        return row.marker;
    case markerNameRole:
        return row.markerName;
    case textRole:
    case Qt::DisplayRole:
        return row.text;
    default:
        return {};
    }
}

QHash<int, QByteArray> CommunityDiffRows::roleNames() const {
    return {{kindRole, "kind"}, {markerRole, "marker"}, {markerNameRole, "markerName"}, {textRole, "text"}};
}

} // namespace tarnwick

#include "moc_CommunityDiffRows.cpp"
