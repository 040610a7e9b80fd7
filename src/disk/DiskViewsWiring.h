#pragma once

namespace tarnwick {

class ShellRegistry;

// Hands the shell window the clean-up feature's page, over the shell's disk monitor.
struct DiskViewsWiring {
    static void registerPages(ShellRegistry &registry);
};

} // namespace tarnwick
