#include "disk/DiskViewsWiring.h"

#include "disk/DiskShellEntries.h"

namespace tarnwick {

void DiskViewsWiring::registerPages(ShellRegistry &registry) {
    DiskShellEntries::registerIn(registry);
}

} // namespace tarnwick
