/*
 * Looks for two separate signs of Claude Code, the .claude folder and the claude command. The
 * folder is checked directly; the command lookup is awaited, through the caller's finder or else
 * findClaudeCLI().
 */
#include "agents/ClaudeCodePresence.h"

#include "agents/AgentFiles.h"
#include "quota/FindClaudeCLI.h"

namespace tarnwick {

QCoro::Task<std::optional<QString>> ClaudeCodePresence::findCommand(Finder finder) {
    if (finder) {
        co_return co_await finder();
    }
    co_return co_await findClaudeCLI();
}

bool ClaudeCodePresence::hasFolder(const QString &home) {
    // An empty home would otherwise turn the path into /.claude at the root.
    return !home.isEmpty() && AgentFiles::itemExists(home + QStringLiteral("/.claude"));
}

QCoro::Task<ClaudeCodePresence> ClaudeCodePresence::detect(QString home, Finder finder) {
    ClaudeCodePresence presence;
    presence.folder = hasFolder(home);
    presence.command = co_await findCommand(std::move(finder));
    co_return presence;
}

QCoro::Task<bool> ClaudeCodePresence::tracksTokensIn(QString home, Finder finder) {
    if (hasFolder(home)) {
        co_return true;
    }
    const std::optional<QString> command = co_await findCommand(std::move(finder));
    co_return command.has_value();
}

} // namespace tarnwick
