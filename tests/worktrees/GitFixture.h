#pragma once

#include "platform/ProcessRunner.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace tarnwick::test {

// Runs git for a test's own fixtures (git init, commits, worktrees, config), never with the machine's or the
// user's configuration and never through the code under test.
inline platform::ProcessResult gitFixture(const QString &folder, const QStringList &arguments) {
    platform::ProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = QStringList{QStringLiteral("-C"), folder,
                                    QStringLiteral("-c"), QStringLiteral("user.name=Test"),
                                    QStringLiteral("-c"), QStringLiteral("user.email=test@example.invalid")} +
                        arguments;
    request.setEnv(QStringLiteral("GIT_CONFIG_NOSYSTEM"), QStringLiteral("1"))
        .setEnv(QStringLiteral("GIT_CONFIG_GLOBAL"), QStringLiteral("/dev/null"));
    request.timeout = std::chrono::seconds(30);
    return platform::ProcessRunner::runAndWait(request);
}

} // namespace tarnwick::test
