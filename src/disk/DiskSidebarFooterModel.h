#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

class DiskMonitor;

namespace platform {
class Clock;
}

// The sidebar's footer while Clean up is open: what the disk monitor is busy with, or when it last checked,
// and the check-again button, inert while the monitor is busy. The age is worked out each time the text is read
// (when the footer draws); the footer keeps no timer.
class DiskSidebarFooterModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY changed)
    // The busy line is showing, with the dots before it.
    Q_PROPERTY(bool showsDots READ showsDots NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(double buttonOpacity READ buttonOpacity NOTIFY changed)
    Q_PROPERTY(QString buttonTitle READ buttonTitle CONSTANT)

public:
    explicit DiskSidebarFooterModel(QObject *parent = nullptr);

    QObject *monitorObject() const;
    void setMonitorObject(QObject *monitor);
    // The clock and zone the age is told by: the system's unless set.
    void setClock(const platform::Clock *clock);
    void setTimeZone(const QTimeZone &zone);

    bool showsDots() const;
    // The busy line; idle, "Checked " with the age of the last scan, or empty before the first.
    QString statusText() const;
    bool busy() const;
    double buttonOpacity() const { return busy() ? 0.35 : 1.0; }
    static QString buttonTitle() { return QStringLiteral("Check again"); }

    // Asks the monitor to rescan everything (a maximum age of 0); does nothing while it is busy.
    Q_INVOKABLE void checkAgain();

signals:
    void changed();

private:
    QPointer<DiskMonitor> monitor_;
    QList<QMetaObject::Connection> connections_;
    const platform::Clock *clock_;
    QTimeZone zone_;
};

} // namespace tarnwick
