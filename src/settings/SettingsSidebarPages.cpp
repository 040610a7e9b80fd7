/*
 * Lists the settings rows of the sidebar and maps the current tab to the row that stands for it;
 * rowIndex walks the list with isSelected, so marking and index always agree.
 */
#include "settings/SettingsSidebarPages.h"

namespace tarnwick {

const std::vector<SettingsSidebarPages::Entry> &SettingsSidebarPages::pages() {
    static const std::vector<Entry> list{
        {SettingsTab::preferences, QStringLiteral("General")},
        {SettingsTab::notifications, QStringLiteral("Notifications")},
        {SettingsTab::tools, QStringLiteral("Tools")},
        {SettingsTab::account, QStringLiteral("Account")},
        {SettingsTab::about, QStringLiteral("About")},
    };
    return list;
}

bool SettingsSidebarPages::isSelected(SettingsTab row, SettingsTab current) {
    if (row == current) {
        return true;
    }
    return row == SettingsTab::about && (current == SettingsTab::diagnostics || current == SettingsTab::logs);
}

// With Logs on show, the first four rows fail and About matches, giving 4.
int SettingsSidebarPages::rowIndex(SettingsTab current) {
    const std::vector<Entry> &list = pages();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (isSelected(list[i].tab, current)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace tarnwick
