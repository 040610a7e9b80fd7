#pragma once

namespace tarnwick {

class ShellRegistry;

// Hands the shell window the crew's sidebar entry (left out while the team tab is off), the crew section's page
// (over the team and calendar monitors in the shell's parts) and its sidebar list of fixed pages.
struct CrewViewsWiring {
    // The names the crew gives its monitors in the shell's parts.
    static constexpr const char *teamPart = "team";
    static constexpr const char *calendarPart = "calendar";

    static void registerPages(ShellRegistry &registry);
};

} // namespace tarnwick
