#pragma once

#include "awake/AwakeMenuModel.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace tarnwick {

class AwakeModel;
class AwakeSettingBinding;

// The limits page: the battery floor and the longest stretch awake as menus, serious heat and the power-saver
// mode as switches (the page binds those to the settings itself). Every change goes through the model's
// settings; the page keeps nothing of its own.
class AwakeLimitsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(tarnwick::AwakeMenuModel *batteryMenu READ batteryMenu CONSTANT)
    Q_PROPERTY(tarnwick::AwakeMenuModel *hoursMenu READ hoursMenu CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    explicit AwakeLimitsPageModel(QObject *parent = nullptr);
    ~AwakeLimitsPageModel() override;

    // "Never" (none) first, then 10, 20, 30 and 50 percent.
    static QList<std::optional<std::int64_t>> batteryChoices();
    // "Never", or "Below 35%" for any floor.
    static QString batteryName(const std::optional<std::int64_t> &floor);
    // 4, 8, 12 and 24 hours, then "No limit" (none).
    static QList<std::optional<std::int64_t>> hoursChoices();
    // "No limit", or "36 hours" for any count.
    static QString hoursName(const std::optional<std::int64_t> &hours);

    QObject *modelObject() const;
    void setModelObject(QObject *model);
    AwakeMenuModel *batteryMenu() const { return batteryMenu_; }
    AwakeMenuModel *hoursMenu() const { return hoursMenu_; }
    static QVariantMap texts();

signals:
    void modelChanged();

private:
    QPointer<AwakeModel> model_;
    AwakeSettingBinding *batteryBinding_;
    AwakeSettingBinding *hoursBinding_;
    AwakeMenuModel *batteryMenu_;
    AwakeMenuModel *hoursMenu_;
};

} // namespace tarnwick
