// The shell's places and features: both mapping tables for every case, the titles and symbols, and places as
// values (equality, hashing, keys of a hash, and QVariant for QML).
#include "ui/shell/ShellPlace.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QMetaProperty>
#include <QSet>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

#include <vector>

using tarnwick::allSettingsTabs;
using tarnwick::allShellFeatures;
using tarnwick::AwakeView;
using tarnwick::CrewFileKind;
using tarnwick::CrewPage;
using tarnwick::DiskItem;
using tarnwick::DiskView;
using tarnwick::SettingsTab;
using tarnwick::ShellFeature;
using tarnwick::shellFeatureName;
using tarnwick::shellFeaturePlace;
using tarnwick::shellFeatureSymbol;
using tarnwick::shellFeatureTitle;
using tarnwick::ShellPlace;

namespace {

const QUuid runID = QUuid::fromString(QStringLiteral("{6f1c2b1e-3d4a-4e5f-9a8b-7c6d5e4f3a2b}"));
const QDateTime runDate(QDate(2025, 3, 3), QTime(10, 0), QTimeZone::utc());

std::vector<CrewPage> crewPages() {
    return {CrewPage::changes("ada"),
            CrewPage::changes("bo"),
            CrewPage::file("ada", CrewFileKind::notebook),
            CrewPage::assign("ada", "bo"),
            CrewPage::run(runID, runDate),
            CrewPage::report("ada", runID),
            CrewPage::submit("ada"),
            CrewPage::update("ada"),
            CrewPage::overview(),
            CrewPage::calendar(),
            CrewPage::digest(),
            CrewPage::hire()};
}

std::vector<DiskView::Page> diskPages() {
    std::vector<DiskView::Page> pages;
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        pages.push_back(DiskView::Page::items(kind));
    }
    for (const auto &page : {DiskView::Page::overview(), DiskView::Page::worktrees(), DiskView::Page::automation(),
                             DiskView::Page::sharing(), DiskView::Page::history(), DiskView::Page::spotlight(),
                             DiskView::Page::backups(), DiskView::Page::icloud()}) {
        pages.push_back(page);
    }
    return pages;
}

// Every place there is, with a few crew pages standing for the many.
std::vector<ShellPlace> everyPlace() {
    std::vector<ShellPlace> places{ShellPlace::dashboard(), ShellPlace::leaderboard()};
    for (const AwakeView::Page page : AwakeView::allPages) {
        places.push_back(ShellPlace::awake(page));
    }
    for (const DiskView::Page &page : diskPages()) {
        places.push_back(ShellPlace::cleanUp(page));
    }
    for (const CrewPage &page : crewPages()) {
        places.push_back(ShellPlace::crew(page));
    }
    for (const SettingsTab tab : allSettingsTabs) {
        places.push_back(ShellPlace::settings(tab));
    }
    return places;
}

ShellFeature expectedFeature(const ShellPlace &place) {
    switch (place.kind()) {
    case ShellPlace::Case::dashboard:
        return ShellFeature::dashboard;
    case ShellPlace::Case::leaderboard:
        return ShellFeature::leaderboard;
    case ShellPlace::Case::awake:
        return ShellFeature::awake;
    case ShellPlace::Case::cleanUp:
        return ShellFeature::cleanUp;
    case ShellPlace::Case::crew:
        return ShellFeature::crew;
    case ShellPlace::Case::settings:
        break;
    }
    const SettingsTab tab = *place.settingsTab();
    if (tab == SettingsTab::sounds) {
        return ShellFeature::sounds;
    }
    if (tab == SettingsTab::screensaver) {
        return ShellFeature::screensaver;
    }
    if (tab == SettingsTab::aws) {
        return ShellFeature::aws;
    }
    return ShellFeature::settings;
}

} // namespace

TEST(ShellFeature, TitlesSymbolsAndPlacesOfEveryFeatureInOrder) {
    struct Row {
        ShellFeature feature;
        const char *name;
        const char *title;
        const char *symbol;
        ShellPlace place;
    };
    const std::vector<Row> table{
        {ShellFeature::dashboard, "dashboard", "Dashboard", "chart.bar", ShellPlace::dashboard()},
        {ShellFeature::leaderboard, "leaderboard", "Leaderboard", "trophy", ShellPlace::leaderboard()},
        {ShellFeature::awake, "awake", "Awake", "moon", ShellPlace::awake(AwakeView::Page::overview)},
        {ShellFeature::cleanUp, "cleanUp", "Clean up", "internaldrive", ShellPlace::cleanUp(DiskView::Page())},
        {ShellFeature::crew, "crew", "Crew", "person.2", ShellPlace::crew(CrewPage::overview())},
        {ShellFeature::aws, "aws", "Infra costs", "dollarsign.circle", ShellPlace::settings(SettingsTab::aws)},
        {ShellFeature::screensaver, "screensaver", "Screensaver", "display",
         ShellPlace::settings(SettingsTab::screensaver)},
        {ShellFeature::sounds, "sounds", "Sounds", "speaker.wave.2", ShellPlace::settings(SettingsTab::sounds)},
        {ShellFeature::settings, "settings", "Settings", "gearshape", ShellPlace::settings(SettingsTab::preferences)},
    };
    ASSERT_EQ(allShellFeatures.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const Row &row = table[i];
        EXPECT_EQ(allShellFeatures[i], row.feature) << row.name;
        EXPECT_EQ(shellFeatureName(row.feature), QString::fromLatin1(row.name));
        EXPECT_EQ(shellFeatureTitle(row.feature), QString::fromLatin1(row.title));
        EXPECT_EQ(shellFeatureSymbol(row.feature), QString::fromLatin1(row.symbol));
        EXPECT_EQ(shellFeaturePlace(row.feature), row.place) << row.name;
        // The feature of a feature's place is the feature itself.
        EXPECT_EQ(shellFeaturePlace(row.feature).feature(), row.feature) << row.name;
    }
}

TEST(ShellPlace, EveryPlaceBelongsToItsFeatureWhoseFirstPageIsNotThePlace) {
    for (const ShellPlace &place : everyPlace()) {
        EXPECT_EQ(place.feature(), expectedFeature(place)) << place.name().toStdString();
        EXPECT_EQ(place.featureIndex(), static_cast<int>(expectedFeature(place)));
        // The place of the feature is the feature's first page, of the same feature.
        EXPECT_EQ(shellFeaturePlace(place.feature()).feature(), place.feature()) << place.name().toStdString();
    }
    EXPECT_EQ(shellFeaturePlace(ShellPlace::crew(CrewPage::hire()).feature()), ShellPlace::crew(CrewPage::overview()));
    EXPECT_EQ(shellFeaturePlace(ShellPlace::settings(SettingsTab::logs).feature()),
              ShellPlace::settings(SettingsTab::preferences));
    EXPECT_EQ(ShellPlace::settings(SettingsTab::sounds).feature(), ShellFeature::sounds);
    EXPECT_EQ(ShellPlace::settings(SettingsTab::diagnostics).feature(), ShellFeature::settings);
}

TEST(ShellPlace, EqualOnlyToTheSameCaseAndPage) {
    const std::vector<ShellPlace> places = everyPlace();
    for (size_t i = 0; i < places.size(); ++i) {
        for (size_t j = 0; j < places.size(); ++j) {
            EXPECT_EQ(places[i] == places[j], i == j)
                << places[i].name().toStdString() << " against " << places[j].name().toStdString();
        }
    }
    const ShellPlace simulators = ShellPlace::cleanUp(DiskView::Page::items(DiskItem::Kind::simulator));
    EXPECT_NE(simulators, ShellPlace::cleanUp(DiskView::Page::overview()));
    EXPECT_EQ(simulators.feature(), ShellPlace::cleanUp(DiskView::Page::overview()).feature());
    EXPECT_NE(ShellPlace::crew(CrewPage::changes("ada")), ShellPlace::crew(CrewPage::changes("bo")));
    EXPECT_EQ(ShellPlace(), ShellPlace::dashboard());
}

TEST(ShellPlace, HashesTheCasePositionThenThePage) {
    const std::vector<ShellPlace> places = everyPlace();
    QHash<ShellPlace, int> keyed;
    for (size_t i = 0; i < places.size(); ++i) {
        keyed.insert(places[i], static_cast<int>(i));
    }
    EXPECT_EQ(keyed.size(), static_cast<qsizetype>(places.size()));
    for (size_t i = 0; i < places.size(); ++i) {
        const ShellPlace copy = places[i];
        EXPECT_EQ(qHash(copy, 9u), qHash(places[i], 9u));
        EXPECT_EQ(keyed.value(copy, -1), static_cast<int>(i)) << copy.name().toStdString();
    }
    // What the hasher is fed, case by case.
    EXPECT_EQ(qHash(ShellPlace::dashboard(), 9u), qHashMulti(9u, 0));
    EXPECT_EQ(qHash(ShellPlace::leaderboard(), 9u), qHashMulti(9u, 1));
    EXPECT_EQ(qHash(ShellPlace::awake(AwakeView::Page::lid), 9u), qHashMulti(9u, 2, AwakeView::Page::lid));
    const DiskView::Page npx = DiskView::Page::items(DiskItem::Kind::npx);
    EXPECT_EQ(qHash(ShellPlace::cleanUp(npx), 9u), qHashMulti(9u, 3, npx));
    EXPECT_EQ(qHash(ShellPlace::crew(CrewPage::hire()), 9u), qHashMulti(9u, 4, CrewPage::hire()));
    EXPECT_EQ(qHash(ShellPlace::settings(SettingsTab::logs), 9u), qHashMulti(9u, 5, QStringLiteral("logs")));
}

TEST(ShellPlace, TravelsInAVariantWithItsCaseFeatureAndName) {
    const ShellPlace place = ShellPlace::settings(SettingsTab::aws);
    const QVariant value = QVariant::fromValue(place);
    EXPECT_EQ(value.value<ShellPlace>(), place);
    EXPECT_EQ(value, QVariant::fromValue(ShellPlace::settings(SettingsTab::aws)));
    EXPECT_NE(value, QVariant::fromValue(ShellPlace::settings(SettingsTab::sounds)));

    const QMetaObject &meta = ShellPlace::staticMetaObject;
    auto read = [&](const char *name) { return meta.property(meta.indexOfProperty(name)).readOnGadget(&place); };
    EXPECT_EQ(read("kind").toInt(), static_cast<int>(ShellPlace::Case::settings));
    EXPECT_EQ(read("feature").toInt(), static_cast<int>(ShellFeature::aws));
    EXPECT_EQ(read("name").toString(), QStringLiteral("settings(aws)"));
    EXPECT_EQ(ShellPlace::cleanUp(DiskView::Page::items(DiskItem::Kind::scratch)).name(),
              QStringLiteral("cleanUp(items(scratch))"));
    EXPECT_EQ(ShellPlace::crew(CrewPage::changes("ada")).name(), QStringLiteral("crew(changes)"));
    EXPECT_EQ(ShellPlace::awake(AwakeView::Page::timer).name(), QStringLiteral("awake(timer)"));
}
