// The shell's places and features: both mapping tables for every case, the titles and symbols, and places as
// values (equality, hashing, keys of a hash, and QVariant for QML).
#include "ui/shell/ShellPlace.h"
#include "awake/AwakePlace.h"
#include "costs/CostsSettingsTab.h"
#include "crew/views/CrewPlace.h"
#include "dashboard/DashboardPlace.h"
#include "disk/DiskPlace.h"
#include "saver-app/ScreensaverSettingsTab.h"
#include "settings/SettingsPlace.h"
#include "sounds/SoundsSettingsTab.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QMetaProperty>
#include <QSet>
#include <QTimeZone>
#include <QUuid>
#include <QVariant>

#include <vector>

using tarnwick::AwakePlace;
using tarnwick::AwakeView;
using tarnwick::CrewFileKind;
using tarnwick::CrewPage;
using tarnwick::CrewPlace;
using tarnwick::DashboardPlace;
using tarnwick::DiskItem;
using tarnwick::DiskPlace;
using tarnwick::DiskView;
using tarnwick::SettingsPlace;
using tarnwick::SettingsTab;
using tarnwick::ShellPlace;

namespace {

// Wraps pages of the different features in places, collects them in one list, and runs that list
// through the checks of keys, equality and hashing. The list must hold no duplicates: the equality
// test expects a match only where both indexes are the same, and the hash test expects as many
// keys as places. A page added to one of the builders is therefore covered by three tests at once,
// while a page added twice fails two of them. The last test stands apart and takes single places
// through QVariant and the property system.
const QUuid runID = QUuid::fromString(QStringLiteral("{6f1c2b1e-3d4a-4e5f-9a8b-7c6d5e4f3a2b}"));
// A fixed moment in UTC, so the run page depends neither on the machine's time zone nor on when
// the test runs.
const QDateTime runDate(QDate(2025, 3, 3), QTime(10, 0), QTimeZone::utc());

// The pages are picked to differ in one respect at a time. The two changes pages share a kind and
// differ in the name, while several others share the name "ada" and differ in kind, so an equality
// that ignored either part would fail.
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

// The item pages come from DiskItem::allKinds, so a kind added there joins the tests by itself.
// The other pages are listed by hand, and a new one has to be added here.
std::vector<DiskView::Page> diskPages() {
    std::vector<DiskView::Page> pages;
    for (const DiskItem::Kind kind : DiskItem::allKinds) {
        pages.push_back(DiskView::Page::items(kind));
    }
    // The braced list keeps its temporary pages alive until the loop ends, and push_back copies
    // each of them out before that.
    for (const auto &page : {DiskView::Page::overview(), DiskView::Page::worktrees(), DiskView::Page::automation(),
                             DiskView::Page::sharing(), DiskView::Page::history(), DiskView::Page::spotlight(),
                             DiskView::Page::backups(), DiskView::Page::icloud()}) {
        pages.push_back(page);
    }
    return pages;
}

// Every place there is, with a few crew pages standing for the many.
std::vector<ShellPlace> everyPlace() {
    // These two places have a key and no page, which is why the hasPage() check excepts exactly
    // their keys.
    std::vector<ShellPlace> places{DashboardPlace::dashboard(), DashboardPlace::leaderboard()};
    for (const AwakeView::Page page : AwakeView::allPages) {
        places.push_back(AwakePlace::of(page));
    }
    for (const DiskView::Page &page : diskPages()) {
        places.push_back(DiskPlace::of(page));
    }
    for (const CrewPage &page : crewPages()) {
        places.push_back(CrewPlace::of(page));
    }
    // A braced list in a range-for needs one element type, so the keys taken from the separate tab
    // classes must have the same type as the SettingsTab constants beside them.
    for (const SettingsTab &tab :
         {SettingsTab::preferences, SettingsTab::notifications, tarnwick::SoundsSettingsTab::key, SettingsTab::tools,
          tarnwick::ScreensaverSettingsTab::key, SettingsTab::account, tarnwick::CostsSettingsTab::key,
          SettingsTab::diagnostics, SettingsTab::logs, SettingsTab::about}) {
        places.push_back(SettingsPlace::of(tab));
    }
    return places;
}

} // namespace

TEST(ShellPlace, EveryPlaceCarriesItsFeaturesKeyAndReadsBackItsOwnPageOnly) {
    for (const ShellPlace &place : everyPlace()) {
        // Used only in failure messages, to tell which place of the loop went wrong.
        const std::string name = place.name().toStdString();
        const QString key = place.feature();
        EXPECT_TRUE(QStringList({"dashboard", "leaderboard", "awake", "cleanUp", "crew", "settings"}).contains(key))
            << name;
        // Each helper reads the page of its own feature's places, and nothing of another's.
        EXPECT_EQ(AwakePlace::page(place).has_value(), key == "awake") << name;
        EXPECT_EQ(DiskPlace::page(place).has_value(), key == "cleanUp") << name;
        EXPECT_EQ(CrewPlace::page(place).has_value(), key == "crew") << name;
        EXPECT_EQ(SettingsPlace::tab(place).has_value(), key == "settings") << name;
        EXPECT_EQ(place.hasPage(), key != "dashboard" && key != "leaderboard") << name;
    }
    // The loop above asks only whether a page is there. These lines check that the page read back
    // is the one that was put in.
    EXPECT_EQ(AwakePlace::page(AwakePlace::of(AwakeView::Page::lid)), AwakeView::Page::lid);
    EXPECT_EQ(CrewPlace::page(CrewPlace::of(CrewPage::changes("ada"))), CrewPage::changes("ada"));
    EXPECT_EQ(DiskPlace::page(DiskPlace::of(DiskView::Page::backups())), DiskView::Page::backups());
    EXPECT_EQ(SettingsPlace::tab(SettingsPlace::of(SettingsTab::logs)), SettingsTab::logs);
    EXPECT_EQ(SettingsPlace::of(SettingsTab::logs).settingsTab(), QStringLiteral("logs"));
    // A settings place built from the bare key equals the one built from the tab, so the two ways
    // can be mixed freely.
    EXPECT_EQ(ShellPlace::settings(QStringLiteral("logs")), SettingsPlace::of(SettingsTab::logs));
    // A page value of another type under the same key is another place, and not the helper's.
    const ShellPlace odd = ShellPlace::of(QStringLiteral("awake"), 3, QStringLiteral("3"));
    EXPECT_FALSE(AwakePlace::page(odd));
    EXPECT_NE(odd, AwakePlace::of(AwakeView::Page::agents));
    // The settings place of any key reads back as that tab: a view follows a key it was given, and shows nothing
    // for one it was not.
    EXPECT_EQ(SettingsPlace::tab(ShellPlace::settings(QStringLiteral("example"))),
              SettingsTab(QStringLiteral("example")));
    // The key decides before the page does: any text passes as a tab under "settings", but this
    // place is filed under "awake".
    EXPECT_FALSE(SettingsPlace::tab(odd));
}

TEST(ShellPlace, EqualOnlyToTheSameFeatureAndPage) {
    const std::vector<ShellPlace> places = everyPlace();
    for (size_t i = 0; i < places.size(); ++i) {
        // Starts from zero rather than from i, so each pair is compared in both orders and each
        // place also with itself.
        for (size_t j = 0; j < places.size(); ++j) {
            EXPECT_EQ(places[i] == places[j], i == j)
                << places[i].name().toStdString() << " against " << places[j].name().toStdString();
        }
    }
    const ShellPlace simulators = DiskPlace::of(DiskView::Page::items(DiskItem::Kind::simulator));
    EXPECT_NE(simulators, DiskPlace::of(DiskView::Page::overview()));
    // The simulators and the overview share the key "cleanUp", so the inequality above can only
    // come from the page.
    EXPECT_EQ(simulators.feature(), DiskPlace::of(DiskView::Page::overview()).feature());
    EXPECT_NE(CrewPlace::of(CrewPage::changes("ada")), CrewPlace::of(CrewPage::changes("bo")));
    // A default place is the dashboard, and a place built from a key alone equals the helper's
    // place for that key.
    EXPECT_EQ(ShellPlace(), DashboardPlace::dashboard());
    EXPECT_EQ(ShellPlace(QStringLiteral("leaderboard")), DashboardPlace::leaderboard());
}

TEST(ShellPlace, HashesTheFeaturesKeyThenThePage) {
    const std::vector<ShellPlace> places = everyPlace();
    QHash<ShellPlace, int> keyed;
    for (size_t i = 0; i < places.size(); ++i) {
        keyed.insert(places[i], static_cast<int>(i));
    }
    // Inserting an equal key overwrites the value instead of adding an entry, so two places taken
    // for one would leave the hash smaller than the list.
    EXPECT_EQ(keyed.size(), static_cast<qsizetype>(places.size()));
    for (size_t i = 0; i < places.size(); ++i) {
        const ShellPlace copy = places[i];
        // Equal places must hash alike under the same seed, or a QHash could miss a key it holds.
        // The seed 9 has no meaning beyond being the same on both sides.
        EXPECT_EQ(qHash(copy, 9u), qHash(places[i], 9u));
        // The fallback of -1 can't be mistaken for a stored index, since those start at 0.
        EXPECT_EQ(keyed.value(copy, -1), static_cast<int>(i)) << copy.name().toStdString();
    }
    // What the hasher is fed, case by case.
    EXPECT_EQ(qHash(DashboardPlace::dashboard(), 9u), qHashMulti(9u, QStringLiteral("dashboard")));
    // Without a page only the key is fed in, with no filler for the page that isn't there.
    EXPECT_EQ(qHash(DashboardPlace::leaderboard(), 9u), qHashMulti(9u, QStringLiteral("leaderboard")));
    // The page goes in as its own typed value and not as its display name, so the page's type
    // needs a qHash of its own.
    EXPECT_EQ(qHash(AwakePlace::of(AwakeView::Page::lid), 9u),
              qHashMulti(9u, QStringLiteral("awake"), AwakeView::Page::lid));
    const DiskView::Page npx = DiskView::Page::items(DiskItem::Kind::npx);
    EXPECT_EQ(qHash(DiskPlace::of(npx), 9u), qHashMulti(9u, QStringLiteral("cleanUp"), npx));
    EXPECT_EQ(qHash(CrewPlace::of(CrewPage::hire()), 9u), qHashMulti(9u, QStringLiteral("crew"), CrewPage::hire()));
    // A settings page is hashed as the text of its key, "logs", which fits settings places being
    // buildable from a bare string.
    EXPECT_EQ(qHash(SettingsPlace::of(SettingsTab::logs), 9u),
              qHashMulti(9u, QStringLiteral("settings"), QStringLiteral("logs")));
}

TEST(ShellPlace, TravelsInAVariantWithItsFeatureAndName) {
    const ShellPlace place = SettingsPlace::of(tarnwick::CostsSettingsTab::key);
    const QVariant value = QVariant::fromValue(place);
    EXPECT_EQ(value.value<ShellPlace>(), place);
    // The two variants wrap places that were built separately, so they match by the value inside.
    // The next line shows that holding the same type is not enough.
    EXPECT_EQ(value, QVariant::fromValue(SettingsPlace::of(tarnwick::CostsSettingsTab::key)));
    EXPECT_NE(value, QVariant::fromValue(SettingsPlace::of(tarnwick::SoundsSettingsTab::key)));

    const QMetaObject &meta = ShellPlace::staticMetaObject;
    // ShellPlace is a gadget and not a QObject, so its properties are read through the static
    // meta-object with a pointer to the value. They are looked up by name at run time, so the
    // compiler won't notice a renamed property.
    auto read = [&](const char *name) { return meta.property(meta.indexOfProperty(name)).readOnGadget(&place); };
    EXPECT_EQ(read("feature").toString(), QStringLiteral("settings"));
    // The part in brackets is the tab's key, "aws", and not the name of the class that defines it.
    EXPECT_EQ(read("name").toString(), QStringLiteral("settings(aws)"));
    EXPECT_EQ(DiskPlace::of(DiskView::Page::items(DiskItem::Kind::scratch)).name(),
              QStringLiteral("cleanUp(items(scratch))"));
    // The name leaves out "ada", so a name is no identity: compare places with ==, not by their
    // names.
    EXPECT_EQ(CrewPlace::of(CrewPage::changes("ada")).name(), QStringLiteral("crew(changes)"));
    EXPECT_EQ(AwakePlace::of(AwakeView::Page::timer).name(), QStringLiteral("awake(timer)"));
    EXPECT_EQ(DashboardPlace::leaderboard().name(), QStringLiteral("leaderboard"));
}
