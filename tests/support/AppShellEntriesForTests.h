#pragma once

#include "app/AppShellEntries.h"
#include "awake/AwakeShellEntries.h"
#include "costs/CostsShellEntries.h"
#include "crew/views/section/CrewViewsWiring.h"
#include "dashboard/DashboardShellEntries.h"
#include "disk/DiskShellEntries.h"
#include "saver-app/ScreensaverShellEntries.h"
#include "sounds/SoundsShellEntries.h"
#include "ui/shell/ShellRegistry.h"

namespace tarnwick::test {

// A shell registry as the app fills it: every feature's entries in the feature list's order, then the app's
// Settings row. Without `pages` the features' detail pages are left out (a test gives its own), and the crew's
// page list is left out unless `withCrewPages` (it loads the crew section's module).
inline void registerTheAppsShellEntries(ShellRegistry &registry, bool pages = true, bool withCrewPages = false) {
    DashboardShellEntries::registerIn(registry);
    SoundsShellEntries::registerIn(registry);
    AwakeShellEntries::registerIn(registry);
    DiskShellEntries::registerIn(registry);
    ScreensaverShellEntries::registerIn(registry);
    CostsShellEntries::registerIn(registry);
    if (withCrewPages) {
        CrewViewsWiring::registerPages(registry);
    } else {
        ShellRegistry crew;
        CrewViewsWiring::registerPages(crew);
        registry.registerFeature(*crew.feature(QStringLiteral("crew")));
    }
    AppShellEntries::registerIn(registry);
    if (!pages) {
        for (const char *feature : {"dashboard", "leaderboard", "awake", "cleanUp", "crew"}) {
            registry.registerPage({QString::fromLatin1(feature), QUrl(), {}, false});
        }
    }
}

} // namespace tarnwick::test
