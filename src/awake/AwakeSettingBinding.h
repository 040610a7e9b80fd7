#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

class AwakeModel;

// A two-way binding into one field of an AwakeModel's settings, for the Awake pages' switches and menus:
// `value` reads the field, and writing it replaces the model's settings whole with that field changed (one
// published change; none when the value is the same or of the wrong type).
//
// Fields and their values: "agents", "lidClosed", "lidOnPowerOnly", "lidSound", "stopWhenHot",
// "respectLowPower" (Booleans); "quietMinutes" (an integer); "batteryFloor", "longestHours" (an integer, or an
// empty value for none); "waiting" (an AwakeSettings::Waiting); "tools.claude", "tools.codex" (whether the
// tool is watched).
//
//     AwakeSwitch { label: "Stay awake while agents work"; binding: AwakeSettingBinding { model: awake; field: "agents"
//     } }
class AwakeSettingBinding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ model WRITE setModel NOTIFY valueChanged)
    Q_PROPERTY(QString field READ field WRITE setField NOTIFY valueChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit AwakeSettingBinding(QObject *parent = nullptr);

    QObject *model() const;
    void setModel(QObject *model);
    QString field() const { return field_; }
    void setField(const QString &field);
    // Invalid without a model or for an unknown field.
    QVariant value() const;
    void setValue(const QVariant &value);

    // Every field a binding can name.
    static QStringList fields();

signals:
    void valueChanged();

private:
    QPointer<AwakeModel> model_;
    QMetaObject::Connection connection_;
    QString field_;
};

} // namespace tarnwick
