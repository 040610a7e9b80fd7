#pragma once

#include "awake/AwakeMenuModel.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace tarnwick {

class AwakeModel;
class SettingsPageState;

// What the gallery page cannot build in QML: a confirmation question (its action is a C++ task) to show in
// the dialog, and an Awake model with menus over it for the Awake pages' controls. Reached from QML as the
// singleton KitGallerySamples.
class KitGallerySamples : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *awakeModel READ awakeModel CONSTANT)
    Q_PROPERTY(tarnwick::AwakeMenuModel *quietChoices READ quietChoices CONSTANT)
    Q_PROPERTY(tarnwick::AwakeMenuModel *unmatchedChoices READ unmatchedChoices CONSTANT)
    Q_PROPERTY(QObject *settingsPage READ settingsPage CONSTANT)

public:
    explicit KitGallerySamples(QObject *parent = nullptr);

    // A question with these texts whose action does nothing: the gallery only shows the dialog.
    Q_INVOKABLE QVariant question(const QString &symbol, const QString &title, const QString &message,
                                  const QString &confirm) const;

    // A model of the gallery's own, its battery floor at 25 (none of the battery menu's choices).
    QObject *awakeModel() const;
    // The quiet time in minutes over the model's settings.
    AwakeMenuModel *quietChoices() const { return quiet_; }
    // Battery levels over the model's battery floor, which is none of them.
    AwakeMenuModel *unmatchedChoices() const { return unmatched_; }
    // Settings page state with three connected tools (active, waiting, not configured), two tools to add and
    // the notification permission not asked yet; its actions do nothing.
    QObject *settingsPage() const;

private:
    AwakeModel *awake_;
    AwakeMenuModel *quiet_;
    AwakeMenuModel *unmatched_;
    SettingsPageState *settings_;
};

} // namespace tarnwick
