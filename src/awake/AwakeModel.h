#pragma once

#include "awake/AwakePower.h"

#include <QObject>

namespace tarnwick {

// The keep-awake model shared by the Awake views and the engine. The engine refreshes `power`; `lidAvailable`
// is fixed when the model is made (whether the lid-closed page applies to this machine) and never announced.
class AwakeModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool onPower READ onPower NOTIFY powerChanged)
    Q_PROPERTY(int battery READ battery NOTIFY powerChanged)
    Q_PROPERTY(bool lidClosed READ lidClosed NOTIFY powerChanged)
    Q_PROPERTY(bool lidAvailable READ lidAvailable CONSTANT)

public:
    explicit AwakeModel(bool lidAvailable = true, QObject *parent = nullptr);

    AwakePower power() const { return power_; }
    // Announces powerChanged only when the value differs.
    void setPower(const AwakePower &power);

    bool onPower() const { return power_.onPower; }
    int battery() const { return power_.battery; }
    bool lidClosed() const { return power_.lidClosed; }
    bool lidAvailable() const { return lidAvailable_; }

signals:
    void powerChanged();

private:
    AwakePower power_;
    bool lidAvailable_;
};

} // namespace tarnwick
