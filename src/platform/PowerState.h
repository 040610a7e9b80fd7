#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tarnwick::platform {

// The machine's power as the system bus tells it, kept current without ever waiting on the bus: UPower's
// OnBattery and its first battery device that supplies the system, logind's LidClosed and
// power-profiles-daemon's ActiveProfile. Each change signal of those services, and every refresh(), reads them
// again asynchronously; the getters answer at once from the last reading. A service that is missing reads as
// its default (on power, no battery, lid open, no profile). Main thread only.
class PowerState : public QObject {
    Q_OBJECT
public:
    struct Battery {
        bool present = false;
        double percentage = 100;
        bool operator==(const Battery &) const = default;
    };

    explicit PowerState(QDBusConnection systemBus, QObject *parent = nullptr);
    ~PowerState() override;

    bool onBattery() const { return onBattery_; }
    Battery battery() const { return battery_; }
    bool lidClosed() const { return lidClosed_; }
    QString activeProfile() const { return activeProfile_; }

public slots:
    // Reads everything again, unless a reading is under way (then one more follows it).
    void refresh();

signals:
    // A reading finished (changed or not).
    void updated();

private:
    void read();
    void finishOne();

    QDBusConnection bus_;
    bool onBattery_ = false;
    Battery battery_;
    bool lidClosed_ = false;
    QString activeProfile_;
    int outstanding_ = 0;
    bool again_ = false;
    // Readings of the current round, applied together when it ends.
    bool nextOnBattery_ = false;
    Battery nextBattery_;
    bool nextLidClosed_ = false;
    QString nextProfile_;
    quint64 round_ = 0;
};

} // namespace tarnwick::platform
