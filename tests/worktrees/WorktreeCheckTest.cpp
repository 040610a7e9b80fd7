/*
 * Checks the state that Worktree::check gives a worktree, and the path lists that
 * Worktree::changes reads from git's NUL-separated status output. Most tests build a real
 * repository in a TempHome, add a worktree, alter files, commits or locks, and then call
 * checked(), which looks up the default branch and runs the check with the git it finds. Tests of
 * the behaviour without git call Worktree::check directly with a null runner. Session ages are
 * counted from one shared `now`, so slow git commands do not shift them.
 */
#include "worktrees/Worktree.h"
#include "worktrees/WorktreeGit.h"
#include "worktrees/WorktreeRegistry.h"

#include "ScopedEnvironment.h"
#include "TempHome.h"
#include "WorktreeRepos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <map>
#include <sys/stat.h>

using tarnwick::Worktree;
using tarnwick::WorktreeGit;
using tarnwick::test::addWorktree;
using tarnwick::test::commitFile;
using tarnwick::test::commitPackage;
using tarnwick::test::gitFileRepositories;
using tarnwick::test::GitFileRepository;
using tarnwick::test::gitOk;
using tarnwick::test::makeRepo;
using tarnwick::test::ScopedEnvironment;
using tarnwick::test::TempHome;
using tarnwick::test::writeFile;
using State = Worktree::State;

namespace {

const QDateTime now = QDateTime::currentDateTimeUtc();

// The result of find() is dereferenced at once, so these tests need git on the machine that runs
// them.
WorktreeGit git() {
    return *WorktreeGit::find();
}

Worktree checked(const QString &path, const QString &repo, const std::map<QString, QDateTime> &sessions = {},
                 std::optional<QString> base = std::nullopt, bool withBase = true) {
    const WorktreeGit runner = git();
    // An empty `base` means "look it up", and `withBase` set to false keeps it empty. The lookup
    // may also find nothing, and the check then runs without a base.
    if (withBase && !base) {
        base = Worktree::defaultBranch(repo, runner);
    }
    // The check gets a pointer to the local runner, which lives until the call returns. A null
    // pointer in that place stands for a machine without git.
    return Worktree::check(path, repo, base, std::nullopt, sessions, now, &runner, std::nullopt);
}

// A private temporary folder, so that the test sees every throwaway folder the check leaves.
struct PrivateTemp {
    TempHome &home;
    // Members are initialised in the order of their declaration: `home` has to be bound before the
    // folder is made, and the folder has to exist before TMPDIR is pointed at it. Reordering them
    // would read a member that is not set yet.
    QString folder = home.mkdir(QStringLiteral("tmp"));
    ScopedEnvironment tmpdir{"TMPDIR", QFile::encodeName(folder)};
    // Hidden entries count too, so a leftover whose name starts with a dot is noticed.
    bool empty() const { return QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }
};

} // namespace

TEST(WorktreeCheck, EachKindOfIntegrationReachesMerged) {
    struct Case {
        const char *name;
        // Brings the feature's work into main (run in the main checkout).
        std::function<void(const QString &repo)> integrate;
        State expected;
    };
    const std::vector<Case> cases = {
        {"merge commit",
         [](const QString &repo) {
             // A fast-forward would be possible here, and --no-ff forces a real merge commit with
             // the feature as its second parent.
             gitOk(repo, {"merge", "-q", "--no-ff", "-m", "merge", "feature"});
         },
         State::merged()},
        {"cherry-pick",
         [](const QString &repo) {
             // Moves main on first, so that the picked commits get another parent and with it
             // other hashes than the feature's own. Ancestry alone then cannot show that the work
             // arrived.
             commitFile(repo, "other", "other\n", "other");
             // The older commit has to go first: it creates `work`, which the second one extends.
             // Picking them the other way round would stop with a conflict.
             gitOk(repo, {"cherry-pick", "feature~1"});
             gitOk(repo, {"cherry-pick", "feature"});
         },
         State::merged()},
        {"squash",
         [](const QString &repo) {
             commitFile(repo, "other", "other\n", "other");
             // --squash only stages the combined result, so a commit has to follow. That single
             // commit matches neither of the feature's two commits on its own, and the check must
             // still find the work in main.
             gitOk(repo, {"merge", "-q", "--squash", "feature"});
             gitOk(repo, {"commit", "-q", "-m", "squashed"});
         },
         State::merged()},
        {"not integrated", [](const QString &) {}, State::unmerged()},
        {"merged, then the base moved on over the same file",
         [](const QString &repo) { commitFile(repo, "work", "main's own\n", "main's"); }, State::unmerged()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        // Has to stand before the check, so that whatever the check puts into the temporary folder
        // lands where empty() looks.
        PrivateTemp temp{home};
        const QString repo = makeRepo(home, "repo");
        const QString tree = addWorktree(repo, "feature");
        commitFile(tree, "work", "one\n", "one");
        // Two commits on the same file let the cases tell a pick of each commit from one squashed
        // commit.
        commitFile(tree, "work", "one\ntwo\n", "two");
        c.integrate(repo);
        const Worktree result = checked(tree, repo);
        EXPECT_EQ(result.state, c.expected);
        EXPECT_EQ(result.branch, QString("feature"));
        // No session is passed in, so the time of last use has to come from somewhere other than
        // the session map.
        EXPECT_TRUE(result.lastUsed.has_value());
        EXPECT_TRUE(temp.empty()) << "the trial merge's objects are gone";
    }
}

TEST(WorktreeCheck, AModifiedFileBesideInstalledDependenciesIsUnsavedWithTheFileAlone) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    commitPackage(repo);
    const QString tree = addWorktree(repo, "feature");
    // Put into the worktree and never committed, so git reports the folder as untracked.
    writeFile(tree + "/node_modules/left-pad/index.js", "x");
    const Worktree clean = checked(tree, repo);
    EXPECT_EQ(clean.state, State::merged()) << "dependencies alone are no unsaved work";
    EXPECT_EQ(clean.dependencies, QStringList{"node_modules"});

    writeFile(tree + "/README", "changed\n");
    const Worktree changed = checked(tree, repo);
    // The state names the changed file only; the dependencies stay in their own list and do not
    // turn into unsaved paths.
    EXPECT_EQ(changed.state, State::unsaved({"README"}));
    EXPECT_EQ(changed.dependencies, QStringList{"node_modules"});
}

TEST(WorktreeCheck, RecentSessionsAndLocksMeanInUse) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString tree = addWorktree(repo, "feature");
    // The limit lies between 59 and 61 minutes, and a session in a folder below the worktree
    // counts for the worktree itself. The older session leaves the state to git, which gives
    // merged because the new branch has no commits of its own.
    EXPECT_EQ(checked(tree, repo, {{tree + "/src", now.addSecs(-59 * 60)}}).state, State::inUse());
    EXPECT_EQ(checked(tree, repo, {{tree, now.addSecs(-61 * 60)}}).state, State::merged());
    EXPECT_EQ(checked(tree, repo, {{tree + "-other", now.addSecs(-60)}}).state, State::merged())
        << "a sibling whose name starts the same is another folder";

    const Worktree noGit =
        Worktree::check(tree, repo, std::nullopt, std::nullopt, {{tree, now.addSecs(-59 * 60)}}, now, nullptr, {});
    EXPECT_EQ(noGit.state, State::inUse()) << "in use is known without git";

    // No session is passed from here on, so the lock alone makes the worktree count as in use.
    gitOk(repo, {"worktree", "lock", tree});
    EXPECT_EQ(checked(tree, repo).state, State::inUse());
}

TEST(WorktreeCheck, ALinkIntoAnotherRepositoryIsOrphaned) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString other = makeRepo(home, "other");
    const QString foreign = addWorktree(other, "foreign", home.file("elsewhere/foreign"));
    const QString tree = home.mkdir("repo/.claude/worktrees/stray");
    // A worktree's .git is a small text file that names its record in the owning repository. The
    // copy therefore leads git to `other`, although the folder lies among the worktrees of `repo`.
    QFile::copy(foreign + "/.git", tree + "/.git");
    const Worktree result = checked(tree, repo);
    EXPECT_EQ(result.state, State::orphaned());
    EXPECT_FALSE(result.branch.has_value());

    // This folder has no .git at all. Git searches upwards for one and would answer for the main
    // checkout around it, so an answer from git is no proof that the folder is a worktree.
    const QString missing = home.mkdir("repo/.claude/worktrees/empty");
    EXPECT_EQ(checked(missing, repo).state, State::orphaned());
}

TEST(WorktreeCheck, WithoutABaseCleanWorktreesAreUnmerged) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    // The fixture's branch is called main, and the repository has no remote. After the rename no
    // default branch is found, and even a worktree without commits of its own must not count as
    // merged.
    gitOk(repo, {"branch", "-m", "main", "trunk"});
    const QString tree = addWorktree(repo, "feature");
    EXPECT_FALSE(Worktree::defaultBranch(repo, git()).has_value());
    EXPECT_EQ(checked(tree, repo).state, State::unmerged());
}

TEST(WorktreeCheck, TheBaseIsOriginsHeadWhenThereIsOne) {
    TempHome home;
    const QString upstream = makeRepo(home, "upstream");
    // The default branch is compared with a commit hash, so defaultBranch() is expected to give
    // the commit and not the branch's name.
    const QString published = gitOk(upstream, {"rev-parse", "HEAD"});
    gitOk(home.path(), {"clone", "-q", upstream, home.file("clone")});
    const QString clone = home.file("clone");
    // Puts the clone's own main one commit ahead of origin. Without this both would name the same
    // commit, and the test could not tell which one was taken.
    commitFile(clone, "local", "local\n", "local only");
    EXPECT_EQ(Worktree::defaultBranch(clone, git()), published);
    EXPECT_EQ(Worktree::defaultBranch(upstream, git()), published) << "a local main alone";
}

TEST(WorktreeCheck, GitMissingOrRefusedLeavesItUnchecked) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString tree = addWorktree(repo, "feature");
    EXPECT_EQ(Worktree::check(tree, repo, std::nullopt, std::nullopt, {}, now, nullptr, {}).state,
              State::unchecked("Git was not found on this computer."));
    // Has to come first: in a repository with several worktrees git refuses `config --worktree`
    // until this extension is on. The next command then writes a setting that belongs to this
    // worktree alone.
    gitOk(repo, {"config", "extensions.worktreeConfig", "true"});
    gitOk(tree, {"config", "--worktree", "core.sshCommand", "ssh"});
    const WorktreeGit runner = git();
    const State refused = Worktree::check(tree, repo, std::nullopt, std::nullopt, {}, now, &runner, {}).state;
    // Only the kind is compared, so the wording of the reason may change; it is printed when the
    // test fails.
    EXPECT_EQ(refused.kind(), State::Case::unchecked) << refused.reason().toStdString();
}

TEST(WorktreeCheck, PorcelainChanges) {
    using Changes = Worktree::Changes;
    TempHome home;
    const QString tree = home.mkdir("tree");
    home.mkdir("tree/web/node_modules");
    home.write("tree/web/package.json", "{}\n");
    home.write("tree/.venv/pyvenv.cfg", "home = /usr\n");
    // In the NUL-separated form a rename takes two fields, the new path and then the old one. The
    // second has no status letters and must be consumed with the first, or old.txt would be read
    // as an entry of its own.
    const QString renamed = QString("R  new.txt") + QChar(u'\0') + "old.txt" + QChar(u'\0');
    EXPECT_EQ(Worktree::changes(renamed, tree), (Changes{{"new.txt"}, {}, {}}));
    // Five fields, of which the last, "x", is too short to hold two status letters, a space and a
    // path, and is passed over. The closing slash of a folder is dropped, so "src/" becomes "src".
    const QString mixed = QString(" M a") + QChar(u'\0') + "?? web/node_modules/" + QChar(u'\0') + "?? .venv/" +
                          QChar(u'\0') + "?? src/" + QChar(u'\0') + "x" + QChar(u'\0');
    EXPECT_EQ(Worktree::changes(mixed, tree), (Changes{{"a", "src"}, {"web/node_modules", ".venv"}, {}}));
    // The text has no closing NUL here, and its last entry is read all the same.
    EXPECT_EQ(Worktree::changes(" M node_modules", tree), (Changes{{"node_modules"}, {}, {}}))
        << "tracked ones are changes";
}

TEST(WorktreeCheck, AnUntrackedFolderIsADependencyOnlyByTheRebuildableRule) {
    using Changes = Worktree::Changes;
    TempHome home;
    const QString tree = home.mkdir("tree");
    home.write("tree/venv/NOTES.md", "the user's notes\n");
    home.write("tree/.venv/.env", "SECRET=1\n");
    // A pyvenv.cfg marks a virtual environment; the two folders above have none, so their names
    // alone do not make them one.
    home.write("tree/py/venv/pyvenv.cfg", "home = /usr\n");
    home.write("tree/node_modules", "a file, not a folder\n");
    home.mkdir("elsewhere/node_modules");
    QDir().mkpath(tree + "/web");
    ASSERT_TRUE(QFile::link(home.file("elsewhere/node_modules"), tree + "/web/node_modules"));
    // A venv of notes, a .venv of secrets and a file named node_modules are the user's; a real environment, a
    // link as shared dependencies are and a folder gone since git looked are told by the same rule.
    const struct {
        // Git prints a folder with a closing slash, but a link or a plain file without one. The
        // link and the file named node_modules thus look alike in the output, and only a look at
        // the disk tells them apart.
        const char *printed;
        const char *path;
        bool dependency;
    } rows[] = {
        {"venv/", "venv", false},
        {".venv/", ".venv", false},
        {"py/venv/", "py/venv", true},
        {"node_modules", "node_modules", false},
        {"web/node_modules", "web/node_modules", true},
        {"gone/venv/", "gone/venv", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.printed);
        const QStringList path{QString::fromUtf8(row.path)};
        // The three lists of Changes are, in order, the user's changes, the dependencies and the
        // ignored paths. Each row must land in exactly one of the first two.
        const Changes expected = row.dependency ? Changes{{}, path, {}} : Changes{path, {}, {}};
        EXPECT_EQ(Worktree::changes(QStringLiteral("?? ") + row.printed + QChar(u'\0'), tree), expected);
    }
}

TEST(WorktreeCheck, IgnoredFilesBesideRebuildableFoldersKeepItFromMerged) {
    struct Case {
        const char *name;
        // Files made in the worktree, relative to it; a name ending in "/" is a repository of its own.
        QStringList made;
        // Unsaved work outranks ignored files: the last case has both and is unsaved, while its
        // ignored list is still filled.
        State expected;
        QStringList ignored;
        // The rebuildable folders, untracked and ignored, that a removal moves aside for git.
        QStringList dependencies = {};
    };
    const std::vector<Case> cases = {
        {"only what a rebuild brings back",
         {"node_modules/pkg/index.js", "web/node_modules/pkg/index.js", "target/debug/app", ".venv/pyvenv.cfg",
          "venv/pyvenv.cfg", "venv/debug.log"},
         State::merged(),
         {},
         {".venv", "node_modules", "target", "venv", "web/node_modules"}},
        {"notes, secrets and a nested repository",
         {".env", "notes.md", "vendor/lib/", "build/out.o", "node_modules/pkg/index.js"},
         State::holdsIgnored(),
         {".env", "build", "notes.md", "vendor"},
         {"node_modules"}},
        {"folders named like environments that are none",
         {"venv/debug.log", ".venv/NOTES.md"},
         State::holdsIgnored(),
         {".venv", "venv"}},
        {"an untracked venv of notes", {"venv/NOTES.md"}, State::unsaved({"venv"}), {}},
        {"an untracked virtual environment", {"venv/pyvenv.cfg", "venv/bin/python"}, State::merged(), {}, {"venv"}},
        {"unsaved work and an ignored file", {"README", ".env"}, State::unsaved({"README"}), {".env"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString repo = makeRepo(home, "repo");
        // `.venv/` is ignored but `venv/` is not, so the cases reach environments both ways. The
        // pattern for logs hits venv/debug.log: inside a real environment it goes unlisted, while
        // a venv with nothing else in it is listed as ignored.
        commitFile(repo, ".gitignore", ".env\nnotes.md\nnode_modules/\ntarget/\nvendor/\nbuild/\n.venv/\n*.log\n",
                   "ignores");
        commitFile(repo, "Cargo.toml", "[package]\n", "a crate");
        commitFile(repo, "web/package.json", "{}\n", "a web part");
        commitPackage(repo);
        // Comes after the commits, so that the worktree starts with the ignore rules and manifests
        // checked out and its branch has nothing that main lacks.
        const QString tree = addWorktree(repo, "feature");
        for (const QString &made : c.made) {
            if (made.endsWith('/')) {
                // The path spells out the folder that addWorktree() uses for "feature", because
                // mkdir() takes a path relative to the home.
                gitOk(home.mkdir("repo/.claude/worktrees/feature/" + made), {"init", "-q"});
            } else {
                // A pyvenv.cfg gets this text as well, so it is the file's presence that counts in
                // these cases and not its content.
                writeFile(tree + '/' + made, "mine\n");
            }
        }
        const Worktree result = checked(tree, repo);
        EXPECT_EQ(result.state, c.expected);
        EXPECT_EQ(result.ignored, c.ignored);
        EXPECT_EQ(result.dependencies, c.dependencies);
    }
}

TEST(WorktreeCheck, IgnoredPathsAreSetApartInThePorcelain) {
    using Changes = Worktree::Changes;
    // "untracked/.env" is ignored inside an untracked folder and has to appear in the ignored list
    // besides the folder's own entry among the changes.
    const QString output = QString("?? untracked/") + QChar(u'\0') + "!! .env" + QChar(u'\0') + "!! build/" +
                           QChar(u'\0') + "!! untracked/.env" + QChar(u'\0') + "?? node_modules/" + QChar(u'\0');
    TempHome home;
    home.mkdir("tree/node_modules");
    home.write("tree/package.json", "{}\n");
    EXPECT_EQ(Worktree::changes(output, home.file("tree")),
              (Changes{{"untracked"}, {"node_modules"}, {".env", "build", "untracked/.env"}}));
}

TEST(WorktreeCheck, AHeadFileThatIsNoFileNamesNoBranch) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString tree = addWorktree(repo, "feature");
    const QString head = repo + "/.git/worktrees/feature/HEAD";
    // mkfifo() fails on a name that exists, so the real HEAD has to go first.
    ASSERT_TRUE(QFile::remove(head));
    ASSERT_EQ(::mkfifo(QFile::encodeName(head).constData(), 0600), 0);
    // Without git: only the check's own read of HEAD is under test.
    const Worktree result = Worktree::check(tree, repo, std::nullopt, std::nullopt, {}, now, nullptr, {});
    EXPECT_FALSE(result.branch.has_value()) << "a FIFO in HEAD's place is not waited on";
    EXPECT_EQ(result.state, State::unchecked("Git was not found on this computer."));
}

TEST(WorktreeCheck, AMainCheckoutWhoseDotGitIsAFileIsFollowed) {
    for (const GitFileRepository &kind : gitFileRepositories()) {
        SCOPED_TRACE(kind.name);
        TempHome home;
        const QString repo = kind.make(home);
        // Guards the fixture: with an ordinary .git folder the rest would pass without testing
        // anything new. A failed ASSERT leaves the whole test, so later kinds are then not tried.
        ASSERT_TRUE(QFileInfo(repo + "/.git").isFile());
        ASSERT_NE(Worktree::gitFolder(repo), repo + "/.git");

        const QString clean = addWorktree(repo, "clean");
        const Worktree merged = checked(clean, repo);
        EXPECT_EQ(merged.state, State::merged());
        EXPECT_EQ(merged.branch, QString("clean"));
        const std::optional<tarnwick::WorktreeRegistry> registry = tarnwick::WorktreeRegistry::read(repo, git());
        ASSERT_TRUE(registry.has_value());
        // The worktree's record must be found below the common directory that the registry
        // reports, not below the path of the .git file.
        EXPECT_EQ(Worktree::adminDirectory(clean, git()),
                  Worktree::resolved(registry->commonDirectory + "/worktrees/clean"));

        const QString dirty = addWorktree(repo, "dirty");
        writeFile(dirty + "/README", "the user's change\n");
        EXPECT_EQ(checked(dirty, repo).state, State::unsaved({"README"}));

        const QString ahead = addWorktree(repo, "ahead");
        commitFile(ahead, "feature.txt", "feature\n", "feature");
        EXPECT_EQ(checked(ahead, repo).state, State::unmerged());

        const QString locked = addWorktree(repo, "locked");
        gitOk(repo, {"worktree", "lock", locked});
        EXPECT_EQ(checked(locked, repo).state, State::inUse());

        // A worktree of another repository stays orphaned here all the same.
        const QString other = makeRepo(home, "other");
        const QString foreign = addWorktree(other, "foreign", home.file("elsewhere/foreign"));
        // mkdir() wants a path relative to the home, so the home's path and one slash are cut off:
        // with a home of /tmp/h, mid(7) turns /tmp/h/app into app.
        const QString stray = home.mkdir(repo.mid(home.path().size() + 1) + "/.claude/worktrees/stray");
        QFile::copy(foreign + "/.git", stray + "/.git");
        EXPECT_EQ(checked(stray, repo).state, State::orphaned());
    }
}

TEST(WorktreeCheck, AWorktreeWhoseLinkGitAlreadyDeletedIsPartlyRemoved) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString half = addWorktree(repo, "half");
    // Only the link in the worktree goes; git's record in the repository stays. That record still
    // supplies the branch and sets this folder apart from an orphan.
    ASSERT_TRUE(QFile::remove(half + "/.git"));
    const Worktree stopped = checked(half, repo);
    EXPECT_EQ(stopped.state, State::partlyRemoved()) << "git still records it: it is no orphan";
    EXPECT_EQ(stopped.branch, QString("half"));
    EXPECT_TRUE(stopped.dependencies.isEmpty());
}

TEST(WorktreeCheck, WithoutGitNothingIsGuessedFromGitsFiles) {
    TempHome home;
    const QString repo = makeRepo(home, "repo");
    const QString stray = home.mkdir("repo/.claude/worktrees/stray");
    const QString tree = addWorktree(repo, "feature");
    // The stray folder has no .git and the other is a sound worktree, yet both must get the same
    // answer, since telling them apart is left to git.
    for (const QString &path : {stray, tree}) {
        EXPECT_EQ(Worktree::check(path, repo, std::nullopt, std::nullopt, {}, now, nullptr, {}).state,
                  State::unchecked("Git was not found on this computer."));
    }
}
