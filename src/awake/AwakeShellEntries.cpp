/*
 * Registers the Awake feature with the shell under one key: its sidebar entry, its page, the page
 * list and the footer. The callbacks capture nothing and look the model up in the parts handed to
 * them, so registering needs no model and no pointer to one is kept here.
 */
#include "awake/AwakeShellEntries.h"

#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "awake/AwakeSidebarPagesModel.h"
#include "ui/shell/ShellRegistry.h"

namespace tarnwick {

namespace {

// Null when the parts hold no such object; that result is what leaves the feature unlisted.
QObject *modelOf(const ShellParts &parts) {
    return parts.object(QString::fromLatin1(AwakeShellEntries::modelPart));
}

// Builds a map with a single entry. The page gets the model under "model", the page list and the
// footer under "awake".
QVariantMap withModel(const char *name, const ShellParts &parts) {
    return {{QString::fromLatin1(name), QVariant::fromValue(modelOf(parts))}};
}

} // namespace

void AwakeShellEntries::registerIn(ShellRegistry &registry) {
    const QString key = AwakePlace::key();
    registry.registerFeature({
        .key = key,
        .title = QStringLiteral("Awake"),
        .glyph = Glyph::symbol("moon"),
        .order = 40,
        .place = AwakePlace::of(AwakeView::Page::overview),
        .listed = [](const ShellParts &parts) { return modelOf(parts) != nullptr; },
        .pages =
            [](const ShellParts &parts) {
                // The cast gives null for a missing part or one of another type, and the list then
                // comes without the lid page.
                const auto *model = qobject_cast<AwakeModel *>(modelOf(parts));
                return AwakeSidebarPagesModel::pages(model != nullptr && model->lidAvailable());
            },
    });
    // The Awake pages, over the engine's model; the view takes the shell (its place and questions) itself.
    registry.registerPage({.feature = key,
                           .page = ShellRegistry::pageUrl(QStringLiteral("Awake"), QStringLiteral("AwakeView")),
                           .initialProperties = [](const ShellParts &parts) { return withModel("model", parts); },
                           .keepAlive = false});
    registry.registerSidebarPages(
        {.feature = key,
         .page = ShellRegistry::pageUrl(QStringLiteral("Awake"), QStringLiteral("AwakeSidebarPages")),
         .initialProperties = [](const ShellParts &parts) { return withModel("awake", parts); },
         .keepAlive = false});
    registry.registerFooter(
        {.feature = key,
         .page = ShellRegistry::pageUrl(QStringLiteral("Awake"), QStringLiteral("AwakeSidebarFooter")),
         .initialProperties = [](const ShellParts &parts) { return withModel("awake", parts); },
         .keepAlive = false});
}

} // namespace tarnwick
