#pragma once

namespace tarnwick {

class ShellRegistry;

// Hands the shell window the crew section's page (over the shell's team and calendar monitors) and its sidebar
// list of fixed pages.
struct CrewViewsWiring {
    static void registerPages(ShellRegistry &registry);
};

} // namespace tarnwick
