/*
 * Checks the keys that name the settings' tabs: a key wraps a raw string, and equality, hashing
 * and default construction must all follow that string. Both tests walk one shared, ordered list
 * that mixes keys declared by the app with keys declared by features, so a changed raw value or a
 * repeated key in either place shows up here.
 */
#include "settings/SettingsTab.h"
#include "costs/CostsSettingsTab.h"
#include "saver-app/ScreensaverSettingsTab.h"
#include "sounds/SoundsSettingsTab.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>

#include <vector>

using tarnwick::SettingsTab;

namespace {

// The app's own tabs and the features', in the settings' order.
const std::vector<SettingsTab> &everyTab() {
    static const std::vector<SettingsTab> tabs{SettingsTab::preferences,
                                               SettingsTab::notifications,
                                               tarnwick::SoundsSettingsTab::key,
                                               SettingsTab::tools,
                                               tarnwick::ScreensaverSettingsTab::key,
                                               SettingsTab::account,
                                               tarnwick::CostsSettingsTab::key,
                                               SettingsTab::diagnostics,
                                               SettingsTab::logs,
                                               SettingsTab::about};
    return tabs;
}

} // namespace

TEST(SettingsTab, KeysKeepTheirRawValuesAndCompareByThemExactly) {
    QStringList raw;
    for (const SettingsTab &tab : everyTab()) {
        raw << tab.rawValue();
        EXPECT_EQ(SettingsTab(tab.rawValue()), tab);
    }
    EXPECT_EQ(raw, QStringList({"preferences", "notifications", "sounds", "tools", "screensaver", "account", "aws",
                                "diagnostics", "logs", "about"}));
    // Near misses must not match: a null string, another case, a trailing space and a different
    // word. No trimming or case folding may enter the comparison.
    for (const QString &other :
         {QString(), QStringLiteral("Sounds"), QStringLiteral("sounds "), QStringLiteral("settings")}) {
        EXPECT_NE(SettingsTab(other), tarnwick::SoundsSettingsTab::key) << other.toStdString();
    }
    EXPECT_EQ(SettingsTab(), SettingsTab(QString()));
}

TEST(SettingsTab, HashesByRawValueAndKeysAHash) {
    for (const SettingsTab &tab : everyTab()) {
        EXPECT_EQ(qHash(tab, 7u), qHash(tab.rawValue(), 7u));
    }
    QHash<SettingsTab, int> seen;
    for (const SettingsTab &tab : everyTab()) {
        seen[tab] += 1;
    }
    seen[SettingsTab(QStringLiteral("logs"))] += 1;
    // Ten distinct tabs give ten entries; the key built from the text "logs" lands on the existing
    // entry and raises its count from 1 to 2.
    EXPECT_EQ(seen.size(), 10);
    EXPECT_EQ(seen.value(SettingsTab::logs), 2);
}
