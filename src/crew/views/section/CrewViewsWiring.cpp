/*
 * Registers the crew section with the shell in three calls that share one feature key: the sidebar
 * entry, the section's page and the sidebar's page list. The entry's page list and the page's
 * properties are given as functions of the shell's parts, so no monitor is touched while
 * registering.
 */
#include "CrewViewsWiring.h"

#include "CrewSidebarPagesModel.h"
#include "crew/views/CrewPlace.h"
#include "ui/shell/ShellRegistry.h"

#include <QtQml/QQmlExtensionPlugin>

// The ledger desk draws with the Team page's triage buttons.
Q_IMPORT_QML_PLUGIN(Tarnwick_TeamPlugin)

namespace tarnwick {

void CrewViewsWiring::registerPages(ShellRegistry &registry) {
    const QString key = CrewPlace::key();
    registry.registerFeature({
        .key = key,
        .title = QStringLiteral("Crew"),
        .glyph = Glyph::symbol("person.2"),
        .order = 30,
        .place = CrewPlace::of(CrewPage::overview()),
        .pages = [](const ShellParts &) { return CrewSidebarPagesModel::entries(); },
    });
    const QString folder = QStringLiteral("CrewSection");
    registry.registerPage(
        {.feature = key,
         .page = ShellRegistry::pageUrl(folder, QStringLiteral("CrewView")),
         .initialProperties =
             [](const ShellParts &parts) {
                 // The map's keys are the property names the page receives, while teamPart and
                 // calendarPart are the names looked up in the parts. A renamed part must also be
                 // renamed where the monitors are put in.
                 return QVariantMap{
                     {QStringLiteral("team"), QVariant::fromValue(parts.object(QString::fromLatin1(teamPart)))},
                     {QStringLiteral("calendar"),
                      QVariant::fromValue(parts.object(QString::fromLatin1(calendarPart)))}};
             },
         .keepAlive = false});
    registry.registerSidebarPages({.feature = key,
                                   .page = ShellRegistry::pageUrl(folder, QStringLiteral("CrewSidebarPages")),
                                   .initialProperties = {},
                                   .keepAlive = false});
}

} // namespace tarnwick
