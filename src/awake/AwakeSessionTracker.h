#pragma once

#include "awake/AwakeSession.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick {

// Turns the lines that Claude Code and Codex append to their session logs into a small state per log, and
// from it the sessions the Awake feature shows and the time of the last agent activity. A plain value: it
// reads no files and keeps no clock; the engine hands it one line at a time (the bytes of one JSON object,
// without its line end), the log's full path and the time to give the batch.
//
// A byte search decides first whether a line can matter: lines with none of the markers cost only that
// search, and Claude Code tool results and Codex response items are applied without parsing. A line that does
// not parse, is not one JSON object or carries a value of the wrong type leaves the tracker exactly as it was.
class AwakeSessionTracker {
public:
    struct Entry {
        AwakeSession::Tool tool = AwakeSession::Tool::claude;
        QString project;
        bool working = false;               // a turn of the agent is in progress
        QString doing;                      // what the agent is doing, or how its last turn ended
        QDateTime since;                    // when the current value of `working` began
        std::optional<QDateTime> lastToken; // the last model output
        QDateTime lastLine;                 // the latest time of any line that touched the entry; never goes back
        bool background = false;            // a background (sub)agent's log; once true, for good

        bool operator==(const Entry &) const = default;
    };

    // By log-file path, exactly as the engine passes it.
    QHash<QString, Entry> entries;

    // One line of a Claude Code log, or of a Codex log; `now` is the time of lines without a usable timestamp.
    void ingestClaude(std::string_view line, const QString &path, const QDateTime &now);
    void ingestCodex(std::string_view line, const QString &path, const QDateTime &now);
    // Drops the entries whose last line is a day (86,400 s) or more before `now`.
    void prune(const QDateTime &now);

    // The sessions as of `now`, latest `since` first; `skipped` marks sessions the user skipped.
    QList<AwakeSession> sessions(const QDateTime &now, const QSet<QString> &skipped) const;
    // The latest line or token time over the entries of the given tools that are not skipped; none without one.
    // An entry with a cutoff counts only with activity after it.
    std::optional<QDateTime> lastActivity(const QSet<QString> &skipped,
                                          const AwakeSession::Tools &tools = {AwakeSession::Tool::claude,
                                                                              AwakeSession::Tool::codex},
                                          const QHash<QString, QDateTime> &cutoffs = {}) const;

    // The name shown for a log until a line names its working folder: the last "-"-separated piece of the
    // folder that holds the log ("-home-me-src-web-app" gives "app"), or that folder's name when it has none.
    static QString projectName(const QString &path);
    // The phrase for a tool call: "Running a command" for "Bash", … "Working" for any other name.
    static QString doingPhrase(std::string_view toolName);
    // An internet date-time with fractional seconds ("2025-06-01T09:30:12.345Z"); none for anything else.
    static std::optional<QDateTime> parseTime(std::string_view text);
    // Applies a Claude Code assistant line at `at`: its stop reason (none when absent or not a string) and the
    // names of its tool calls, in order.
    static void noteAssistant(Entry &entry, std::optional<std::string_view> stopReason,
                              const std::vector<std::string_view> &tools, const QDateTime &at);

    bool operator==(const AwakeSessionTracker &) const = default;
};

} // namespace tarnwick
