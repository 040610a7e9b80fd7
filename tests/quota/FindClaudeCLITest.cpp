/*
 * Checks the search for the claude executable, which tries fixed places first, then the login
 * shell, then the app's own PATH. The search tests put scripts, links or folders under the
 * fixture's home, set SHELL or PATH where needed, and call find() to see which path wins. The
 * others compare the candidate list, the text that names the searched places and the shortening of
 * the home folder to ~, without starting a search.
 */
#include "quota/FindClaudeCLI.h"

#include "ClaudeTestSupport.h"

#include <gtest/gtest.h>

namespace tarnwick::test {
namespace {

class FindClaudeCLITest : public ClaudeTest {
protected:
    // Runs the asynchronous search to its end, so that the tests compare plain values; nullopt
    // means that no place had a usable file.
    std::optional<QString> find() { return runTask(findClaudeCLI()); }
};

TEST_F(FindClaudeCLITest, TriesTheFixedPlacesInOrder) {
    EXPECT_EQ(claudeCLICandidatePaths(), (QStringList{home.file(QStringLiteral(".local/bin/claude")),
                                                      QStringLiteral("/home/linuxbrew/.linuxbrew/bin/claude"),
                                                      QStringLiteral("/usr/local/bin/claude"),
                                                      home.file(QStringLiteral(".claude/local/claude"))}));
}

TEST_F(FindClaudeCLITest, TheNotFoundLineNamesWhereItLooked) {
    // This text names folders where the candidate list names files, and it is a literal: a place
    // added to the list has to be added here too.
    EXPECT_EQ(claudeCLISearchedPlaces(),
              "~/.local/bin, /home/linuxbrew/.linuxbrew/bin, /usr/local/bin, ~/.claude/local, "
              "the login shell's PATH or the app's PATH");
}

TEST_F(FindClaudeCLITest, FindsNothingWhenNothingIsInstalled) {
    EXPECT_EQ(find(), std::nullopt);
}

TEST_F(FindClaudeCLITest, TakesTheFirstExecutableFile) {
    const QString local = script(QStringLiteral(".local/bin/claude"), "exit 0\n");
    const QString legacy = script(QStringLiteral(".claude/local/claude"), "exit 0\n");
    EXPECT_EQ(find(), local);

    // Not executable, or not a file: the next place counts.
    ::chmod(QFile::encodeName(local).constData(), 0644);
    // Mode 0644 leaves the file where it is but takes its execute bits, so a check for mere
    // existence would still return it.
    EXPECT_EQ(find(), legacy);
    QFile::remove(local);
    // The file had to be removed before a folder could take its name. Folders normally carry
    // execute bits, so a check of the permissions alone would accept this one.
    home.mkdir(QStringLiteral(".local/bin/claude"));
    EXPECT_EQ(find(), legacy);
}

TEST_F(FindClaudeCLITest, FollowsASymbolicLinkToTheExecutable) {
    const QString target = script(QStringLiteral(".local/share/claude/versions/2.0.0"), "exit 0\n");
    home.mkdir(QStringLiteral(".local/bin"));
    const QString link = home.file(QStringLiteral(".local/bin/claude"));
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
    // The link's own path is expected, not the versioned file it points to; a search that resolved
    // its result would fail here.
    EXPECT_EQ(find(), link);
}

TEST_F(FindClaudeCLITest, ThenAsksTheLoginShell) {
    const QString elsewhere = script(QStringLiteral("npm-global/bin/claude"), "exit 0\n");
    // A login shell whose profile puts the npm folder on the PATH.
    const QString shell = script(QStringLiteral("fake-shell"), "[ \"$1\" = -l ] && [ \"$2\" = -c ] || exit 2\n"
                                                               "echo 'Welcome back'\n"
                                                               "echo '" +
                                                                   QFile::encodeName(elsewhere) + "'\n");
    // The fake shell exits with 2 unless it is called with -l and -c, and it greets before it
    // prints the path. The search must therefore pass both flags and find the path among other
    // output.
    ScopedEnv loginShell("SHELL", QFile::encodeName(shell));
    EXPECT_EQ(find(), elsewhere);
}

TEST_F(FindClaudeCLITest, LastLooksInTheAppsPath) {
    const QString folder = home.mkdir(QStringLiteral("on-path"));
    const QString onPath = script(QStringLiteral("on-path/claude"), "exit 0\n");
    // The first PATH entry is a folder this test does not create, so the search has to go on to
    // the second.
    ScopedEnv path("PATH", QFile::encodeName(home.file(QStringLiteral("empty-path")) + QLatin1Char(':') + folder));
    EXPECT_EQ(find(), onPath);
}

TEST_F(FindClaudeCLITest, SearchesAgainOnEveryCall) {
    EXPECT_EQ(find(), std::nullopt);
    // Installing and then removing the file between calls would expose a remembered result, be it
    // a path or a "not found".
    const QString installed = fakeClaude("exit 0\n");
    EXPECT_EQ(find(), installed);
    QFile::remove(installed);
    EXPECT_EQ(find(), std::nullopt);
}

TEST_F(FindClaudeCLITest, AbbreviatesTheHomeFolder) {
    EXPECT_EQ(withHomeAbbreviated(home.file(QStringLiteral(".local/bin/claude"))),
              QStringLiteral("~/.local/bin/claude"));
    EXPECT_EQ(withHomeAbbreviated(QStringLiteral("/usr/local/bin/claude")), QStringLiteral("/usr/local/bin/claude"));
    // With two paths joined by a colon, as in a PATH value, the second home folder is shortened
    // too, not just the one at the start.
    EXPECT_EQ(withHomeAbbreviated(home.path() + QStringLiteral("/a:") + home.path() + QStringLiteral("/b")),
              QStringLiteral("~/a:~/b"));
}

} // namespace
} // namespace tarnwick::test
