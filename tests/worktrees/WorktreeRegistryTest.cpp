/*
 * Checks how git's worktree list becomes registry entries, first from text alone and then against
 * real repositories. The parser test builds the NUL-separated output by hand and compares the
 * entries that come out, so it needs neither git nor a disk. The other test creates a repository
 * in a temporary home, adds a worktree to it and reads the registry through the git that was
 * found, looking entries up by path.
 */
#include "worktrees/WorktreeRegistry.h"
#include "worktrees/WorktreeGit.h"

#include "TempHome.h"
#include "WorktreeRepos.h"

#include <gtest/gtest.h>

using tarnwick::WorktreeGit;
using tarnwick::WorktreeRegistry;
using tarnwick::test::addWorktree;
using tarnwick::test::gitOk;
using tarnwick::test::makeBareCheckout;
using tarnwick::test::makeLinkedCheckout;
using tarnwick::test::makeRepo;
using tarnwick::test::TempHome;
using Entry = WorktreeRegistry::Entry;

namespace {

const QString commit = QStringLiteral("0123456789abcdef0123456789abcdef01234567");

// Ends every line with NUL, the last one included, so an empty string in the list becomes the
// empty line that closes a record: {"worktree /r.git", "bare", ""} gives "worktree
// /r.git\0bare\0\0". With NUL as separator, a path may hold a line break.
QString porcelain(const QStringList &lines) {
    return lines.join(QChar(u'\0')) + QChar(u'\0');
}

} // namespace

TEST(WorktreeRegistry, ParsesEachKindOfEntry) {
    const struct {
        const char *name;
        QStringList lines;
        // Fields go by position: path, commit, branch, then the bare, locked and prunable flags;
        // flags left out compare as false. An empty list means the record is dropped.
        std::vector<Entry> expected;
    } cases[] = {
        {"a branch", {"worktree /r", "HEAD " + commit, "branch refs/heads/main", ""}, {{"/r", commit, "main"}}},
        {"detached", {"worktree /r/w", "HEAD " + commit, "detached", ""}, {{"/r/w", commit, std::nullopt}}},
        {"bare, naming no commit", {"worktree /r.git", "bare", ""}, {{"/r.git", "", std::nullopt, true}}},
        {"locked with a reason, then prunable",
         {"worktree /a", "HEAD " + commit, "detached", "locked on a disk", "", "worktree /b", "HEAD " + commit,
          "branch refs/heads/b", "prunable gitdir file points to non-existent location", ""},
         {{"/a", commit, std::nullopt, false, true, false}, {"/b", commit, "b", false, false, true}}},
        {"a line break in the path",
         {"worktree /r/feat\nx", "HEAD " + commit, "branch refs/heads/feat", ""},
         {{"/r/feat\nx", commit, "feat"}}},
        {"a record naming no commit, as a hand-made one",
         {"worktree /r/made", "HEAD 0000000000000000000000000000000000000000", "detached", ""},
         {}},
        {"a relative path", {"worktree app/other", "HEAD " + commit, "detached", ""}, {}},
        {"a path standardized",
         {"worktree /r/./x/../w//", "HEAD " + commit, "detached", ""},
         {{"/r/w", commit, std::nullopt}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Compares whole lists, so an extra entry or a changed order fails too.
        EXPECT_EQ(WorktreeRegistry::parse(porcelain(c.lines)), c.expected);
    }
}

TEST(WorktreeRegistry, GitAnswersForEveryKindOfRepository) {
    const WorktreeGit git = *WorktreeGit::find();
    const struct {
        const char *name;
        std::function<QString(const TempHome &)> make;
        // The common git folder, relative to the home.
        const char *common;
    } cases[] = {
        {"a main checkout", [](const TempHome &home) { return makeRepo(home, "code/app"); }, "code/app/.git"},
        {"a linked worktree", [](const TempHome &home) { return makeLinkedCheckout(home, "code/app"); },
         "code/app-main/.git"},
        {"a bare repository's worktree", [](const TempHome &home) { return makeBareCheckout(home, "code/app"); },
         "code/app.git"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, as the cases reuse paths such as code/app.
        TempHome home;
        const QString repo = c.make(home);
        const QString made = addWorktree(repo, "made");
        const std::optional<WorktreeRegistry> registry = WorktreeRegistry::read(repo, git);
        // Stops the test here, since the lines below dereference the registry.
        ASSERT_TRUE(registry.has_value());
        EXPECT_EQ(registry->commonDirectory, home.file(c.common));
        ASSERT_NE(registry->find(made), nullptr) << "the worktree made from it is listed";
        EXPECT_EQ(registry->find(made)->branch, QString("made"));
        // The checkout that was asked is listed as well, also when it is itself a linked worktree.
        ASSERT_NE(registry->find(repo), nullptr);
        EXPECT_EQ(registry->find(home.file("code/elsewhere")), nullptr);
        // Asked in the worktree itself, git gives the same answer.
        EXPECT_EQ(WorktreeRegistry::read(made, git), registry);
    }
    TempHome home;
    EXPECT_FALSE(WorktreeRegistry::read(home.mkdir("plain"), git).has_value()) << "no repository, no answer";
}
