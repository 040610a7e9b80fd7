#include "settings/SettingsTab.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

using tarnwick::allSettingsTabs;
using tarnwick::SettingsTab;
using tarnwick::settingsTabFromRawValue;
using tarnwick::settingsTabRawValue;

TEST(SettingsTab, CasesInOrderWithTheirNamesAsRawValuesAndBack) {
    QStringList raw;
    for (const SettingsTab tab : allSettingsTabs) {
        raw << settingsTabRawValue(tab);
        EXPECT_EQ(settingsTabFromRawValue(settingsTabRawValue(tab)), tab);
    }
    EXPECT_EQ(raw, QStringList({"preferences", "notifications", "sounds", "tools", "screensaver", "account", "aws",
                                "diagnostics", "logs", "about"}));
    for (const QString &unknown :
         {QString(), QStringLiteral("Sounds"), QStringLiteral("sounds "), QStringLiteral("settings")}) {
        EXPECT_FALSE(settingsTabFromRawValue(unknown).has_value()) << unknown.toStdString();
    }
}

TEST(SettingsTab, HashesByRawValueAndKeysAHash) {
    for (const SettingsTab tab : allSettingsTabs) {
        EXPECT_EQ(qHash(tab, 7u), qHash(settingsTabRawValue(tab), 7u));
    }
    QHash<SettingsTab, int> seen;
    for (const SettingsTab tab : allSettingsTabs) {
        seen[tab] += 1;
    }
    seen[SettingsTab::logs] += 1;
    EXPECT_EQ(seen.size(), 10);
    EXPECT_EQ(seen.value(SettingsTab::logs), 2);
}
