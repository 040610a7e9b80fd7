#pragma once

#include "awake/AwakePower.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

class AwakeModel;

// The sidebar's footer while Awake is open: the power source, the battery percentage and the battery bar. It
// follows the Awake model's power; the lid is not shown.
class AwakeSidebarFooterModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QString powerText READ powerText NOTIFY changed)
    Q_PROPERTY(QString batteryText READ batteryText NOTIFY changed)
    // The filled share of the bar, 0 to 1.
    Q_PROPERTY(double fillFraction READ fillFraction NOTIFY changed)
    Q_PROPERTY(bool fillIsDanger READ fillIsDanger NOTIFY changed)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY changed)
    // The one accessible text of the whole footer.
    Q_PROPERTY(QString accessibleText READ accessibleText NOTIFY changed)

public:
    explicit AwakeSidebarFooterModel(QObject *parent = nullptr);

    // "On power" or "On battery".
    static QString powerText(const AwakePower &power);
    // The percentage as reported, with a percent sign ("100%", "120%", "-3%").
    static QString batteryText(const AwakePower &power);
    // The battery clamped to 0 through 100, over 100.
    static double fillFraction(const AwakePower &power);
    // On battery below 21 %: the danger colour; else the positive one.
    static bool fillIsDanger(const AwakePower &power);
    static QColor fillColor(const AwakePower &power, bool dark);

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    // The model's power; on power at 100 while there is no model.
    AwakePower power() const;

    QString powerText() const { return powerText(power()); }
    QString batteryText() const { return batteryText(power()); }
    double fillFraction() const { return fillFraction(power()); }
    bool fillIsDanger() const { return fillIsDanger(power()); }
    QColor fillColor() const;
    QString accessibleText() const { return powerText() + QStringLiteral(", ") + batteryText(); }

signals:
    void changed();

private:
    QPointer<AwakeModel> model_;
    QMetaObject::Connection powerConnection_;
};

} // namespace tarnwick
