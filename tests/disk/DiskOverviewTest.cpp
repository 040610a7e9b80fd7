// The clean-up overview: the view model's tag rules, its hero and notices over a real disk monitor in a
// temporary home, and the router and overview offscreen in light and dark. Each picture is kept under the build
// tree (test-artifacts/disk-overview-<state>-light.png and -dark.png).
#include "../ui/kit/LanternTestSupport.h"
#include "../worktrees/FakeWorktreeMonitor.h"
#include "DiskMonitorHome.h"

#include "disk/ByteCountText.h"
#include "disk/DiskMonitor.h"
#include "disk/DiskViewModel.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "service/DebugLog.h"
#include "service/DebugLogFile.h"
#include "worktrees/WorktreeMonitoring.h"

#include "RunTask.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <vector>

// Statically linked QML modules are left out of the program unless their plugins are named, and
// the imports in the test's QML would then fail. The macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)
// The router loads the worktrees page from its module by address, as the app does.
Q_IMPORT_QML_PLUGIN(Tarnwick_WorktreesPlugin)

using namespace tarnwick;
using namespace tarnwick::test;
using Kind = DiskItem::Kind;
using Tag = DiskViewModel::Tag;

namespace {

// Nothing is made on disk. The name becomes the branch and the last part of the path, so a test
// that marks a tree as being removed must spell the same path.
Worktree tree(const QString &name, Worktree::State state, std::optional<qint64> bytes) {
    Worktree made;
    made.path = QStringLiteral("/home/u/app/.claude/worktrees/") + name;
    made.repository = QStringLiteral("/home/u/app");
    made.branch = name;
    made.state = std::move(state);
    made.bytes = bytes;
    return made;
}

// Puts the trees into one repository, which also has a folder that could be shared between them.
WorktreeSnapshot snapshotOf(std::vector<Worktree> trees) {
    WorktreeSnapshot snapshot;
    WorktreeSnapshot::Repository repository;
    repository.root = QStringLiteral("/home/u/app");
    repository.trees = std::move(trees);
    repository.shareable = {QStringLiteral("node_modules")};
    snapshot.repositories.push_back(std::move(repository));
    return snapshot;
}

// The disk monitor's home with a session history of one log.
class OverviewHome : public DiskMonitorHome<FakeWorktreeMonitor> {
public:
    // The base has already made the projects folder. The log gives the history a size other than
    // 0.
    OverviewHome() {
        temp.mkdir(".claude/projects/app");
        temp.write(".claude/projects/app/log.jsonl", QByteArray(30000, 'x'));
    }
};

// Each call makes a new id, which the view model uses to know which notice it is waiting on. With
// no bytes in the Trash the notice goes away by itself.
DiskMonitor::Notice notice(const QString &text, qint64 trashedBytes = 0) {
    return DiskMonitor::Notice{QUuid::createUuid(), text, trashedBytes};
}

// A map without a title gives an empty string and keeps its place, so an empty slot shows up in
// the comparison.
QStringList titles(const QVariantList &maps) {
    QStringList found;
    for (const QVariant &map : maps) {
        found << map.toMap().value(QStringLiteral("title")).toString();
    }
    return found;
}

} // namespace

TEST(DiskOverviewTags, SpotlightCountsWhatTheIndexerHolds) {
    // Builds two folders with the given counts, where an empty count means that the indexer's
    // answer is not known yet.
    const auto groups = [](std::optional<qint64> first, std::optional<qint64> second) {
        SpotlightGuard::Folder a;
        a.paths = {QStringLiteral("/a")};
        a.indexed = first;
        SpotlightGuard::Folder b;
        b.paths = {QStringLiteral("/b")};
        b.indexed = second;
        return std::optional<QList<SpotlightGuard::Folder>>(QList<SpotlightGuard::Folder>{a, b});
    };
    // The counts are added over the folders: 990 + 9 is 999 and written in full, while 1,000,000 +
    // 500,000 is shortened to 1.5M. Only a sum of 0 is good news.
    EXPECT_EQ(DiskViewModel::spotlightTag(true, groups(990, 9)), Tag({"999 FILES", false}));
    EXPECT_EQ(DiskViewModel::spotlightTag(true, groups(1'000'000, 500'000)), Tag({"1.5M FILES", false}));
    EXPECT_EQ(DiskViewModel::spotlightTag(true, groups(0, 0)), Tag({"NOT INDEXED", true}));
    EXPECT_FALSE(DiskViewModel::spotlightTag(true, groups(10, std::nullopt))) << "a count still unknown";
    EXPECT_FALSE(DiskViewModel::spotlightTag(true, std::nullopt)) << "not looked yet";
    // An empty list gives no tag. Adding it up to 0 would claim "NOT INDEXED" with no folder to
    // say it of.
    EXPECT_FALSE(DiskViewModel::spotlightTag(true, QList<SpotlightGuard::Folder>()));
    EXPECT_FALSE(DiskViewModel::spotlightTag(false, groups(0, 0))) << "no indexer on this desktop";
}

TEST(DiskOverviewTags, BackupsSyncedFoldersAndSimulators) {
    // Has no size on purpose: a skipped folder is not in the backups, so its missing size must not
    // hold back the tag.
    BackupGuard::Folder skipped;
    skipped.path = QStringLiteral("/a/node_modules");
    skipped.skipped = true;
    BackupGuard::Folder copied;
    copied.path = QStringLiteral("/b/node_modules");
    copied.bytes = 2'000'000'000;
    // Only the copied folder counts, which gives 2 GB. The tag turns good when each folder is
    // skipped.
    EXPECT_EQ(DiskViewModel::backupsTag(QList<BackupGuard::Folder>{skipped, copied}), Tag({"2 GB", false}));
    EXPECT_EQ(DiskViewModel::backupsTag(QList<BackupGuard::Folder>{skipped, skipped}), Tag({"ALL SKIPPED", true}));
    // Now a folder that is copied has no size, so the sum is unknown and there is no tag.
    copied.bytes.reset();
    EXPECT_FALSE(DiskViewModel::backupsTag(QList<BackupGuard::Folder>{skipped, copied}));
    EXPECT_FALSE(DiskViewModel::backupsTag(QList<BackupGuard::Folder>()));
    EXPECT_FALSE(DiskViewModel::backupsTag(std::nullopt));

    SyncedFolders::Repository repository;
    repository.path = QStringLiteral("/home/u/Dropbox/app");
    repository.place = QStringLiteral("Dropbox");
    EXPECT_EQ(DiskViewModel::icloudTag(QList<SyncedFolders::Repository>{repository}), Tag({"1 REPO", false}));
    EXPECT_EQ(DiskViewModel::icloudTag(QList<SyncedFolders::Repository>{repository, repository, repository}),
              Tag({"3 REPOS", false}));
    // An empty list is good news here, unlike for backups above, where it gives no tag. An empty
    // optional still means that nobody has looked.
    EXPECT_EQ(DiskViewModel::icloudTag(QList<SyncedFolders::Repository>()), Tag({"CLEAR", true}));
    EXPECT_FALSE(DiskViewModel::icloudTag(std::nullopt));
    // One repository is named by the last part of its path and the service that syncs it; for more
    // than one only the number is given.
    EXPECT_EQ(DiskViewModel::icloudTitle({repository}), QStringLiteral("Your repo \u201C"
                                                                       "app\u201D sits in a folder Dropbox syncs"));
    EXPECT_EQ(DiskViewModel::icloudTitle({repository, repository}), QStringLiteral("2 repos sit in synced folders"));

    // Makes a clearable simulator unless told otherwise; an empty size means that it is still
    // being measured.
    const auto simulator = [](std::optional<qint64> bytes, bool clearable = true) {
        DiskItem item;
        item.kind = Kind::simulator;
        item.path = QStringLiteral("/sim");
        item.state = clearable ? DiskItem::State::clearable() : DiskItem::State::kept(DiskItem::inUse());
        item.bytes = bytes;
        return item;
    };
    EXPECT_EQ(DiskViewModel::simulatorsTag({}), Tag({"CLEAR", true})) << "before the first scan";
    EXPECT_EQ(DiskViewModel::simulatorsTag({simulator(0)}), Tag({"CLEAR", true}));
    EXPECT_EQ(DiskViewModel::simulatorsTag({simulator(2'000'000'000), simulator(std::nullopt, false)}),
              Tag({"2 GB", false}))
        << "kept simulators do not count";
    // A clearable simulator without a size holds back the tag, while the kept one above, also
    // without a size, did not.
    EXPECT_FALSE(DiskViewModel::simulatorsTag({simulator(5), simulator(std::nullopt)})) << "one still measuring";
}

TEST(DiskOverviewTags, KeepItSmallTagsAndPageNames) {
    // The tag is the setting's text in capitals, and everything but "Off" counts as good, even
    // "Nothing to share" below.
    EXPECT_EQ(DiskViewModel::autoCleanTag("2 kinds"), Tag({"2 KINDS", true}));
    EXPECT_EQ(DiskViewModel::autoCleanTag("Off"), Tag({"OFF", false}));
    EXPECT_EQ(DiskViewModel::sharingTag(QStringLiteral("1 of 3 repos")), Tag({"1 OF 3 REPOS", true}));
    EXPECT_EQ(DiskViewModel::sharingTag(QStringLiteral("Nothing to share")), Tag({"NOTHING TO SHARE", true}));
    EXPECT_EQ(DiskViewModel::sharingTag(QStringLiteral("Off")), Tag({"OFF", false}));
    EXPECT_FALSE(DiskViewModel::sharingTag(std::nullopt));

    // Each name must lead to a page that gives the same name back. Pages of items carry their kind
    // in brackets.
    for (const QString name : {"overview", "items(npx)", "items(simulator)", "worktrees", "icloud"}) {
        const std::optional<DiskView::Page> page = DiskViewModel::pageNamed(name);
        ASSERT_TRUE(page) << name.toStdString();
        EXPECT_EQ(page->name(), name);
    }
    // A page of items needs a kind, and the kind is matched with its exact case, so "Scratch"
    // finds nothing.
    EXPECT_FALSE(DiskViewModel::pageNamed("items"));
    EXPECT_FALSE(DiskViewModel::pageNamed("items(Scratch)"));

    const DiskQuestion question = DiskViewModel::clearEverythingQuestion(5'000'000'000, {});
    EXPECT_EQ(question.title, "Clear everything safe?");
    EXPECT_EQ(question.message, "Frees 5 GB. Branches and your session history stay.");
    EXPECT_EQ(question.confirm, "Clear");
    EXPECT_EQ(question.symbol, "trash");
}

// A view model on a disk monitor that has really scanned two scratch folders, with no worktree
// sizes yet. The members are destroyed from the last to the first, so the model goes before the
// monitor it watches and the monitor before its home.
class DiskOverviewModel : public ::testing::Test {
protected:
    void SetUp() override {
        home.session(1, 300'000);
        home.session(2, 200'000);
        monitor = home.make<CountingMonitor>();
        // refresh() is only counted by this monitor, so the scan is run directly through
        // refreshItems().
        runTask(monitor->refreshItems(false, 0));
        model.setMonitorObject(monitor.get());
        // Questions are collected instead of shown, so a press can be checked without a dialog and
        // nothing is cleared.
        model.setAsk([this](const DiskQuestion &question) { asked.push_back(question); });
    }

    // Publishes one merged tree of 4 MB, which can be cleared, and one in use of 9 MB, which
    // cannot. `removing` holds paths and makes the monitor busy; `kept` holds the lines about
    // trees left alone.
    void measureWorktrees(QSet<QString> removing = {}, QStringList kept = {}) {
        home.worktrees.set(snapshotOf({tree("done", Worktree::State::merged(), 4'000'000),
                                       tree("busy", Worktree::State::inUse(), 9'000'000)}),
                           std::move(removing), std::move(kept));
    }

    OverviewHome home;
    std::unique_ptr<CountingMonitor> monitor;
    DiskViewModel model;
    std::vector<DiskQuestion> asked;
};

TEST_F(DiskOverviewModel, HeroWaitsForEverySizeThenOffersTheClear) {
    ASSERT_TRUE(monitor->items().has_value());
    // The scratch folders are measured, but without worktree sizes a total would be too low, so
    // the hero gives none.
    EXPECT_EQ(model.top(), "Adding it up.");
    EXPECT_EQ(model.accent(), "One moment.");
    EXPECT_TRUE(model.showsPiles()) << "the scratch pile is known before the worktrees are";
    EXPECT_EQ(titles(model.actionList()), QStringList({"Check again"}));
    // "Check again" asks for a refresh with age 0, so even a fresh scan is not reused.
    model.act(0);
    EXPECT_EQ(monitor->refreshes, std::vector<double>({0.0}));

    // While the monitor is busy the button shows it and takes no press.
    home.worktrees.set(snapshotOf({tree("done", Worktree::State::merged(), std::nullopt)}),
                       {QStringLiteral("/home/u/app/.claude/worktrees/done")});
    // A tree is being removed, but its size is unknown. The hero therefore keeps "Check again" and
    // does not change to "Clearing".
    const QVariantMap busy = model.actionList().first().toMap();
    EXPECT_EQ(busy.value("title").toString(), "Check again");
    EXPECT_TRUE(busy.value("busy").toBool());
    EXPECT_FALSE(busy.value("enabled").toBool());
    model.act(0);
    // Still only the first press: the second did not reach the monitor.
    EXPECT_EQ(monitor->refreshes.size(), 1u);

    // Each size is now known and nothing is being removed any more, so the hero can name a total.
    measureWorktrees();
    const DiskView::Totals totals = model.totals();
    ASSERT_TRUE(totals.measured);
    // The merged tree alone makes 4,000,000 and the two scratch folders come on top. The 9,000,000
    // in use are not counted, so the exact figure depends only on how the scratch files were
    // measured.
    EXPECT_GT(totals.ready, 4'000'000);
    EXPECT_EQ(model.top(), ByteCountText::numeric(totals.ready) + " ready");
    EXPECT_EQ(model.accent(), "to clear away.");
    EXPECT_EQ(titles(model.actionList()), QStringList({"Clear it all", "Review first"}));
    // The first action only asks. The amount in the question must be the one the hero shows.
    model.act(0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message, DiskView::clearEverythingMessage(totals.ready));
    // Opens the page of the biggest pile: 4 MB of worktrees against about half a megabyte of
    // scratch.
    model.act(1);
    EXPECT_EQ(model.pageName(), "worktrees") << "the biggest pile's page";

    // The piles come in order of size and there are always three slots here, the last one without
    // a title.
    const QVariantList piles = model.pileSlots();
    ASSERT_EQ(piles.size(), 3);
    EXPECT_EQ(titles(piles), QStringList({"Worktrees", "Scratch", ""})) << "two piles leave the third slot empty";
    // No Xcode here, so no simulators card.
    EXPECT_EQ(titles(model.speedCards()), QStringList({"File indexing", "Backups", "Synced folders"}));
    EXPECT_EQ(model.speedCards()[0].toMap().value("caption").toString(),
              "Stop the file indexer indexing every file your agents write.");
    EXPECT_EQ(model.speedCards()[1].toMap().value("caption").toString(),
              "Keep node_modules and build output out of backups.");
}

TEST_F(DiskOverviewModel, WhileClearingTheButtonIsBusyAndTheKeptBannerHides) {
    // This time the tree being removed has a size, so the total is known and the button says
    // "Clearing".
    measureWorktrees({QStringLiteral("/home/u/app/.claude/worktrees/done")}, {"done: has changes"});
    EXPECT_TRUE(model.glow());
    // The heading already counts the line about the kept tree, although the banner with it stays
    // hidden until the clearing ends.
    EXPECT_EQ(model.keptHeading(), "1 was left as it was");
    const QVariantMap button = model.actionList().first().toMap();
    EXPECT_EQ(button.value("title").toString(), "Clearing");
    EXPECT_TRUE(button.value("busy").toBool());
    EXPECT_FALSE(button.value("enabled").toBool());
    model.act(0);
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(model.keptShown());

    // A scratch folder that went away before its clear is left alone and listed by the disk monitor too.
    measureWorktrees({}, {"done: has changes"});
    // The list is from the scan, so it still names the folder after it is deleted on the next
    // lines. The clear then finds nothing there and adds a line of its own.
    QList<DiskItem> gone = monitor->items(Kind::scratch);
    ASSERT_FALSE(gone.isEmpty());
    ASSERT_TRUE(QDir(gone.first().path).removeRecursively());
    runTask(monitor->clearItems({gone.first()}));
    ASSERT_EQ(monitor->kept().size(), 1);
    EXPECT_TRUE(model.keptShown());
    // The disk monitor's lines come first, then the worktree monitor's, and the heading counts
    // both.
    EXPECT_EQ(model.keptLines(), monitor->kept() + QStringList({"done: has changes"}));
    EXPECT_EQ(model.keptHeading(), "2 were left as they were");
    // Closing the banner empties the lists in both monitors. With one of them left the banner
    // would stay.
    model.dismissKept();
    EXPECT_TRUE(home.worktrees.kept().isEmpty());
    EXPECT_TRUE(monitor->kept().isEmpty());
    EXPECT_FALSE(model.keptShown());
}

// Uses no fixture, as that one makes scratch folders and this test needs a home with nothing to
// clear.
TEST(DiskOverviewEmpty, NothingReadyShowsTheKeepItSmallCards) {
    OverviewHome home;
    std::unique_ptr<DiskMonitor> monitor = home.make();
    runTask(monitor->refreshItems(false, 0));
    DiskViewModel model;
    model.setMonitorObject(monitor.get());
    // The only tree is in use. Its size is known, so the total is measured, but nothing is ready.
    home.worktrees.set(snapshotOf({tree("busy", Worktree::State::inUse(), 9'000'000)}));
    ASSERT_TRUE(model.totals().measured);
    EXPECT_EQ(model.top(), "All clear.");
    EXPECT_EQ(model.accent(), "Nothing left behind.");
    EXPECT_EQ(titles(model.actionList()), QStringList({"Check again"}));
    EXPECT_FALSE(model.showsPiles());
    const QVariantList cards = model.keepSmallCards();
    // These cards show what can be set up to keep the disk small. Both are off, as the home's
    // preferences are empty.
    ASSERT_EQ(titles(cards), QStringList({"Clear automatically", "Share dependencies"}));
    EXPECT_EQ(cards[0].toMap().value("tag").toString(), "OFF");
    EXPECT_FALSE(cards[0].toMap().value("tagGood").toBool());
    EXPECT_EQ(cards[1].toMap().value("tag").toString(), "OFF");
    EXPECT_FALSE(cards[1].toMap().value("tagGood").toBool());
    EXPECT_EQ(titles(model.speedCards()).size(), 3);
    for (int card = 0; card < 3; ++card) {
        EXPECT_EQ(model.speedCards()[card].toMap().value("tag").toString(), QString()) << "not looked yet";
    }
    // The scan does not look at indexing, backups or synced folders; the speed part has a refresh
    // of its own, and only after it can these tags appear.
    runTask(monitor->speed().refresh(0));
    EXPECT_EQ(model.speedCards()[2].toMap().value("tag").toString(), "CLEAR") << "nothing syncs on this desktop";
    EXPECT_EQ(model.speedCards()[0].toMap().value("tag").toString(), QString()) << "no indexer here";
    EXPECT_FALSE(model.icloudShown());
}

TEST_F(DiskOverviewModel, ANoticeWithoutTrashGoesAfterItsWaitOrOnAPageChange) {
    const DiskMonitor::Notice first = notice("Freed 4 MB");
    monitor->setNotice(first);
    EXPECT_TRUE(model.noticeShown());
    // The wait belongs to one notice by its id, lasts eight seconds and ends once.
    EXPECT_EQ(model.waitingNotice(), first.id);
    EXPECT_TRUE(model.noticeTimer().isActive());
    EXPECT_EQ(model.noticeTimer().interval(), 8000);
    EXPECT_TRUE(model.noticeTimer().isSingleShot());
    EXPECT_TRUE(model.noticeTrashLine().isEmpty());

    // A newer notice takes over the wait; the older one's end no longer applies.
    const DiskMonitor::Notice second = notice("Freed 9 MB");
    monitor->setNotice(second);
    EXPECT_EQ(model.waitingNotice(), second.id);
    EXPECT_TRUE(model.noticeTimer().isActive());
    // Going back to the first notice and on again must leave the wait with the one set last,
    // although both ids have been seen before.
    monitor->setNotice(first);
    monitor->setNotice(second);
    EXPECT_EQ(model.waitingNotice(), second.id);

    // Called directly, as the timer would do it, so the test need not wait eight seconds.
    model.noticeWaitEnded();
    EXPECT_FALSE(monitor->notice().has_value());
    EXPECT_FALSE(model.noticeTimer().isActive());

    monitor->setNotice(notice("Freed 1 MB"));
    // A notice that is waiting to go is dropped by any change of page, to another page or back to
    // the overview.
    model.setPage(DiskView::Page::history());
    EXPECT_FALSE(monitor->notice().has_value()) << "changing page ends the wait at once";
    monitor->setNotice(notice("Freed 2 MB"));
    model.setPage(DiskView::Page::overview());
    EXPECT_FALSE(monitor->notice().has_value()) << "and so does coming back";
}

TEST_F(DiskOverviewModel, ANoticeWithTrashStaysUntilClosed) {
    // Bytes in the Trash still take up space, so the notice starts no timer and tells how much is
    // left there.
    monitor->setNotice(notice("Moved to the Trash", 2'000'000));
    EXPECT_FALSE(model.noticeTimer().isActive());
    EXPECT_EQ(model.noticeTrashLine(), "It still takes 2 MB until you empty the Trash.");
    // Unlike a waiting notice, this one outlives the change of page and goes only when it is
    // closed.
    model.setPage(DiskView::Page::history());
    EXPECT_TRUE(monitor->notice().has_value());
    int opened = 0;
    // Takes the place of the real action, so the test does not open the desktop's Trash.
    model.openTrashAction = [&opened] { ++opened; };
    model.openTrash();
    EXPECT_EQ(opened, 1);
    model.dismissNotice();
    EXPECT_FALSE(monitor->notice().has_value());
}

TEST_F(DiskOverviewModel, TheViewGoingTakesAWaitingNoticeWithIt) {
    // A second view model on the same monitor, so that it can be destroyed while the monitor lives
    // on.
    auto shortLived = std::make_unique<DiskViewModel>();
    shortLived->setMonitorObject(monitor.get());
    monitor->setNotice(notice("Freed 4 MB"));
    // No event loop runs between setting the notice and this line, so no timer can have fired: the
    // notice goes because the view model does.
    shortLived.reset();
    EXPECT_FALSE(monitor->notice().has_value());
}

// The parameter is true for dark, and each test runs once for each appearance.
class DiskOverviewViews : public ::testing::TestWithParam<bool> {
protected:
    bool dark() const { return GetParam(); }

    // Draws the root offscreen and saves the picture under its name and appearance. A picture of
    // few colours fails, which catches a page that loaded but drew nothing. The ASSERTs leave only
    // this helper, so the test goes on after a failure.
    void keep(QmlTestEngine &qml, QQuickItem *root, const char *name) {
        const QImage picture = qml.render(root, size);
        ASSERT_FALSE(picture.isNull());
        EXPECT_GT(distinctColours(picture, 32), 8) << name;
        const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(picture.save(
            folder + QStringLiteral("/disk-overview-%1-%2.png")
                         .arg(QLatin1String(name), dark() ? QStringLiteral("dark") : QStringLiteral("light")),
            "PNG"));
    }

    const QSize size{682, 1200};
};

TEST_P(DiskOverviewViews, OverviewWithPilesNoticesAndSpeedCards) {
    // Comes before the engine, so the page is built in the right colours, and ends after it.
    AppearanceScope appearance(dark());
    OverviewHome home;
    home.session(1, 3'000'000);
    home.session(2, 1'000'000);
    std::unique_ptr<CountingMonitor> monitor = home.make<CountingMonitor>();
    runTask(monitor->refreshItems(false, 0));
    home.worktrees.set(snapshotOf({tree("done", Worktree::State::merged(), 2'000'000'000),
                                   tree("busy", Worktree::State::inUse(), 900'000'000)}),
                       {}, {"fix-login: has changes nobody saved"});
    // Has bytes in the Trash, so no timer can take the notice away while the page is being drawn.
    monitor->setNotice(notice("Moved 2 to the Trash", 1'200'000'000));

    // Made after the monitor and so destroyed before it, since the view holds a pointer to the
    // monitor.
    QmlTestEngine qml;
    auto *root = qobject_cast<QQuickItem *>(
        qml.createFromText("import Tarnwick.Kit as Kit\nimport Tarnwick.Disk\nimport QtQuick\n"
                           "Rectangle {\n    property alias view: view\n    color: Kit.Palette.page\n"
                           "    DiskView { id: view; anchors.fill: parent }\n}\n"));
    ASSERT_NE(root, nullptr);
    auto *view = root->property("view").value<QQuickItem *>();
    ASSERT_NE(view, nullptr);
    // Handed over as a plain QObject pointer, the form in which the properties are also read back
    // below.
    view->setProperty("monitor", QVariant::fromValue<QObject *>(monitor.get()));
    // Drawn before anything is pressed, so the picture still has the notice and the kept banner in
    // it.
    keep(qml, root, "piles");

    EXPECT_TRUE(part(view, "diskNotice")->isVisible());
    EXPECT_TRUE(part(view, "diskOpenTrash")->isVisible());
    EXPECT_TRUE(part(view, "diskKept")->isVisible());
    EXPECT_EQ(part(view, "diskKeptHeading")->property("text").toString(), "1 was left as it was");
    EXPECT_FALSE(part(view, "diskICloudBanner")->isVisible()) << "nothing syncs here";
    EXPECT_EQ(part(view, "diskScene")->property("accent").toString(), "to clear away.");
    EXPECT_EQ(part(view, "diskPilesHeader")->property("title").toString(), "Biggest piles");

    // The close button by keyboard.
    auto *close = part(view, "diskNoticeClose");
    ASSERT_NE(close, nullptr);
    // A key goes to the window and from there to the item with the focus, so the button must have
    // the focus first.
    close->forceActiveFocus();
    QTest::keyClick(close->window(), Qt::Key_Space);
    EXPECT_FALSE(monitor->notice().has_value());

    // The hero's "Clear it all" by keyboard asks first.
    auto *model = view->property("viewModel").value<DiskViewModel *>();
    ASSERT_NE(model, nullptr);
    std::vector<DiskQuestion> asked;
    // Replaces the view's own way of asking, so the press adds to this list and no dialog opens.
    model->setAsk([&asked](const DiskQuestion &question) { asked.push_back(question); });
    auto *clear = part(view, "diskAction");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->property("title").toString(), "Clear it all");
    clear->forceActiveFocus();
    QTest::keyClick(clear->window(), Qt::Key_Space);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Clear everything safe?");

    // Another page under the notices, then the worktrees page from its own module.
    model->setPage(DiskView::Page::history());
    // The overview is unloaded when another page opens, so its loader has no item any more.
    // Pointers to parts of the overview must not be used from here on.
    EXPECT_NE(part(view, "diskViewPage")->property("item").value<QObject *>(), nullptr);
    EXPECT_EQ(part(view, "diskViewOverview")->property("item").value<QObject *>(), nullptr);
    keep(qml, root, "history");
    model->setPage(DiskView::Page::worktrees());
    auto *worktrees = part(view, "diskViewWorktrees")->property("item").value<QQuickItem *>();
    ASSERT_NE(worktrees, nullptr);
    // The worktrees page has its own loader and must be given the same monitor as the view, not
    // one of its own.
    EXPECT_EQ(worktrees->property("disk").value<QObject *>(), monitor.get());
    EXPECT_EQ(view->property("pageItem").value<QQuickItem *>(), worktrees);
    keep(qml, root, "worktrees");
    model->setPage(DiskView::Page::items(Kind::scratch));
    // The loader that held the history page now holds the items page, so its item has to be read
    // again after the change.
    auto *items = part(view, "diskViewPage")->property("item").value<QQuickItem *>();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->property("kind").toString(), "scratch");
}

// Runs the suite in light and then in dark, with the appearance in each test's name.
INSTANTIATE_TEST_SUITE_P(Appearance, DiskOverviewViews, ::testing::Values(false, true), appearanceName);
