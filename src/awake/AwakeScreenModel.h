#pragma once

#include "GuideScreenModel.h"

#include "awake/AwakeGuideState.h"

#include <QVariantList>

namespace tarnwick {

// The stay-awake screen: the switch and the quiet-time picker, the picture of what counts as done, and the
// note about other keep-awake apps (or the lid), over the step's AwakeGuideState.
class AwakeScreenModel : public tarnwick::GuideScreenModel {
    Q_OBJECT
    QML_ELEMENT
    // The screen's fixed texts.
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)
    Q_PROPERTY(bool awakeOn READ awakeOn NOTIFY changed)
    Q_PROPERTY(int quietMinutes READ quietMinutes NOTIFY changed)
    // {value, text} for 2, 5, 10, 15, 30 and 60 minutes.
    Q_PROPERTY(QVariantList minuteOptions READ minuteOptions CONSTANT)
    // The place of the quiet minutes among the options, -1 for a value not offered.
    Q_PROPERTY(int minutesIndex READ minutesIndex NOTIFY changed)
    Q_PROPERTY(double doneOpacity READ doneOpacity NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    // A palette role.
    Q_PROPERTY(QString noteColour READ noteColour NOTIFY changed)

public:
    static QVariantMap texts();
    using GuideScreenModel::GuideScreenModel;

    QString title() const override { return QStringLiteral("Stay awake"); }
    QString detail() const override;
    PembleProp prop() const override { return PembleProp::symbolNamed(QStringLiteral("moon")); }
    bool walking() const override { return awakeOn(); }

    bool awakeOn() const;
    int quietMinutes() const;
    static QVariantList minuteOptions();
    int minutesIndex() const;
    double doneOpacity() const { return awakeOn() ? 1.0 : 0.5; }
    QString note() const;
    QString noteColour() const;

    Q_INVOKABLE void setAwakeOn(bool on);
    Q_INVOKABLE void setQuietMinutes(int minutes);

private:
    AwakeGuideState *state() const { return qobject_cast<AwakeGuideState *>(stepState()); }
};

} // namespace tarnwick
