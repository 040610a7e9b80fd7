/*
 * Gives QML one readable and writable Boolean for the app whose id matches appID. Reads search the
 * model's current settings each time and nothing is cached, so a change of model, id or settings
 * only has to emit valueChanged.
 */
#include "awake/AwakeAppsPageBinding.h"

#include "awake/AwakeModel.h"

namespace tarnwick {

AwakeAppsPageBinding::AwakeAppsPageBinding(QObject *parent)
    : QObject(parent) {}

QObject *AwakeAppsPageBinding::modelObject() const {
    return model_.data();
}

void AwakeAppsPageBinding::setModelObject(QObject *model) {
    auto *awake = qobject_cast<AwakeModel *>(model);
    if (awake == model_)
        return;
    disconnect(connection_);
    model_ = awake;
    if (awake != nullptr)
        connection_ = connect(awake, &AwakeModel::settingsChanged, this, &AwakeAppsPageBinding::valueChanged);
    emit valueChanged();
}

void AwakeAppsPageBinding::setAppID(const QString &id) {
    if (id == appID_)
        return;
    appID_ = id;
    emit valueChanged();
}

QVariant AwakeAppsPageBinding::value() const {
    if (model_ == nullptr)
        return {};
    for (const AwakeSettings::App &app : model_->settings().apps) {
        if (app.id == appID_)
            return app.on;
    }
    return {};
}

void AwakeAppsPageBinding::setValue(const QVariant &value) {
    // Only a real Boolean passes: a number or a string is dropped, not converted.
    if (model_ == nullptr || value.typeId() != QMetaType::Bool)
        return;
    // Edits a copy and hands it back through setSettings, so the model sees the change and its
    // settingsChanged can reach this binding's readers.
    AwakeSettings settings = model_->settings();
    for (AwakeSettings::App &app : settings.apps) {
        if (app.id == appID_) {
            app.on = value.toBool();
            model_->setSettings(settings);
            return;
        }
    }
}

} // namespace tarnwick

#include "moc_AwakeAppsPageBinding.cpp"
