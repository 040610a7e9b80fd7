// The Awake and clean-up page lists of the sidebar: their rows in order, what a chosen row sets, and that one
// place selects at most one row across both clean-up lists.
#include "awake/AwakeModel.h"
#include "awake/AwakePlace.h"
#include "awake/AwakeSidebarPagesModel.h"
#include "disk/DiskPlace.h"
#include "disk/DiskSidebarPagesModel.h"
#include "settings/SettingsPlace.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>
#include <QVariantMap>

using tarnwick::AwakeModel;
using tarnwick::AwakePlace;
using tarnwick::AwakeSidebarPagesModel;
using tarnwick::AwakeView;
using tarnwick::DiskItem;
using tarnwick::DiskPlace;
using tarnwick::DiskSidebarPagesModel;
using tarnwick::DiskView;
using tarnwick::SettingsPlace;
using tarnwick::SettingsTab;
using tarnwick::ShellPageEntry;
using tarnwick::ShellPlace;

namespace {

// Compares the sidebar's page lists with titles and places written out by hand, then drives the
// models the way a view would. The static lists give typed entries, while rows() gives variant
// maps that are read by the keys "title" and "selected". The selection follows from the model's
// place: the tests set a place and look at the rows, or choose a row by its index and look at the
// place. Both overloads here turn a list into plain titles, so one comparison checks content,
// order and length.
QStringList titles(const std::vector<ShellPageEntry> &entries) {
    QStringList list;
    for (const ShellPageEntry &entry : entries) {
        list << entry.title;
    }
    return list;
}

// A key missing from the map reads as an empty string, so a renamed "title" shows up as a list of
// blanks and not as a crash.
QStringList titles(const QVariantList &rows) {
    QStringList list;
    for (const QVariant &row : rows) {
        list << row.toMap().value(QStringLiteral("title")).toString();
    }
    return list;
}

// The titles of the selected rows.
QStringList selected(const QVariantList &rows) {
    // A list and not a single title, so that a second row selected by mistake would show. A row
    // without the "selected" key counts as not selected.
    QStringList list;
    for (const QVariant &row : rows) {
        if (row.toMap().value(QStringLiteral("selected")).toBool()) {
            list << row.toMap().value(QStringLiteral("title")).toString();
        }
    }
    return list;
}

} // namespace

TEST(AwakeSidebarPages, SevenRowsWithoutTheLidPageAndEightWithIt) {
    // The lid page sits in the middle, so it shifts what follows: "Limits" is row 5 without it and
    // row 6 with it. An index means something only together with the list it was taken from.
    const QStringList without{"Overview", "Sessions", "Agents", "Timer", "Apps", "Limits", "Log"};
    const QStringList with{"Overview", "Sessions", "Agents", "Timer", "Apps", "Lid closed", "Limits", "Log"};
    EXPECT_EQ(titles(AwakeSidebarPagesModel::pages(false)), without);
    EXPECT_EQ(titles(AwakeSidebarPagesModel::pages(true)), with);

    const std::vector<AwakeView::Page> order{
        AwakeView::Page::overview, AwakeView::Page::sessions, AwakeView::Page::agents, AwakeView::Page::timer,
        AwakeView::Page::apps,     AwakeView::Page::lid,      AwakeView::Page::limits, AwakeView::Page::log};
    const std::vector<ShellPageEntry> pages = AwakeSidebarPagesModel::pages(true);
    for (size_t i = 0; i < order.size(); ++i) {
        // Titles and places are checked apart, because a row with the right title could still lead
        // to another page.
        EXPECT_EQ(pages[i].place, AwakePlace::of(order[i])) << pages[i].title.toStdString();
    }

    // The model's own rows follow its Awake model's lid availability; without a model there is no lid page.
    AwakeSidebarPagesModel model;
    EXPECT_EQ(titles(model.rows()), without);
    AwakeModel lid(true);
    model.setModelObject(&lid);
    EXPECT_EQ(titles(model.rows()), with);
    AwakeModel noLid(false);
    // Swapping the model takes the lid row away again, so the rows depend on the model attached
    // now and not on an earlier one.
    model.setModelObject(&noLid);
    EXPECT_EQ(titles(model.rows()), without);
}

TEST(AwakeSidebarPages, ChoosingARowSetsThePlaceAndSelectsThatRowOnly) {
    // The lid has to be available here: it makes eight rows, with "Lid closed" at index 5.
    AwakeModel awake(true);
    AwakeSidebarPagesModel model;
    model.setModelObject(&awake);
    model.setPlace(AwakePlace::of(AwakeView::Page::timer));
    EXPECT_EQ(selected(model.rows()), QStringList{"Timer"});

    // Created after the starting place is set, so only the choices below are counted.
    QSignalSpy placeChanged(&model, &AwakeSidebarPagesModel::placeChanged);
    model.choose(5);
    EXPECT_EQ(model.place(), AwakePlace::of(AwakeView::Page::lid));
    EXPECT_EQ(selected(model.rows()), QStringList{"Lid closed"});
    EXPECT_EQ(placeChanged.count(), 1);
    // The same row again, and rows that are not there, change nothing.
    for (const int index : {5, -1, 8, 100}) {
        // The valid indexes run from 0 to 7, so 8 is the first one past the end. Choosing row 5
        // again is valid but leaves the place as it is, so it isn't announced.
        model.choose(index);
    }
    EXPECT_EQ(placeChanged.count(), 1);
    EXPECT_EQ(model.place(), AwakePlace::of(AwakeView::Page::lid));

    // A place of another feature selects no row.
    model.setPlace(SettingsPlace::of(SettingsTab::logs));
    // The settings place is still stored in the model. It just matches none of the rows.
    EXPECT_TRUE(selected(model.rows()).isEmpty());
}

TEST(DiskSidebarPages, EightLeftoverRowsAndThreeSpeedRowsWithoutXcodesPages) {
    EXPECT_EQ(titles(DiskSidebarPagesModel::pages()), QStringList({"Overview", "Worktrees", "Scratch", "Old versions",
                                                                   "npx tools", "Automation", "Sharing", "History"}));
    EXPECT_EQ(titles(DiskSidebarPagesModel::speedPages()), QStringList({"File indexing", "Backups", "Synced folders"}));

    using Page = DiskView::Page;
    const std::vector<Page> order{Page::overview(),
                                  Page::worktrees(),
                                  Page::items(DiskItem::Kind::scratch),
                                  Page::items(DiskItem::Kind::version),
                                  Page::items(DiskItem::Kind::npx),
                                  Page::automation(),
                                  Page::sharing(),
                                  Page::history()};
    const std::vector<ShellPageEntry> pages = DiskSidebarPagesModel::pages();
    // Stops the test if the lengths differ, since the loop below uses the indexes of one list on
    // the other.
    ASSERT_EQ(pages.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(pages[i].place, DiskPlace::of(order[i])) << pages[i].title.toStdString();
    }
    const std::vector<Page> speed{Page::spotlight(), Page::backups(), Page::icloud()};
    for (size_t i = 0; i < speed.size(); ++i) {
        EXPECT_EQ(DiskSidebarPagesModel::speedPages()[i].place, DiskPlace::of(speed[i]));
    }
    // Simulators and builds are real kinds with pages of their own, and a place can point to them,
    // but the sidebar offers no row for either.
    for (const ShellPageEntry &entry : DiskSidebarPagesModel::pages()) {
        EXPECT_NE(entry.place, DiskPlace::of(Page::items(DiskItem::Kind::simulator)));
        EXPECT_NE(entry.place, DiskPlace::of(Page::items(DiskItem::Kind::build)));
        EXPECT_NE(entry.title, QStringLiteral("Simulators"));
    }
    EXPECT_EQ(DiskSidebarPagesModel::heading(), QStringLiteral("Keep it fast"));
}

TEST(DiskSidebarPages, OnePlaceSelectsOneRowAcrossBothLists) {
    DiskSidebarPagesModel model;
    model.setPlace(DiskPlace::of(DiskView::Page::history()));
    EXPECT_EQ(selected(model.rows()), QStringList{"History"});
    // Each list is compared with the same place, so a page found in one leaves the other without a
    // selection.
    EXPECT_TRUE(selected(model.speedRows()).isEmpty());

    QSignalSpy placeChanged(&model, &DiskSidebarPagesModel::placeChanged);
    // Indexes count within their own list: 1 is "Backups" among the speed rows, and 2 further down
    // is "Scratch" among the others.
    model.chooseSpeed(1);
    EXPECT_EQ(model.place(), DiskPlace::of(DiskView::Page::backups()));
    // Choosing in one list clears the other without a step of its own, because both write the one
    // place that both are read from.
    EXPECT_TRUE(selected(model.rows()).isEmpty());
    EXPECT_EQ(selected(model.speedRows()), QStringList{"Backups"});
    // Moving the selection from one list to the other is a single change of place, so it is
    // announced once.
    EXPECT_EQ(placeChanged.count(), 1);

    model.choose(2);
    EXPECT_EQ(model.place(), DiskPlace::of(DiskView::Page::items(DiskItem::Kind::scratch)));
    EXPECT_EQ(selected(model.rows()), QStringList{"Scratch"});
    EXPECT_TRUE(selected(model.speedRows()).isEmpty());

    // The simulators' page has no row: nothing is selected.
    model.setPlace(DiskPlace::of(DiskView::Page::items(DiskItem::Kind::simulator)));
    EXPECT_TRUE(selected(model.rows()).isEmpty());
    EXPECT_TRUE(selected(model.speedRows()).isEmpty());
    // One past the last of the three speed rows, then one before the first of the others. Both are
    // ignored, and the place without a row stays.
    model.chooseSpeed(3);
    model.choose(-1);
    EXPECT_EQ(model.place(), DiskPlace::of(DiskView::Page::items(DiskItem::Kind::simulator)));
}
