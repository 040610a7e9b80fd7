// The leftover list, automation and session history pages offscreen, in light and in dark, and their models
// over a real disk monitor in a temporary home. Each state's picture is kept under the build tree
// (test-artifacts/disk-<page>-<state>-light.png and -dark.png).
#include "DiskMonitorHome.h"
#include "PageStage.h"

#include "disk/ByteCountText.h"
#include "disk/DiskAutoClean.h"
#include "disk/DiskAutomationPageModel.h"
#include "disk/DiskHistoryPageModel.h"
#include "disk/DiskItemsPageModel.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskPreferenceKeys.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "worktrees/IdleWorktreeMonitor.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <sys/stat.h>

// The parameterised DiskPages cases load one QML page, push state into its model or press keys,
// then check items found by object name. The DiskPagesWithTheMonitor cases put a monitor over a
// temporary home behind a model and check files, stored preferences and refreshes. Questions link
// the two groups: setAsk collects each DiskQuestion in a vector, so nothing happens until a test
// runs the question's own task, and dropping the question means declining it. The two plugin
// imports pull the statically linked QML modules into the test binary, so their import names
// resolve at run time.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using Kind = DiskItem::Kind;
using Target = DiskAutoClean::Target;

namespace {

using MonitorHome = DiskMonitorHome<IdleWorktreeMonitor>;

// The test parameter is the appearance, so each TEST_P on this fixture runs twice, and its checks
// must hold in light and in dark alike.
class DiskPages : public PageViewsTest {
protected:
    DiskPages()
        : PageViewsTest("Tarnwick.Disk", "disk", QSize(640, 700)) {}
};

// Builds a list entry without touching the disk. The path comes from the title, so titles must
// differ within one snapshot for paths to tell the entries apart. A size of nullopt means not yet
// known, and detail and last use stay unset unless the caller fills them in.
DiskItem item(const QString &title, std::optional<qint64> bytes, DiskItem::State state = DiskItem::State::clearable()) {
    DiskItem made;
    made.path = QStringLiteral("/home/u/.cache/") + title;
    made.kind = Kind::scratch;
    made.title = title;
    made.state = state;
    made.bytes = bytes;
    return made;
}

} // namespace

TEST_P(DiskPages, LeftoverListInEachState) {
    // Declared first so that it is destroyed last: the appearance stays in force until the engine
    // and its page are gone.
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    QQuickItem *page = load(qml, "DiskItemsPage");
    ASSERT_NE(page, nullptr);
    auto *model = modelOf<DiskItemsPageModel>(page);
    ASSERT_NE(model, nullptr);
    std::vector<DiskQuestion> asked;
    model->setAsk([&asked](const DiskQuestion &question) { asked.push_back(question); });
    // A fixed clock. The entry last used on 19 May at 9:00 is 27 hours old on every run, so its
    // text and the kept pictures do not change with the date.
    model->now = [] { return QDateTime(QDate(2026, 5, 20), QTime(12, 0)); };
    EXPECT_TRUE(isShown(part(page, "diskItemsLoader")));
    EXPECT_FALSE(part(page, "diskItemsPill")->isVisible());
    keep(qml, page, "items-loading");

    DiskItemsPageModel::Snapshot snapshot;
    // An empty list is a finished scan that found nothing. It must show the empty notice, not the
    // loader seen before any snapshot arrived.
    snapshot.items = QList<DiskItem>{};
    model->setSnapshot(snapshot);
    EXPECT_TRUE(isShown(part(page, "diskItemsEmpty")));
    EXPECT_EQ(part(page, "diskItemsEmpty")->property("title").toString(), QStringLiteral("Nothing here"));
    keep(qml, page, "items-empty");

    DiskItem described = item("Fix the login flow", 120'000'000);
    described.detail = QStringLiteral("~/Code/app");
    described.lastUsed = QDateTime(QDate(2026, 5, 19), QTime(9, 0));
    // Five of these seven are clearable: the login flow, the untitled session, Measuring, tiny and
    // small. The two kept ones are left out of the pill's count. Only tiny (4 KB) and small (3 MB)
    // have a known size below 50 MB, so they fold into the small line. Measuring stays a row
    // because an unknown size cannot be judged small.
    snapshot.items = QList<DiskItem>{described,
                                     item("Untitled session", 80'000'000),
                                     item("Measuring", std::nullopt),
                                     item("mystery", 60'000'000, DiskItem::State::kept(DiskItem::unknown())),
                                     item("Running now", 70'000'000, DiskItem::State::kept(DiskItem::inUse())),
                                     item("tiny", 4'000),
                                     item("small", 3'000'000)};
    model->setSnapshot(snapshot);
    EXPECT_TRUE(isShown(part(page, "diskItemsScroller")));
    EXPECT_EQ(part(page, "diskItemsPill")->property("title").toString(), QStringLiteral("Clear 5"))
        << "one clearable size is unknown: the count, folded ones included";
    // Seven entries less the two folded ones leave five rows, and both kept entries are among
    // them.
    const QList<QQuickItem *> rows = visibleItemsNamed(page, "diskItemRow");
    ASSERT_EQ(rows.size(), 5);
    for (QQuickItem *row : rows)
        EXPECT_EQ(row->height(), 62) << "a row without detail or last use keeps its height";
    // The chips match the two kept rows, and the three clear buttons match the clearable rows that
    // are not folded.
    EXPECT_EQ(visibleItemsNamed(page, "diskItemChip").size(), 2);
    EXPECT_EQ(visibleItemsNamed(page, "diskItemShow").size(), 1);
    EXPECT_EQ(visibleItemsNamed(page, "diskItemClear").size(), 3);
    EXPECT_TRUE(isShown(part(page, "diskItemsSmallLine")));
    EXPECT_EQ(part(page, "diskItemsSmallCount")->property("text").toString(), QStringLiteral("2 under 50 MB"));
    keep(qml, page, "items-list");

    // The header's pill by keyboard: Space asks, and nothing is cleared.
    auto *press = part(part(page, "diskItemsPill"), "diskPillPress");
    ASSERT_NE(press, nullptr);
    // Key events go to the item with active focus, so the pill must hold it before Space is sent.
    press->forceActiveFocus();
    QTest::keyClick(page->window(), Qt::Key_Space);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Clear 5 scratch folders?"));

    // Clearing is tracked by path. Only the described entry is listed, so its row alone dims and
    // turns busy, while isClearing changes the header pill for the whole page.
    snapshot.clearing = {described.path};
    snapshot.isClearing = true;
    model->setSnapshot(snapshot);
    // The rows are looked up again because a new snapshot may replace the delegates that the
    // earlier pointers refer to.
    QQuickItem *first = visibleItemsNamed(page, "diskItemRow").first();
    EXPECT_DOUBLE_EQ(first->opacity(), 0.55);
    EXPECT_DOUBLE_EQ(visibleItemsNamed(page, "diskItemRow").at(1)->opacity(), 1.0);
    EXPECT_EQ(part(page, "diskItemsPill")->property("title").toString(), QStringLiteral("Clearing"));
    EXPECT_TRUE(part(first, "diskItemClear")->property("busy").toBool());
    keep(qml, page, "items-clearing");
}

TEST_P(DiskPages, AutomationOnAFreshInstall) {
    AppearanceScope appearance(dark());
    // Home, monitor and engine are declared in this order so that they are destroyed in reverse:
    // the page goes before the monitor it points to, and the monitor before its preferences.
    MonitorHome home;
    std::unique_ptr<DiskMonitor> monitor = home.make();
    QmlTestEngine qml;
    QQuickItem *page = load(qml, "DiskAutomationPage");
    ASSERT_NE(page, nullptr);
    page->setProperty("monitor", QVariant::fromValue<QObject *>(monitor.get()));
    auto *model = modelOf<DiskAutomationPageModel>(page);
    ASSERT_NE(model, nullptr);
    std::vector<DiskQuestion> asked;
    model->setAsk([&asked](const DiskQuestion &question) { asked.push_back(question); });
    keep(qml, page, "automation-fresh");

    // Merged worktrees, scratch folders, old versions and npx tools: nothing of Xcode's can pile up here.
    const QList<QQuickItem *> captions = visibleItemsNamed(page, "diskAutomationCaption");
    ASSERT_EQ(captions.size(), 4);
    for (QQuickItem *caption : captions)
        EXPECT_EQ(caption->property("text").toString(), QStringLiteral("Off"));
    const QList<QQuickItem *> menus = visibleItemsNamed(page, "diskAutomationDays");
    ASSERT_EQ(menus.size(), 4);
    // With nothing stored, each target is off and falls back to 30 days. Its menu is dimmed for as
    // long as the target is off.
    for (QQuickItem *menu : menus) {
        EXPECT_EQ(menu->property("currentText").toString(), QStringLiteral("After 30 days"));
        EXPECT_DOUBLE_EQ(menu->opacity(), 0.6);
    }
    // Indexes follow the order of the targets named above: 0 is merged worktrees, 1 is scratch
    // folders and 3 is npx tools.
    EXPECT_EQ(menus.at(3)->property("count").toInt(), 3) << "npx tools offer 30, 60 and 90 days";
    EXPECT_EQ(menus.at(0)->property("count").toInt(), 5);
    EXPECT_FALSE(part(page, "diskAutomationAlertSwitch")->property("checked").toBool());

    // A switch by keyboard: Space asks and stores nothing yet.
    QQuickItem *toggle = visibleItemsNamed(page, "diskAutomationSwitch").at(1);
    toggle->forceActiveFocus();
    QTest::keyClick(page->window(), Qt::Key_Space);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Clear scratch folders automatically?"));
    EXPECT_FALSE(home.preferences.contains(DiskAutoClean::enabledKey(Target::scratch)));
    EXPECT_FALSE(toggle->property("checked").toBool()) << "the switch shows on only once confirmed";

    // Written straight to the preferences, past the question. The page has to follow the stored
    // values by itself, as nothing reloads it before the checks below.
    home.preferences.setValue(DiskAutoClean::enabledKey(Target::scratch), true);
    // The list starts with the time in seconds and ends with the bytes freed: 7200 seconds ago
    // reads as "2h ago" and 2,000,000 bytes as "2 MB".
    home.preferences.setValue(DiskAutoClean::lastKey(Target::scratch),
                              QVariantList{double(QDateTime::currentSecsSinceEpoch() - 7200), 3, 2'000'000});
    home.preferences.setValue(PreferenceKeys::diskAlertEnabled.key(), true);
    EXPECT_TRUE(visibleItemsNamed(page, "diskAutomationSwitch").at(1)->property("checked").toBool());
    EXPECT_EQ(visibleItemsNamed(page, "diskAutomationCaption").at(1)->property("text").toString(),
              QStringLiteral("Last cleared 2 MB 2h ago"));
    EXPECT_DOUBLE_EQ(visibleItemsNamed(page, "diskAutomationDays").at(1)->opacity(), 1.0);
    EXPECT_TRUE(part(page, "diskAutomationAlertSwitch")->property("checked").toBool());
    keep(qml, page, "automation-on");

    // The days menu by keyboard: a menu of named entries that opens on the one shown, each said as the arrow keys
    // move, and the entry picked with Return is stored.
    QQuickWindow *window = page->window();
    window->requestActivate();
    // Active focus inside the scene depends on the window being active, so the keyboard steps
    // below cannot be trusted until this has happened.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QQuickItem *days = visibleItemsNamed(page, "diskAutomationDays").at(1);
    days->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(window, Qt::Key_Space);
    QObject *popup = days->property("popup").value<QObject *>();
    ASSERT_NE(popup, nullptr);
    // The popup opens over several turns of the event loop, so its index and focus are read only
    // once it reports itself opened.
    ASSERT_TRUE(waitUntil([&] { return popup->property("opened").toBool(); }));
    EXPECT_EQ(popup->property("name").toString(), days->property("label").toString()) << "named as its button";
    // The index is remembered before the arrow key, so the move can be checked as exactly one step
    // down.
    const int shown = days->property("current").toInt();
    EXPECT_EQ(popup->property("currentIndex").toInt(), shown);
    QQuickItem *focused = window->activeFocusItem();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->objectName(), QStringLiteral("diskDaysMenuItem"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(focused)->text(QAccessible::Name), QStringLiteral("After 30 days"));
    EXPECT_TRUE(focused->property("checked").toBool()) << "the entry shown is the checked one";
    QTest::keyClick(window, Qt::Key_Down);
    ASSERT_TRUE(waitUntil([&] { return popup->property("currentIndex").toInt() == shown + 1; }));
    const QString next = QAccessible::queryAccessibleInterface(window->activeFocusItem())->text(QAccessible::Name);
    EXPECT_NE(next, QStringLiteral("After 30 days")) << "focus moved to the next entry, which is said";
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !popup->property("visible").toBool(); }));
    // Compares the stored number of days with the name that was read out, so the test need not
    // know which choice follows 30. It also shows that the days themselves are stored, not the
    // menu index.
    EXPECT_EQ(QStringLiteral("After %1 days")
                  .arg(home.preferences.value(DiskAutoClean::daysKey(Target::scratch)).toLongLong()),
              next);
    // Once the menu has closed, focus must return to its button, or a keyboard user would lose
    // their place.
    ASSERT_TRUE(waitUntil([&] { return window->activeFocusItem() == days; }));
}

TEST_P(DiskPages, HistoryMeasuringThenMeasured) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    QQuickItem *page = load(qml, "DiskHistoryPage");
    ASSERT_NE(page, nullptr);
    auto *model = modelOf<DiskHistoryPageModel>(page);
    ASSERT_NE(model, nullptr);
    QQuickItem *sizeText = part(page, "diskHistorySize");
    ASSERT_NE(sizeText, nullptr);
    EXPECT_TRUE(isShown(part(page, "diskHistoryLoader")));
    EXPECT_EQ(sizeText->property("text").toString(), QStringLiteral("0 KB"));
    // While measuring, the size text is transparent rather than hidden. It already holds "0 KB"
    // and keeps its space in the layout, which is why the pill below it can stay put.
    EXPECT_DOUBLE_EQ(sizeText->opacity(), 0.0);
    // Taken in scene coordinates before the measure arrives, to be compared with the position
    // afterwards.
    const qreal pillY = part(page, "diskHistoryShow")->mapToScene(QPointF()).y();
    keep(qml, page, "history-measuring");

    // Zero is a real result and differs from not measured yet: the loader goes and "0 KB" becomes
    // visible.
    model->setHistoryBytes(0);
    EXPECT_FALSE(part(page, "diskHistoryLoader")->isVisible());
    EXPECT_DOUBLE_EQ(sizeText->opacity(), 1.0);
    EXPECT_EQ(sizeText->property("text").toString(), QStringLiteral("0 KB"));
    EXPECT_DOUBLE_EQ(part(page, "diskHistoryShow")->mapToScene(QPointF()).y(), pillY) << "the page does not jump";

    // Sizes use decimal units: 1,840,000,000 divided by 1,000,000,000 gives 1.84 GB.
    model->setHistoryBytes(1'840'000'000);
    EXPECT_EQ(sizeText->property("text").toString(), QStringLiteral("1.84 GB"));
    EXPECT_EQ(part(page, "diskHistoryShow")->property("title").toString(), QStringLiteral("Show in the file manager"));
    keep(qml, page, "history-measured");
}

INSTANTIATE_TEST_SUITE_P(Appearance, DiskPages, ::testing::Bool(), PageViewsTest::appearanceName);

TEST(DiskPagesWithTheMonitor, ConfirmingClearOnTwoScratchFoldersRemovesThemAndTheListFollows) {
    MonitorHome home;
    const QString one = home.session(1);
    const QString two = home.session(2);
    std::unique_ptr<DiskMonitor> monitor = home.make();
    // The scan runs before the page exists, so the monitor already holds both folders when the
    // page is attached to it.
    runTask(monitor->refreshItems(false, 0));

    QmlTestEngine qml;
    // The page is wrapped in an Item so that its kind is set at creation and it fills the rendered
    // area. The alias lets the test reach the page from the root object.
    auto *backdrop = qobject_cast<QQuickItem *>(
        qml.createFromText("import Tarnwick.Disk\nimport QtQuick\nItem {\n    property alias page: page\n"
                           "    DiskItemsPage { id: page; anchors.fill: parent; kind: \"scratch\" }\n}\n"));
    ASSERT_NE(backdrop, nullptr);
    auto *page = backdrop->property("page").value<QQuickItem *>();
    page->setProperty("monitor", QVariant::fromValue<QObject *>(monitor.get()));
    ASSERT_FALSE(qml.render(backdrop, QSize(640, 600)).isNull());
    auto *model = qobject_cast<DiskItemsPageModel *>(page->property("pageModel").value<QObject *>());
    ASSERT_NE(model, nullptr);
    // Two small scratch folders: shown once the 50 MB fold is off, as "Show them" does.
    model->smallLink();
    EXPECT_FALSE(PreferenceKeys::diskHideUnder50MB.boolean(home.preferences));
    ASSERT_EQ(visibleItemsNamed(page, "diskItemRow").size(), 2);

    std::vector<DiskQuestion> asked;
    model->setAsk([&asked](const DiskQuestion &question) { asked.push_back(question); });
    // Clearing everything only raises a question. The removal sits in the question's run member,
    // which the test calls later as the user's confirmation.
    model->clearAll();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Clear 2 scratch folders?"));
    EXPECT_TRUE(QFile::exists(one)) << "asking removes nothing";
    runTask((*asked[0].run)());
    EXPECT_FALSE(QFile::exists(one));
    EXPECT_FALSE(QFile::exists(two));
    // Rendered again so that the scene catches up with the changed list before its rows are
    // counted.
    qml.render(backdrop, QSize(640, 600));
    // The rows are the monitor's items after its rescan: neither folder is among them (what the scanner
    // makes of the emptied project folder is its own business).
    QStringList paths;
    for (const DiskItem &left : monitor->items(Kind::scratch))
        paths << left.path;
    EXPECT_FALSE(paths.contains(one));
    EXPECT_FALSE(paths.contains(two));
    ASSERT_EQ(visibleItemsNamed(page, "diskItemRow").size(), paths.size());
    for (const QVariant &row : model->rows())
        EXPECT_TRUE(paths.contains(row.toMap().value("path").toString()));
}

TEST(DiskPagesWithTheMonitor, TurningATargetOnAsksThenStoresAndRescansOnce) {
    MonitorHome home;
    // This monitor records its refreshes, so the test can tell how many a change of settings
    // started.
    std::unique_ptr<CountingMonitor> monitor = home.make<CountingMonitor>();
    DiskAutomationPageModel model;
    model.setMonitorObject(monitor.get());
    std::vector<DiskQuestion> asked;
    model.setAsk([&asked](const DiskQuestion &question) { asked.push_back(question); });
    const QString enabled = DiskAutoClean::enabledKey(Target::build);
    const QString days = DiskAutoClean::daysKey(Target::build);

    model.setEnabled(QStringLiteral("build"), true);
    ASSERT_EQ(asked.size(), 1u);
    // No days are stored yet, so the question names the default of 30.
    EXPECT_TRUE(asked[0].message.contains(QStringLiteral(" 30 days ")));
    asked.clear(); // declined
    EXPECT_FALSE(home.preferences.contains(enabled));
    EXPECT_TRUE(monitor->refreshes.empty());

    // The second argument is a position in the menu, not a number of days: index 1 stores 14. The
    // choice is stored even though the target is still off.
    model.chooseDays(QStringLiteral("build"), 1);
    EXPECT_TRUE(asked.empty()) << "a change of days asks nothing";
    EXPECT_EQ(home.preferences.integerValue(days), 14);
    EXPECT_TRUE(monitor->refreshes.empty());

    model.setEnabled(QStringLiteral("build"), true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].message.contains(QStringLiteral(" 14 days "))) << "the days chosen then";
    runTask((*asked[0].run)());
    // Lets queued work run, so a refresh started through the event loop is recorded before the
    // check.
    QCoreApplication::processEvents();
    EXPECT_EQ(home.preferences.boolValue(enabled), true);
    EXPECT_EQ(monitor->refreshes, std::vector<double>({0.0}));

    model.setEnabled(QStringLiteral("build"), false);
    EXPECT_EQ(home.preferences.boolValue(enabled), false);
    // Events are processed here too. Without this, a refresh that was merely queued would go
    // unnoticed and the count of one would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor->refreshes.size(), 1u) << "switching off starts no refresh";
    EXPECT_EQ(asked.size(), 1u);
}

TEST(DiskPagesWithTheMonitor, TheAlertSwitchStoresAndAsksForPermissionOnlyWhenTurnedOn) {
    MonitorHome home;
    std::unique_ptr<DiskMonitor> monitor = home.make();
    DiskAutomationPageModel model;
    model.setMonitorObject(monitor.get());
    int requests = 0;
    // A counter replaces the real permission request, so the test can check that turning the alert
    // on asks once and turning it off adds no request.
    model.requestPermission = [&requests] { ++requests; };
    model.setAlertEnabled(true);
    EXPECT_EQ(home.preferences.boolValue(PreferenceKeys::diskAlertEnabled.key()), true);
    EXPECT_TRUE(model.alertEnabled());
    EXPECT_EQ(requests, 1);
    model.setAlertEnabled(false);
    EXPECT_EQ(home.preferences.boolValue(PreferenceKeys::diskAlertEnabled.key()), false);
    EXPECT_EQ(requests, 1);
}

TEST(DiskPagesWithTheMonitor, TheHistoryPageReadsTheMonitorsMeasure) {
    MonitorHome home;
    home.temp.write(".claude/projects/p/session.jsonl", QByteArray(5000, 'x'));
    std::unique_ptr<DiskMonitor> monitor = home.make();
    DiskHistoryPageModel model;
    model.setMonitorObject(monitor.get());
    // Attaching a monitor that has not scanned yet must not count as a measure. The model turns
    // measured only after the refresh below.
    EXPECT_FALSE(model.measured());
    runTask(monitor->refreshItems(false, 0));
    EXPECT_TRUE(model.measured());
    // The expected text comes from the monitor's own figure rather than from the 5000 bytes
    // written, so the check does not depend on how the monitor counts a file.
    EXPECT_EQ(model.sizeText(), ByteCountText::numeric(monitor->historyBytes().value_or(-1)));
}
