#pragma once

#include "awake/AwakeLogEntry.h"

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <memory>
#include <optional>

namespace tarnwick {

class AwakeModel;

// The log page: the model's log grouped by calendar day, newest day first and newest entry first within a day
// (equal dates in log order), each day titled "Today", "Yesterday" or its weekday, day and month as the
// locale writes them. Titles count from the model's `now`, never from the clock. The page only reads.
//
// Sections are maps of {title, topSpace (0 for the first, 10 for the others), rows}; rows of {id, time, title,
// detail, stopped (the "Limit" chip), divider (a line above)}.
class AwakeLogPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    struct DayGroup {
        QDateTime day; // the start of the calendar day
        QList<AwakeLogEntry> entries;
    };

    explicit AwakeLogPageModel(QObject *parent = nullptr);

    // The log's days in display order, by the days of `calendar`'s time zone.
    static QList<DayGroup> groups(const QList<AwakeLogEntry> &log, const icu::Calendar &calendar);
    // "Today" on the day of `now`, "Yesterday" on the calendar day before it, else the date without a year
    // (en_US: "Monday, December 14").
    static QString dayTitle(const QDateTime &day, const QDateTime &now, const icu::Calendar &calendar,
                            const icu::Locale &locale);
    // The user's calendar with the zone the system has now, so that a changed zone shows at the next redraw.
    static std::unique_ptr<icu::Calendar> userCalendar();

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    // The calendar and the locale the days are told by; none (the default) for the user's.
    void setCalendar(std::shared_ptr<const icu::Calendar> calendar);
    void setLocale(const icu::Locale &locale);

    bool empty() const;
    QVariantList sections() const;
    static QVariantMap texts();

signals:
    void changed();

private:
    QPointer<AwakeModel> model_;
    QList<QMetaObject::Connection> connections_;
    std::shared_ptr<const icu::Calendar> calendar_;
    std::optional<icu::Locale> locale_;
};

} // namespace tarnwick
