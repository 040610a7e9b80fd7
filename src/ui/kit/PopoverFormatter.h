#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

// The popover's formatting helpers for QML, as the singleton PopoverFormat:
// `PopoverFormat.formatMinutes(95)`, `"$" + PopoverFormat.formatMoney(cost)`. Numbers from QML arrive as
// doubles; whole-minute arguments are truncated toward zero and clamped to a range the texts can hold, and a
// value that is not a number counts as 0.
class PopoverFormatter : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PopoverFormat)
    QML_SINGLETON

public:
    explicit PopoverFormatter(QObject *parent = nullptr)
        : QObject(parent) {}

    Q_INVOKABLE QString formatMinutes(double minutes) const;
    Q_INVOKABLE QString formatMoney(double amount) const;
    Q_INVOKABLE QString paceWarningText(double minutesToCap, double minutesBeforeReset, bool weekly) const;
    Q_INVOKABLE QString formatAgo(const QDateTime &date, const QDateTime &reference) const;

    // A JavaScript number as whole minutes (see above).
    static qint64 wholeMinutes(double minutes);
};

} // namespace tarnwick
