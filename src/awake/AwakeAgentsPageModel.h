#pragma once

#include "awake/AwakeMenuModel.h"
#include "awake/AwakeSettings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace tarnwick {

class AwakeModel;
class AwakeSettingBinding;

// The agents page: whether working agents keep the Mac awake, the quiet time after the last activity, what
// happens while an agent waits on the user (only where the tracker can tell), and which agents are watched.
// Every change goes through the model's settings; the page keeps nothing of its own.
//
// Tool rows are maps of {field (an AwakeSettingBinding field), title, label, divider}.
class AwakeAgentsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(tarnwick::AwakeMenuModel *quietMenu READ quietMenu CONSTANT)
    Q_PROPERTY(tarnwick::AwakeMenuModel *waitingMenu READ waitingMenu CONSTANT)
    Q_PROPERTY(bool showsWaiting READ showsWaiting NOTIFY changed)
    Q_PROPERTY(int quietMinutes READ quietMinutes NOTIFY changed)
    Q_PROPERTY(double agentsOpacity READ agentsOpacity NOTIFY changed)
    Q_PROPERTY(QVariantList toolRows READ toolRows CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit AwakeAgentsPageModel(QObject *parent = nullptr);
    ~AwakeAgentsPageModel() override;

    // The quiet times in menu order, 2 to 60 minutes, and their names ("60 minutes", never an hour here).
    static QList<std::int64_t> quietChoices();
    static QString quietName(std::int64_t minutes);
    // Sleep now, stay awake 10, 30 or 60 minutes, stay awake; a hold of any length is named by the same rule.
    static QList<AwakeSettings::Waiting> waitingChoices();
    static QString waitingName(const AwakeSettings::Waiting &waiting);

    QObject *modelObject() const;
    void setModelObject(QObject *model);

    AwakeMenuModel *quietMenu() const { return quietMenu_; }
    AwakeMenuModel *waitingMenu() const { return waitingMenu_; }
    // The waiting row shows only where the tracker tells a waiting agent from a working one.
    bool showsWaiting() const;
    // The stored quiet time for the done picture; the default while there is no model.
    int quietMinutes() const;
    // The Agents card at full strength while the agents rule is on, at half while it is off.
    double agentsOpacity() const;
    static QVariantList toolRows();
    static QVariantMap texts();

signals:
    void changed();

private:
    QPointer<AwakeModel> model_;
    QMetaObject::Connection connection_;
    AwakeSettingBinding *quietBinding_;
    AwakeSettingBinding *waitingBinding_;
    AwakeMenuModel *quietMenu_;
    AwakeMenuModel *waitingMenu_;
};

} // namespace tarnwick
