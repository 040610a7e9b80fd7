#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

namespace tarnwick::platform {

// logind's inhibitor locks (ListInhibitors on the system bus), read asynchronously by refresh(); locks()
// answers at once from the last reading, which is empty until the first answer and after a failed one.
// Main thread only.
class SleepLocks : public QObject {
    Q_OBJECT
public:
    struct Lock {
        QString what; // colon-separated: "sleep:idle"
        QString who;
        QString why;
        QString mode; // "block" or "delay"
        uint uid = 0;
        uint pid = 0;
        bool operator==(const Lock &) const = default;
    };

    explicit SleepLocks(QDBusConnection systemBus, QObject *parent = nullptr);

    const QList<Lock> &locks() const { return locks_; }
    void refresh();

    // The block-mode locks against idle or sleep of user `uid`, leaving out process `ownPid`.
    static QList<Lock> blockingSleep(const QList<Lock> &locks, uint uid, uint ownPid);

signals:
    // A reading came back.
    void updated();

private:
    QDBusConnection bus_;
    QList<Lock> locks_;
    bool pending_ = false;
};

} // namespace tarnwick::platform
