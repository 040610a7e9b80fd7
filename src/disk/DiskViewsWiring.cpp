#include "disk/DiskViewsWiring.h"

#include "disk/DiskShellEntries.h"

#include <QtQml/QQmlExtensionPlugin>

// The worktrees page is loaded by its address from its own module.
Q_IMPORT_QML_PLUGIN(Tarnwick_WorktreesPlugin)

namespace tarnwick {

void DiskViewsWiring::registerPages(ShellRegistry &registry) {
    DiskShellEntries::registerIn(registry);
}

} // namespace tarnwick
