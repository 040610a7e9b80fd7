#pragma once

#include "settings/SettingsTab.h"

#include <QString>

#include <vector>

namespace tarnwick {

// The settings pages the shell window lists under its Settings row: General, Notifications, Tools, Account and
// About. Sounds, Screensaver and Infra costs are features of their own in the sidebar; Diagnostics and Logs are
// reached from the About page and count as About while they show.
struct SettingsSidebarPages {
    struct Entry {
        SettingsTab tab;
        QString title;
        bool operator==(const Entry &) const = default;
    };

    // The rows, in order.
    static const std::vector<Entry> &pages();
    // Whether the row of `row` is marked while `current` shows: its own tab, and About for Diagnostics and Logs.
    static bool isSelected(SettingsTab row, SettingsTab current);
    // The row that stands for `current`: its own, About for Diagnostics and Logs, none (-1) for a tab without
    // a row.
    static int rowIndex(SettingsTab current);
};

} // namespace tarnwick
