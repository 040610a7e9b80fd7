// The Sounds tab as the sounds feature adds it to a settings view: its place among the app's tabs, its page that
// fills the frame and reads the settings again each time its tab shows.
#include "../ui/kit/LanternTestSupport.h"

#include "../settings/SettingsPageTestSupport.h"
#include "QuietSoundsTab.h"
#include "SoundsPane.h"
#include "platform/Preferences.h"
#include "settings/SettingsView.h"
#include "sounds/SoundCueSettings.h"
#include "sounds/SoundsSettingsTab.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

// Loads the settings page in a QML engine and checks where the Sounds tab stands, how its page
// fills the frame and when the page takes in changed settings. A harness ties the parts together:
// one preferences store is shared by the view and the pane, and the router decides which tab
// shows. Its make() has to run before the view or the pane is used. Changes saved to the shared
// store stand in for another part of the app switching sounds on.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SoundsPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_SettingsPlugin)

using tarnwick::SettingsRouter;
using tarnwick::SettingsTab;
using tarnwick::SettingsView;
using tarnwick::SoundsPane;
using tarnwick::SoundsSettingsTab;
using tarnwick::platform::Preferences;
using namespace tarnwick::test;

namespace {

// A settings view with the Sounds tab over a pane that looks for no agent and plays nothing.
struct Harness {
    // Declared first so that it is destroyed last: the preferences file and the pane's home folder
    // lie inside it.
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences =
        std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json")));
    SettingsRouter router;
    std::unique_ptr<SettingsView> view;
    // Null until make() runs, and not deleted by the harness.
    SoundsPane *pane = nullptr;

    SettingsView &make() {
        view = makeSettingsView(router, *preferences);
        pane = addQuietSoundsTab(*view, *preferences, dir.filePath(QStringLiteral("home")));
        return *view;
    }
};

class SoundsSettingsTabPages : public ::testing::TestWithParam<bool> {};

} // namespace

TEST(SoundsSettingsTab, StandsThirdWithoutAHeadingOfItsOwn) {
    Harness h;
    SettingsView &view = h.make();
    const SettingsView::Tab *tab = view.tab(SoundsSettingsTab::key);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->title, QStringLiteral("Sounds"));
    EXPECT_FALSE(tab->shellPageTitle.has_value());
    // Cut to the first four tabs, so tabs added after them don't break the test. Index 2 is the
    // third place, which matches the Ctrl+3 in the tooltip.
    EXPECT_EQ(view.tabs().mid(0, 4), QStringList({"preferences", "notifications", "sounds", "tools"}));
    EXPECT_EQ(view.tabToolTip(QStringLiteral("sounds")), QStringLiteral("Sounds (Ctrl+3)"));
    h.router.setTab(SoundsSettingsTab::key);
    EXPECT_FALSE(view.hasHeading());
    EXPECT_EQ(view.pageTitle(), QStringLiteral("Sounds"));
    EXPECT_DOUBLE_EQ(view.pageAreaOffset(), 0);
}

TEST_P(SoundsSettingsTabPages, TheKeptPageFillsItsFrameAndReadsTheSettingsEachTimeItsTabShows) {
    AppearanceScope appearance(GetParam());
    Harness h;
    // Chosen before the view is made, so the page loads with Sounds already showing.
    h.router.setTab(SoundsSettingsTab::key);
    SettingsView &view = h.make();
    QmlTestEngine qml;
    QQuickItem *root = loadSettingsPage(qml, view, QSize(680, 900));
    ASSERT_NE(root, nullptr);
    QQuickItem *sounds = settingsLayerPage(root, "sounds");
    ASSERT_NE(sounds, nullptr);
    EXPECT_EQ(sounds->objectName(), QStringLiteral("settingsSoundsPage"));
    EXPECT_FALSE(part(root, "settingsHeading")->isVisible());
    QQuickItem *column = part(sounds, "settingsPageColumn");
    ASSERT_NE(column, nullptr);
    // The column's own origin, mapped into the root, must land on the root's origin: no heading or
    // margin pushes it down or in.
    EXPECT_EQ(column->mapToItem(root, QPointF(0, 0)), QPointF(0, 0));
    EXPECT_DOUBLE_EQ(column->width(), root->width());
    EXPECT_FALSE(h.pane->enabled());

    // The setup guide turns sounds on while another tab shows.
    h.router.setTab(SettingsTab::tools);
    tarnwick::SoundCueSettings changed = tarnwick::SoundCueSettings::defaults();
    changed.enabled = true;
    changed.save(*h.preferences);
    // Still the old value: saving alone doesn't reach the pane, so the true below comes from
    // showing the tab.
    EXPECT_FALSE(h.pane->enabled());
    h.router.setTab(SoundsSettingsTab::key);
    EXPECT_EQ(settingsLayerPage(root, "sounds"), sounds) << "kept, not rebuilt";
    EXPECT_TRUE(h.pane->enabled());
    // Reading the settings again must not count as applying them.
    EXPECT_EQ(h.pane->applyCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Appearances, SoundsSettingsTabPages, ::testing::Bool(), appearanceName);
