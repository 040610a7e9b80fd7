#pragma once

#include "ui/shell/ShellFeature.h"
#include "ui/shell/ShellParts.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

namespace tarnwick {

// The pages that feature modules hand the shell window, so that the shell includes none of them. Each feature's
// wiring registers its detail page (and the crew its sidebar list) at start-up; a feature without an entry
// shows an empty detail (or no list).
//
// A registered page is made on the first visit of its feature with the entry's initial properties and
// `shell`, the window's AppShellModel (the place, the page bindings, go and ask): its QML declares
// `property QtObject shell`. A kept-alive page stays while the window shows other features; another is dropped
// on leaving its feature.
class ShellRegistry {
public:
    struct Entry {
        ShellFeature feature = ShellFeature::dashboard;
        QUrl page;
        // Its initial properties from the parts of the window; empty when unset.
        std::function<QVariantMap(const ShellParts &)> initialProperties;
        bool keepAlive = false;
    };

    // "qrc:/Tarnwick/<folder>/<page>.qml": where a static QML module keeps its files.
    static QUrl pageUrl(const QString &folder, const QString &page);

    // A later entry for the same feature replaces the earlier one.
    void registerPage(Entry entry);
    void registerSidebarPages(Entry entry);

    std::optional<Entry> page(ShellFeature feature) const;
    std::optional<Entry> sidebarPages(ShellFeature feature) const;

private:
    static void put(std::vector<Entry> &list, Entry entry);
    static std::optional<Entry> find(const std::vector<Entry> &list, ShellFeature feature);

    std::vector<Entry> pages_;
    std::vector<Entry> sidebarPages_;
};

} // namespace tarnwick
