#pragma once

#include "awake/AwakeHold.h"
#include "awake/AwakeLogEntry.h"
#include "awake/AwakeOther.h"
#include "awake/AwakePower.h"
#include "awake/AwakeSession.h"
#include "awake/AwakeSettings.h"

#include <QDateTime>
#include <QList>
#include <QObject>

#include <functional>

namespace tarnwick {

// The keep-awake model shared by the Awake views and the engine, on the main thread, one for the life of the
// process. The engine publishes sessions, hold, power, others, now and the log; views edit `settings` through
// its setters and ask for changes of the hold or of a session's skip mark only through send(). Every setter
// announces its change only when the value differs.
//
// `lidAvailable` (the lid-closed page applies to this machine) and `detectsWaiting` (the tracker can tell an
// agent waiting on the user from a working one) are fixed when the model is made and never announced.
class AwakeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<tarnwick::AwakeSession> sessions READ sessions NOTIFY sessionsChanged)
    Q_PROPERTY(tarnwick::AwakeHold hold READ hold NOTIFY holdChanged)
    Q_PROPERTY(tarnwick::AwakeSettings settings READ settings NOTIFY settingsChanged)
    Q_PROPERTY(tarnwick::AwakePower power READ power NOTIFY powerChanged)
    Q_PROPERTY(QList<tarnwick::AwakeLogEntry> log READ log NOTIFY logChanged)
    Q_PROPERTY(QList<tarnwick::AwakeOther> others READ others NOTIFY othersChanged)
    Q_PROPERTY(bool lidHeldElsewhere READ lidHeldElsewhere NOTIFY lidHeldElsewhereChanged)
    Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
    Q_PROPERTY(bool onPower READ onPower NOTIFY powerChanged)
    Q_PROPERTY(int battery READ battery NOTIFY powerChanged)
    Q_PROPERTY(bool lidClosed READ lidClosed NOTIFY powerChanged)
    Q_PROPERTY(bool lidAvailable READ lidAvailable CONSTANT)
    Q_PROPERTY(bool detectsWaiting READ detectsWaiting CONSTANT)

public:
    // The engine's handler of intents; empty means unset.
    using Perform = std::function<void(const AwakeIntent &)>;

    explicit AwakeModel(bool lidAvailable = true, bool detectsWaiting = true, QObject *parent = nullptr);

    const QList<AwakeSession> &sessions() const { return sessions_; }
    void setSessions(const QList<AwakeSession> &sessions);
    const AwakeHold &hold() const { return hold_; }
    void setHold(const AwakeHold &hold);
    const AwakeSettings &settings() const { return settings_; }
    // Replaces the settings whole; the one way views change them.
    void setSettings(const AwakeSettings &settings);
    AwakePower power() const { return power_; }
    void setPower(const AwakePower &power);
    const QList<AwakeLogEntry> &log() const { return log_; }
    void setLog(const QList<AwakeLogEntry> &log);
    const QList<AwakeOther> &others() const { return others_; }
    void setOthers(const QList<AwakeOther> &others);
    bool lidHeldElsewhere() const { return lidHeldElsewhere_; }
    void setLidHeldElsewhere(bool held);
    const QDateTime &now() const { return now_; }
    void setNow(const QDateTime &now);

    bool onPower() const { return power_.onPower; }
    int battery() const { return power_.battery; }
    bool lidClosed() const { return power_.lidClosed; }
    bool lidAvailable() const { return lidAvailable_; }
    bool detectsWaiting() const { return detectsWaiting_; }

    const Perform &perform() const { return perform_; }
    void setPerform(Perform perform) { perform_ = std::move(perform); }

    // Hands the intent to `perform` when it is set; otherwise applies it here: keepAwake sets a timer hold,
    // letSleep the hold none, skip the `ignored` of the first session with that id (none: nothing changes).
    void send(const AwakeIntent &intent);

    // The sessions that are working, and those waiting on the user, leaving out skipped ones, in the order of
    // `sessions`.
    QList<AwakeSession> workingSessions() const;
    QList<AwakeSession> waitingSessions() const;
    // A hold, the lid setting on, the helper allowed, and power or lid-closed operation on battery allowed.
    bool canCloseLid() const;

signals:
    void sessionsChanged();
    void holdChanged();
    void settingsChanged();
    void powerChanged();
    void logChanged();
    void othersChanged();
    void lidHeldElsewhereChanged();
    void nowChanged();

private:
    QList<AwakeSession> sessions_;
    AwakeHold hold_;
    AwakeSettings settings_;
    AwakePower power_;
    QList<AwakeLogEntry> log_;
    QList<AwakeOther> others_;
    bool lidHeldElsewhere_ = false;
    QDateTime now_;
    bool lidAvailable_;
    bool detectsWaiting_;
    Perform perform_;
};

} // namespace tarnwick
