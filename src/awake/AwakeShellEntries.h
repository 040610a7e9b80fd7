#pragma once

namespace tarnwick {

class ShellRegistry;

// What the Awake feature shows in the shell window: its sidebar entry (left out while the app has no Awake
// model), its page, its page list under the row and the battery footer, each over the model in the parts.
struct AwakeShellEntries {
    // The name the feature gives its model in the shell's parts.
    static constexpr const char *modelPart = "awake";

    static void registerIn(ShellRegistry &registry);
};

} // namespace tarnwick
