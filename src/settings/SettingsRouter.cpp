#include "settings/SettingsRouter.h"

namespace tarnwick {

SettingsRouter::SettingsRouter(QObject *parent)
    : QObject(parent) {}

void SettingsRouter::setTab(SettingsTab tab) {
    if (tab == tab_) {
        return;
    }
    tab_ = tab;
    emit tabChanged(tab);
}

} // namespace tarnwick
