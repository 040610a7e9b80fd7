#include "settings/SettingsRouter.h"

namespace tarnwick {

SettingsRouter::SettingsRouter(QObject *parent)
    : ShellTabRouter(parent) {}

void SettingsRouter::setTab(SettingsTab tab) {
    if (tab == tab_) {
        return;
    }
    tab_ = tab;
    emit tabChanged(tab);
    emit tabKeyChanged(settingsTabRawValue(tab));
}

void SettingsRouter::showTab(const QString &key) {
    if (const std::optional<SettingsTab> tab = settingsTabFromRawValue(key)) {
        setTab(*tab);
    }
}

} // namespace tarnwick
