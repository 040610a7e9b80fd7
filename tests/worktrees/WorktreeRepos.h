#pragma once

#include "GitFixture.h"
#include "TempHome.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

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

// A Claude Code worktree <repo>/.claude/worktrees/<name> on a new branch of that name.
inline QString addWorktree(const QString &repo, const QString &name, const QString &at = {}) {
    const QString path = at.isEmpty() ? repo + QStringLiteral("/.claude/worktrees/") + name : at;
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    gitOk(repo, {QStringLiteral("worktree"), QStringLiteral("add"), QStringLiteral("-q"), QStringLiteral("-b"), name,
                 path});
    return path;
}

} // namespace tarnwick::test
