// A feature the app has never heard of, added by its own folder and one line of the feature list, shows in every
// place a feature can: a drawn row of the popover with its action, a piece of the tray item's title and a line of
// its tooltip, its sidebar entry and page in the shell window, a settings tab and a step of the setup guide.
#include "DelegateTestSupport.h"

#include "example/ExampleFeature.h"

#include "QmlTestEngine.h"
#include "ShownItems.h"
#include "app/StatusBarController.h"
#include "app/StatusItemTitle.h"
#include "settings/SettingsPlace.h"
#include "settings/SettingsView.h"
#include "setup/SetupGuide.h"
#include "ui/shell/ShellRegistry.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

QString shownText(QQuickItem *root, const QString &name) {
    QQuickItem *item = shownNamed(root, name);
    return item ? item->property("text").toString() : QString();
}

// Every item under `root` named `name` that shows, in order.
QList<QQuickItem *> shownItems(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    if (root == nullptr || !root->isVisible()) {
        return found;
    }
    if (root->objectName() == name) {
        found << root;
    }
    for (QQuickItem *child : root->childItems()) {
        found << shownItems(child, name);
    }
    return found;
}

class ExampleFeatureTest : public DelegateFixture {
protected:
    ~ExampleFeatureTest() override { stopDelegate(); }
};

TEST_F(ExampleFeatureTest, ItsFolderAndOneLineOfTheListPutItInEveryPlace) {
    AppDelegate::Environment env = baseEnvironment();
    env.features.push_back({ExampleFeature::key(), &ExampleFeature::make});
    AppDelegate &app = launchDelegate(std::move(env));
    ExampleFeature &example = app.features().require<ExampleFeature>();

    // The popover draws its row by its order, between Awake's and the clean-up's, and its action counts.
    StatusBarController &bar = app.statusBar();
    bar.openPopover();
    QQuickWindow *popover = bar.popoverWindow();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(waitUntil([&] { return shownNamed(popover->contentItem(), QStringLiteral("exampleRow")) != nullptr; }));
    const auto top = [&](const char *name) {
        QQuickItem *item = shownNamed(popover->contentItem(), QString::fromLatin1(name));
        return item ? item->mapToScene(QPointF(0, 0)).y() : -1.0;
    };
    // (Once the card has laid its rows out.)
    EXPECT_TRUE(waitUntil([&] { return top("awakeRow") < top("exampleRow") && top("exampleRow") < top("cleanUpRow"); }))
        << top("awakeRow") << " " << top("exampleRow") << " " << top("cleanUpRow");
    // It draws the icon it brought, its own path data in the launcher glyphs' box.
    const QVariantMap glyph =
        shownNamed(popover->contentItem(), QStringLiteral("exampleRow"))->property("glyph").toMap();
    EXPECT_EQ(glyph.value(QStringLiteral("box")).toInt(), 16);
    EXPECT_TRUE(glyph.value(QStringLiteral("outline")).toString().startsWith(QStringLiteral("M4 3v10")));
    EXPECT_TRUE(bar.handleAction(QStringLiteral("countExample")));
    EXPECT_EQ(example.count().count(), 1);
    // Its preference key is declared in its folder, and the app's table holds it under its line's name.
    EXPECT_EQ(app.features().preferenceKeys().owner(QStringLiteral("exampleCount")), ExampleFeature::key());
    EXPECT_EQ(preferences.value(QStringLiteral("exampleCount")).toInt(), 1);
    ASSERT_TRUE(waitUntil([&] {
        return shownNamed(popover->contentItem(), QStringLiteral("exampleRow"))->property("accessibleName") ==
               QStringLiteral("Example: 1");
    }));
    bar.closePopover();

    // The shell window lists it in its place and shows its page over the count it put in the parts.
    shellWindow.show(ExampleFeature::place());
    ASSERT_NE(shellWindow.window(), nullptr);
    EXPECT_EQ(shellWindow.router().place(), ExampleFeature::place());
    const std::optional<ShellParts> parts = shellWindow.parts();
    ASSERT_TRUE(parts);
    QStringList titles;
    for (const ShellRegistry::Feature &feature : shellWindow.registry().listedFeatures(*parts)) {
        titles << feature.title;
    }
    EXPECT_EQ(titles, QStringList({"Dashboard", "Leaderboard", "Crew", "Awake", "Example", "Clean up", "Infra costs",
                                   "Screensaver", "Sounds", "Settings"}));
    ASSERT_TRUE(
        waitUntil([&] { return shownText(shellWindow.content(), QStringLiteral("examplePageText")) == "Counted 1"; }));

    // Its settings tab, shown as the window's settings page, is reached from its own row: the row's page list
    // names it, and the row stands for it while it shows.
    const std::optional<ShellRegistry::Feature> entry = shellWindow.registry().feature(ExampleFeature::key());
    ASSERT_TRUE(entry && entry->pages && entry->claims);
    const std::vector<ShellPageEntry> pages = entry->pages(*parts);
    ASSERT_EQ(pages.size(), 2U);
    EXPECT_EQ(pages[1].place, ShellPlace::settings(ExampleFeature::key()));
    EXPECT_TRUE(entry->claims(ShellPlace::settings(ExampleFeature::key())));
    shellWindow.show(pages[1].place);
    ASSERT_NE(app.settingsView(), nullptr);
    EXPECT_TRUE(app.settingsView()->tabs().contains(ExampleFeature::key()));
    ASSERT_TRUE(waitUntil(
        [&] { return shownText(shellWindow.content(), QStringLiteral("exampleSettingsText")) == "Counted 1"; }));

    // The settings' tab bar over the app's view lists it by its order, after Sounds, and its Ctrl+digit, the
    // fourth, comes back to it from another tab.
    SettingsView *view = app.settingsView();
    EXPECT_EQ(view->shortcutDigit(SettingsTab(ExampleFeature::key())), 4);
    QmlTestEngine qml;
    auto *tabBar = qobject_cast<QQuickItem *>(qml.createFromText(R"(
import Tarnwick.Settings
import QtQuick
SettingsTabBar {
    required property SettingsView view
    width: 900
    tabs: view.tabBarTabs
    selection: view.tab
    onSelect: name => view.select(name)
}
)",
                                                              {{"view", QVariant::fromValue(view)}}));
    ASSERT_NE(tabBar, nullptr);
    ASSERT_FALSE(qml.render(tabBar, QSize(900, 56)).isNull());
    QStringList tabs;
    QQuickItem *exampleButton = nullptr;
    for (QQuickItem *button : shownItems(tabBar, QStringLiteral("settingsTabButton"))) {
        tabs << button->property("tab").toString();
        if (button->property("tab") == ExampleFeature::key()) {
            exampleButton = button;
        }
    }
    EXPECT_EQ(tabs, QStringList({"preferences", "notifications", "sounds", "example", "tools", "screensaver", "account",
                                 "aws", "about"}));
    ASSERT_NE(exampleButton, nullptr);
    EXPECT_EQ(exampleButton->property("toolTip").toString(), QStringLiteral("Example (Ctrl+4)"));
    EXPECT_TRUE(exampleButton->property("selected").toBool());
    shellWindow.show(SettingsPlace::of(SettingsTab::tools));
    EXPECT_FALSE(exampleButton->property("selected").toBool());
    tabBar->window()->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(tabBar->window()));
    QTest::keyClick(tabBar->window(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_EQ(shellWindow.router().place(), ShellPlace::settings(ExampleFeature::key()));
    EXPECT_TRUE(exampleButton->property("selected").toBool());
    ASSERT_TRUE(waitUntil(
        [&] { return shownText(shellWindow.content(), QStringLiteral("exampleSettingsText")) == "Counted 1"; }));

    // Its guide step, after the app's features' (the list's order) and before the end, with its title.
    SetupGuide guide(app.makeSetupGuideEnvironment(), SetupGuide::Step::tools);
    const std::vector<SetupGuide::Step> steps = guide.steps();
    ASSERT_GE(steps.size(), 3u);
    EXPECT_EQ(steps[steps.size() - 3], SetupGuide::Step::aws);
    EXPECT_EQ(steps[steps.size() - 2], SetupGuide::Step(ExampleFeature::key()));
    EXPECT_EQ(steps.back(), SetupGuide::Step::done);
    EXPECT_EQ(guide.title(SetupGuide::Step(ExampleFeature::key())), QStringLiteral("Example"));
    // Its screen is a page of the guide's kit: the title beside the mascot, then its card's row.
    auto *screen = qobject_cast<QQuickItem *>(
        qml.create(QUrl(QStringLiteral("qrc:/Tarnwick/Example/ExampleScreen.qml")),
                   {{QStringLiteral("count"), QVariant::fromValue<QObject *>(&example.count())}}));
    ASSERT_NE(screen, nullptr);
    ASSERT_FALSE(qml.render(screen, QSize(656, 480)).isNull());
    EXPECT_EQ(shownText(screen, QStringLiteral("guidePageTitle")), "Example");
    QQuickItem *row = shownNamed(screen, QStringLiteral("exampleScreenRow"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("title").toString(), QStringLiteral("Counted 1"));
}

// Its row gives the tray item a piece of the title by its order, between the app's unread notifications and
// messages, and a line of the tooltip under the app's, from the first count on.
TEST_F(ExampleFeatureTest, ItsRowPutsItsCountInTheTrayItem) {
    AppDelegate::Environment env = baseEnvironment();
    env.features.push_back({ExampleFeature::key(), &ExampleFeature::make});
    AppDelegate &app = launchDelegate(std::move(env));
    ExampleFeature &example = app.features().require<ExampleFeature>();
    StatusBarController &bar = app.statusBar();
    bar.setNotificationCount(3);
    bar.setMessagesUnread(2);
    const auto title = [&] { return StatusItemTitle::fromState(app.trayItemState()); };
    const QString dot = StatusItemTitle::separator();
    const QString counts = dot + StatusItemTitle::bellSymbol() + "3" + dot + StatusItemTitle::messagesSymbol() + "2";
    EXPECT_TRUE(title().text().endsWith(counts)) << title().text().toStdString();
    EXPECT_EQ(StatusItemTitle::tooltipFor(app.trayItemState()), StatusItemTitle::tooltip());

    const int updates = bar.statusItemUpdates();
    example.count().add();
    example.count().add();
    EXPECT_GT(bar.statusItemUpdates(), updates) << "the tray item is redrawn as the count changes";
    const QString withCount =
        dot + StatusItemTitle::bellSymbol() + "3" + dot + "2 counted" + dot + StatusItemTitle::messagesSymbol() + "2";
    EXPECT_TRUE(title().text().endsWith(withCount)) << title().text().toStdString();
    EXPECT_TRUE(title().accessibleText().endsWith("Notifications 3" + dot + "2 counted" + dot + "Unread messages 2"))
        << title().accessibleText().toStdString();
    EXPECT_EQ(StatusItemTitle::tooltipFor(app.trayItemState()), StatusItemTitle::tooltip() + "\nCounted 2 times");
}

} // namespace
