#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

#include <optional>

namespace tarnwick::platform {

// Holds off idle sleep while held: a logind "idle" inhibitor lock in "block" mode on the system bus (the file
// descriptor logind hands back is kept; closing it releases the lock), plus the desktop portal's Inhibit with
// the suspend flag on the session bus. The screen still blanks and locks.
//
// setHeld() is idempotent both ways and never waits on a bus: a request in flight counts as held, and a
// release meanwhile closes the descriptor as soon as it arrives. Failures are silent; the next setHeld(true)
// asks again. Main thread only.
class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    SleepInhibitor(QDBusConnection systemBus, QDBusConnection sessionBus, QString who, QString why,
                   QObject *parent = nullptr);
    ~SleepInhibitor() override;

    void setHeld(bool held);
    bool isHeld() const { return wanted_; }
    // Whether logind's lock is in hand (its descriptor open).
    bool hasLock() const { return lock_.has_value(); }

signals:
    // A request came back (granted or refused); for tests.
    void settled();

private:
    void askLogind();
    void askPortal();
    void releasePortal();

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    const QString who_;
    const QString why_;
    bool wanted_ = false;
    bool logindPending_ = false;
    bool portalPending_ = false;
    std::optional<QDBusUnixFileDescriptor> lock_;
    QString portalRequest_;
};

} // namespace tarnwick::platform
