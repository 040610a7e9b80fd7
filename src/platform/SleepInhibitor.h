#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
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
// release meanwhile closes the descriptor as soon as it arrives. Failures are silent: every setHeld(true) asks
// again whichever service has no lock or request in hand, and while held, logind or the portal appearing on its
// bus (started late, or restarted, which drops what it held) is asked at once. Main thread only.
class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    SleepInhibitor(QDBusConnection systemBus, QDBusConnection sessionBus, QString who, QString why,
                   QObject *parent = nullptr);
    ~SleepInhibitor() override;

    void setHeld(bool held);
    bool isHeld() const { return wanted_; }
    // The reason given with every request.
    const QString &reason() const { return why_; }
    // Whether logind's lock is in hand (its descriptor open).
    bool hasLock() const { return lock_.has_value(); }
    // Whether the portal's request is in hand.
    bool hasPortalRequest() const { return !portalRequest_.isEmpty(); }

signals:
    // A request came back (granted or refused); for tests.
    void settled();
    // The same for the portal's request.
    void portalSettled();

private:
    void askLogind();
    void askPortal();
    void releasePortal();
    void logindOwnerChanged(const QString &oldOwner, const QString &newOwner);
    void portalOwnerChanged(const QString &oldOwner, const QString &newOwner);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    const QString who_;
    const QString why_;
    bool wanted_ = false;
    bool logindPending_ = false;
    bool portalPending_ = false;
    // A service that appeared while its request was in flight: a refusal (sent before it was there) asks once more.
    bool logindRetry_ = false;
    bool portalRetry_ = false;
    // Counts the owners that left: a reply from an earlier one is ignored, what it held having gone with it.
    quint64 logindRound_ = 0;
    quint64 portalRound_ = 0;
    std::optional<QDBusUnixFileDescriptor> lock_;
    QString portalRequest_;
    QDBusServiceWatcher logindWatcher_;
    QDBusServiceWatcher portalWatcher_;
};

} // namespace tarnwick::platform
