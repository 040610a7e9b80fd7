#include "disk/DiskShellEntries.h"

#include "disk/DiskItem.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskPlace.h"
#include "disk/DiskQuestion.h"
#include "disk/DiskSidebarPagesModel.h"
#include "service/FireAndForget.h"
#include "ui/shell/ShellRegistry.h"

namespace tarnwick {

namespace {

QObject *monitorOf(const ShellParts &parts) {
    return parts.object(QString::fromLatin1(DiskShellEntries::monitorPart));
}

QVariantMap withMonitor(const char *name, const ShellParts &parts) {
    return {{QString::fromLatin1(name), QVariant::fromValue(monitorOf(parts))}};
}

// The leftovers, the speed pages, then the simulators where this system has them.
std::vector<ShellPageEntry> walkedPages() {
    std::vector<ShellPageEntry> list = DiskSidebarPagesModel::pages();
    for (const ShellPageEntry &entry : DiskSidebarPagesModel::speedPages()) {
        list.push_back(entry);
    }
    if (DiskItem::foundHere(DiskItem::Kind::simulator)) {
        list.push_back({DiskPlace::of(DiskView::Page::items(DiskItem::Kind::simulator)), QStringLiteral("Simulators")});
    }
    return list;
}

} // namespace

void DiskShellEntries::registerIn(ShellRegistry &registry) {
    const QString key = DiskPlace::key();
    registry.registerFeature({
        .key = key,
        .title = QStringLiteral("Clean up"),
        .glyph = Glyph::symbol("internaldrive"),
        .order = 50,
        .place = DiskPlace::of(DiskView::Page::overview()),
        .pages = [](const ShellParts &) { return walkedPages(); },
        .opened =
            [](const ShellParts &parts) {
                if (auto *monitor = qobject_cast<DiskMonitor *>(monitorOf(parts))) {
                    fireAndForget(monitor->refresh(60));
                }
            },
    });
    registry.registerPage({.feature = key,
                           .page = ShellRegistry::pageUrl(QStringLiteral("Disk"), QStringLiteral("DiskView")),
                           .initialProperties = [](const ShellParts &parts) { return withMonitor("monitor", parts); },
                           .keepAlive = false});
    registry.registerSidebarPages(
        {.feature = key,
         .page = ShellRegistry::pageUrl(QStringLiteral("Disk"), QStringLiteral("DiskSidebarPages")),
         .initialProperties = {},
         .keepAlive = false});
    registry.registerFooter(
        {.feature = key,
         .page = ShellRegistry::pageUrl(QStringLiteral("Disk"), QStringLiteral("DiskSidebarFooter")),
         .initialProperties = [](const ShellParts &parts) { return withMonitor("monitor", parts); },
         .keepAlive = false});
    registry.setQuestionDialog(ShellRegistry::pageUrl(QStringLiteral("Disk"), QStringLiteral("DiskDialog")),
                               [](const QVariant &question) {
                                   return question.metaType() == QMetaType::fromType<DiskQuestion>() &&
                                          !question.value<DiskQuestion>().isNull();
                               });
    registry.setFallbackPlace(DiskPlace::of(DiskView::Page::overview()));
}

} // namespace tarnwick
