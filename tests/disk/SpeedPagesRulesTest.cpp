// The keep-fast pages' rules, without drawing: counts, titles, sections, figures and the order of the actions.
#include "disk/BackupsPageModel.h"
#include "disk/SpeedText.h"
#include "disk/SpotlightPageModel.h"
#include "disk/SpotlightScene.h"
#include "disk/SpotlightWalkthroughModel.h"
#include "disk/SyncedFoldersPageModel.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStringList>

using tarnwick::BackupGuard;
using tarnwick::BackupsPageModel;
using tarnwick::SpeedText;
using tarnwick::SpotlightGuard;
using tarnwick::SpotlightPageModel;
using tarnwick::SpotlightScene;
using tarnwick::SpotlightWalkthroughModel;
using tarnwick::SyncedFolders;
using tarnwick::SyncedFoldersPageModel;

namespace {

SpotlightGuard::Folder group(const QString &title, std::optional<qint64> indexed, QStringList paths = {},
                             SpotlightGuard::Folder::Kind kind = SpotlightGuard::Folder::Kind::code) {
    SpotlightGuard::Folder folder;
    folder.kind = kind;
    folder.paths = paths.isEmpty() ? QStringList{QStringLiteral("/home/u/") + title} : paths;
    folder.title = title;
    folder.detail = QStringLiteral("~/") + title;
    folder.indexed = indexed;
    return folder;
}

SpotlightPageModel::Snapshot listed(QList<SpotlightGuard::Folder> groups, std::optional<double> cpu = 3.0) {
    return SpotlightPageModel::Snapshot{std::move(groups), true, cpu};
}

QString figureValue(const QVariantList &figures, int index) {
    return figures.at(index).toMap().value(QStringLiteral("value")).toString();
}

BackupGuard::Folder backup(const QString &path, BackupGuard::Group group, bool skipped, std::optional<qint64> bytes,
                           std::optional<QString> repository = std::nullopt) {
    BackupGuard::Folder folder;
    folder.path = path;
    folder.group = group;
    folder.skipped = skipped;
    folder.bytes = bytes;
    folder.repository = repository;
    return folder;
}

QStringList field(const QVariantList &rows, const char *name) {
    QStringList values;
    for (const QVariant &row : rows) {
        values << row.toMap().value(QString::fromLatin1(name)).toString();
    }
    return values;
}

BackupsPageModel::Snapshot backups(QList<BackupGuard::Folder> folders) {
    BackupsPageModel::Snapshot snapshot;
    snapshot.backups = std::move(folders);
    return snapshot;
}

} // namespace

TEST(SpeedTextTest, CountsInFewCharacters) {
    const struct {
        qint64 count;
        const char *text;
    } cases[] = {{0, "0"},         {999, "999"},      {1000, "1K"},      {1999, "1K"},
                 {999999, "999K"}, {1000000, "1.0M"}, {1500000, "1.5M"}, {12345678, "12.3M"}};
    for (const auto &c : cases) {
        EXPECT_EQ(SpeedText::speedCount(c.count), QString::fromLatin1(c.text)) << c.count;
    }
}

TEST(SpeedTextTest, GroupsByLocale) {
    EXPECT_EQ(SpeedText::grouped(1234567, "en_US"), QStringLiteral("1,234,567"));
    EXPECT_EQ(SpeedText::grouped(999, "en_US"), QStringLiteral("999"));
    EXPECT_EQ(SpeedText::grouped(1234567, "de_DE"), QStringLiteral("1.234.567"));
}

TEST(SpotlightPageTest, StateFollowsTheList) {
    SpotlightPageModel page;
    EXPECT_EQ(page.state(), QStringLiteral("loading"));
    EXPECT_TRUE(page.pillTitle().isEmpty());
    EXPECT_EQ(page.rowCount(), 0);

    page.setSnapshot(listed({}));
    EXPECT_EQ(page.state(), QStringLiteral("empty"));
    EXPECT_TRUE(page.pillTitle().isEmpty());

    page.setSnapshot(SpotlightPageModel::Snapshot{QList<SpotlightGuard::Folder>{group("Code", 5000)}, false, 0.0});
    EXPECT_EQ(page.state(), QStringLiteral("unavailable"));
    EXPECT_TRUE(page.pillTitle().isEmpty());
    EXPECT_EQ(page.rowCount(), 0);

    EXPECT_EQ(SpotlightPageModel::texts().value("unavailableTitle").toString(), QStringLiteral("Not on this system"));
    EXPECT_EQ(SpotlightPageModel::texts().value("loading").toString(),
              QStringLiteral("Looking where your agents work"));
    EXPECT_EQ(SpotlightPageModel::texts().value("emptyTitle").toString(), QStringLiteral("Nothing to leave out"));
}

TEST(SpotlightPageTest, PillCountsGroupsAbove999) {
    SpotlightPageModel page;
    page.setSnapshot(listed({group("a", 999), group("b", 1000), group("c", std::nullopt), group("d", 0)}));
    EXPECT_EQ(page.pillTitle(), QStringLiteral("Leave it out"));
    const QVariantList rows = page.rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_FALSE(rows[0].toMap().value("hasLink").toBool());
    EXPECT_TRUE(rows[1].toMap().value("hasLink").toBool());
    EXPECT_FALSE(rows[2].toMap().value("hasLink").toBool());
    EXPECT_FALSE(rows[2].toMap().value("counted").toBool());
    EXPECT_TRUE(rows[3].toMap().value("notIndexed").toBool());
    EXPECT_FALSE(rows[3].toMap().value("hasLink").toBool());

    page.setSnapshot(listed({group("a", 5000), group("b", 1000), group("c", 2000000)}));
    EXPECT_EQ(page.pillTitle(), QStringLiteral("Leave all 3 out"));

    QList<SpotlightGuard::Folder> walked;
    page.openSettings = [] {};
    page.leaveOutBusy();
    ASSERT_EQ(page.walking().size(), 3);
    EXPECT_EQ(page.walking()[2].title, QStringLiteral("c"));
    EXPECT_TRUE(page.showingWalkthrough());
}

TEST(SpotlightPageTest, FiguresWaitForEveryCount) {
    SpotlightGuard::Folder zero = group("z", 0);
    auto figures =
        SpotlightPageModel::figures(listed({group("a", 1234567), zero, group("b", std::nullopt)}, 12.5), "en_US");
    EXPECT_TRUE(figureValue(figures, 0).isEmpty());
    EXPECT_FALSE(figures[0].toMap().value("known").toBool());
    EXPECT_EQ(figureValue(figures, 1), QStringLiteral("13% CPU"));
    EXPECT_TRUE(figureValue(figures, 2).isEmpty());

    figures = SpotlightPageModel::figures(listed({group("a", 1234567), zero, group("b", 5)}, 0.4), "en_US");
    EXPECT_EQ(figureValue(figures, 0), QStringLiteral("1,234,572 files"));
    EXPECT_EQ(figureValue(figures, 1), QStringLiteral("0% CPU"));
    EXPECT_EQ(figureValue(figures, 2), QStringLiteral("1 of 3"));
    EXPECT_EQ(figures[1].toMap().value("label").toString(), QStringLiteral("Indexer right now"));
    EXPECT_TRUE(figures[0].toMap().value("accent").toBool());
    EXPECT_FALSE(figures[2].toMap().value("accent").toBool());

    figures = SpotlightPageModel::figures(listed({group("a", 1)}, std::nullopt), "en_US");
    EXPECT_EQ(figureValue(figures, 0), QStringLiteral("1 files"));
    EXPECT_FALSE(figures[1].toMap().value("known").toBool());
}

TEST(SpotlightPageTest, RowTexts) {
    const QVariantMap row =
        SpotlightPageModel::row(group("Code", 4321, {"/home/u/Code/a", "/home/u/Code/b", "/home/u/Code/c"},
                                      SpotlightGuard::Folder::Kind::worktrees),
                                "en_US");
    EXPECT_EQ(row.value("countText").toString(), QStringLiteral("4,321 files"));
    EXPECT_EQ(row.value("tooltip").toString().split('\n').size(), 3);
    EXPECT_EQ(row.value("symbol").toString(), QStringLiteral("arrow.triangle.branch"));
    EXPECT_EQ(row.value("id").toString(), QStringLiteral("/home/u/Code/a|/home/u/Code/b|/home/u/Code/c"));
    EXPECT_EQ(SpotlightPageModel::symbol(SpotlightGuard::Folder::Kind::claudeApp), QStringLiteral("sparkle"));
    EXPECT_EQ(SpotlightPageModel::symbol(SpotlightGuard::Folder::Kind::codex), QStringLiteral("circle.dashed"));
}

TEST(SpotlightPageTest, WalkthroughKeepsItsOrder) {
    SpotlightPageModel page;
    page.setSnapshot(listed({group("a", 5000), group("b", 7000)}));
    QStringList events;
    page.openSettings = [&] {
        events
            << QStringLiteral("open showing=%1 walking=%2").arg(page.showingWalkthrough()).arg(page.walking().size());
    };
    page.walkedThrough = [&](const QList<SpotlightGuard::Folder> &groups) {
        events << QStringLiteral("walked showing=%1 %2").arg(page.showingWalkthrough()).arg(groups.first().title);
    };
    page.leaveOut(QStringLiteral("/home/u/b"));
    page.finishWalkthrough();
    EXPECT_EQ(events, (QStringList{"open showing=1 walking=1", "walked showing=0 b"}));

    events.clear();
    page.leaveOutBusy();
    page.dismissWalkthrough();
    EXPECT_FALSE(page.showingWalkthrough());
    EXPECT_EQ(events, (QStringList{"open showing=1 walking=2"}));
}

TEST(BackupsPageTest, LoaderAndEmptyHaveNoPill) {
    BackupsPageModel page;
    EXPECT_EQ(page.state(), QStringLiteral("loading"));
    EXPECT_TRUE(page.pillTitle().isEmpty());
    EXPECT_EQ(BackupsPageModel::texts().value("loading").toString(), QStringLiteral("Looking for rebuildable folders"));
    page.setSnapshot(backups({}));
    EXPECT_EQ(page.state(), QStringLiteral("empty"));
    EXPECT_TRUE(page.pillTitle().isEmpty());
    EXPECT_EQ(BackupsPageModel::texts().value("emptyTitle").toString(), QStringLiteral("Nothing to skip"));
}

TEST(BackupsPageTest, OnlySkippedFolders) {
    BackupsPageModel page;
    page.setSnapshot(backups({backup("/r/a/node_modules", BackupGuard::Group::dependencies, true, 10, "/r/a"),
                              backup("/r/a/build", BackupGuard::Group::build, true, std::nullopt, "/r/a")}));
    EXPECT_EQ(page.backedUpCount(), 0);
    EXPECT_EQ(page.skippedCount(), 2);
    EXPECT_TRUE(page.pillTitle().isEmpty());
    const QVariantList rows = page.skippedRows();
    EXPECT_EQ(field(rows, "skippedChip"), (QStringList{"true", "true"}));
    EXPECT_EQ(field(rows, "linkTitle"), (QStringList{"Back up", "Back up"}));
    // A skipped group is sized by everything it holds, so an unmeasured folder keeps the loader.
    EXPECT_EQ(field(rows, "sizeText"), (QStringList{"10 bytes", ""}));
}

TEST(BackupsPageTest, MixedGroupCountsOnlyWhatIsStillBackedUp) {
    BackupsPageModel page;
    page.setSnapshot(backups({backup("/r/a/node_modules", BackupGuard::Group::dependencies, true, std::nullopt, "/r/a"),
                              backup("/r/b/node_modules", BackupGuard::Group::dependencies, false, 2000000, "/r/b")}));
    ASSERT_EQ(page.backedUpCount(), 1);
    EXPECT_EQ(page.skippedCount(), 0);
    const QVariantMap row = page.backedUpRows().first().toMap();
    EXPECT_FALSE(row.value("skippedChip").toBool());
    EXPECT_EQ(row.value("sizeText").toString(), QStringLiteral("2 MB"));
    EXPECT_EQ(row.value("linkTitle").toString(), QStringLiteral("Skip"));
    EXPECT_EQ(row.value("tooltip").toString(), QStringLiteral("/r/a/node_modules\n/r/b/node_modules"));
    EXPECT_EQ(page.pillTitle(), QStringLiteral("Skip 2 MB"));

    page.setSnapshot(backups({backup("/r/b/node_modules", BackupGuard::Group::dependencies, false, std::nullopt)}));
    EXPECT_EQ(page.pillTitle(), QStringLiteral("Skip them all"));
    EXPECT_TRUE(page.backedUpRows().first().toMap().value("sizeText").toString().isEmpty());
}

TEST(BackupsPageTest, Summaries) {
    const QString home = QStringLiteral("/home/u");
    using G = BackupGuard::Group;
    const struct {
        QList<BackupGuard::Folder> folders;
        const char *summary;
    } cases[] = {
        {{backup("/r/a/x", G::build, false, 1, "a"), backup("/r/a/y", G::build, false, 1, "a"),
          backup("/r/b/x", G::build, false, 1, "b")},
         "3 folders in 2 repos"},
        {{backup("/r/a/x", G::build, false, 1, "a")}, "1 folder in 1 repo"},
        {{backup("/home/u/.cache/pip", G::caches, false, 1)}, "~/.cache/pip"},
        {{backup("/home/user2/.cache/pip", G::caches, false, 1)}, "/home/user2/.cache/pip"},
        {{backup("/home/u/.npm", G::caches, false, 1), backup("/home/u/.cache/pip", G::caches, false, 1)}, "2 folders"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(BackupsPageModel::summary(c.folders, home), QString::fromLatin1(c.summary));
    }
    const QVariantMap row = BackupsPageModel::row(G::caches, cases[2].folders, {}, home);
    EXPECT_EQ(row.value("caption").toString(), QStringLiteral("~/.cache/pip · Fetched again when needed"));
    EXPECT_EQ(row.value("summary").toString(), QStringLiteral("~/.cache/pip"));
    EXPECT_EQ(row.value("note").toString(), QStringLiteral(" · Fetched again when needed"));
}

TEST(BackupsPageTest, GroupsInTheirOrder) {
    using G = BackupGuard::Group;
    BackupsPageModel page;
    page.setSnapshot(backups({backup("/a/cache", G::caches, false, 1), backup("/a/DerivedData", G::xcode, false, 1),
                              backup("/a/dist", G::build, false, 1), backup("/a/.venv", G::python, false, 1),
                              backup("/a/node_modules", G::dependencies, false, 1)}));
    EXPECT_EQ(field(page.backedUpRows(), "title"), (QStringList{"node_modules", "Python environments", "Build output",
                                                                "Xcode build folders", "Package caches"}));
}

TEST(BackupsPageTest, ActionsReachTheMonitor) {
    using G = BackupGuard::Group;
    BackupsPageModel page;
    QStringList calls;
    page.skipRemaining = [&] { calls << "skipRemaining"; };
    page.setSkipped = [&](G group, bool skip) {
        calls << BackupGuard::rawValue(group) + (skip ? " skip" : " back up");
    };
    page.storeAutoSkip = [&](bool on) { calls << QStringLiteral("autoSkip %1").arg(on); };

    BackupsPageModel::Snapshot snapshot = backups({backup("/a/dist", G::build, false, 1)});
    snapshot.changing = {QStringLiteral("/a/dist")};
    page.setSnapshot(snapshot);
    EXPECT_TRUE(page.pillBusy());
    EXPECT_TRUE(page.backedUpRows().first().toMap().value("busy").toBool());
    page.skipAll(); // busy: no second run
    snapshot.changing.clear();
    page.setSnapshot(snapshot);
    page.skipAll();
    page.toggleGroup(int(G::build), true);
    page.toggleGroup(int(G::caches), false);
    page.toggleGroup(99, true);
    page.setAutoSkip(true);
    EXPECT_EQ(calls, (QStringList{"skipRemaining", BackupGuard::rawValue(G::build) + " skip",
                                  BackupGuard::rawValue(G::caches) + " back up", "autoSkip 1"}));
}

TEST(BackupsPageTest, ProblemAndSetUpNote) {
    BackupsPageModel page;
    BackupsPageModel::Snapshot snapshot = backups({});
    snapshot.problem = QStringLiteral("Backups could not be told to skip 1 folder.");
    snapshot.setUp = false;
    page.setSnapshot(snapshot);
    EXPECT_EQ(page.problem(), *snapshot.problem);
    EXPECT_TRUE(page.showsSetUpNote());
}

TEST(SyncedFoldersPageTest, WarningCountsRepositoriesAndWorktrees) {
    const QString closing = QStringLiteral(" synced. Moving them out is the fix. The app won't move them for you, "
                                           "because open sessions and editors point at these paths.");
    // One alone is "it".
    EXPECT_EQ(SyncedFoldersPageModel::warning(1, 0),
              QStringLiteral("1 repo is synced. Moving it out is the fix. The app won't move it for you, because open "
                             "sessions and editors point at this path."));
    EXPECT_EQ(SyncedFoldersPageModel::warning(1, 1), QStringLiteral("1 repo and 1 worktree are") + closing);
    EXPECT_EQ(SyncedFoldersPageModel::warning(2, 3), QStringLiteral("2 repos and 3 worktrees are") + closing);
}

TEST(SyncedFoldersPageTest, StatesAndRows) {
    SyncedFoldersPageModel page;
    page.home = QStringLiteral("/home/u");
    EXPECT_EQ(page.state(), QStringLiteral("loading"));
    page.setRepositories(QList<SyncedFolders::Repository>{});
    EXPECT_EQ(page.state(), QStringLiteral("empty"));
    EXPECT_TRUE(page.warning().isEmpty());

    page.setRepositories(
        QList<SyncedFolders::Repository>{{"/home/u/Dropbox/app", "Dropbox", 0}, {"/srv/Sync/tool", "Syncthing", 2}});
    const QVariantList rows = page.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toMap().value("caption").toString(), QStringLiteral("~/Dropbox/app"));
    EXPECT_EQ(rows[0].toMap().value("place").toString(), QStringLiteral("Dropbox"));
    EXPECT_EQ(rows[0].toMap().value("name").toString(), QStringLiteral("app"));
    EXPECT_EQ(rows[1].toMap().value("caption").toString(), QStringLiteral("/srv/Sync/tool · 2 worktrees"));
    EXPECT_EQ(rows[1].toMap().value("tooltip").toString(), QStringLiteral("/srv/Sync/tool"));
    EXPECT_TRUE(page.warning().startsWith(QStringLiteral("2 repos and 2 worktrees are synced.")));
}

TEST(SyncedFoldersPageTest, TheTextsNameTheSyncClientsOfThisSystem) {
    const QVariantMap texts = SyncedFoldersPageModel::texts();
    EXPECT_EQ(texts.value("title").toString(), QStringLiteral("Synced folders"));
    for (const char *tool : {"Dropbox", "Nextcloud", "ownCloud", "OneDrive", "Syncthing", "rclone"}) {
        EXPECT_TRUE(texts.value("about").toString().contains(QLatin1String(tool))) << tool;
    }
    for (const QVariant &text : texts) {
        EXPECT_FALSE(text.toString().contains(QStringLiteral("iCloud"))) << text.toString().toStdString();
        EXPECT_FALSE(text.toString().contains(QStringLiteral("Desktop, Documents"))) << text.toString().toStdString();
    }
}

TEST(SyncedFoldersPageTest, CopyMarksOnlyTheLastRow) {
    SyncedFoldersPageModel page;
    const QString a = QStringLiteral("/home/u/Documents/a");
    const QString b = QStringLiteral("/home/u/Documents/b");
    page.setRepositories(QList<SyncedFolders::Repository>{{a, "Documents", 0}, {b, "Documents", 0}});
    page.copyPrompt(a);
    page.copyPrompt(b);
    EXPECT_EQ(field(page.rows(), "linkTitle"), (QStringList{"Copy prompt", "Copied"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), SyncedFolders::prompt(b));

    QStringList revealed;
    page.revealPath = [&](const QString &path) { revealed << path; };
    page.reveal(a);
    EXPECT_EQ(revealed, QStringList{a});
}

TEST(SpotlightWalkthroughTest, TextsForOneGroupAndForOthers) {
    const auto one = SpotlightWalkthroughModel::steps(1);
    ASSERT_EQ(one.size(), 4);
    EXPECT_EQ(one[0], (SpotlightWalkthroughModel::Step{"Open Search settings", "Settings opens on Search."}));
    EXPECT_EQ(one[1], (SpotlightWalkthroughModel::Step{"Click Search Locations",
                                                       "It lists the folders that search looks in."}));
    EXPECT_EQ(one[2], (SpotlightWalkthroughModel::Step{
                          "Switch off the folder's location",
                          "Show it in the file manager to see where it lies. Then switch off, or remove, the location "
                          "in the list that holds it."}));
    EXPECT_EQ(one[3], (SpotlightWalkthroughModel::Step{
                          "Close Search Locations, then Done",
                          "No password is needed. Tarnwick counts again over the next few minutes and marks the "
                          "folder Not indexed."}));
    for (qsizetype n : {0, 2}) {
        const auto many = SpotlightWalkthroughModel::steps(n);
        EXPECT_EQ(many[2], (SpotlightWalkthroughModel::Step{
                               "Switch off the folders' locations",
                               "Show them in the file manager to see where they lie. Then switch off, or remove, the "
                               "location in the list that holds each one."}))
            << n;
        EXPECT_EQ(many[3].detail, QStringLiteral("No password is needed. Tarnwick counts again over the next few "
                                                 "minutes and marks each folder Not indexed."))
            << n;
        EXPECT_EQ(SpotlightWalkthroughModel::helpTitle(2, n), QStringLiteral("Show them in the file manager"));
    }
    EXPECT_EQ(SpotlightWalkthroughModel::helpTitle(0, 1), QStringLiteral("Open Search settings"));
    EXPECT_EQ(SpotlightWalkthroughModel::helpTitle(1, 1), QStringLiteral("Open Search settings"));
    EXPECT_EQ(SpotlightWalkthroughModel::helpTitle(2, 1), QStringLiteral("Show it in the file manager"));
    EXPECT_TRUE(SpotlightWalkthroughModel::helpTitle(3, 1).isEmpty());
}

TEST(SpotlightWalkthroughTest, StepsMoveOneAtATimeAndDoneHandsBack) {
    SpotlightWalkthroughModel walk({group("app", 5000, {"/home/u/Code/app"}), group("b", 2000)});
    EXPECT_EQ(walk.header(), QStringLiteral("Step 1 of 4"));
    EXPECT_FALSE(walk.hasBack());
    EXPECT_EQ(walk.forwardTitle(), QStringLiteral("Next"));
    EXPECT_EQ(walk.groupTitles(), QStringLiteral("app, b"));
    EXPECT_EQ(walk.sceneFolder(), QStringLiteral("app"));
    QSignalSpy done(&walk, &SpotlightWalkthroughModel::done);
    walk.back();
    EXPECT_EQ(walk.step(), 0);
    walk.forward();
    walk.forward();
    walk.forward();
    EXPECT_EQ(walk.header(), QStringLiteral("Step 4 of 4"));
    EXPECT_EQ(walk.forwardTitle(), QStringLiteral("Done"));
    EXPECT_TRUE(walk.helpTitle().isEmpty());
    EXPECT_EQ(done.count(), 0);
    walk.forward();
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(walk.step(), 3);
    walk.back();
    EXPECT_TRUE(walk.hasBack());
    EXPECT_EQ(walk.step(), 2);
    EXPECT_EQ(SpotlightWalkthroughModel::sceneFolder({}), QStringLiteral("Code"));
}

TEST(SpotlightWalkthroughTest, HelpOpensSettingsThenShowsEveryPathInOneCall) {
    SpotlightPageModel page;
    page.setSnapshot(listed({group("a", 5000, {"/h/a1", "/h/a2"}), group("b", 7000, {"/h/b1"})}));
    int opened = 0;
    QList<QStringList> revealed;
    page.openSettings = [&] { ++opened; };
    page.reveal = [&](const QStringList &paths) { revealed << paths; };
    page.walkedThrough = [](const QList<SpotlightGuard::Folder> &) {};
    page.leaveOutBusy();
    ASSERT_NE(page.walkthrough(), nullptr);
    EXPECT_EQ(opened, 1);
    page.walkthrough()->help();
    EXPECT_EQ(opened, 2);
    page.walkthrough()->forward();
    page.walkthrough()->forward();
    page.walkthrough()->help();
    EXPECT_EQ(revealed, (QList<QStringList>{{"/h/a1", "/h/a2", "/h/b1"}}));
    page.walkthrough()->forward();
    page.walkthrough()->forward();
    EXPECT_FALSE(page.showingWalkthrough());

    // A new start begins at the first step again.
    page.leaveOut(QStringLiteral("/h/b1"));
    EXPECT_EQ(page.walkthrough()->step(), 0);
    EXPECT_EQ(page.walkthrough()->folders().size(), 1);
}

TEST(SpotlightSceneTest, PointerRestsTravelsAndArrives) {
    const QPointF starts[] = {{300, 60}, {300, 60}, {20, 240}, {300, 60}};
    const QPointF ends[] = {{55, 68}, {392, 240}, {250, 132}, {345, 192}};
    for (int step = 0; step < 4; ++step) {
        EXPECT_EQ(SpotlightScene::pointer(step, 0.05), starts[step]) << step;
        const QPointF half = SpotlightScene::pointer(step, 0.325);
        EXPECT_NEAR(half.x(), (starts[step].x() + ends[step].x()) / 2, 1e-9) << step;
        EXPECT_NEAR(half.y(), (starts[step].y() + ends[step].y()) / 2, 1e-9) << step;
        EXPECT_EQ(SpotlightScene::pointer(step, 0.58), ends[step]) << step;
    }
    const QPointF drag = SpotlightScene::pointer(2, 0.3);
    EXPECT_NEAR(drag.x(), 115.9, 0.05);
    EXPECT_NEAR(drag.y(), 195.0, 0.05);
    EXPECT_EQ(SpotlightScene::pointer(7, 0.58), QPointF(345, 192));
}

TEST(SpotlightSceneTest, ClickListAndHighlight) {
    EXPECT_FALSE(SpotlightScene::clicked(0.6));
    EXPECT_TRUE(SpotlightScene::clicked(0.6001));
    EXPECT_FALSE(SpotlightScene::listed(2, 0.6));
    EXPECT_TRUE(SpotlightScene::rowSwitchOn(2, 0.6));
    EXPECT_TRUE(SpotlightScene::listed(2, 0.61));
    EXPECT_FALSE(SpotlightScene::rowSwitchOn(2, 0.61));
    EXPECT_TRUE(SpotlightScene::listed(3, 0.0));
    EXPECT_FALSE(SpotlightScene::outlineDashed(3, 0.0));
    EXPECT_FALSE(SpotlightScene::outlineAccent(3));
    EXPECT_TRUE(SpotlightScene::outlineDashed(2, 0.3));
    EXPECT_FALSE(SpotlightScene::ringShown(2, 0.9));
    EXPECT_TRUE(SpotlightScene::ringShown(0, 0.9));
    EXPECT_NEAR(SpotlightScene::ringDiameter(0.9), 23, 1e-9);
    EXPECT_NEAR(SpotlightScene::ringOpacity(0.9), 0.25, 1e-9);
    EXPECT_FALSE(SpotlightScene::highlighted(0, 0.5));
    EXPECT_TRUE(SpotlightScene::highlighted(0, 0.7));
    EXPECT_TRUE(SpotlightScene::highlighted(1, 0.0));
    EXPECT_DOUBLE_EQ(SpotlightScene::paneOpacity(0, 0.5), 0.25);
    EXPECT_DOUBLE_EQ(SpotlightScene::paneOpacity(0, 0.7), 1);
    EXPECT_NEAR(SpotlightScene::progress(3.4 * 1000 + 1.7), 0.5, 1e-6);
}
