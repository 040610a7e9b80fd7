#include "disk/DiskViewsWiring.h"

#include "ui/shell/ShellRegistry.h"

#include <QtQml/QQmlExtensionPlugin>

// The worktrees page is loaded by its address from its own module.
Q_IMPORT_QML_PLUGIN(Tarnwick_WorktreesPlugin)

namespace tarnwick {

void DiskViewsWiring::registerPages(ShellRegistry &registry) {
    registry.registerPage({ShellFeature::cleanUp, ShellRegistry::pageUrl(QStringLiteral("Disk"), QStringLiteral("DiskView")),
                           [](const ShellParts &parts) {
                               return QVariantMap{{QStringLiteral("monitor"),
                                                   QVariant::fromValue<QObject *>(parts.disk.data())}};
                           },
                           false});
}

} // namespace tarnwick
