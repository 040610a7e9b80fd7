#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace tarnwick {

// The day bars of the usage card's seven-day chart, one row per bar, oldest first. The card's model fills it;
// the chart's Repeater draws one bar per row. A change of the highlighted bar touches only the rows whose
// highlight changed, and new figures for as many bars update the rows in place, so the bars animate rather
// than being made anew.
class LauncherChartBars : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the usage card's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ValueRole = Qt::UserRole + 1, // tokens of the bar
        BarHeightRole,                // drawn height in design pixels
        HighlightedRole,              // drawn in the accent colour
        EmptyRole,                    // no tokens: a stub in the track colour
        AccessibleLabelRole,          // "Mon 3 Mar: $4.20, 1.2M tokens"
    };
    Q_ENUM(Role)

    struct Bar {
        qint64 value = 0;
        double height = 0;
        bool highlighted = false;
        QString accessibleLabel;
        bool operator==(const Bar &) const = default;
    };

    explicit LauncherChartBars(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(bars_.size()); }
    const std::vector<Bar> &bars() const { return bars_; }
    // Takes the new bars: the same number updates the changed rows, another number resets the list.
    void setBars(std::vector<Bar> bars);

signals:
    void countChanged();

private:
    std::vector<Bar> bars_;
};

} // namespace tarnwick
