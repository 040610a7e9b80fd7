/*
 * Keeps the sidebar features and three lists of views in vectors that are searched by key from the
 * front. A place is resolved in steps: featureOf() finds its owner, isListed() checks that owner
 * against the parts of the show, and shownPlace() returns the place or the fall-back. Lookups hand
 * out copies, so a later registration does not change what a caller already holds.
 */
#include "ui/shell/ShellRegistry.h"

#include <algorithm>

namespace tarnwick {

QUrl ShellRegistry::pageUrl(const QString &folder, const QString &page) {
    return QUrl(QStringLiteral("qrc:/Tarnwick/%1/%2.qml").arg(folder, page));
}

bool ShellRegistry::registerFeature(Feature feature) {
    if (feature.glyph.refusesToRegister("The shell window's sidebar",
                                        QStringLiteral("the entry \"%1\"").arg(feature.key))) {
        return false;
    }
    // Replacing in place keeps the feature's position, and with it its rank among entries of equal
    // order and its turn in featureOf().
    for (Feature &existing : features_) {
        if (existing.key == feature.key) {
            existing = std::move(feature);
            return true;
        }
    }
    features_.push_back(std::move(feature));
    return true;
}

void ShellRegistry::registerPage(Entry entry) {
    put(pages_, std::move(entry));
}

void ShellRegistry::registerSidebarPages(Entry entry) {
    put(sidebarPages_, std::move(entry));
}

void ShellRegistry::registerFooter(Entry entry) {
    put(footers_, std::move(entry));
}

std::optional<ShellRegistry::Feature> ShellRegistry::feature(const QString &key) const {
    for (const Feature &feature : features_) {
        if (feature.key == key) {
            return feature;
        }
    }
    return std::nullopt;
}

bool ShellRegistry::isListed(const Feature &feature, const ShellParts &parts) {
    // The switched-off set wins: the feature's own predicate is not even asked.
    if (parts.switchedOff.contains(feature.key)) {
        return false;
    }
    return !feature.listed || feature.listed(parts);
}

std::vector<ShellRegistry::Feature> ShellRegistry::listedFeatures(const ShellParts &parts) const {
    std::vector<Feature> listed;
    for (const Feature &feature : features_) {
        if (isListed(feature, parts)) {
            listed.push_back(feature);
        }
    }
    // Features registered as A, B, C with orders 20, 10, 20 come out as B, A, C; an unstable sort
    // could swap A and C.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Feature &a, const Feature &b) { return a.order < b.order; });
    return listed;
}

// Claims are asked before keys, so a settings tab that another feature claims belongs to that
// feature and not to the Settings row. If two features claim a place, the one registered first
// gets it.
std::optional<ShellRegistry::Feature> ShellRegistry::featureOf(const ShellPlace &place) const {
    for (const Feature &feature : features_) {
        if (feature.claims && feature.claims(place)) {
            return feature;
        }
    }
    return this->feature(place.feature());
}

bool ShellRegistry::shows(const ShellPlace &place, const ShellParts &parts) const {
    const std::optional<Feature> owner = featureOf(place);
    return !owner || isListed(*owner, parts);
}

ShellPlace ShellRegistry::shownPlace(const ShellPlace &place, const ShellParts &parts) const {
    // The fall-back is returned as it is, without a check against the parts.
    return shows(place, parts) ? place : fallback_;
}

std::optional<ShellRegistry::Entry> ShellRegistry::page(const QString &feature) const {
    return find(pages_, feature);
}

std::optional<ShellRegistry::Entry> ShellRegistry::sidebarPages(const QString &feature) const {
    return find(sidebarPages_, feature);
}

std::optional<ShellRegistry::Entry> ShellRegistry::footer(const QString &feature) const {
    return find(footers_, feature);
}

// Holds a list to one entry per feature, which lets find() stop at the first match. Taking away a
// feature that has no entry changes nothing.
void ShellRegistry::put(std::vector<Entry> &list, Entry entry) {
    if (entry.page.isEmpty()) {
        std::erase_if(list, [&](const Entry &existing) { return existing.feature == entry.feature; });
        return;
    }
    for (Entry &existing : list) {
        if (existing.feature == entry.feature) {
            existing = std::move(entry);
            return;
        }
    }
    list.push_back(std::move(entry));
}

std::optional<ShellRegistry::Entry> ShellRegistry::find(const std::vector<Entry> &list, const QString &feature) {
    for (const Entry &entry : list) {
        if (entry.feature == feature) {
            return entry;
        }
    }
    return std::nullopt;
}

} // namespace tarnwick
