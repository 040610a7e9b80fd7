#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

class AwakeModel;

// The switch binding of one app's row: `value` reads the `on` flag of the first app with that id in the
// model's settings, and writing it replaces the settings whole with that flag changed (one published change;
// none when the value is the same, not a Boolean, or no app has the id).
//
//     AwakeSwitch { binding: AwakeAppsPageBinding { model: awake; appID: "cli.codex" } }
class AwakeAppsPageBinding : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY valueChanged)
    Q_PROPERTY(QString appID READ appID WRITE setAppID NOTIFY valueChanged)
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit AwakeAppsPageBinding(QObject *parent = nullptr);

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    QString appID() const { return appID_; }
    void setAppID(const QString &id);
    // Invalid without a model or without an app of that id.
    QVariant value() const;
    void setValue(const QVariant &value);

signals:
    void valueChanged();

private:
    QPointer<AwakeModel> model_;
    QMetaObject::Connection connection_;
    QString appID_;
};

} // namespace tarnwick
