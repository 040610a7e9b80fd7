#pragma once

#include <QObject>

#include <functional>

namespace tarnwick {

class SetupGuide;

// The setup guide's AWS costs step: whether a login is connected as the guide opens, and whether the settings'
// AWS tab should open once the guide is finished (the step's button pressed without a login, and the step not
// skipped since). Main thread only.
class AWSGuideState : public QObject {
    Q_OBJECT

public:
    // What the step reads of the AWS costs.
    struct Access {
        std::function<bool()> connected;
    };

    explicit AWSGuideState(Access access, QObject *parent = nullptr);

    // The guide opens: reads whether a login is connected.
    void open();

    const Access &access() const { return access_; }
    bool connected() const { return connected_; }
    // The settings' AWS tab opens after the guide.
    bool wantsSettings() const { return wantsSettings_; }

    // Asks for the settings' AWS tab unless a login is connected, and records what happens next.
    void apply(SetupGuide &guide);
    // The step was left without asking for the tab.
    void drop() { setWantsSettings(false); }

signals:
    void changed();

private:
    void setWantsSettings(bool wants);

    Access access_;
    bool connected_ = false;
    bool wantsSettings_ = false;
};

} // namespace tarnwick
