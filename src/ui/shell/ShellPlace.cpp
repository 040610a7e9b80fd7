#include "ui/shell/ShellPlace.h"

#include <type_traits>

namespace tarnwick {

ShellFeature ShellPlace::feature() const {
    switch (case_) {
    case Case::dashboard:
        return ShellFeature::dashboard;
    case Case::leaderboard:
        return ShellFeature::leaderboard;
    case Case::awake:
        return ShellFeature::awake;
    case Case::cleanUp:
        return ShellFeature::cleanUp;
    case Case::crew:
        return ShellFeature::crew;
    case Case::settings:
        switch (settingsTab().value_or(SettingsTab::preferences)) {
        case SettingsTab::sounds:
            return ShellFeature::sounds;
        case SettingsTab::screensaver:
            return ShellFeature::screensaver;
        case SettingsTab::aws:
            return ShellFeature::aws;
        default:
            return ShellFeature::settings;
        }
    }
    return ShellFeature::dashboard;
}

QString ShellPlace::name() const {
    switch (case_) {
    case Case::dashboard:
        return QStringLiteral("dashboard");
    case Case::leaderboard:
        return QStringLiteral("leaderboard");
    case Case::awake:
        return QStringLiteral("awake(%1)").arg(AwakeView::pageName(awakePage().value_or(AwakeView::Page::overview)));
    case Case::cleanUp:
        return QStringLiteral("cleanUp(%1)").arg(diskPage().value_or(DiskView::Page()).name());
    case Case::crew:
        return QStringLiteral("crew(%1)").arg(CrewPage::caseName(crewPage().value_or(CrewPage()).kind()));
    case Case::settings:
        return QStringLiteral("settings(%1)")
            .arg(settingsTabRawValue(settingsTab().value_or(SettingsTab::preferences)));
    }
    return {};
}

size_t qHash(const ShellPlace &place, size_t seed) noexcept {
    seed = qHashMulti(seed, static_cast<int>(place.kind()));
    return std::visit(
        [seed](const auto &page) -> size_t {
            using T = std::decay_t<decltype(page)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return seed;
            } else {
                // Each page type hashes as its own qHash says: the Awake page by its position, the clean-up and
                // crew pages over their case and values, the settings tab by its raw value.
                return qHashMulti(seed, page);
            }
        },
        place.payload());
}

QString shellFeatureTitle(ShellFeature feature) {
    switch (feature) {
    case ShellFeature::dashboard:
        return QStringLiteral("Dashboard");
    case ShellFeature::leaderboard:
        return QStringLiteral("Leaderboard");
    case ShellFeature::awake:
        return QStringLiteral("Awake");
    case ShellFeature::cleanUp:
        return QStringLiteral("Clean up");
    case ShellFeature::crew:
        return QStringLiteral("Crew");
    case ShellFeature::aws:
        return QStringLiteral("Infra costs");
    case ShellFeature::screensaver:
        return QStringLiteral("Screensaver");
    case ShellFeature::sounds:
        return QStringLiteral("Sounds");
    case ShellFeature::settings:
        return QStringLiteral("Settings");
    }
    return {};
}

QString shellFeatureSymbol(ShellFeature feature) {
    switch (feature) {
    case ShellFeature::dashboard:
        return QStringLiteral("chart.bar");
    case ShellFeature::leaderboard:
        return QStringLiteral("trophy");
    case ShellFeature::awake:
        return QStringLiteral("moon");
    case ShellFeature::cleanUp:
        return QStringLiteral("internaldrive");
    case ShellFeature::crew:
        return QStringLiteral("person.2");
    case ShellFeature::aws:
        return QStringLiteral("dollarsign.circle");
    case ShellFeature::screensaver:
        return QStringLiteral("display");
    case ShellFeature::sounds:
        return QStringLiteral("speaker.wave.2");
    case ShellFeature::settings:
        return QStringLiteral("gearshape");
    }
    return {};
}

ShellPlace shellFeaturePlace(ShellFeature feature) {
    switch (feature) {
    case ShellFeature::dashboard:
        return ShellPlace::dashboard();
    case ShellFeature::leaderboard:
        return ShellPlace::leaderboard();
    case ShellFeature::awake:
        return ShellPlace::awake(AwakeView::Page::overview);
    case ShellFeature::cleanUp:
        return ShellPlace::cleanUp(DiskView::Page::overview());
    case ShellFeature::crew:
        return ShellPlace::crew(CrewPage::overview());
    case ShellFeature::aws:
        return ShellPlace::settings(SettingsTab::aws);
    case ShellFeature::screensaver:
        return ShellPlace::settings(SettingsTab::screensaver);
    case ShellFeature::sounds:
        return ShellPlace::settings(SettingsTab::sounds);
    case ShellFeature::settings:
        return ShellPlace::settings(SettingsTab::preferences);
    }
    return ShellPlace::dashboard();
}

QString shellFeatureName(ShellFeature feature) {
    switch (feature) {
    case ShellFeature::dashboard:
        return QStringLiteral("dashboard");
    case ShellFeature::leaderboard:
        return QStringLiteral("leaderboard");
    case ShellFeature::awake:
        return QStringLiteral("awake");
    case ShellFeature::cleanUp:
        return QStringLiteral("cleanUp");
    case ShellFeature::crew:
        return QStringLiteral("crew");
    case ShellFeature::aws:
        return QStringLiteral("aws");
    case ShellFeature::screensaver:
        return QStringLiteral("screensaver");
    case ShellFeature::sounds:
        return QStringLiteral("sounds");
    case ShellFeature::settings:
        return QStringLiteral("settings");
    }
    return {};
}

size_t qHash(ShellFeature feature, size_t seed) noexcept {
    return ::qHash(static_cast<int>(feature), seed);
}

} // namespace tarnwick
