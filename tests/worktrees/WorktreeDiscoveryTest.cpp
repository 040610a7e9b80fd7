/*
 * Checks how WorktreeSnapshot gets from the folders named in session logs to repositories, and
 * from those to their worktrees. Tests of single steps call repositoryRoots(),
 * registeredWorktrees(), scanRepository() or claudeWorktreeFolders() directly; the others write
 * logs with writeSession(), fill the ScanInputs with inputs() and run scan() as a whole.
 * Everything is built below a TempHome, including the folders of other tools, so expected paths
 * are compared in full. The one `now` serves as session time, scan time and base for the logs'
 * dates.
 */
#include "worktrees/WorktreeSnapshot.h"

#include "TempHome.h"
#include "WorktreeRepos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>

using tarnwick::Worktree;
using tarnwick::WorktreeGit;
using tarnwick::WorktreeSnapshot;
using tarnwick::test::addWorktree;
using tarnwick::test::gitFileRepositories;
using tarnwick::test::GitFileRepository;
using tarnwick::test::gitOk;
using tarnwick::test::makeRepo;
using tarnwick::test::TempHome;
using tarnwick::test::writeFile;

namespace {

const QDateTime now = QDateTime::currentDateTimeUtc();

// The helper returns void because ASSERT_EQ needs that, and a failure leaves only the helper: the
// calling test runs on.
void setModified(const QString &path, const QDateTime &date) {
    const qint64 ms = date.toMSecsSinceEpoch();
    // Splits milliseconds into seconds and nanoseconds, for access and modification time alike:
    // 1500 ms become 1 s and 500000000 ns. The date must not lie before 1970, or the remainder
    // would be negative.
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000}, {ms / 1000, (ms % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A session log of Claude Code naming `folder`, written two hours ago.
void writeSession(const TempHome &home, const QString &project, const QString &folder) {
    // The folder goes into the JSON unescaped, so it must hold no quote, backslash or line break.
    // The file name is fixed, so two sessions in one home need different project names.
    const QString path =
        home.write(".claude/projects/" + project + "/s.jsonl", R"({"type":"user","cwd":")" + folder.toUtf8() + "\"}\n");
    // Has to follow the write, which would otherwise set the time to the present.
    setModified(path, now.addSecs(-7200));
}

// Keeps the snapshot's order, so that a test can compare the sorting too.
QStringList roots(const WorktreeSnapshot &snapshot) {
    QStringList list;
    for (const auto &repository : snapshot.repositories) {
        list.append(repository.root);
    }
    return list;
}

// The plain case: nothing is blocked, and protected folders and the permission keep their
// defaults. Tests change single fields before they scan.
WorktreeSnapshot::ScanInputs inputs(const TempHome &home) {
    WorktreeSnapshot::ScanInputs in;
    in.claudeDirectory = home.file(".claude");
    in.now = now;
    in.git = WorktreeGit::find();
    in.toolRoots = Worktree::otherToolRoots(home.path());
    in.isBlocked = [](const QString &) { return false; };
    return in;
}

} // namespace

TEST(WorktreeDiscovery, FindsRepositoriesByEachCandidateRule) {
    TempHome home;
    const QString ancestor = makeRepo(home, "code/above");
    addWorktree(ancestor, "a");
    const QString listed = makeRepo(home, "many/below");
    addWorktree(listed, "b");
    const QString byPath = makeRepo(home, "code/bypath");
    const QString inside = addWorktree(byPath, "c");
    const QString main = makeRepo(home, "code/paseo-main");
    const QString paseo = addWorktree(main, "p", home.file(".paseo/worktrees/main/p"));
    const QString empty = makeRepo(home, "code/hidden-only");
    home.write("code/hidden-only/.claude/worktrees/.keep", "");
    const WorktreeGit git = *WorktreeGit::find();

    // One session per rule: a folder deep inside a repository, the parent of a repository, a
    // worktree below .claude/worktrees, a worktree kept by another tool, and a repository root
    // itself. Each has to lead to the main checkout, never to the worktree.
    const WorktreeSnapshot::SessionFolders sessions{
        {ancestor + "/src/deep", now},
        {home.file("many"), now},
        {inside + "/sub", now},
        {paseo + "/web", now},
        {empty, now},
    };
    const QStringList found = WorktreeSnapshot::repositoryRoots(sessions, {}, false, Worktree::otherToolRoots(home.path()), &git);
    QStringList expected{ancestor, listed, byPath, main, empty};
    // The roots come back sorted by path, so the expected list, written in the order of the rules,
    // is sorted the same way.
    expected.sort();
    EXPECT_EQ(found, expected);

    const std::map<QString, QString> registered =
        WorktreeSnapshot::registeredWorktrees(main, Worktree::otherToolRoots(home.path()), &git);
    EXPECT_EQ(registered, (std::map<QString, QString>{{paseo, "Paseo"}}));
    // The holding folder exists but contains only .keep. That is enough to make the repository a
    // candidate above, yet a scan of it gives no result at all.
    EXPECT_FALSE(WorktreeSnapshot::scanRepository(empty, sessions, now, nullptr, {}).has_value())
        << "hidden files are no worktrees";
    // No sessions are passed, so the worktree cannot count as in use and its state comes from git.
    const auto scanned = WorktreeSnapshot::scanRepository(main, {}, now, &git, Worktree::otherToolRoots(home.path()));
    ASSERT_TRUE(scanned.has_value());
    // Stops the test before an empty list is indexed.
    ASSERT_EQ(scanned->trees.size(), 1u);
    EXPECT_EQ(scanned->trees[0].tool, QString("Paseo"));
    EXPECT_EQ(scanned->trees[0].state, Worktree::State::merged());
    // Without git nobody can say which worktrees git registered: none are guessed from its files.
    EXPECT_TRUE(WorktreeSnapshot::registeredWorktrees(main, Worktree::otherToolRoots(home.path()), nullptr).empty());
    EXPECT_FALSE(WorktreeSnapshot::scanRepository(main, {}, now, nullptr, Worktree::otherToolRoots(home.path())));
}

TEST(WorktreeDiscovery, ProtectedPlacesAreNamedAndNotLookedInto) {
    struct Case {
        const char *name;
        bool allowed;
        bool refused;
        QStringList unchecked;
        QStringList blocked;
        // Stays true when access is refused, because the refusal here is only the answer of a
        // callback: the files remain readable, so the repository is found and its place is also
        // reported as blocked.
        bool findsInside;
    };
    const std::vector<Case> cases = {
        {"not allowed", false, false, {"Documents"}, {}, false},
        {"allowed but refused", true, true, {}, {"Documents"}, true},
        {"allowed", true, false, {}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString repo = makeRepo(home, "Documents/proj");
        addWorktree(repo, "w");
        const QString outside = makeRepo(home, "outer");
        addWorktree(outside, "x");
        writeSession(home, "p1", repo);
        // A session in the home itself makes the scan look at the folders directly below it. That
        // is the only way to `outer`, which no log names.
        writeSession(home, "p2", home.path());
        WorktreeSnapshot::ScanInputs in = inputs(home);
        in.protectedFolders = QStringList{home.file("Documents")};
        in.allowed = c.allowed;
        // Gives the same answer for whichever path is asked about. The flag is captured by value,
        // so the callback does not depend on the case.
        in.isBlocked = [refused = c.refused](const QString &) { return refused; };
        const WorktreeSnapshot snapshot = WorktreeSnapshot::scan(in);
        EXPECT_EQ(snapshot.unchecked, c.unchecked);
        EXPECT_EQ(snapshot.blocked, c.blocked);
        EXPECT_EQ(roots(snapshot).contains(repo), c.findsInside);
        EXPECT_TRUE(roots(snapshot).contains(outside)) << "the home folder one level down is still looked at";
        EXPECT_EQ(snapshot.scannedAt, now);
    }
}

TEST(WorktreeDiscovery, MountRootsAreExternalDisks) {
    // A path that is itself a mount root gets the common name; other places are called by their
    // last component.
    EXPECT_EQ(WorktreeSnapshot::placeName("/media", {"/media", "/mnt"}), "external disks");
    EXPECT_EQ(WorktreeSnapshot::placeName("/home/u/Downloads", {"/media", "/mnt"}), "Downloads");

    TempHome home;
    // The test makes nothing below /media: the path in the log is enough to have the place
    // reported.
    writeSession(home, "p", "/media/disk/proj");
    WorktreeSnapshot::ScanInputs in = inputs(home);
    in.protectedFolders = QStringList{"/media"};
    EXPECT_EQ(WorktreeSnapshot::scan(in).unchecked, QStringList{"external disks"});
}

TEST(WorktreeDiscovery, RepositoriesSortLikeAFileManager) {
    TempHome home;
    // The parent folders a and b are chosen so that sorting by path would put Repo10 first.
    const QString ten = makeRepo(home, "a/Repo10");
    addWorktree(ten, "w");
    const QString two = makeRepo(home, "b/repo2");
    addWorktree(two, "w");
    const QString twinB = makeRepo(home, "d/same");
    addWorktree(twinB, "w");
    const QString twinA = makeRepo(home, "c/same");
    addWorktree(twinA, "w");
    writeSession(home, "p1", ten);
    writeSession(home, "p2", two);
    writeSession(home, "p3", twinA);
    writeSession(home, "p4", twinB);
    const WorktreeSnapshot snapshot = WorktreeSnapshot::scan(inputs(home));
    // Names are compared without regard to case and with digits as numbers, so repo2 comes before
    // Repo10. The two called `same` tie on the name and are ordered by path, c before d, although
    // d was created first.
    EXPECT_EQ(roots(snapshot), (QStringList{two, ten, twinA, twinB}));
    ASSERT_EQ(snapshot.repositories.size(), 4u);
    EXPECT_EQ(snapshot.repositories[0].trees[0].state, Worktree::State::merged());
}

TEST(WorktreeDiscovery, ALinkedHoldingFolderOrWorktreeFolderHoldsNoWorktrees) {
    struct Case {
        const char *name;
        // Puts a link somewhere on the way to <repo>/.claude/worktrees/mine, leading into `elsewhere`.
        std::function<void(const QString &repo, const QString &elsewhere)> link;
        // Whether the repository is still looked into: its holding folder itself is real.
        bool candidate;
    };
    const std::vector<Case> cases = {
        {"the worktrees folder",
         [](const QString &repo, const QString &elsewhere) {
             // Only the parent is made, so that the name `worktrees` is still free for the link.
             QDir().mkpath(repo + "/.claude");
             ASSERT_TRUE(QFile::link(elsewhere, repo + "/.claude/worktrees"));
         },
         false},
        {"the .claude folder",
         [](const QString &repo, const QString &elsewhere) {
             QDir().mkpath(elsewhere + "/worktrees");
             ASSERT_TRUE(QFile::link(elsewhere, repo + "/.claude"));
         },
         false},
        {"the worktree folder",
         [](const QString &repo, const QString &elsewhere) {
             QDir().mkpath(repo + "/.claude/worktrees");
             ASSERT_TRUE(QFile::link(elsewhere + "/mine", repo + "/.claude/worktrees/mine"));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        const QString repo = makeRepo(home, "repo");
        const QString elsewhere = home.mkdir("photos");
        home.mkdir("photos/mine");
        // Together with the folder above, this gives each of the three links a real `mine` to lead
        // to. Code that followed a link would find a worktree folder, so the empty results below
        // mean something.
        home.mkdir("photos/worktrees/mine");
        c.link(repo, elsewhere);
        const WorktreeSnapshot::SessionFolders sessions{{repo, now}};
        const Worktree::ToolRoots tools = Worktree::otherToolRoots(home.path());
        EXPECT_TRUE(WorktreeSnapshot::repository(repo, sessions, now, nullptr, tools).empty());
        EXPECT_TRUE(WorktreeSnapshot::claudeWorktreeFolders(repo).isEmpty());
        const WorktreeGit git = *WorktreeGit::find();
        // With a real holding folder the repository stays a candidate, even though its one entry
        // is a link and is not listed.
        EXPECT_EQ(WorktreeSnapshot::repositoryRoots(sessions, {}, false, tools, &git).contains(repo), c.candidate);
    }
}

TEST(WorktreeDiscovery, ClaudeWorktreeFoldersAreTheRealVisibleFolders) {
    TempHome home;
    // Asked before anything is created: a missing folder gives an empty list.
    EXPECT_TRUE(WorktreeSnapshot::claudeWorktreeFolders(home.file("repo")).isEmpty());
    for (const char *folder : {"repo/.claude/worktrees/b", "repo/.claude/worktrees/a", "repo/.claude/worktrees/.aside",
                               "repo/.claude/worktrees/Z", "photos"}) {
        home.mkdir(folder);
    }
    home.write("repo/.claude/worktrees/notes.txt", "a file\n");
    ASSERT_TRUE(QFile::link(home.file("photos"), home.file("repo/.claude/worktrees/linked")));
    const QString holder = home.file("repo/.claude/worktrees/");
    // The order is by character code, so Z (90) comes before a (97), unlike the order of
    // repositories. The hidden folder, the file and the link are left out.
    EXPECT_EQ(WorktreeSnapshot::claudeWorktreeFolders(home.file("repo")),
              (QStringList{holder + "Z", holder + "a", holder + "b"}));
}

TEST(WorktreeDiscovery, AWorktreePathWithALineBreakIsReadWhole) {
    TempHome home;
    const QString main = makeRepo(home, "code/app");
    home.mkdir(".paseo/worktrees/app");
    // Output read line by line would cut this path at app/feat and lose the rest, so the listing
    // must be split at something a path cannot contain.
    const QString broken = addWorktree(main, "feat", home.file(".paseo/worktrees/app/feat\nx"));
    const QString sibling = addWorktree(main, "other", home.file(".paseo/worktrees/app/other"));
    const Worktree::ToolRoots tools = Worktree::otherToolRoots(home.path());
    const WorktreeGit git = *WorktreeGit::find();
    EXPECT_EQ(WorktreeSnapshot::registeredWorktrees(main, tools, &git),
              (std::map<QString, QString>{{broken, "Paseo"}, {sibling, "Paseo"}}))
        << "the folder that holds them both is no worktree";

    // Hand-made records that name no commit git could read are not used.
    const QString admin = main + "/.git/worktrees";
    // Each entry gets a gitdir file and nothing else, and each is off in its own way: a path
    // without the closing /.git, a folder that does not exist, a .git that is a folder, and a
    // relative path.
    for (const auto &[entry, recorded] : std::vector<std::pair<QString, QByteArray>>{
             {"no-suffix", QFile::encodeName(home.file(".paseo/worktrees/app")) + "\n"},
             {"missing", QFile::encodeName(home.file(".paseo/worktrees/app/gone/.git")) + "\n"},
             {"a-folder", QFile::encodeName(home.file(".paseo/worktrees/app/dir/.git")) + "\n"},
             {"relative", "app/other/.git\n"}}) {
        tarnwick::test::writeFile(admin + "/" + entry + "/gitdir", recorded);
    }
    home.mkdir(".paseo/worktrees/app/dir/.git");
    // Still the two real worktrees; no hand-made record adds a third or hides one of them.
    EXPECT_EQ(WorktreeSnapshot::registeredWorktrees(main, tools, &git).size(), 2u);
}

TEST(WorktreeDiscovery, RepositoriesWhoseDotGitIsAFileListTheirWorktrees) {
    for (const GitFileRepository &kind : gitFileRepositories()) {
        SCOPED_TRACE(kind.name);
        TempHome home;
        const QString repo = kind.make(home);
        const QString claude = addWorktree(repo, "own");
        writeFile(claude + "/wip.txt", "uncommitted\n");
        const QString paseo = addWorktree(repo, "p", home.file(".paseo/worktrees/app/p"));
        writeSession(home, "p1", repo);

        const WorktreeGit git = *WorktreeGit::find();
        // The worktree below the repository's own .claude is missing here on purpose: this call
        // reports only those under the roots of other tools. The scan below has to bring both
        // kinds together.
        EXPECT_EQ(WorktreeSnapshot::registeredWorktrees(repo, Worktree::otherToolRoots(home.path()), &git),
                  (std::map<QString, QString>{{paseo, "Paseo"}}));
        const WorktreeSnapshot snapshot = WorktreeSnapshot::scan(inputs(home));
        EXPECT_EQ(roots(snapshot), QStringList{repo});
        // Keyed by path, so the order of the trees does not matter, while a missing or an extra
        // worktree still fails the comparison.
        std::map<QString, Worktree::State> states;
        for (const Worktree &tree : snapshot.allTrees()) {
            states[tree.path] = tree.state;
        }
        EXPECT_EQ(states, (std::map<QString, Worktree::State>{{claude, Worktree::State::unsaved({"wip.txt"})},
                                                              {paseo, Worktree::State::merged()}}));
    }
}
