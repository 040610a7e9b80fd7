#include "disk/ICloudCheck.h"
#include "disk/MacSpeedMonitor.h"

#include <gtest/gtest.h>

#include <ostream>

using tarnwick::ICloudCheck;
using tarnwick::MacSpeedMonitor;
using Repository = ICloudCheck::Repository;

inline void PrintTo(const QString &text, std::ostream *out) {
    *out << '"' << text.toStdString() << '"';
}

namespace tarnwick {
inline void PrintTo(const ICloudCheck::Repository &r, std::ostream *out) {
    *out << '{' << r.path.toStdString() << ", " << r.place.toStdString() << ", " << r.worktrees << '}';
}
} // namespace tarnwick

namespace {

const QString cloudDocs = QStringLiteral("/home/me/Library/Mobile Documents/com~apple~CloudDocs");
const QString desktop = QStringLiteral("/home/me/Desktop");
const QString documents = QStringLiteral("/home/me/Documents");

struct SyncedCase {
    const char *name;
    QStringList sessions;
    QStringList roots;
    QList<Repository> expected;
};

class SyncedRepositoriesTest : public testing::TestWithParam<SyncedCase> {};

TEST_P(SyncedRepositoriesTest, ProjectsInsideSyncedRoots) {
    EXPECT_EQ(MacSpeedMonitor::syncedRepositories(GetParam().sessions, GetParam().roots), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SyncedRepositoriesTest,
    testing::Values(
        SyncedCase{"noRoots", {desktop + "/app"}, {}, {}},
        SyncedCase{"onlyDocuments", {desktop + "/app"}, {documents}, {}},
        SyncedCase{"rootItself", {documents, documents + "/"}, {documents}, {}},
        SyncedCase{"worktreeCountsOnce",
                   {desktop + "/app", desktop + "/app/.claude/worktrees/fix-1/src"},
                   {cloudDocs, desktop, documents},
                   {{desktop + "/app", "Desktop", 1}}},
        SyncedCase{"twoWorktrees",
                   {desktop + "/app/.claude/worktrees/fix-1", desktop + "/app/.claude/worktrees/fix-2",
                    desktop + "/app/.claude/worktrees/fix-1/a", desktop + "/app/.claude/worktrees/fix-1/b"},
                   {desktop},
                   {{desktop + "/app", "Desktop", 2}}},
        SyncedCase{
            "emptyWorktreeName", {desktop + "/app/.claude/worktrees/"}, {desktop}, {{desktop + "/app", "Desktop", 0}}},
        SyncedCase{
            "firstLevelIsTheProject", {documents + "/work/shop"}, {documents}, {{documents + "/work", "Documents", 0}}},
        SyncedCase{"cloudDrive",
                   {cloudDocs + "/notes/site"},
                   {cloudDocs, desktop},
                   {{cloudDocs + "/notes", "iCloud Drive", 0}}},
        SyncedCase{"fileManagerOrder",
                   {documents + "/app10", desktop + "/Zeta", documents + "/app9", desktop + "/alpha"},
                   {desktop, documents},
                   {{desktop + "/alpha", "Desktop", 0},
                    {documents + "/app9", "Documents", 0},
                    {documents + "/app10", "Documents", 0},
                    {desktop + "/Zeta", "Desktop", 0}}}),
    [](const auto &param) { return std::string(param.param.name); });

TEST(ICloudCheckTest, NoSyncedRootsOnThisSystem) {
    EXPECT_TRUE(ICloudCheck::syncedRoots(QStringLiteral("/home/me")).isEmpty());
}

TEST(ICloudCheckTest, PromptAsksAnAgentToMoveTheProject) {
    EXPECT_EQ(ICloudCheck::prompt(QStringLiteral("/home/me/Documents/shop")),
              QStringLiteral("Move the repository at /home/me/Documents/shop to ~/Code/shop. Check no session or dev "
                             "server is using it first, then move it, run `git worktree repair` so its worktrees "
                             "point at the new place, and tell me what else referenced the old path."));
}

} // namespace
