// The keep-fast pages offscreen, in light and in dark, fed by their models in the states they show. Each
// state's picture is kept under the build tree (test-artifacts/speed-<page>-<state>-light.png and -dark.png).
#include "../ui/kit/LanternTestSupport.h"

#include "disk/BackupsPageModel.h"
#include "disk/ICloudPageModel.h"
#include "disk/SpotlightPageModel.h"
#include "disk/SpotlightWalkthroughModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(Tarnwick_KitPlugin)
Q_IMPORT_QML_PLUGIN(Tarnwick_DiskPlugin)

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

class SpeedPages : public ::testing::TestWithParam<bool> {
protected:
    bool dark() const { return GetParam(); }

    QQuickItem *load(QmlTestEngine &qml, const char *type, QSize size = QSize(620, 620)) {
        auto *backdrop = qobject_cast<QQuickItem *>(
            qml.createFromText(QByteArray("import Tarnwick.Kit as Kit\nimport Tarnwick.Disk\nimport QtQuick\n"
                                          "Rectangle {\n    property alias page: page\n"
                                          "    color: Kit.Palette.page\n    ") +
                               type + " { id: page; anchors.fill: parent }\n}\n"));
        if (backdrop == nullptr)
            return nullptr;
        EXPECT_FALSE(qml.render(backdrop, size).isNull());
        return backdrop->property("page").value<QQuickItem *>();
    }

    template <typename Model> Model *modelOf(QQuickItem *page) {
        return qobject_cast<Model *>(page->property("pageModel").value<QObject *>());
    }

    void keep(QmlTestEngine &qml, QQuickItem *page, const char *name, QSize size = QSize(620, 620)) {
        const QImage picture = qml.render(page->parentItem(), size);
        ASSERT_FALSE(picture.isNull());
        EXPECT_GT(distinctColours(picture, 32), 8) << name;
        const QString folder = QStringLiteral(TARNWICK_BINARY_DIR "/test-artifacts");
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_TRUE(picture.save(
            folder + QStringLiteral("/speed-%1-%2.png")
                         .arg(QLatin1String(name), dark() ? QStringLiteral("dark") : QStringLiteral("light")),
            "PNG"));
    }
};

std::string appearanceName(const ::testing::TestParamInfo<bool> &param) {
    return param.param ? "Dark" : "Light";
}

// The visible items of that name at and below `item`.
int countNamed(QQuickItem *item, const char *name) {
    if (!item->isVisible())
        return 0;
    int count = item->objectName() == QLatin1String(name) ? 1 : 0;
    for (QQuickItem *child : item->childItems())
        count += countNamed(child, name);
    return count;
}

bool shown(QQuickItem *item) {
    for (QQuickItem *i = item; i != nullptr; i = i->parentItem()) {
        if (!i->isVisible())
            return false;
    }
    return true;
}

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
    EXPECT_TRUE(shown(part(page, "spotlightLoader")));
    EXPECT_FALSE(part(page, "spotlightPill")->isVisible());
    EXPECT_FALSE(part(page, "spotlightFigures")->isVisible());
    keep(qml, page, "spotlight-loading");

    model->setSnapshot(SpotlightPageModel::Snapshot{QList<SpotlightGuard::Folder>{}, false, std::nullopt});
    EXPECT_TRUE(shown(part(page, "spotlightEmpty")));
    EXPECT_EQ(part(page, "spotlightEmpty")->property("title").toString(), QStringLiteral("Not on this system"));
    keep(qml, page, "spotlight-unavailable");

    model->setSnapshot(SpotlightPageModel::Snapshot{
        QList<SpotlightGuard::Folder>{group("Code", 48211), group("Worktrees", 0), group("Caches", std::nullopt)},
        true, 12.5});
    EXPECT_TRUE(shown(part(page, "spotlightPill")));
    EXPECT_EQ(part(page, "spotlightPill")->property("title").toString(), QStringLiteral("Leave it out"));
    EXPECT_EQ(countNamed(page, "spotlightRow"), 3);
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
    EXPECT_TRUE(shown(part(page, "backupsLoader")));
    EXPECT_FALSE(part(page, "backupsPill")->isVisible());
    keep(qml, page, "backups-loading");

    BackupsPageModel::Snapshot snapshot;
    snapshot.backups = QList<BackupGuard::Folder>{};
    model->setSnapshot(snapshot);
    EXPECT_TRUE(shown(part(page, "backupsEmpty")));
    keep(qml, page, "backups-empty");

    using G = BackupGuard::Group;
    snapshot.backups = QList<BackupGuard::Folder>{backup("/r/node_modules", G::dependencies, false, 420000000),
                                                  backup("/r/dist", G::build, true, 3000000)};
    snapshot.problem = QStringLiteral("Backups could not be told to skip 1 folder.");
    model->setSnapshot(snapshot);
    EXPECT_TRUE(shown(part(page, "backupsProblem")));
    EXPECT_TRUE(shown(part(page, "backupsStillBackedUp")));
    EXPECT_TRUE(shown(part(page, "backupsSkipped")));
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

TEST_P(SpeedPages, ICloudInEachState) {
    AppearanceScope appearance(dark());
    QmlTestEngine qml;
    QQuickItem *page = load(qml, "ICloudPage");
    ASSERT_NE(page, nullptr);
    auto *model = modelOf<ICloudPageModel>(page);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(shown(part(page, "icloudLoader")));
    keep(qml, page, "icloud-loading");

    model->setRepositories(QList<ICloudCheck::Repository>{});
    EXPECT_TRUE(shown(part(page, "icloudEmpty")));
    EXPECT_FALSE(part(page, "icloudWarning")->isVisible());
    keep(qml, page, "icloud-empty");

    model->setRepositories(QList<ICloudCheck::Repository>{{"/home/u/Documents/app", "Documents", 1},
                                                          {"/home/u/Desktop/site", "Desktop", 0}});
    EXPECT_TRUE(shown(part(page, "icloudWarning")));
    EXPECT_EQ(countNamed(page, "icloudRow"), 2);
    keep(qml, page, "icloud-list");
}

INSTANTIATE_TEST_SUITE_P(Appearance, SpeedPages, ::testing::Bool(), appearanceName);
