#include "ui/shell/AppShellModel.h"

#include "disk/DiskQuestion.h"
#include "platform/Preferences.h"
#include "service/FireAndForget.h"
#include "service/PreferenceKeys.h"
#include "settings/SettingsSidebarPages.h"
#include "ui/shell/AwakeSidebarPagesModel.h"
#include "ui/shell/DiskSidebarPagesModel.h"
#include "ui/shell/ShellRouter.h"

#include <algorithm>

namespace tarnwick {

namespace {

QVariantMap rowOf(ShellFeature feature, bool open) {
    return {{QStringLiteral("feature"), static_cast<int>(feature)},
            {QStringLiteral("title"), shellFeatureTitle(feature)},
            {QStringLiteral("symbol"), shellFeatureSymbol(feature)},
            {QStringLiteral("open"), open}};
}

// The features whose detail is a registered page; the other four show the settings page.
bool hasOwnPage(ShellFeature feature) {
    switch (feature) {
    case ShellFeature::dashboard:
    case ShellFeature::leaderboard:
    case ShellFeature::awake:
    case ShellFeature::cleanUp:
    case ShellFeature::crew:
        return true;
    default:
        return false;
    }
}

} // namespace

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
    updateLoadedPages();
}

// ---- Rules ----------------------------------------------------------------------------------------------------

int AppShellModel::windowHeight(std::optional<double> visibleHeight) {
    if (!visibleHeight) {
        return 790;
    }
    return static_cast<int>(std::min(790.0, std::max(480.0, *visibleHeight - 80)));
}

std::vector<ShellFeature> AppShellModel::features(bool crewEnabled, bool hasAwake) {
    std::vector<ShellFeature> list{ShellFeature::dashboard, ShellFeature::leaderboard};
    if (crewEnabled) {
        list.push_back(ShellFeature::crew);
    }
    if (hasAwake) {
        list.push_back(ShellFeature::awake);
    }
    for (const ShellFeature feature :
         {ShellFeature::cleanUp, ShellFeature::aws, ShellFeature::screensaver, ShellFeature::sounds}) {
        list.push_back(feature);
    }
    return list;
}

std::vector<ShellPageEntry> AppShellModel::pageList(ShellFeature feature, bool lidAvailable) {
    switch (feature) {
    case ShellFeature::awake:
        return AwakeSidebarPagesModel::pages(lidAvailable);
    case ShellFeature::cleanUp: {
        std::vector<ShellPageEntry> list = DiskSidebarPagesModel::pages();
        for (const ShellPageEntry &entry : DiskSidebarPagesModel::speedPages()) {
            list.push_back(entry);
        }
        if (DiskItem::foundHere(DiskItem::Kind::simulator)) {
            list.push_back(
                {ShellPlace::cleanUp(DiskView::Page::items(DiskItem::Kind::simulator)), QStringLiteral("Simulators")});
        }
        return list;
    }
    case ShellFeature::crew:
        return {{ShellPlace::crew(CrewPage::overview()), QStringLiteral("Today")},
                {ShellPlace::crew(CrewPage::hire()), QStringLiteral("Hire")},
                {ShellPlace::crew(CrewPage::calendar()), QStringLiteral("Calendar")},
                {ShellPlace::crew(CrewPage::digest()), QStringLiteral("Digest")}};
    case ShellFeature::settings: {
        std::vector<ShellPageEntry> list;
        for (const SettingsSidebarPages::Entry &entry : SettingsSidebarPages::pages()) {
            list.push_back({ShellPlace::settings(entry.tab), entry.title});
        }
        return list;
    }
    default:
        return {};
    }
}

std::optional<int> AppShellModel::pageIndex(const std::vector<ShellPageEntry> &list, const ShellPlace &place) {
    ShellPlace wanted = place;
    if (const std::optional<SettingsTab> tab = place.settingsTab();
        tab == SettingsTab::diagnostics || tab == SettingsTab::logs) {
        wanted = ShellPlace::settings(SettingsTab::about);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].place == wanted) {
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
    static const ShellPlace none;
    return router_ ? router_->place() : none;
}

std::vector<ShellFeature> AppShellModel::listedFeatures() const {
    return features(parts_.crewEnabled, parts_.awake != nullptr);
}

QVariantList AppShellModel::featureRows() const {
    QVariantList rows;
    const ShellFeature open = openFeature();
    for (const ShellFeature feature : listedFeatures()) {
        rows << rowOf(feature, feature == open);
    }
    return rows;
}

QVariantList AppShellModel::featureList() const {
    QVariantList rows = featureRows();
    for (QVariant &row : rows) {
        QVariantMap map = row.toMap();
        map.remove(QStringLiteral("open"));
        row = map;
    }
    return rows;
}

int AppShellModel::openIndex() const {
    const std::vector<ShellFeature> listed = listedFeatures();
    const auto found = std::find(listed.begin(), listed.end(), openFeature());
    return found == listed.end() ? -1 : static_cast<int>(found - listed.begin());
}

QVariantMap AppShellModel::settingsRow() const {
    return rowOf(ShellFeature::settings, openFeature() == ShellFeature::settings);
}

QString AppShellModel::pagesKind() const {
    switch (openFeature()) {
    case ShellFeature::awake:
        return parts_.awake ? QStringLiteral("awake") : QString();
    case ShellFeature::cleanUp:
        return QStringLiteral("cleanUp");
    case ShellFeature::crew:
        return crewPagesUrl().isEmpty() ? QString() : QStringLiteral("crew");
    default:
        return {};
    }
}

QVariantList AppShellModel::settingsRows() const {
    const SettingsTab current = router_ ? router_->settingsTab() : SettingsTab::preferences;
    QVariantList rows;
    for (const SettingsSidebarPages::Entry &entry : SettingsSidebarPages::pages()) {
        rows << QVariantMap{{QStringLiteral("title"), entry.title},
                            {QStringLiteral("selected"), SettingsSidebarPages::isSelected(entry.tab, current)}};
    }
    return rows;
}

QUrl AppShellModel::crewPagesUrl() const {
    const std::optional<ShellRegistry::Entry> entry = registry_.sidebarPages(ShellFeature::crew);
    return entry ? entry->page : QUrl();
}

QString AppShellModel::footerKind() const {
    switch (openFeature()) {
    case ShellFeature::cleanUp:
        return QStringLiteral("cleanUp");
    case ShellFeature::awake:
        return parts_.awake ? QStringLiteral("awake") : QString();
    default:
        return {};
    }
}

std::vector<ShellPageEntry> AppShellModel::currentPageList() const {
    return pageList(openFeature(), parts_.awake && parts_.awake->lidAvailable());
}

std::optional<int> AppShellModel::currentPageIndex() const {
    return pageIndex(currentPageList(), place());
}

bool AppShellModel::pagerShown() const {
    return collapsed_ && currentPageList().size() >= 2 && currentPageIndex().has_value();
}

QString AppShellModel::pagerTitle() const {
    const std::vector<ShellPageEntry> list = currentPageList();
    const std::optional<int> index = pageIndex(list, place());
    return index ? list[static_cast<std::size_t>(*index)].title : QString();
}

bool AppShellModel::hasPreviousPage() const {
    const std::optional<int> index = currentPageIndex();
    return index && *index > 0;
}

bool AppShellModel::hasNextPage() const {
    const std::optional<int> index = currentPageIndex();
    return index && *index + 1 < static_cast<int>(currentPageList().size());
}

QVariant AppShellModel::question() const {
    return router_ ? router_->questionValue() : QVariant();
}

bool AppShellModel::asking() const {
    return router_ && router_->asking();
}

void AppShellModel::setParts(ShellParts parts) {
    parts_ = std::move(parts);
    emit featuresChanged();
    emit placeChanged();
    emit pagerChanged();
    updateLoadedPages();
}

// ---- Actions --------------------------------------------------------------------------------------------------

void AppShellModel::select(int feature) {
    if (feature < 0 || feature >= featureCount() || !router_) {
        return;
    }
    router_->setPlace(shellFeaturePlace(static_cast<ShellFeature>(feature)));
}

void AppShellModel::go(const QVariant &place) {
    if (router_ && place.canConvert<ShellPlace>()) {
        router_->setPlace(place.value<ShellPlace>());
    }
}

void AppShellModel::ask(const QVariant &question) {
    if (router_ && question.canConvert<DiskQuestion>()) {
        const DiskQuestion asked = question.value<DiskQuestion>();
        if (!asked.isNull()) {
            router_->ask(asked);
        }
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
    if (target < 0 || target >= static_cast<int>(list.size())) {
        return;
    }
    router_->setPlace(list[static_cast<std::size_t>(target)].place);
}

void AppShellModel::chooseSetting(int index) {
    const std::vector<SettingsSidebarPages::Entry> &list = SettingsSidebarPages::pages();
    if (index < 0 || index >= static_cast<int>(list.size()) || !router_) {
        return;
    }
    router_->setSettingsTab(list[static_cast<std::size_t>(index)].tab);
}

std::optional<ShellRegistry::Entry> AppShellModel::shownPage(ShellFeature feature) const {
    if (!hasOwnPage(feature) || (feature == ShellFeature::awake && !parts_.awake)) {
        return std::nullopt;
    }
    return registry_.page(feature);
}

QUrl AppShellModel::pageUrl(int feature) const {
    if (feature < 0 || feature >= featureCount()) {
        return {};
    }
    const std::optional<ShellRegistry::Entry> entry = shownPage(static_cast<ShellFeature>(feature));
    return entry ? entry->page : QUrl();
}

QVariantMap AppShellModel::withShell(const std::optional<ShellRegistry::Entry> &entry) {
    QVariantMap properties;
    if (entry && entry->initialProperties) {
        properties = entry->initialProperties(parts_);
    }
    properties.insert(QStringLiteral("shell"), QVariant::fromValue(static_cast<QObject *>(this)));
    return properties;
}

QVariantMap AppShellModel::pageProperties(int feature) {
    if (feature < 0 || feature >= featureCount()) {
        return {};
    }
    return withShell(shownPage(static_cast<ShellFeature>(feature)));
}

QVariantMap AppShellModel::crewPagesProperties() {
    return withShell(registry_.sidebarPages(ShellFeature::crew));
}

void AppShellModel::viewShown() {
    if (openFeature() == ShellFeature::cleanUp) {
        refreshCleanUp();
    }
}

void AppShellModel::placeMoved() {
    const ShellFeature feature = openFeature();
    const bool featureMoved = feature != lastFeature_;
    lastFeature_ = feature;
    emit placeChanged();
    emit pagerChanged();
    if (featureMoved) {
        updateLoadedPages();
        if (feature == ShellFeature::cleanUp) {
            refreshCleanUp();
        }
    }
}

void AppShellModel::updateLoadedPages() {
    const ShellFeature open = openFeature();
    int loaded = 0;
    for (const ShellFeature feature : allShellFeatures) {
        const std::optional<ShellRegistry::Entry> entry = shownPage(feature);
        if (!entry) {
            continue;
        }
        const int bit = 1 << static_cast<int>(feature);
        if (feature == open || (entry->keepAlive && (loadedPages_ & bit) != 0)) {
            loaded |= bit;
        }
    }
    if (loaded != loadedPages_) {
        loadedPages_ = loaded;
        emit loadedPagesChanged();
    }
}

void AppShellModel::refreshCleanUp() {
    if (parts_.disk) {
        fireAndForget(parts_.disk->refresh(60));
    }
    emit cleanUpRefreshed();
}

} // namespace tarnwick
