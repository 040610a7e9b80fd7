#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <array>
#include <optional>
#include <set>
#include <string_view>

namespace tarnwick {

// One agent session as the Awake feature shows it: one session-log file, named by its full path. Built by the
// session tracker; views never edit it.
struct AwakeSession {
    enum class State {
        working,  // the agent is in a turn
        waiting,  // the agent waits on the user
        finished, // its turn ended
        ended,    // the session was closed
    };
    enum class Tool { claude, codex };
    using Tools = std::set<Tool>;

    // Both tools, in their order.
    static constexpr std::array<Tool, 2> allTools{Tool::claude, Tool::codex};
    // The stored form of a tool: "claude" or "codex".
    static QString toolName(Tool tool);
    // The tool a stored string names exactly; none for any other string.
    static std::optional<Tool> toolFromName(std::string_view name);

    QString id; // the path of the session's log file
    Tool tool = Tool::claude;
    QString project;
    State state = State::finished;
    QString doing;
    QDateTime since;
    std::optional<QDateTime> lastToken;
    bool ignored = false; // the user skipped it: it no longer counts for the agents rule

    bool operator==(const AwakeSession &) const = default;
};

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::AwakeSession)
