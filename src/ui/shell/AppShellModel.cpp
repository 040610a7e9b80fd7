/*
 * Turns the router's place, the registry's features and the current parts into what the sidebar,
 * the pager and the detail show. Little is stored: most getters compute their answer when read, so
 * a change reaches the views only if the matching signals follow it. Actions that move the window
 * hand the new place to the router, whose placeChanged comes back through placeMoved; that tells
 * the views, and when the open feature differs it also recomputes the loaded pages and announces
 * the feature. New parts are signalled in a similar way, but without that announcement.
 */
#include "ui/shell/AppShellModel.h"

#include "platform/Preferences.h"
#include "service/PreferenceKeys.h"
#include "ui/shell/ShellRouter.h"

#include <algorithm>

namespace tarnwick {

namespace {

// The feature rows and the Settings row share these four keys; featureList takes "open" out again.
QVariantMap rowOf(const ShellRegistry::Feature &feature, bool open) {
    return {{QStringLiteral("feature"), feature.key},
            {QStringLiteral("title"), feature.title},
            {QStringLiteral("glyph"), feature.glyph.toVariantMap()},
            {QStringLiteral("open"), open}};
}

} // namespace

// The initialisers run in the order the header declares the members: collapsed_ reads through
// preferences_, and openFeature() needs router_ and registry_, so those must stay declared first.
// Null preferences mean the shared ones; the pointer is kept without ownership and must outlive
// the model.
AppShellModel::AppShellModel(ShellRouter *router, ShellParts parts, ShellPage settings, ShellRegistry registry,
                             platform::Preferences *preferences, QObject *parent)
    : QObject(parent)
    , router_(router)
    , parts_(std::move(parts))
    , settings_(std::move(settings))
    , registry_(std::move(registry))
    , preferences_(preferences != nullptr ? preferences : &platform::Preferences::shared())
    , collapsed_(PreferenceKeys::shellSidebarCollapsed.boolean(*preferences_))
    , lastFeature_(openFeature()) {
    if (router_) {
        connect(router_, &ShellRouter::placeChanged, this, &AppShellModel::placeMoved);
        connect(router_, &ShellRouter::questionChanged, this, &AppShellModel::questionChanged);
    }
    // Fills loadedPages_ for the starting place; placeMoved would do it only once the open feature
    // changes. The starting feature is announced later, by viewShown.
    updateLoadedPages();
}

// ---- Rules ----------------------------------------------------------------------------------------------------

int AppShellModel::windowHeight(std::optional<double> visibleHeight) {
    if (!visibleHeight) {
        return 790;
    }
    // A usable height of 700 gives 620, 900 gives 820 and is cut to 790, and 500 gives 420 and is
    // raised to 480. The cast drops any fraction.
    return static_cast<int>(std::min(790.0, std::max(480.0, *visibleHeight - 80)));
}

std::optional<int> AppShellModel::pageIndex(const std::vector<ShellPageEntry> &list, const ShellPlace &place) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        // The first entry that holds the place wins, so the list's order matters if two entries
        // hold the same one.
        if (list[i].holds(place)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

QString AppShellModel::collapseHelp(bool collapsed) {
    return collapsed ? QStringLiteral("Show the sidebar") : QStringLiteral("Hide the sidebar");
}

QString AppShellModel::collapseGlyph() {
    // A window outline with the sidebar's edge and two short lines in it.
    return QStringLiteral("M5 5h14a1.5 1.5 0 0 1 1.5 1.5v11a1.5 1.5 0 0 1-1.5 1.5H5a1.5 1.5 0 0 1-1.5-1.5v-11"
                          "A1.5 1.5 0 0 1 5 5ZM9.5 5v14M5.8 8.5h1.6M5.8 11h1.6");
}

// ---- State ----------------------------------------------------------------------------------------------------

const ShellPlace &AppShellModel::place() const {
    // Static because the method returns a reference, which must stay valid after the call. router_
    // is a QPointer and turns null when the router is destroyed, so this empty place also serves a
    // model that has lost its router.
    static const ShellPlace none;
    return router_ ? router_->place() : none;
}

QString AppShellModel::openFeature() const {
    const std::optional<ShellRegistry::Feature> owner = registry_.featureOf(place());
    // A place that no registered feature claims falls back to its own feature key, so the result
    // may be a key the registry does not know.
    return owner ? owner->key : place().feature();
}

bool AppShellModel::isListed(const QString &feature) const {
    // Only a registered feature can be hidden by the parts. A page registered under a key without
    // a feature counts as listed and can still be shown. The list below is the registry's own,
    // with Settings left in if it is there, unlike listedFeatures().
    if (!registry_.feature(feature)) {
        return true;
    }
    const std::vector<ShellRegistry::Feature> listed = registry_.listedFeatures(parts_);
    return std::any_of(listed.begin(), listed.end(),
                       [&](const ShellRegistry::Feature &entry) { return entry.key == feature; });
}

std::vector<ShellRegistry::Feature> AppShellModel::listedFeatures() const {
    std::vector<ShellRegistry::Feature> listed = registry_.listedFeatures(parts_);
    std::erase_if(listed, [](const ShellRegistry::Feature &entry) { return entry.key == ShellPlace::settingsKey(); });
    return listed;
}

QVariantList AppShellModel::featureRows() const {
    QVariantList rows;
    const QString open = openFeature();
    for (const ShellRegistry::Feature &feature : listedFeatures()) {
        rows << rowOf(feature, feature.key == open);
    }
    return rows;
}

QVariantList AppShellModel::featureList() const {
    QVariantList rows = featureRows();
    for (QVariant &row : rows) {
        // toMap() returns a copy, so the shortened map has to be written back into the row.
        QVariantMap map = row.toMap();
        map.remove(QStringLiteral("open"));
        row = map;
    }
    return rows;
}

int AppShellModel::openIndex() const {
    const std::vector<ShellRegistry::Feature> listed = listedFeatures();
    const QString open = openFeature();
    const auto found = std::find_if(listed.begin(), listed.end(),
                                    [&](const ShellRegistry::Feature &entry) { return entry.key == open; });
    return found == listed.end() ? -1 : static_cast<int>(found - listed.begin());
}

QVariantMap AppShellModel::settingsRow() const {
    // Without a registered Settings feature the row is built from a default one, and setting the
    // key afterwards makes sure it still carries the Settings key.
    ShellRegistry::Feature settings = registry_.feature(ShellPlace::settingsKey()).value_or(ShellRegistry::Feature());
    settings.key = ShellPlace::settingsKey();
    return rowOf(settings, settingsOpen());
}

QString AppShellModel::settingsTitle() const {
    const std::optional<ShellRegistry::Feature> settings = registry_.feature(ShellPlace::settingsKey());
    return settings ? settings->title : QString();
}

QVariantMap AppShellModel::settingsGlyph() const {
    const std::optional<ShellRegistry::Feature> settings = registry_.feature(ShellPlace::settingsKey());
    return settings ? settings->glyph.toVariantMap() : QVariantMap();
}

std::vector<ShellPageEntry> AppShellModel::pageList(const QString &feature) const {
    const std::optional<ShellRegistry::Feature> entry = registry_.feature(feature);
    // Empty for an unregistered feature and for one without a pages function, which callers treat
    // as having no pager.
    return entry && entry->pages ? entry->pages(parts_) : std::vector<ShellPageEntry>();
}

QStringList AppShellModel::pageLists() const {
    QStringList keys;
    for (const ShellRegistry::Feature &feature : listedFeatures()) {
        if (registry_.sidebarPages(feature.key)) {
            keys << feature.key;
        }
    }
    return keys;
}

QString AppShellModel::pagesKind() const {
    const QString open = openFeature();
    // Settings gives "" here even with a registered page list, because pageLists builds on
    // listedFeatures, which leaves it out.
    return pageLists().contains(open) ? open : QString();
}

QVariantList AppShellModel::settingsRows() const {
    return ShellPageEntry::rows(pageList(ShellPlace::settingsKey()), place());
}

QStringList AppShellModel::footers() const {
    QStringList keys;
    for (const ShellRegistry::Feature &feature : listedFeatures()) {
        if (registry_.footer(feature.key)) {
            keys << feature.key;
        }
    }
    return keys;
}

QString AppShellModel::footerKind() const {
    const QString open = openFeature();
    return footers().contains(open) ? open : QString();
}

std::vector<ShellPageEntry> AppShellModel::currentPageList() const {
    return pageList(openFeature());
}

std::optional<int> AppShellModel::currentPageIndex() const {
    return pageIndex(currentPageList(), place());
}

bool AppShellModel::pagerShown() const {
    // The pager needs a collapsed sidebar, at least two pages and a place that the list holds;
    // otherwise there would be no position to step from.
    return collapsed_ && currentPageList().size() >= 2 && currentPageIndex().has_value();
}

QString AppShellModel::pagerTitle() const {
    const std::vector<ShellPageEntry> list = currentPageList();
    const std::optional<int> index = pageIndex(list, place());
    // Title and index come from the same copy of the list, so the index is within its range.
    return index ? list[static_cast<std::size_t>(*index)].title : QString();
}

bool AppShellModel::hasPreviousPage() const {
    const std::optional<int> index = currentPageIndex();
    return index && *index > 0;
}

bool AppShellModel::hasNextPage() const {
    const std::optional<int> index = currentPageIndex();
    // With three pages, index 1 gives 2 < 3 and there is a next page; index 2 gives 3 < 3 and
    // there is none.
    return index && *index + 1 < static_cast<int>(currentPageList().size());
}

QStringList AppShellModel::pageKeys() const {
    QStringList keys;
    for (const ShellRegistry::Entry &entry : registry_.pages()) {
        keys << entry.feature;
    }
    return keys;
}

QVariant AppShellModel::question() const {
    return router_ ? router_->question() : QVariant();
}

bool AppShellModel::asking() const {
    return router_ && router_->asking();
}

void AppShellModel::setParts(ShellParts parts) {
    parts_ = std::move(parts);
    // The place has not moved, yet placeChanged is needed: openIndex, pagesKind, footerKind and
    // settingsRows notify through it and depend on the parts too. parts_ is replaced first, as the
    // getters read it when the signals arrive.
    emit featuresChanged();
    emit placeChanged();
    emit pagerChanged();
    updateLoadedPages();
}

// ---- Actions --------------------------------------------------------------------------------------------------

void AppShellModel::select(const QString &feature) {
    const std::optional<ShellRegistry::Feature> entry = registry_.feature(feature);
    if (!entry || !router_) {
        return;
    }
    router_->setPlace(entry->place);
}

void AppShellModel::go(const QVariant &place) {
    // The type must match exactly. Without this test, value() would turn an unrelated variant into
    // a default place and the window would move there.
    if (router_ && place.metaType() == QMetaType::fromType<ShellPlace>()) {
        router_->setPlace(place.value<ShellPlace>());
    }
}

void AppShellModel::ask(const QVariant &question) {
    // A value the registry does not recognise as a question is dropped and never reaches the
    // router.
    if (router_ && registry_.isQuestion(question)) {
        router_->ask(question);
    }
}

void AppShellModel::dismissQuestion() {
    if (router_) {
        router_->clearQuestion();
    }
}

void AppShellModel::toggleSidebar() {
    collapsed_ = !collapsed_;
    preferences_->setValue(PreferenceKeys::shellSidebarCollapsed.key(), collapsed_);
    emit collapsedChanged();
    // pagerShown depends on collapsed_, so the pager has to be signalled along with the sidebar.
    emit pagerChanged();
}

void AppShellModel::previousPage() {
    goToEntry(-1);
}

void AppShellModel::nextPage() {
    goToEntry(1);
}

void AppShellModel::goToEntry(int offset) {
    const std::vector<ShellPageEntry> list = currentPageList();
    const std::optional<int> index = pageIndex(list, place());
    if (!index || !router_) {
        return;
    }
    const int target = *index + offset;
    // Steps do not wrap: from index 0, an offset of -1 gives -1 and nothing happens, and the same
    // holds past the last entry.
    if (target < 0 || target >= static_cast<int>(list.size())) {
        return;
    }
    router_->setPlace(list[static_cast<std::size_t>(target)].place);
}

void AppShellModel::chooseSetting(int index) {
    const std::vector<ShellPageEntry> list = pageList(ShellPlace::settingsKey());
    // The index counts in the settings page list, whichever feature is open.
    if (index < 0 || index >= static_cast<int>(list.size()) || !router_) {
        return;
    }
    router_->setPlace(list[static_cast<std::size_t>(index)].place);
}

std::optional<ShellRegistry::Entry> AppShellModel::shownView(const std::optional<ShellRegistry::Entry> &entry) const {
    // Page, page list and footer lookups all pass through here, so a view disappears as soon as
    // the parts stop listing its feature.
    if (!entry || !isListed(entry->feature)) {
        return std::nullopt;
    }
    return entry;
}

std::optional<ShellRegistry::Entry> AppShellModel::shownPage(const QString &feature) const {
    return shownView(registry_.page(feature));
}

QUrl AppShellModel::pageUrl(const QString &feature) const {
    const std::optional<ShellRegistry::Entry> entry = shownPage(feature);
    return entry ? entry->page : QUrl();
}

QVariantMap AppShellModel::withShell(const std::optional<ShellRegistry::Entry> &entry) {
    QVariantMap properties;
    if (entry && entry->initialProperties) {
        properties = entry->initialProperties(parts_);
    }
    // Inserted last, so it replaces any "shell" among the entry's own properties. Without an entry
    // the map holds only this key.
    properties.insert(QStringLiteral("shell"), QVariant::fromValue(static_cast<QObject *>(this)));
    return properties;
}

QVariantMap AppShellModel::pageProperties(const QString &feature) {
    return withShell(shownPage(feature));
}

QUrl AppShellModel::pageListUrl(const QString &feature) const {
    const std::optional<ShellRegistry::Entry> entry = shownView(registry_.sidebarPages(feature));
    return entry ? entry->page : QUrl();
}

QVariantMap AppShellModel::pageListProperties(const QString &feature) {
    return withShell(shownView(registry_.sidebarPages(feature)));
}

QUrl AppShellModel::footerUrl(const QString &feature) const {
    const std::optional<ShellRegistry::Entry> entry = shownView(registry_.footer(feature));
    return entry ? entry->page : QUrl();
}

QVariantMap AppShellModel::footerProperties(const QString &feature) {
    return withShell(shownView(registry_.footer(feature)));
}

void AppShellModel::viewShown() {
    opened(openFeature());
}

void AppShellModel::opened(const QString &feature) {
    // The feature's own callback runs before the signal. The signal is emitted even for a key
    // without a registered feature.
    if (const std::optional<ShellRegistry::Feature> entry = registry_.feature(feature); entry && entry->opened) {
        entry->opened(parts_);
    }
    emit featureOpened(feature);
}

void AppShellModel::placeMoved() {
    const QString feature = openFeature();
    const bool featureMoved = feature != lastFeature_;
    // Stored before the signals go out, so that a slot which moves the place again is compared
    // with this feature and not the previous one.
    lastFeature_ = feature;
    emit placeChanged();
    emit pagerChanged();
    // Moving between two pages of one feature signals the place and the pager, but neither
    // recomputes the loaded pages nor announces the feature again.
    if (featureMoved) {
        updateLoadedPages();
        opened(feature);
    }
}

void AppShellModel::updateLoadedPages() {
    const QString open = shownPageKey();
    QStringList loaded;
    for (const ShellRegistry::Entry &registered : registry_.pages()) {
        const std::optional<ShellRegistry::Entry> entry = shownPage(registered.feature);
        if (!entry) {
            continue;
        }
        // The open page is loaded, and a keepAlive page stays loaded once it has been. With A
        // keepAlive and B not, going from A to B and back gives [A], [A, B], [A]. On a settings
        // place the open key is empty, so only kept pages remain.
        if (entry->feature == open || (entry->keepAlive && loadedPages_.contains(entry->feature))) {
            loaded << entry->feature;
        }
    }
    // Both lists follow the registry's order, not the order of visits, so a plain comparison shows
    // whether the set of pages changed.
    if (loaded != loadedPages_) {
        loadedPages_ = loaded;
        emit loadedPagesChanged();
    }
}

} // namespace tarnwick

#include "moc_AppShellModel.cpp"
