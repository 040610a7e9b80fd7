#pragma once

#include "awake/AwakeHold.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <unicode/calendar.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace tarnwick {

class AwakeModel;

// The timer page: the running timer (its end, the time left, "Stop timer" and "Add 30 minutes") while the
// hold is a timer, and six tiles that start or replace one. Times count from the model's `now`, never from a
// fresh reading of the clock; "Add 30 minutes" adds to the end the page last showed.
//
// Tiles are maps of {title, subtitle, accessibleName}, 30 minutes to 8 hours, then the open-ended one.
class AwakeTimerPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(bool showsTimer READ showsTimer NOTIFY changed)
    Q_PROPERTY(bool hasEnd READ hasEnd NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(QString figure READ figure NOTIFY changed)
    Q_PROPERTY(QString sectionTitle READ sectionTitle NOTIFY changed)
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit AwakeTimerPageModel(QObject *parent = nullptr);

    // The tiles' minute counts in order; the open-ended tile follows them.
    static QList<std::int64_t> choices();

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    // The calendar whose time zone clock times are shown in; none (the default) for the user's.
    void setCalendar(std::shared_ptr<const icu::Calendar> calendar);

    // The hold is a timer (with or without an end).
    bool showsTimer() const { return shown_.has_value(); }
    bool hasEnd() const { return shown_ && shown_->until.has_value(); }
    // "Awake until 14:10", or "Awake" for a timer without end; empty without a timer.
    QString statusLabel() const;
    // The time left (at least a minute), or "Until you say"; empty without a timer.
    QString figure() const;
    // "Change to" over the tiles while a timer runs, else "Keep awake for".
    QString sectionTitle() const;
    QVariantList tiles() const;
    static QVariantMap texts();

    // Ends the timer and everything else holding the Mac: the overview's "Let it sleep".
    Q_INVOKABLE void stop();
    // Moves the shown end 30 minutes on; nothing without an end.
    Q_INVOKABLE void addThirtyMinutes();
    // The tile at `index` (0 to 5): now plus its minutes, or no end; an index out of range does nothing.
    Q_INVOKABLE void choose(int index);

signals:
    void changed();

private:
    void refresh();
    QString clock(const QDateTime &date) const;

    QPointer<AwakeModel> model_;
    QList<QMetaObject::Connection> connections_;
    std::shared_ptr<const icu::Calendar> calendar_;
    // The timer as last drawn: what "Add 30 minutes" adds to.
    std::optional<AwakeHold::Timer> shown_;
    QDateTime now_;
};

} // namespace tarnwick
