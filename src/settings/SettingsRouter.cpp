/*
 * Keeps the key of the settings tab on show and announces changes; setTab goes through showTab,
 * which ignores empty and unchanged keys.
 */
#include "settings/SettingsRouter.h"

namespace tarnwick {

SettingsRouter::SettingsRouter(QObject *parent)
    : ShellTabRouter(parent) {}

void SettingsRouter::setTab(const SettingsTab &tab) {
    showTab(tab.rawValue());
}

void SettingsRouter::showTab(const QString &key) {
    if (key.isEmpty() || key == key_) {
        return;
    }
    // Stored before the signals, so slots that call tab() get the new one.
    key_ = key;
    emit tabChanged(SettingsTab(key));
    emit tabNameChanged();
    emit tabKeyChanged(key);
}

} // namespace tarnwick

#include "moc_SettingsRouter.cpp"
