#pragma once

#include "GitFixture.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tarnwick::test {

// Runs the fixture's git and fails the test when it does not exit with 0; answers its output.
inline QString gitOk(const QString &folder, const QStringList &arguments) {
    const platform::ProcessResult result = gitFixture(folder, arguments);
    EXPECT_EQ(result.exitCode, 0) << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                  << result.stderrData.toStdString();
    return QString::fromUtf8(result.stdoutData).trimmed();
}

inline void writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline void commitFile(const QString &folder, const QString &name, const QByteArray &bytes, const QString &message) {
    writeFile(folder + QLatin1Char('/') + name, bytes);
    gitOk(folder, {QStringLiteral("add"), name});
    gitOk(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), message});
}

// A main checkout with a local "main" and one commit.
inline QString makeRepo(const TempHome &home, const QString &relative) {
    const QString repo = home.mkdir(relative);
    gitOk(repo, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")});
    commitFile(repo, QStringLiteral("README"), "base\n", QStringLiteral("base"));
    return repo;
}

// A main checkout like makeRepo's whose ".git" is a file naming its git folder at `gitFolder` (both relative to
// the home), as `git init --separate-git-dir` lays them.
inline QString makeSeparateRepo(const TempHome &home, const QString &relative, const QString &gitFolder) {
    const QString repo = home.file(relative);
    QDir().mkpath(home.file(gitFolder).section(QLatin1Char('/'), 0, -2));
    gitOk(home.path(), {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"),
                        QStringLiteral("--separate-git-dir"), home.file(gitFolder), repo});
    commitFile(repo, QStringLiteral("README"), "base\n", QStringLiteral("base"));
    return repo;
}

// A superproject at `relative` with a submodule checkout "lib" of a repository made beside it: the checkout's
// ".git" is a file with the relative path to its git folder inside the superproject's. Answers the checkout.
inline QString makeSubmoduleCheckout(const TempHome &home, const QString &relative) {
    const QString source = makeRepo(home, relative + QStringLiteral("-lib-source"));
    const QString super = makeRepo(home, relative);
    gitOk(super, {QStringLiteral("-c"), QStringLiteral("protocol.file.allow=always"), QStringLiteral("submodule"),
                  QStringLiteral("add"), QStringLiteral("-q"), source, QStringLiteral("lib")});
    gitOk(super, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("lib")});
    return super + QStringLiteral("/lib");
}

// A checkout at `relative` that is itself a linked worktree (branch "trunk") of a main checkout made at `relative`
// + "-main": its worktrees are registered in that checkout's git folder. Answers the checkout.
inline QString makeLinkedCheckout(const TempHome &home, const QString &relative) {
    const QString main = makeRepo(home, relative + QStringLiteral("-main"));
    const QString checkout = home.file(relative);
    gitOk(main, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"),
                 QStringLiteral("trunk"), checkout});
    return checkout;
}

// A checkout at `relative` of the bare repository `relative` + ".git" (a bare clone of a repository made beside
// it), on its "main": every worktree lives outside the bare repository. Answers the checkout.
inline QString makeBareCheckout(const TempHome &home, const QString &relative) {
    const QString source = makeRepo(home, relative + QStringLiteral("-source"));
    const QString bare = home.file(relative + QStringLiteral(".git"));
    gitOk(home.path(), {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("--bare"), source, bare});
    const QString checkout = home.file(relative);
    gitOk(bare, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), checkout,
                 QStringLiteral("main")});
    return checkout;
}

// The kinds of main checkout whose ".git" is a file, each made in a fresh home: its name, and what makes it and
// answers the checkout.
struct GitFileRepository {
    const char *name;
    std::function<QString(const TempHome &home)> make;
};
inline std::vector<GitFileRepository> gitFileRepositories() {
    return {
        {"separate git folder, named by an absolute path",
         [](const TempHome &home) {
             return makeSeparateRepo(home, QStringLiteral("code/app"), QStringLiteral("gitdirs/app.git"));
         }},
        {"submodule checkout, named by a relative path",
         [](const TempHome &home) { return makeSubmoduleCheckout(home, QStringLiteral("code/super")); }},
        {"linked worktree of another checkout",
         [](const TempHome &home) { return makeLinkedCheckout(home, QStringLiteral("code/app")); }},
        {"worktree of a bare repository",
         [](const TempHome &home) { return makeBareCheckout(home, QStringLiteral("code/app")); }},
    };
}

// The package.json a node_modules is installed from, committed in `folder` of the repository (its top by default),
// so that a node_modules beside it in worktrees added afterwards is proven rebuildable.
inline void commitPackage(const QString &repo, const QString &folder = {}) {
    commitFile(repo, folder.isEmpty() ? QStringLiteral("package.json") : folder + QStringLiteral("/package.json"),
               "{}\n", QStringLiteral("a package"));
}

// A Claude Code worktree <repo>/.claude/worktrees/<name> on a new branch of that name.
inline QString addWorktree(const QString &repo, const QString &name, const QString &at = {}) {
    const QString path = at.isEmpty() ? repo + QStringLiteral("/.claude/worktrees/") + name : at;
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    gitOk(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"), name,
                 path});
    return path;
}

} // namespace tarnwick::test
