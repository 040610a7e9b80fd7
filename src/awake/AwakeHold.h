#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QStringList>

#include <optional>
#include <variant>

namespace tarnwick {

// What keeps the machine awake at this moment.
struct AwakeHold {
    struct None {
        bool operator==(const None &) const = default;
    };
    // Working agent sessions hold it.
    struct Agents {
        bool operator==(const Agents &) const = default;
    };
    // A timer the user set; no end means until the user says otherwise.
    struct Timer {
        std::optional<QDateTime> until;
        bool operator==(const Timer &) const = default;
    };
    // The quiet time after the last agent activity.
    struct Quiet {
        QDateTime since;
        QDateTime until;
        bool operator==(const Quiet &) const = default;
    };
    // Chosen apps that are open, by display name.
    struct Apps {
        QStringList names;
        bool operator==(const Apps &) const = default;
    };
    using Value = std::variant<None, Agents, Timer, Quiet, Apps>;

    Value value;

    static AwakeHold none() { return {None{}}; }
    static AwakeHold agents() { return {Agents{}}; }
    static AwakeHold timer(std::optional<QDateTime> until) { return {Timer{std::move(until)}}; }
    static AwakeHold quiet(QDateTime since, QDateTime until) { return {Quiet{std::move(since), std::move(until)}}; }
    static AwakeHold apps(QStringList names) { return {Apps{std::move(names)}}; }

    bool isNone() const { return std::holds_alternative<None>(value); }
    template <typename Case> const Case *as() const { return std::get_if<Case>(&value); }

    bool operator==(const AwakeHold &) const = default;
};

// A request from a view, sent through AwakeModel::send.
struct AwakeIntent {
    // Keep the machine awake until then; none: until the user says otherwise.
    struct KeepAwake {
        std::optional<QDateTime> until;
        bool operator==(const KeepAwake &) const = default;
    };
    // Skip the session (true) or count it again (false).
    struct Skip {
        QString sessionID;
        bool skip = true;
        bool operator==(const Skip &) const = default;
    };
    // Let the machine sleep now.
    struct LetSleep {
        bool operator==(const LetSleep &) const = default;
    };
    using Value = std::variant<KeepAwake, Skip, LetSleep>;

    Value value;

    static AwakeIntent keepAwake(std::optional<QDateTime> until) { return {KeepAwake{std::move(until)}}; }
    static AwakeIntent skip(QString sessionID, bool skip) { return {Skip{std::move(sessionID), skip}}; }
    static AwakeIntent letSleep() { return {LetSleep{}}; }

    bool operator==(const AwakeIntent &) const = default;
};

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::AwakeHold)
