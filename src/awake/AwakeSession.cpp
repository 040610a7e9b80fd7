/*
 * Converts a tool to its stored word and back; the two functions mirror each other, so a new tool
 * needs both changed.
 */
#include "awake/AwakeSession.h"

namespace tarnwick {

QString AwakeSession::toolName(Tool tool) {
    return tool == Tool::claude ? QStringLiteral("claude") : QStringLiteral("codex");
}

std::optional<AwakeSession::Tool> AwakeSession::toolFromName(std::string_view name) {
    if (name == "claude")
        return Tool::claude;
    if (name == "codex")
        return Tool::codex;
    return std::nullopt;
}

} // namespace tarnwick
