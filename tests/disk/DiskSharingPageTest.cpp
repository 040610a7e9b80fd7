// The shared dependencies page: its rules, and the page offscreen in light and dark (pictures kept under the
// build tree as test-artifacts/disk-sharing-<state>-light.png and -dark.png).
#include "PageStage.h"

#include "disk/DiskSharingPageModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QQuickItem>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

using namespace tarnwick;
using namespace tarnwick::test;
using Repository = WorktreeSnapshot::Repository;

namespace {

Repository repository(const char *root, QStringList shareable, QStringList shared, std::optional<qint64> bytes) {
    Repository made;
    made.root = QString::fromUtf8(root);
    made.shareable = std::move(shareable);
    made.shared = std::move(shared);
    made.shareableBytes = bytes;
    return made;
}

QStringList badges(const QVariantMap &picture) {
    QStringList texts;
    for (const QVariant &row : picture.value("rows").toList())
        texts << row.toMap().value("badge").toString();
    return texts;
}

} // namespace

TEST(DiskSharingPageRules, ListedRepositoriesAndTheirTexts) {
    WorktreeSnapshot snapshot;
    snapshot.repositories = {repository("/code/none", {}, {}, std::nullopt),
                             repository("/code/web", {"node_modules"}, {"node_modules"}, 300'000'000),
                             repository("/code/api", {"node_modules", ".venv"}, {"node_modules"}, 0)};
    const std::vector<Repository> listed = DiskSharingPageModel::listed(snapshot);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].root, QStringLiteral("/code/web"));
    EXPECT_TRUE(DiskSharingPageModel::isShared(listed[0]));
    EXPECT_FALSE(DiskSharingPageModel::isShared(listed[1])) << "a missing shareable name leaves it unshared";
    EXPECT_EQ(DiskSharingPageModel::foldersText(listed[0]), QStringLiteral("node_modules"));
    EXPECT_EQ(DiskSharingPageModel::foldersText(listed[1]), QStringLiteral("2 folders"));
    EXPECT_EQ(DiskSharingPageModel::sizeText(listed[0]), QStringLiteral(" · 300 MB per worktree"));
    EXPECT_EQ(DiskSharingPageModel::sizeText(listed[1]), QString()) << "no size text for 0";
    EXPECT_EQ(DiskSharingPageModel::sizeText(repository("/x", {"a"}, {}, std::nullopt)), QString());
    EXPECT_EQ(DiskSharingPageModel::help(listed[1]),
              QStringLiteral("Covers node_modules, .venv. Sets Claude Code's worktree.symlinkDirectories in this "
                             "repository's .claude/settings.local.json."));

    const QVariantMap row = DiskSharingPageModel::row(listed[1], {QStringLiteral("/code/api")});
    EXPECT_EQ(row.value("name").toString(), QStringLiteral("api"));
    EXPECT_EQ(row.value("symbol").toString(), QStringLiteral("square.on.square"));
    EXPECT_EQ(row.value("caption").toString(), QStringLiteral("2 folders"));
    EXPECT_TRUE(row.value("changing").toBool());
    EXPECT_EQ(row.value("switchLabel").toString(), QStringLiteral("Share dependencies in api"));
    EXPECT_EQ(DiskSharingPageModel::row(listed[0], {}).value("symbol").toString(), QStringLiteral("link"));
}

TEST(DiskSharingPageRules, TheLargestKnownSizeDrivesBothPictures) {
    EXPECT_EQ(DiskSharingPageModel::pictureBytes({repository("/a", {"n"}, {}, 300'000'000),
                                                  repository("/b", {"n"}, {}, 1'200'000'000),
                                                  repository("/c", {"n"}, {}, std::nullopt)}),
              1'200'000'000);
    EXPECT_EQ(DiskSharingPageModel::pictureBytes({repository("/a", {"n"}, {}, 0)}), std::nullopt);

    const QVariantMap without = DiskSharingPageModel::picture(false, 1'200'000'000);
    EXPECT_EQ(without.value("title").toString(), QStringLiteral("Without sharing"));
    EXPECT_EQ(badges(without), QStringList({"1.2 GB", "1.2 GB", "1.2 GB"}));
    EXPECT_EQ(without.value("copiesText").toString(), QStringLiteral("3 copies"));
    EXPECT_EQ(without.value("totalText").toString(), QStringLiteral("3.6 GB"));
    const QVariantMap with = DiskSharingPageModel::picture(true, 1'200'000'000);
    EXPECT_EQ(with.value("title").toString(), QStringLiteral("With sharing"));
    EXPECT_EQ(badges(with), QStringList({"1.2 GB", "link to Main", "link to Main"}));
    EXPECT_EQ(with.value("copiesText").toString(), QStringLiteral("1 copy"));
    EXPECT_EQ(with.value("totalText").toString(), QStringLiteral("1.2 GB"));

    const QVariantMap unknown = DiskSharingPageModel::picture(false, std::nullopt);
    EXPECT_EQ(badges(unknown), QStringList({"own copy", "own copy", "own copy"}));
    EXPECT_EQ(unknown.value("totalText").toString(), QString());
}

TEST(DiskSharingPageRules, TheSwitchFollowsTheSnapshotAndAChangeRunsOnce) {
    DiskSharingPageModel model;
    std::vector<std::pair<bool, QString>> changes;
    model.changeSharing = [&changes](bool on, const Repository &repo) { changes.emplace_back(on, repo.root); };
    EXPECT_EQ(model.state(), QStringLiteral("loading"));
    WorktreeSnapshot snapshot;
    model.setSnapshot({snapshot, {}});
    EXPECT_EQ(model.state(), QStringLiteral("empty"));
    snapshot.repositories = {repository("/code/web", {"node_modules"}, {}, 5)};
    model.setSnapshot({snapshot, {}});
    EXPECT_EQ(model.state(), QStringLiteral("list"));
    model.setSharing(QStringLiteral("/code/web"), true);
    model.setSharing(QStringLiteral("/elsewhere"), true);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0], std::make_pair(true, QStringLiteral("/code/web")));
    EXPECT_FALSE(model.rows().first().toMap().value("shared").toBool()) << "the tap alone changes nothing shown";
    model.setSnapshot({snapshot, {QStringLiteral("/code/web")}});
    model.setSharing(QStringLiteral("/code/web"), false);
    EXPECT_EQ(changes.size(), 1u) << "a change already running for the root wins";
}

class DiskSharingPage : public ::testing::TestWithParam<bool> {};

TEST_P(DiskSharingPage, InEachState) {
    AppearanceScope appearance(GetParam());
    QmlTestEngine qml;
    const QSize size(640, 700);
    QQuickItem *page = loadPage(qml, "Tarnwick.Disk", "DiskSharingPage", size);
    ASSERT_NE(page, nullptr);
    auto *model = pageModelOf<DiskSharingPageModel>(page);
    ASSERT_NE(model, nullptr);
    std::vector<bool> taps;
    model->changeSharing = [&taps](bool on, const Repository &) { taps.push_back(on); };
    auto keep = [&](const char *state) { keepPicture(qml, page, size, QStringLiteral("disk-sharing"), state, GetParam()); };
    keep("loading");
    EXPECT_TRUE(part(page, "sharingLoader")->isVisible());
    EXPECT_EQ(part(page, "sharingLoader")->property("label").toString(), QStringLiteral("Looking for repositories"));

    WorktreeSnapshot snapshot;
    model->setSnapshot({snapshot, {}});
    EXPECT_TRUE(part(page, "sharingEmpty")->isVisible());
    EXPECT_EQ(part(page, "sharingEmpty")->property("title").toString(), QStringLiteral("Nothing to share"));
    EXPECT_TRUE(visibleItemsNamed(page, "sharingPicture").isEmpty());
    keep("empty");

    snapshot.repositories = {repository("/code/web", {"node_modules"}, {"node_modules"}, 300'000'000),
                             repository("/code/api", {"node_modules", ".venv"}, {}, 1'200'000'000)};
    model->setSnapshot({snapshot, {}});
    qml.render(page->parentItem(), size);
    EXPECT_EQ(visibleItemsNamed(page, "sharingPicture").size(), 2);
    ASSERT_EQ(visibleItemsNamed(page, "sharingRow").size(), 2);
    EXPECT_EQ(visibleItemsNamed(page, "sharingSwitch").size(), 2);
    keep("list");

    QQuickItem *toggle = visibleItemsNamed(page, "sharingSwitch").at(1);
    toggle->forceActiveFocus();
    QTest::keyClick(page->window(), Qt::Key_Space);
    EXPECT_EQ(taps, std::vector<bool>({true}));
    EXPECT_FALSE(toggle->property("checked").toBool()) << "the switch follows the snapshot, not the tap";

    model->setSnapshot({snapshot, {QStringLiteral("/code/api")}});
    EXPECT_EQ(visibleItemsNamed(page, "sharingSwitch").size(), 1);
    ASSERT_EQ(visibleItemsNamed(page, "sharingChanging").size(), 1);
    EXPECT_EQ(visibleItemsNamed(page, "sharingChanging").first()->property("visible").toBool(), true);
    keep("changing");
}

INSTANTIATE_TEST_SUITE_P(Appearance, DiskSharingPage, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) { return param.param ? "Dark" : "Light"; });
