#pragma once

#include "dashboard/DashboardPlace.h"
#include "ui/shell/ShellRegistry.h"

namespace tarnwick {

// What the boards show in the shell window: the Dashboard and Leaderboard entries at the top of the sidebar and
// their pages, each made with the shared dashboard service in the parts on its first visit (the leaderboard's
// period starts at today on every visit).
struct DashboardShellEntries {
    // The name the boards give the dashboard service in the shell's parts.
    static constexpr const char *servicePart = "dashboard";

    static void registerIn(ShellRegistry &registry) {
        const auto service = [](const ShellParts &parts) {
            return QVariantMap{
                {QStringLiteral("service"), QVariant::fromValue(parts.object(QString::fromLatin1(servicePart)))}};
        };
        registry.registerFeature({.key = DashboardPlace::dashboardKey(),
                                  .title = QStringLiteral("Dashboard"),
                                  .glyph = Glyph::symbol("chart.bar"),
                                  .order = 10,
                                  .place = DashboardPlace::dashboard()});
        registry.registerFeature({.key = DashboardPlace::leaderboardKey(),
                                  .title = QStringLiteral("Leaderboard"),
                                  .glyph = Glyph::symbol("trophy"),
                                  .order = 20,
                                  .place = DashboardPlace::leaderboard()});
        registry.registerPage(
            {.feature = DashboardPlace::dashboardKey(),
             .page = ShellRegistry::pageUrl(QStringLiteral("Dashboard"), QStringLiteral("DashboardPage")),
             .initialProperties = service,
             .keepAlive = false});
        registry.registerPage(
            {.feature = DashboardPlace::leaderboardKey(),
             .page = ShellRegistry::pageUrl(QStringLiteral("Dashboard"), QStringLiteral("LeaderboardPage")),
             .initialProperties = service,
             .keepAlive = false});
    }
};

} // namespace tarnwick
