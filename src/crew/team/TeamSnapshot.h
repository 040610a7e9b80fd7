#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace tarnwick {

// What the subagent transcripts of the last seven days say about one agent.
struct AgentUsage {
    std::int64_t runs = 0;
    std::int64_t tokens = 0;
    std::optional<QDateTime> lastRun;
    std::optional<QString> lastProject;
    std::optional<QString> lastModel;

    bool operator==(const AgentUsage &) const = default;
};

// One agent definition in Claude Code's agents folder. Its identity is `name`.
struct TeamMember {
    // The crew face of a crew member (an agent file that holds the key "tarnwick-crew").
    struct Persona {
        QString name;
        std::optional<QString> face;
        std::optional<QString> title;
        std::optional<QString> community;
        std::optional<std::int64_t> communityVersion;

        bool operator==(const Persona &) const = default;
    };

    // Facts of the member's notebook index, agent-memory/<name>/MEMORY.md.
    struct Notebook {
        QString url;
        std::int64_t lines = 0;
        std::int64_t bytes = 0;
        std::optional<QDateTime> modified;

        bool operator==(const Notebook &) const = default;
    };

    QString name;
    std::optional<QString> description;
    std::optional<QString> model;
    std::optional<QString> memoryScope;
    QString charterURL; // the agent definition file's absolute path
    std::optional<QDateTime> charterModified;
    std::optional<Persona> persona;
    std::optional<Notebook> notebook;
    AgentUsage usage;

    // The name people see: the persona's name, else `name` with "-" and "_" as spaces and its first
    // character upper-cased.
    QString displayName() const;
    // `name` with every "-" and "_" replaced by a space and the first character upper-cased.
    static QString derivedName(const QString &name);

    bool operator==(const TeamMember &) const = default;
};

// The result of one scan of the crew.
struct TeamSnapshot {
    QDateTime scannedAt;
    QList<TeamMember> members;

    bool operator==(const TeamSnapshot &) const = default;
};

} // namespace tarnwick
