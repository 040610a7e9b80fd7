#include "CrewViewsWiring.h"

#include "ui/shell/ShellRegistry.h"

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
