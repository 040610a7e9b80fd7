#pragma once

#include "GuideScreenModel.h"

#include "quota/AlertsGuideState.h"

namespace tarnwick {

class NotificationSettingsOpener;

// The usage cap alerts screen: the switch, the notification permission as last read (re-read each time the
// app becomes active while the screen shows) with the pill to the desktop's notification settings when it is
// denied, and the example banner, over the step's AlertsGuideState.
class AlertsScreenModel : public tarnwick::GuideScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // The screen's fixed texts.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(bool paceAlertsOn READ paceAlertsOn NOTIFY changed)
    Q_PROPERTY(QString permissionTitle READ permissionTitle CONSTANT)
    Q_PROPERTY(QString permissionText READ permissionText NOTIFY changed)
    // A palette role.
    Q_PROPERTY(QString permissionDot READ permissionDot NOTIFY changed)
    Q_PROPERTY(bool showsSettingsPill READ showsSettingsPill NOTIFY changed)
    Q_PROPERTY(double exampleOpacity READ exampleOpacity NOTIFY changed)

public:
    static QVariantMap texts();
    explicit AlertsScreenModel(QObject *parent = nullptr);
    ~AlertsScreenModel() override;

    QString title() const override { return QStringLiteral("Usage cap alerts"); }
    QString detail() const override;
    PembleProp prop() const override;
    bool walking() const override { return paceAlertsOn(); }

    bool paceAlertsOn() const;
    static QString permissionTitle() { return QStringLiteral("Desktop notifications"); }
    QString permissionText() const;
    QString permissionDot() const;
    bool showsSettingsPill() const;
    double exampleOpacity() const { return paceAlertsOn() ? 1.0 : 0.5; }

    // The opener the pill uses; the model makes its own when none is given.
    void setOpener(NotificationSettingsOpener *opener);

    Q_INVOKABLE void setPaceAlertsOn(bool on);
    // Reads the permission again.
    Q_INVOKABLE void refreshPermission();
    Q_INVOKABLE void openNotificationSettings();

private:
    AlertsGuideState *state() const { return qobject_cast<AlertsGuideState *>(stepState()); }

    NotificationSettingsOpener *opener_ = nullptr;
};

} // namespace tarnwick
