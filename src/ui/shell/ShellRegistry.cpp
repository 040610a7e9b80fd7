#include "ui/shell/ShellRegistry.h"

namespace tarnwick {

QUrl ShellRegistry::pageUrl(const QString &folder, const QString &page) {
    return QUrl(QStringLiteral("qrc:/Tarnwick/%1/%2.qml").arg(folder, page));
}

void ShellRegistry::registerPage(Entry entry) {
    put(pages_, std::move(entry));
}

void ShellRegistry::registerSidebarPages(Entry entry) {
    put(sidebarPages_, std::move(entry));
}

std::optional<ShellRegistry::Entry> ShellRegistry::page(ShellFeature feature) const {
    return find(pages_, feature);
}

std::optional<ShellRegistry::Entry> ShellRegistry::sidebarPages(ShellFeature feature) const {
    return find(sidebarPages_, feature);
}

void ShellRegistry::put(std::vector<Entry> &list, Entry entry) {
    for (Entry &existing : list) {
        if (existing.feature == entry.feature) {
            existing = std::move(entry);
            return;
        }
    }
    list.push_back(std::move(entry));
}

std::optional<ShellRegistry::Entry> ShellRegistry::find(const std::vector<Entry> &list, ShellFeature feature) {
    for (const Entry &entry : list) {
        if (entry.feature == feature) {
            return entry;
        }
    }
    return std::nullopt;
}

} // namespace tarnwick
