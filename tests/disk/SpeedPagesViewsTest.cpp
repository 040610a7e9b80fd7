// The keep-fast pages offscreen, in light and in dark, fed by their models in the states they show. Each
// state's picture is kept under the build tree (test-artifacts/speed-<page>-<state>-light.png and -dark.png).
#include "PageStage.h"

#include "disk/BackupsPageModel.h"
#include "disk/SpotlightPageModel.h"
#include "disk/SpotlightWalkthroughModel.h"
#include "disk/SyncedFoldersPageModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>
#include <functional>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

class SpeedPages : public PageViewsTest {
protected:
    SpeedPages()
        : PageViewsTest("Tarnwick.Disk", "speed", QSize(620, 620)) {}
};

SpotlightGuard::Folder group(const QString &title, std::optional<qint64> indexed) {
    SpotlightGuard::Folder folder;
    folder.paths = {QStringLiteral("/home/u/") + title};
    folder.title = title;
    folder.detail = QStringLiteral("~/") + title;
    folder.indexed = indexed;
    return folder;
}

BackupGuard::Folder backup(const QString &path, BackupGuard::Group group, bool skipped, std::optional<qint64> bytes) {
    BackupGuard::Folder folder;
    folder.path = path;
    folder.group = group;
    folder.skipped = skipped;
    folder.bytes = bytes;
    folder.repository = QStringLiteral("/r");
    return folder;
}

} // namespace

TEST_P(SpeedPages, SpotlightInEachState) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    QQuickItem *page = load(qml, "SpotlightPage");
    ASSERT_NE(page, nullptr);
    auto *model = modelOf<SpotlightPageModel>(page);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(isShown(part(page, "spotlightLoader")));
    EXPECT_FALSE(part(page, "spotlightPill")->isVisible());
    EXPECT_FALSE(part(page, "spotlightFigures")->isVisible());
    keep(qml, page, "spotlight-loading");

    model->setSnapshot(SpotlightPageModel::Snapshot{QList<SpotlightGuard::Folder>{}, false, std::nullopt});
    EXPECT_TRUE(isShown(part(page, "spotlightEmpty")));
    EXPECT_EQ(part(page, "spotlightEmpty")->property("title").toString(), QStringLiteral("Not on this system"));
    keep(qml, page, "spotlight-unavailable");

    model->setSnapshot(SpotlightPageModel::Snapshot{
        QList<SpotlightGuard::Folder>{group("Code", 48211), group("Worktrees", 0), group("Caches", std::nullopt)}, true,
        12.5});
    EXPECT_TRUE(isShown(part(page, "spotlightPill")));
    EXPECT_EQ(part(page, "spotlightPill")->property("title").toString(), QStringLiteral("Leave it out"));
    EXPECT_EQ(int(visibleItemsNamed(page, "spotlightRow").size()), 3);
    keep(qml, page, "spotlight-list");

    int walked = 0;
    model->openSettings = [] {};
    model->walkedThrough = [&](const QList<SpotlightGuard::Folder> &) { ++walked; };
    model->leaveOutBusy();
    QCoreApplication::processEvents();
    auto *sheet = page->findChild<QObject *>(QStringLiteral("spotlightSheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->property("visible").toBool());
    for (int step = 0; step < 4; ++step) {
        keep(qml, page, qPrintable(QStringLiteral("walkthrough-step%1").arg(step)));
        EXPECT_EQ(model->walkthrough()->step(), step);
        QTest::keyClick(page->window(), Qt::Key_Return);
    }
    EXPECT_EQ(walked, 1);
    EXPECT_FALSE(sheet->property("visible").toBool());
}

TEST_P(SpeedPages, BackupsInEachState) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    QQuickItem *page = load(qml, "BackupsPage");
    ASSERT_NE(page, nullptr);
    auto *model = modelOf<BackupsPageModel>(page);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(isShown(part(page, "backupsLoader")));
    EXPECT_FALSE(part(page, "backupsPill")->isVisible());
    keep(qml, page, "backups-loading");

    BackupsPageModel::Snapshot snapshot;
    snapshot.backups = QList<BackupGuard::Folder>{};
    model->setSnapshot(snapshot);
    EXPECT_TRUE(isShown(part(page, "backupsEmpty")));
    keep(qml, page, "backups-empty");

    using G = BackupGuard::Group;
    snapshot.backups = QList<BackupGuard::Folder>{backup("/r/node_modules", G::dependencies, false, 420000000),
                                                  backup("/r/dist", G::build, true, 3000000)};
    snapshot.problem = QStringLiteral("Backups could not be told to skip 1 folder.");
    model->setSnapshot(snapshot);
    EXPECT_TRUE(isShown(part(page, "backupsProblem")));
    EXPECT_TRUE(isShown(part(page, "backupsStillBackedUp")));
    EXPECT_TRUE(isShown(part(page, "backupsSkipped")));
    EXPECT_EQ(part(page, "backupsPill")->property("title").toString(), QStringLiteral("Skip 420 MB"));

    bool stored = false;
    model->storeAutoSkip = [&](bool on) { stored = on; };
    auto *toggle = part(page, "backupsAutoSkipSwitch");
    ASSERT_NE(toggle, nullptr);
    toggle->forceActiveFocus();
    QTest::keyClick(page->window(), Qt::Key_Space);
    EXPECT_TRUE(stored);
    keep(qml, page, "backups-list");
}

// Rows that arrive after the page is made: each row's texts are drawn whole at the page's width, and each
// tile draws its group's symbol.
TEST_P(SpeedPages, BackupsRowsArriveWholeWithTheirSymbols) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    QQuickItem *page = load(qml, "BackupsPage");
    ASSERT_NE(page, nullptr);
    auto *model = modelOf<BackupsPageModel>(page);
    ASSERT_NE(model, nullptr);

    using G = BackupGuard::Group;
    const auto in = [](const QString &path, G group, bool skipped, std::optional<QString> repository) {
        BackupGuard::Folder folder = backup(path, group, skipped, 1000000);
        folder.repository = std::move(repository);
        return folder;
    };
    // A skipped group's row also holds the chip, which leaves its caption the least room.
    BackupsPageModel::Snapshot snapshot;
    snapshot.backups = QList<BackupGuard::Folder>{in("/r/node_modules", G::dependencies, false, QStringLiteral("/r")),
                                                  in("/r/.venv", G::python, true, QStringLiteral("/r")),
                                                  in("/s/.venv", G::python, true, QStringLiteral("/s")),
                                                  in("/s/tools/.venv", G::python, true, QStringLiteral("/s")),
                                                  in("/r/dist", G::build, true, QStringLiteral("/r")),
                                                  in("/home/u/.cache/pip", G::caches, false, std::nullopt),
                                                  in("/home/u/.npm", G::caches, false, std::nullopt),
                                                  in("/home/u/.cache/yarn", G::caches, false, std::nullopt)};
    model->setSnapshot(snapshot);
    keep(qml, page, "backups-rows");

    const QList<QQuickItem *> rows = visibleItemsNamed(page, "backupsRow");
    ASSERT_EQ(int(rows.size()), 4);
    bool sawFolders = false;
    const std::function<void(QQuickItem *)> checkTexts = [&](QQuickItem *item) {
        if (!item->isVisible()) {
            return;
        }
        // The note may give way; everything else is drawn whole.
        if (item->inherits("QQuickText") && item->objectName() != QStringLiteral("backupsRowNote")) {
            const QString said = item->property("text").toString();
            sawFolders = sawFolders || said == QStringLiteral("3 folders in 2 repos");
            EXPECT_GT(item->width(), 0) << said.toStdString();
            EXPECT_FALSE(item->property("truncated").toBool()) << said.toStdString();
        }
        for (QQuickItem *child : item->childItems()) {
            checkTexts(child);
        }
    };
    for (QQuickItem *row : rows) {
        const QList<QQuickItem *> tiles = visibleItemsNamed(row, "diskTileSymbol");
        ASSERT_EQ(int(tiles.size()), 1);
        EXPECT_FALSE(tiles.front()->property("pathData").toString().isEmpty()) << "a blank tile";
        checkTexts(row);
    }
    EXPECT_TRUE(sawFolders) << "the Python row's summary counts its folders";
}

TEST_P(SpeedPages, ICloudInEachState) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    QQuickItem *page = load(qml, "SyncedFoldersPage");
    ASSERT_NE(page, nullptr);
    auto *model = modelOf<SyncedFoldersPageModel>(page);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(isShown(part(page, "icloudLoader")));
    keep(qml, page, "icloud-loading");

    model->setRepositories(QList<SyncedFolders::Repository>{});
    EXPECT_TRUE(isShown(part(page, "icloudEmpty")));
    EXPECT_FALSE(part(page, "icloudWarning")->isVisible());
    keep(qml, page, "icloud-empty");

    model->setRepositories(
        QList<SyncedFolders::Repository>{{"/home/u/Dropbox/app", "Dropbox", 1}, {"/home/u/Sync/site", "Syncthing", 0}});
    EXPECT_TRUE(isShown(part(page, "icloudWarning")));
    EXPECT_EQ(int(visibleItemsNamed(page, "icloudRow").size()), 2);
    keep(qml, page, "icloud-list");
}

INSTANTIATE_TEST_SUITE_P(Appearance, SpeedPages, ::testing::Bool(), PageViewsTest::appearanceName);
