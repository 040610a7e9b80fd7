#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace tarnwick {

class SetupGuide;

// The choices of the setup guide's Stay-awake step and what it reads and changes of keep-awake. The switch starts
// on whatever the current setting, the quiet minutes at the setting as the guide opens; the step is offered and
// the other keep-awake programs are named as they were then. Main thread only.
class AwakeGuideState : public QObject {
    Q_OBJECT

public:
    // What the step reads and changes of keep-awake.
    struct Access {
        std::function<bool()> available;
        std::function<bool()> enabled;
        std::function<int()> quietMinutes;
        std::function<void(bool, int)> set;
        std::function<QStringList()> otherApps;
    };

    explicit AwakeGuideState(Access access, QObject *parent = nullptr);

    // The guide opens: reads the quiet minutes, whether the step is offered and the other programs, in that order.
    void open();

    const Access &access() const { return access_; }
    bool isAvailable() const { return available_; }
    bool on() const { return on_; }
    int quietMinutes() const { return quietMinutes_; }
    const QStringList &otherApps() const { return otherApps_; }

    void setOn(bool on);
    void setQuietMinutes(int minutes);

    // The primary button turns keep-awake on: the switch is on and the setting is off now.
    bool turnsOn() const;
    // Stores the choices when they differ from the settings, and records what the step leaves.
    void apply(SetupGuide &guide);

signals:
    void changed();

private:
    Access access_;
    bool on_ = true;
    int quietMinutes_ = 0;
    bool available_ = false;
    QStringList otherApps_;
};

} // namespace tarnwick
