#include "CrewViewsWiring.h"

#include "ui/shell/ShellRegistry.h"

#include <QtQml/QQmlExtensionPlugin>

// The ledger desk draws with the Team page's triage buttons.
Q_IMPORT_QML_PLUGIN(Tarnwick_TeamPlugin)

namespace tarnwick {

void CrewViewsWiring::registerPages(ShellRegistry &registry) {
    const QString folder = QStringLiteral("CrewSection");
    registry.registerPage({ShellFeature::crew, ShellRegistry::pageUrl(folder, QStringLiteral("CrewView")),
                           [](const ShellParts &parts) {
                               return QVariantMap{{QStringLiteral("team"), QVariant::fromValue(parts.team.data())},
                                                  {QStringLiteral("calendar"),
                                                   QVariant::fromValue(parts.calendar.data())}};
                           },
                           false});
    registry.registerSidebarPages(
        {ShellFeature::crew, ShellRegistry::pageUrl(folder, QStringLiteral("CrewSidebarPages")), {}, false});
}

} // namespace tarnwick
