#pragma once

#include "dashboard/DashboardArt.h"
#include "saver/SevenDayBurn.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarnwick {

// The view model of DashboardWeekArt: the week's bars with today, the peak and the average, the labelled bars
// under the pointer, and the art's texts. Today is the day of the current time in the system's time zone, taken
// each time the days change.
class DashboardWeekArtModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The days as {date ("yyyy-MM-dd"), tokens}, in order, and the week's total.
    Q_PROPERTY(QVariantList days READ days WRITE setDays NOTIFY daysChanged)
    Q_PROPERTY(qint64 total READ total WRITE setTotal NOTIFY daysChanged)
    // The bar under the pointer; -1 for none.
    Q_PROPERTY(int hovered READ hovered NOTIFY hoveredChanged)

    // False when there are no days: the art shows nothing and takes no space.
    Q_PROPERTY(bool shown READ shown NOTIFY daysChanged)
    // {fraction, tokens, today, value, toolTip, letter} per bar.
    Q_PROPERTY(QVariantList bars READ bars NOTIFY daysChanged)
    // Per bar, whether it carries its value label.
    Q_PROPERTY(QVariantList labelled READ labelled NOTIFY labelledChanged)
    Q_PROPERTY(bool hasAverage READ hasAverage NOTIFY daysChanged)
    Q_PROPERTY(double averageHeight READ averageHeight NOTIFY daysChanged)
    Q_PROPERTY(QString header READ header NOTIFY daysChanged)
    Q_PROPERTY(QString spokenName READ spokenName NOTIFY daysChanged)
    Q_PROPERTY(QString spokenValue READ spokenValue NOTIFY daysChanged)

public:
    using QObject::QObject;

    QVariantList days() const { return days_; }
    void setDays(const QVariantList &days);
    qint64 total() const { return burn_.totalTokens; }
    void setTotal(qint64 total);
    // The week itself, as C++ callers have it; `now` and `zone` decide today.
    void setBurn(const SevenDayBurn &burn, const QDateTime &now, const QTimeZone &zone);
    int hovered() const { return hovered_.value_or(-1); }

    bool shown() const { return !burn_.days.empty(); }
    QVariantList bars() const;
    QVariantList labelled() const;
    bool hasAverage() const { return week_.average.has_value(); }
    double averageHeight() const { return DashboardArt::averageHeight(week_.average.value_or(0)); }
    QString header() const { return DashboardArt::weekHeader(burn_); }
    QString spokenName() const { return DashboardArt::weekSpokenName(burn_); }
    QString spokenValue() const { return DashboardArt::weekSpokenValue(burn_); }

    // A bar's height, flat until the art has grown.
    Q_INVOKABLE double barHeight(int index, bool grown) const;
    // The pointer entered bar `index` / left it (a late exit of a bar left before leaves the newer bar alone).
    Q_INVOKABLE void enter(int index);
    Q_INVOKABLE void leave(int index);

signals:
    void daysChanged();
    void hoveredChanged();
    void labelledChanged();

private:
    void recompute(const QDateTime &now, const QTimeZone &zone);
    void setHovered(std::optional<int> hovered);

    QVariantList days_;
    SevenDayBurn burn_;
    DashboardArt::Week week_;
    std::optional<int> hovered_;
};

} // namespace tarnwick
