/*
 * Exercises WorktreeSharing against real git repositories made in a temporary home. Each test lays
 * out folders, settings or an exclude file, calls the static functions, then checks both the
 * returned problem text (std::nullopt on success) and the bytes left on disk. The fixture supplies
 * the repository and the paths the tests share. The later tests cover input that must be left
 * alone: broken JSON, special files, symbolic links and an oversized exclude file.
 */
#include "worktrees/WorktreeSharing.h"
#include "worktrees/WorktreeGit.h"

#include "service/DebugLog.h"
#include "service/DebugLogFile.h"

#include "TempHome.h"
#include "WorktreeRepos.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <sys/stat.h>

using tarnwick::DebugLog;
using tarnwick::DebugLogFile;
using tarnwick::WorktreeGit;
using tarnwick::WorktreeSharing;
using tarnwick::test::gitOk;
using tarnwick::test::makeRepo;
using tarnwick::test::TempHome;
using tarnwick::test::writeFile;

namespace {

// A file that does not open fails the test but does not end it; that and invalid JSON both yield
// an empty object.
QJsonObject readJson(const QString &path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A missing file reads as empty bytes, so a before-and-after comparison also works when the file
// never existed.
QByteArray bytesOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Member order matters: `repo` is built inside `home`, and `settings` and `exclude` are built from
// `repo`. GoogleTest constructs a new fixture for each test, so no repository carries over.
struct SharingFixture : ::testing::Test {
    TempHome home;
    DebugLog log{std::unique_ptr<DebugLogFile>()};
    std::optional<WorktreeGit> git = WorktreeGit::find();
    QString repo = makeRepo(home, "repo");
    QString settings = repo + "/.claude/settings.local.json";
    QString exclude = repo + "/.git/info/exclude";
};

} // namespace

TEST_F(SharingFixture, ShareableFoldersAreRealFoldersTopLevelFirst) {
    QDir().mkpath(repo + "/node_modules");
    QDir().mkpath(repo + "/.venv");
    QDir().mkpath(repo + "/web/node_modules");
    QDir().mkpath(repo + "/.hidden/node_modules");
    QDir().mkpath(repo + "/venv/node_modules");
    QDir().mkpath(home.file("elsewhere"));
    QDir().mkpath(repo + "/api");
    ASSERT_TRUE(QFile::link(home.file("elsewhere"), repo + "/api/venv"));
    // Three candidates are absent: the one under a hidden folder, the one inside `venv`, which is
    // itself listed, and `api/venv`, which is a link. `web/node_modules` comes last because it is
    // nested.
    EXPECT_EQ(WorktreeSharing::shareableFolders(repo), (QStringList{".venv", "node_modules", "venv", "web/node_modules"}));
}

TEST_F(SharingFixture, SharingKeepsOtherKeysAndAppendsInOrder) {
    // The raw string needs the `j` delimiter, since the `)"` in `Bash(ls)"` would end a plain one.
    writeFile(settings, R"j({"permissions":{"allow":["Bash(ls)"]},"worktree":{"symlinkDirectories":["node_modules","build"],"x":1}})j");
    // `node_modules` is already listed, so only `.venv` is appended; `build` keeps its place
    // between them.
    EXPECT_EQ(WorktreeSharing::share({"node_modules", ".venv"}, repo, &*git, log), std::nullopt);
    const QJsonObject written = readJson(settings);
    EXPECT_EQ(written["permissions"].toObject()["allow"].toArray().first().toString(), "Bash(ls)");
    EXPECT_EQ(written["worktree"].toObject()["x"].toInt(), 1);
    EXPECT_EQ(WorktreeSharing::sharedFolders(repo), (QStringList{"node_modules", "build", ".venv"}));
    EXPECT_TRUE(bytesOf(settings).contains("\n")) << "pretty-printed";
    EXPECT_FALSE(QFile::exists(exclude) && bytesOf(exclude).contains("settings.local.json"))
        << "a file that was there already is not added to the exclude file";
}

TEST_F(SharingFixture, StoppingRemovesOnlyTheShareableNamesAndEmptyObjects) {
    writeFile(settings, R"({"worktree":{"symlinkDirectories":["node_modules","build"]}})");
    EXPECT_EQ(WorktreeSharing::stopSharing({"node_modules"}, repo, log), std::nullopt);
    EXPECT_EQ(WorktreeSharing::sharedFolders(repo), QStringList{"build"});
    EXPECT_EQ(WorktreeSharing::stopSharing({"build"}, repo, log), std::nullopt);
    // Removing the last name takes the emptied list and its `worktree` object along, leaving `{}`.
    EXPECT_EQ(readJson(settings), QJsonObject());
}

TEST_F(SharingFixture, ANewFileIsExcludedOnlyWhenGitDoesNotIgnoreIt) {
    // Without a final newline here, the new entry must start a line of its own rather than extend
    // the comment.
    writeFile(exclude, "# mine");
    EXPECT_EQ(WorktreeSharing::share({"node_modules"}, repo, &*git, log), std::nullopt);
    EXPECT_EQ(bytesOf(exclude), "# mine\n.claude/settings.local.json\n");
    EXPECT_EQ(WorktreeSharing::sharedFolders(repo), QStringList{"node_modules"});

    // Removing the settings makes the second call create the file anew, this time with the exclude
    // line already in place.
    QFile::remove(settings);
    EXPECT_EQ(WorktreeSharing::share({"node_modules"}, repo, &*git, log), std::nullopt);
    EXPECT_EQ(bytesOf(exclude), "# mine\n.claude/settings.local.json\n") << "already ignored: check-ignore exits 0";
}

TEST_F(SharingFixture, AGitFileRootIsNeverTouched) {
    const QString tree = tarnwick::test::addWorktree(repo, "w");
    // Git takes a linked worktree's excludes from the main repository, so that file is compared
    // too.
    const QByteArray before = bytesOf(repo + "/.git/info/exclude");
    EXPECT_EQ(WorktreeSharing::share({"node_modules"}, tree, &*git, log), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(tree + "/.git/info/exclude"));
    EXPECT_EQ(bytesOf(repo + "/.git/info/exclude"), before);
}

TEST_F(SharingFixture, InvalidJsonIsLeftByteForByte) {
    const QByteArray broken = "{\"worktree\": [oops";
    writeFile(settings, broken);
    const std::optional<QString> problem = WorktreeSharing::share({"node_modules"}, repo, &*git, log);
    EXPECT_EQ(problem, QString("This repository's .claude/settings.local.json is not valid JSON, so it was left alone."));
    EXPECT_EQ(bytesOf(settings), broken);
    // Stopping must report the same text as sharing did.
    EXPECT_EQ(WorktreeSharing::stopSharing({"node_modules"}, repo, log), problem);
    EXPECT_EQ(bytesOf(settings), broken);
    EXPECT_TRUE(WorktreeSharing::sharedFolders(repo).isEmpty());
}

TEST_F(SharingFixture, SettingsThatAreNoRegularFileAreNotRead) {
    const QString shared = repo + "/.claude/settings.json";
    // Opening a FIFO without a writer can block and /dev/zero never ends, so a plain read could
    // hang. The large file is valid JSON, leaving its size as the only reason to refuse it.
    const std::vector<std::pair<const char *, std::function<void()>>> cases = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(shared).constData(), 0600), 0); }},
        {"a link to /dev/zero", [&] { ASSERT_TRUE(QFile::link("/dev/zero", shared)); }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(shared)); }},
        {"too large", [&] { writeFile(shared, "{\"a\":\"" + QByteArray(5 * 1024 * 1024, 'x') + "\"}"); }},
    };
    for (const auto &[name, make] : cases) {
        SCOPED_TRACE(name);
        QDir(repo + "/.claude").removeRecursively();
        QDir().mkpath(repo + "/.claude");
        make();
        // Starts as true so that the check below proves readSettings cleared it.
        bool failed = true;
        EXPECT_EQ(WorktreeSharing::readSettings(shared, &failed), std::nullopt);
        EXPECT_FALSE(failed);
        EXPECT_TRUE(WorktreeSharing::sharedFolders(repo).isEmpty());
    }
}

TEST_F(SharingFixture, NothingIsWrittenThroughALink) {
    const QString user = home.write(".claude/settings.json", R"({"theme":"dark"})");
    const QString elsewhere = home.mkdir("elsewhere");
    struct Case {
        const char *name;
        std::function<void()> link;
        QString text;
    };
    const std::vector<Case> cases = {
        {"settings.local.json",
         [&] {
             QDir().mkpath(repo + "/.claude");
             ASSERT_TRUE(QFile::link(user, settings));
         },
         "This repository's .claude/settings.local.json is a symbolic link, so it was left alone."},
        {"the .claude folder", [&] { ASSERT_TRUE(QFile::link(elsewhere, repo + "/.claude")); },
         "This repository's .claude folder is a symbolic link, so it was left alone."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Unlinks `.claude` first when it is a link, because removeRecursively would otherwise
        // empty the folder it points to. On a real folder this call fails harmlessly and the next
        // line does the work.
        QFile::remove(repo + "/.claude");
        QDir(repo + "/.claude").removeRecursively();
        c.link();
        EXPECT_EQ(WorktreeSharing::share({"node_modules"}, repo, &*git, log), c.text);
        EXPECT_EQ(WorktreeSharing::stopSharing({"node_modules"}, repo, log), c.text);
        EXPECT_EQ(bytesOf(user), R"({"theme":"dark"})");
        // Hidden entries count as well, while `.` and `..` must be left out or no folder would be
        // empty.
        EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_FALSE(QFile::exists(exclude) && bytesOf(exclude).contains("settings.local.json"));
    }
}

TEST_F(SharingFixture, AnExcludeFileThatCannotBeReadWholeStaysAsItIs) {
    const QByteArray large = "# mine\n" + QByteArray(5 * 1024 * 1024, '#') + "\n";
    writeFile(exclude, large);
    // Sharing still succeeds when the exclude file cannot be extended.
    EXPECT_EQ(WorktreeSharing::share({"node_modules"}, repo, &*git, log), std::nullopt);
    EXPECT_EQ(bytesOf(exclude), large) << "never written from what could not be read";
    EXPECT_EQ(WorktreeSharing::sharedFolders(repo), QStringList{"node_modules"});
}
