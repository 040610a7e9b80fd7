/*
 * These tests cover how a path is tied to a tool's worktree folder and to the repository it was
 * checked out from. `toolName` is given the roots that `otherToolRoots` builds, first with paths
 * that do not exist, so that spelling alone decides, then through real symlinks. `repositoryRoot`
 * climbs to the nearest ".git" entry and cuts the main checkout out of the path that
 * `gitDirectory` reads there. `gitFolder` reads the same kind of entry but falls back to the
 * checkout's own ".git" where `gitDirectory` gives nothing. Most fixtures are hand-written ".git"
 * files in a temporary home; one test lets git create a real worktree.
 */
#include "worktrees/Worktree.h"

#include "platform/ProcessRunner.h"

#include "GitFixture.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

using tarnwick::Worktree;
using tarnwick::platform::ProcessResult;
using tarnwick::test::TempHome;

namespace {

// It shares its name with the POSIX call: the `::` inside picks that one, while the `QString`
// arguments at the call sites pick this overload. The target comes first, as in POSIX. A failure
// ends this helper but not the calling test.
void symlink(const QString &target, const QString &link) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0)
        << link.toStdString();
}

ProcessResult git(const QString &folder, const QStringList &arguments) {
    return tarnwick::test::gitFixture(folder, arguments);
}

} // namespace

TEST(WorktreeOtherToolRoots, NamesTheThreeToolsFoldersInTheHome) {
    // The roots follow no common pattern: orca has no leading dot and its last folder is
    // `workspaces`, so each is spelled out in full.
    const Worktree::ToolRoots expected = {
        {QStringLiteral("/home/u/.paseo/worktrees"), QStringLiteral("Paseo")},
        {QStringLiteral("/home/u/orca/workspaces"), QStringLiteral("Orca")},
        {QStringLiteral("/home/u/.t3/worktrees"), QStringLiteral("T3 Code")},
    };
    EXPECT_EQ(Worktree::otherToolRoots(QStringLiteral("/home/u")), expected);
}

struct ToolNameCase {
    const char *name;
    const char *path;
    // Unset means no tool's root holds the path.
    std::optional<const char *> tool;
};

// Without this, googletest would print the struct as bytes in the listing of parameters and in
// failures.
void PrintTo(const ToolNameCase &c, std::ostream *out) {
    *out << c.name;
}

class WorktreeToolName : public ::testing::TestWithParam<ToolNameCase> {};

TEST_P(WorktreeToolName, NamesTheToolWhoseRootHoldsThePath) {
    const ToolNameCase &c = GetParam();
    // Roots that do not exist: only the lexical test can match.
    const Worktree::ToolRoots roots = Worktree::otherToolRoots(QStringLiteral("/nonexistent-home/u"));
    const std::optional<QString> tool = Worktree::toolName(QString::fromUtf8(c.path), roots);
    // The two outcomes are compared separately because the table holds C strings and the result is
    // an optional `QString`.
    if (c.tool) {
        EXPECT_EQ(tool, QString::fromUtf8(*c.tool));
    } else {
        EXPECT_EQ(tool, std::nullopt);
    }
}

// A path has to lie below a root: the root itself, with or without a final slash, names no tool.
// `worktrees2` begins with the same characters but is another folder. Dots are resolved before
// comparing, so u/code/../.t3/worktrees/./t becomes u/.t3/worktrees/t and matches, while
// .t3/worktrees/../elsewhere becomes .t3/elsewhere and does not. The names become parts of test
// names, which may hold only letters, digits and underscores, so they must also be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorktreeToolName,
    ::testing::Values(ToolNameCase{"Paseo", "/nonexistent-home/u/.paseo/worktrees/app-1/src", "Paseo"},
                      ToolNameCase{"Orca", "/nonexistent-home/u/orca/workspaces/w", "Orca"},
                      ToolNameCase{"T3Code", "/nonexistent-home/u/.t3/worktrees/t/x", "T3 Code"},
                      ToolNameCase{"TheRootItself", "/nonexistent-home/u/.paseo/worktrees", std::nullopt},
                      ToolNameCase{"TheRootWithASlash", "/nonexistent-home/u/.paseo/worktrees/", std::nullopt},
                      ToolNameCase{"NoFolderBoundary", "/nonexistent-home/u/.paseo/worktrees2/a", std::nullopt},
                      ToolNameCase{"DotsAreStandardizedIn", "/nonexistent-home/u/code/../.t3/worktrees/./t", "T3 Code"},
                      ToolNameCase{"DotsLeadingOut", "/nonexistent-home/u/.t3/worktrees/../elsewhere", std::nullopt},
                      ToolNameCase{"DoubleSlashes", "/nonexistent-home//u/orca/workspaces//w", "Orca"},
                      ToolNameCase{"Elsewhere", "/nonexistent-home/u/code/app", std::nullopt},
                      ToolNameCase{"Empty", "", std::nullopt}),
    [](const ::testing::TestParamInfo<ToolNameCase> &param) { return param.param.name; });

TEST(WorktreeToolName, FindsTheToolThroughASymlinkedRoot) {
    TempHome home;
    // ~/.paseo/worktrees is a link to where the worktrees really are.
    const QString real = home.mkdir(QStringLiteral("disk/paseo-worktrees"));
    // The parent has to exist before the link can be created in it.
    home.mkdir(QStringLiteral(".paseo"));
    symlink(real, home.file(QStringLiteral(".paseo/worktrees")));
    home.mkdir(QStringLiteral("disk/paseo-worktrees/app-1/src"));
    const Worktree::ToolRoots roots = Worktree::otherToolRoots(home.path());

    EXPECT_EQ(Worktree::toolName(home.file(QStringLiteral(".paseo/worktrees/app-1/src")), roots),
              QStringLiteral("Paseo"))
        << "through the link";
    // This path shares no spelling with the root under ~/.paseo, so it can match only if the
    // root's link is resolved as well.
    EXPECT_EQ(Worktree::toolName(real + QStringLiteral("/app-1/src"), roots), QStringLiteral("Paseo"))
        << "the resolved path";
    EXPECT_EQ(Worktree::toolName(real, roots), std::nullopt) << "the resolved root itself";
    // The folder boundary holds for resolved roots too: `paseo-worktrees2` is not inside
    // `paseo-worktrees`.
    EXPECT_EQ(Worktree::toolName(home.file(QStringLiteral("disk/paseo-worktrees2/x")), roots), std::nullopt);
}

TEST(WorktreeToolName, FindsTheToolWhenTheHomeItselfIsALink) {
    TempHome home;
    const QString realHome = home.mkdir(QStringLiteral("real-home"));
    home.mkdir(QStringLiteral("real-home/orca/workspaces/w"));
    const QString linkedHome = home.file(QStringLiteral("linked-home"));
    symlink(realHome, linkedHome);
    // The roots are built from the link, while most paths below go through the real folder, so the
    // spellings differ from the home downwards.
    const Worktree::ToolRoots roots = Worktree::otherToolRoots(linkedHome);

    EXPECT_EQ(Worktree::toolName(realHome + QStringLiteral("/orca/workspaces/w"), roots), QStringLiteral("Orca"));
    // ~/.t3/worktrees does not exist: the link above it is still resolved.
    EXPECT_EQ(Worktree::toolName(realHome + QStringLiteral("/.t3/worktrees/gone"), roots), QStringLiteral("T3 Code"));
    // Here path and root are both spelled through the link, so they match as text even though the
    // folder does not exist.
    EXPECT_EQ(Worktree::toolName(linkedHome + QStringLiteral("/.t3/worktrees/gone"), roots), QStringLiteral("T3 Code"));
    EXPECT_EQ(Worktree::toolName(realHome + QStringLiteral("/code"), roots), std::nullopt);
}

TEST(WorktreeRepositoryRoot, FindsTheMainCheckoutOfARealGitWorktree) {
    TempHome home;
    const QString repo = home.mkdir(QStringLiteral("code/app"));
    ASSERT_TRUE(git(repo, {QStringLiteral("init"), QStringLiteral("-q")}).succeeded());
    // The new branch needs a commit to start from, and `--allow-empty` provides one without adding
    // a file.
    ASSERT_TRUE(git(repo, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                           QStringLiteral("-m"), QStringLiteral("first")})
                    .succeeded());
    home.mkdir(QStringLiteral(".paseo/worktrees"));
    const QString worktree = home.file(QStringLiteral(".paseo/worktrees/app-1"));
    const ProcessResult added = git(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"),
                                           QStringLiteral("-b"), QStringLiteral("feature"), worktree});
    ASSERT_TRUE(added.succeeded()) << added.stderrData.toStdString();
    // Checks the ground the rest stands on: in a linked worktree git writes ".git" as a file, not
    // a folder.
    ASSERT_TRUE(QFileInfo(worktree + QStringLiteral("/.git")).isFile());
    QDir().mkpath(worktree + QStringLiteral("/src/deep"));

    // The file points to <repo>/.git/worktrees/app-1, and dropping everything from
    // /.git/worktrees/ on leaves the main checkout.
    EXPECT_EQ(Worktree::repositoryRoot(worktree), repo);
    EXPECT_EQ(Worktree::repositoryRoot(worktree + QStringLiteral("/src/deep")), repo);
    EXPECT_EQ(Worktree::repositoryRoot(worktree + QStringLiteral("/not/made/yet")), repo)
        << "the walk needs no existing folders below the worktree";
    EXPECT_EQ(Worktree::gitDirectory(worktree), repo + QStringLiteral("/.git/worktrees/app-1"));
    EXPECT_EQ(Worktree::repositoryRoot(repo), std::nullopt) << "a main checkout has no repository root";
    // `sub` does not exist. The walk climbs to the checkout, finds a ".git" folder there and ends
    // without a result.
    EXPECT_EQ(Worktree::repositoryRoot(repo + QStringLiteral("/sub")), std::nullopt);
    EXPECT_EQ(Worktree::gitDirectory(repo), std::nullopt) << ".git is a folder there";
}

struct LinkFileCase {
    const char *name;
    // A byte array rather than a C string, because one case holds a NUL byte and others are not
    // valid UTF-8.
    QByteArray gitFile;                 // the worktree's ".git" file
    std::optional<const char *> gitDir; // "@" stands for the worktree folder
    std::optional<const char *> root;   // "@" likewise, then standardized
};

// `QByteArrayLiteral` takes its length from the literal, so the bytes after the NUL are kept.
// Passed as a plain C string it would end at `wt` and read as a valid link. The escape ends before
// `x`, which is not an octal digit.
const QByteArray withNul = QByteArrayLiteral("gitdir: /srv/main/.git/worktrees/wt\0x\n");

void PrintTo(const LinkFileCase &c, std::ostream *out) {
    *out << c.name;
}

class WorktreeLinkFile : public ::testing::TestWithParam<LinkFileCase> {};

TEST_P(WorktreeLinkFile, ReadsTheGitDirectoryAndTheMainCheckout) {
    const LinkFileCase &c = GetParam();
    TempHome home;
    const QString worktree = home.mkdir(QStringLiteral("wt"));
    // Written as raw bytes, so line breaks, a missing final newline and broken characters reach
    // the reader just as the table has them.
    home.write(QStringLiteral("wt/.git"), c.gitFile);
    // The temporary folder is known only at run time, so the table writes "@" for it. An unset
    // expectation stays unset.
    const auto expand = [&](std::optional<const char *> text) -> std::optional<QString> {
        if (!text) {
            return std::nullopt;
        }
        return QString::fromUtf8(*text).replace(QLatin1Char('@'), worktree);
    };
    EXPECT_EQ(Worktree::gitDirectory(worktree), expand(c.gitDir));
    // Only the root is cleaned. `gitDirectory` keeps the path as joined, so
    // "../main/.git/worktrees/wt" is expected as <wt>/../main/.git/worktrees/wt, while the root
    // comes out as the sibling folder `main`.
    const std::optional<QString> root = c.root ? std::optional(QDir::cleanPath(*expand(c.root))) : std::nullopt;
    EXPECT_EQ(Worktree::repositoryRoot(worktree), root);
    EXPECT_EQ(Worktree::repositoryRoot(worktree + QStringLiteral("/a/b")), root) << "from a subfolder";
}

// The file has to begin with "gitdir: ", space included; line breaks before it are skipped, a
// space before it is not. The root is what stands before the last /.git/worktrees/, so
// /a/.git/worktrees/b/.git/worktrees/c gives /a/.git/worktrees/b. Without that marker the git
// directory is still returned but there is no root. For /.git/worktrees/wt nothing is left before
// the marker, and the root is "/". Content that is not valid UTF-8 or holds a NUL gives neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorktreeLinkFile,
    ::testing::Values(
        LinkFileCase{"Absolute", "gitdir: /srv/main/.git/worktrees/wt\n", "/srv/main/.git/worktrees/wt", "/srv/main"},
        LinkFileCase{"Relative", "gitdir: ../main/.git/worktrees/wt\n", "@/../main/.git/worktrees/wt", "@/../main"},
        LinkFileCase{"LastMarkerWins", "gitdir: /a/.git/worktrees/b/.git/worktrees/c",
                     "/a/.git/worktrees/b/.git/worktrees/c", "/a/.git/worktrees/b"},
        LinkFileCase{"DotsInTheCheckoutAreStandardized", "gitdir: /srv/x/../main/.git/worktrees/wt",
                     "/srv/x/../main/.git/worktrees/wt", "/srv/main"},
        LinkFileCase{"SpaceBeforeGitdir", "\r\n\n gitdir: x\n", std::nullopt, std::nullopt},
        LinkFileCase{"TrimmedOfSpacesAndTabs", "\r\n\ngitdir: \t /srv/main/.git/worktrees/wt \t\r\n\n",
                     "/srv/main/.git/worktrees/wt", "/srv/main"},
        // git reads the whole file: a second line is part of the path, as a line break inside it is.
        LinkFileCase{"ALineBreakBelongsToThePath", "gitdir: /srv/main/.git/worktrees/feat\nx\n",
                     "/srv/main/.git/worktrees/feat\nx", "/srv/main"},
        LinkFileCase{"MoreAfterThePath", "gitdir: /srv/main/.git/worktrees/wt\nmore\n",
                     "/srv/main/.git/worktrees/wt\nmore", "/srv/main"},
        LinkFileCase{"NoWorktreesMarker", "gitdir: /srv/modules/lib\n", "/srv/modules/lib", std::nullopt},
        LinkFileCase{"MarkerWithoutItsLeadingDotGit", "gitdir: /srv/main/worktrees/wt\n", "/srv/main/worktrees/wt",
                     std::nullopt},
        LinkFileCase{"NoSpaceAfterTheColon", "gitdir:/srv/main/.git/worktrees/wt\n", std::nullopt, std::nullopt},
        LinkFileCase{"OtherFirstLine", "ref: refs/heads/main\ngitdir: /srv/main/.git/worktrees/wt\n", std::nullopt,
                     std::nullopt},
        LinkFileCase{"Empty", "", std::nullopt, std::nullopt},
        LinkFileCase{"NotUtf8", "gitdir: /srv/m\xff/.git/worktrees/wt\n", std::nullopt, std::nullopt},
        // A character cut short at the very end is no UTF-8 either: read without it, the path would be another.
        LinkFileCase{"EndsInTheMiddleOfACharacter", "gitdir: /srv/main/.git/worktrees/wt\xc3", std::nullopt,
                     std::nullopt},
        LinkFileCase{"HoldsANul", withNul, std::nullopt, std::nullopt},
        LinkFileCase{"TheRootAsCheckout", "gitdir: /.git/worktrees/wt\n", "/.git/worktrees/wt", "/"}),
    [](const ::testing::TestParamInfo<LinkFileCase> &param) { return param.param.name; });

TEST(WorktreeRepositoryRoot, TheNearestGitEntryDecides) {
    TempHome home;
    // An outer linked worktree holding a main checkout of its own: the inner ".git" folder is found first.
    home.write(QStringLiteral("outer/.git"), "gitdir: /srv/main/.git/worktrees/outer\n");
    home.mkdir(QStringLiteral("outer/inner/.git"));
    // `src` is not created, so the walk starts at a missing folder, reaches `inner` and stops
    // there. Climbing on to `outer` would wrongly give /srv/main.
    EXPECT_EQ(Worktree::repositoryRoot(home.file(QStringLiteral("outer/inner/src"))), std::nullopt);
    EXPECT_EQ(Worktree::repositoryRoot(home.file(QStringLiteral("outer/src"))), QStringLiteral("/srv/main"));
}

TEST(WorktreeRepositoryRoot, ASymlinkedDotGitIsNoLinkFile) {
    TempHome home;
    // The target's text is a perfectly good link file, so the symlink alone accounts for the empty
    // results below.
    const QString target = home.write(QStringLiteral("elsewhere/gitfile"), "gitdir: /srv/main/.git/worktrees/wt\n");
    home.mkdir(QStringLiteral("wt"));
    symlink(target, home.file(QStringLiteral("wt/.git")));
    EXPECT_EQ(Worktree::gitDirectory(home.file(QStringLiteral("wt"))), std::nullopt);
    EXPECT_EQ(Worktree::repositoryRoot(home.file(QStringLiteral("wt/src"))), std::nullopt)
        << "the walk stops at the link all the same";
}

// The walk climbs past the temporary home to the root of the file system, so this relies on no
// ".git" entry lying in a folder above it.
TEST(WorktreeRepositoryRoot, NothingOnTheWayUpGivesNothing) {
    TempHome home;
    EXPECT_EQ(Worktree::repositoryRoot(home.file(QStringLiteral("plain/folder"))), std::nullopt);
    // The parent of "/" is "/" again, so the walk needs an end of its own here.
    EXPECT_EQ(Worktree::repositoryRoot(QStringLiteral("/")), std::nullopt);
    EXPECT_EQ(Worktree::repositoryRoot(QString()), std::nullopt);
    EXPECT_EQ(Worktree::gitDirectory(home.file(QStringLiteral("plain"))), std::nullopt);
}

TEST(WorktreeRepositoryRoot, AnOversizedDotGitFileIsNotALink) {
    TempHome home;
    // The padding is line breaks, which are trimmed in the smaller files above, so size is the one
    // thing that sets this file apart from a valid link.
    home.write(QStringLiteral("wt/.git"), "gitdir: /srv/main/.git/worktrees/wt\n" + QByteArray(70000, '\n'));
    EXPECT_EQ(Worktree::gitDirectory(home.file(QStringLiteral("wt"))), std::nullopt);
}

// Unlike `gitDirectory`, `gitFolder` gives a path in all of these cases: the target of a readable
// gitdir file, or otherwise <checkout>/.git, even when nothing exists there.
TEST(WorktreeGitFolder, FollowsADotGitFileAsGitDoes) {
    struct Case {
        const char *name;
        // Lays the checkout's ".git" entry, given the checkout's folder.
        std::function<void(const TempHome &home, const QString &repo)> lay;
        const char *expected; // "@" stands for the checkout's folder
    };
    const std::vector<Case> cases = {
        {"a folder", [](const TempHome &, const QString &repo) { QDir().mkpath(repo + QStringLiteral("/.git")); },
         "@/.git"},
        {"nothing", [](const TempHome &, const QString &) {}, "@/.git"},
        {"a file with an absolute path",
         [](const TempHome &home, const QString &) {
             // The relative name `app/.git` has to match the folder that the loop below creates as
             // the checkout.
             home.write(QStringLiteral("app/.git"), "gitdir: /srv/app.git\n");
         },
         "/srv/app.git"},
        {"a file with a path relative to its folder",
         [](const TempHome &home, const QString &) {
             // The relative target is joined to the checkout's folder and left uncleaned, so the
             // expected text keeps its "..".
             home.write(QStringLiteral("app/.git"), "gitdir: ../.git/modules/app\n");
         },
         "@/../.git/modules/app"},
        {"a file git could not follow",
         [](const TempHome &home, const QString &) { home.write(QStringLiteral("app/.git"), "ref: refs/heads/x\n"); },
         "@/.git"},
        {"a link to a gitdir file",
         [](const TempHome &home, const QString &repo) {
             // `write` returns the full path of the new file, which becomes the target of the
             // link. As in the linked worktree above, a symlinked ".git" is not followed as a
             // gitdir file.
             symlink(home.write(QStringLiteral("elsewhere/gitfile"), "gitdir: /srv/app.git\n"),
                     repo + QStringLiteral("/.git"));
         },
         "@/.git"},
        {"a FIFO",
         [](const TempHome &, const QString &repo) {
             // Opening a FIFO for reading blocks until something writes to it, so code that opened
             // ".git" without looking at its type first would hang this test.
             ASSERT_EQ(::mkfifo(QFile::encodeName(repo + QStringLiteral("/.git")).constData(), 0600), 0);
         },
         "@/.git"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case keeps one case's ".git" entry out of the next. The checkout's
        // folder has to exist before `lay` puts anything in it.
        TempHome home;
        const QString repo = home.mkdir(QStringLiteral("app"));
        c.lay(home, repo);
        EXPECT_EQ(Worktree::gitFolder(repo), QString::fromUtf8(c.expected).replace(QLatin1Char('@'), repo));
    }
}
