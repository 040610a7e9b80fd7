#pragma once

namespace tarnwick {

class ShellRegistry;

// What the clean-up feature shows in the shell window: its sidebar entry, its page, its page lists under the
// row, the footer, the confirmation dialog its pages ask through, and its overview as the place a show opens
// instead of one the window cannot show. Each is built over the monitor in the parts; the data is refreshed
// whenever the window comes to the feature.
struct DiskShellEntries {
    // The name the feature gives its monitor in the shell's parts.
    static constexpr const char *monitorPart = "disk";

    static void registerIn(ShellRegistry &registry);
};

} // namespace tarnwick
