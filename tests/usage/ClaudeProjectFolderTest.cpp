#include "usage/ClaudeProjectFolder.h"

#include "UsageTestSupport.h"

#include <gtest/gtest.h>

using tarnwick::ClaudeProjectFolder;

namespace {

TEST(ClaudeProjectFolder, EncodesEveryScalarButAsciiLettersAndDigits) {
    EXPECT_EQ(ClaudeProjectFolder::encodedFolderName(QStringLiteral("/home/alice/code/app")),
              QStringLiteral("-home-alice-code-app"));
    EXPECT_EQ(ClaudeProjectFolder::encodedFolderName(QStringLiteral("/.claude/worktrees/")),
              QStringLiteral("--claude-worktrees-"));
    EXPECT_EQ(ClaudeProjectFolder::encodedFolderName(QStringLiteral("a_b.c d")), QStringLiteral("a-b-c-d"));
    // One dash per scalar: "é" is one, and so is a character outside the basic plane (two UTF-16 units).
    EXPECT_EQ(ClaudeProjectFolder::encodedFolderName(QString::fromUtf8("caf\xc3\xa9/\xf0\x9f\x98\x80x")),
              QStringLiteral("caf---x"));
    EXPECT_EQ(ClaudeProjectFolder::encodedFolderName(QString()), QString());
}

struct PathCase {
    const char *folder;
    const char *home;
    const char *expected;
};

TEST(ClaudeProjectFolder, ProjectPathsDropTheHomeFolder) {
    const PathCase cases[] = {
        {"-home-alice-code-app", "/home/alice", "code-app"},
        {"home-alice-code-app", "/home/alice", "code-app"},
        {"-home-alice-code-app", "/home/alice/", "code-app"}, // the home folder's path is taken clean
        {"-home-bob-code-app", "/home/alice", "-home-bob-code-app"},
        {"-home-alicex-code", "/home/alice", "-home-alicex-code"},
        {"-tmp-scratch", "/home/alice", "-tmp-scratch"},
        {"-root-work", "/root", "work"},
        {"-Users-alice-code-app", "/Users/alice", "code-app"},
        {"-home-alice-code-app", "", "-home-alice-code-app"},
        // The home folder itself never sends the login name.
        {"-home-alice", "/home/alice", "~"},
        {"-home-alice-", "/home/alice", "~"},
        {"home-alice", "/home/alice", "~"},
        {"-home-alice--claude-worktrees-x", "/home/alice", "-claude-worktrees-x"},
        // Logs copied from a Mac carry the same login's home in its form there, and the other way round.
        {"-Users-alice-code-app", "/home/alice", "code-app"},
        {"Users-alice-code-app", "/home/alice", "code-app"},
        {"-Users-alice", "/home/alice", "~"},
        {"-home-alice-code-app", "/Users/alice", "code-app"},
        {"-Users-alice-x-y", "/home/alice/", "x-y"},
        {"-Users-al-ce-code", "/home/al.ce", "code"},
        {"-Users-bob-code-app", "/home/alice", "-Users-bob-code-app"},
        {"-Users-alicex-code", "/home/alice", "-Users-alicex-code"},
    };
    for (const PathCase &c : cases) {
        EXPECT_EQ(ClaudeProjectFolder::relativeProjectPath(QString::fromUtf8(c.folder), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.expected))
            << c.folder << " in " << c.home;
    }
}

TEST(ClaudeProjectFolder, ClaudeWorktreesCountUnderTheirMainProject) {
    EXPECT_EQ(
        ClaudeProjectFolder::claudeWorktreeMainFolder(QStringLiteral("-home-alice-code-app--claude-worktrees-fix-1")),
        QStringLiteral("-home-alice-code-app"));
    // A folder that starts with the marker keeps its own name.
    EXPECT_FALSE(ClaudeProjectFolder::claudeWorktreeMainFolder(QStringLiteral("--claude-worktrees-fix")));
    EXPECT_FALSE(ClaudeProjectFolder::claudeWorktreeMainFolder(QStringLiteral("-home-alice-code-app")));
    // The first occurrence counts.
    EXPECT_EQ(
        ClaudeProjectFolder::claudeWorktreeMainFolder(QStringLiteral("a--claude-worktrees-b--claude-worktrees-c")),
        QStringLiteral("a"));
}

} // namespace
