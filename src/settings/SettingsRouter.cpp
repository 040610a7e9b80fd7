#include "settings/SettingsRouter.h"

namespace tarnwick {

SettingsRouter::SettingsRouter(QObject *parent)
    : ShellTabRouter(parent) {}

void SettingsRouter::setTab(SettingsTab tab) {
    showTab(settingsTabRawValue(tab));
}

void SettingsRouter::showTab(const QString &key) {
    if (key.isEmpty() || key == key_) {
        return;
    }
    key_ = key;
    if (const std::optional<SettingsTab> tab = settingsTabFromRawValue(key)) {
        tab_ = *tab;
        emit tabChanged(*tab);
    }
    emit tabNameChanged();
    emit tabKeyChanged(key);
}

} // namespace tarnwick
