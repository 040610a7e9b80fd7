#pragma once

#include <QMetaType>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <optional>

namespace tarnwick {

// One step of an agent seen in its session log: what it cost, which agent took it and what it did.
// Two events are equal when all three fields are. `kind` is the one field that may change after the
// event is made (a Codex token report takes the kind of the call that came before it).
struct ActivityEvent {
    enum class Source { claude, codex };
    // In this order: a plain answer, a step that used a tool, a step that edited files.
    enum class Kind { answer, tool, edit };

    qint64 tokens = 0;
    Source source = Source::claude;
    Kind kind = Kind::answer;

    friend bool operator==(const ActivityEvent &, const ActivityEvent &) = default;

    // The text values "claude" and "codex"; any other text gives no value.
    static std::optional<Source> sourceFromText(QStringView text);
    // The text values "answer", "tool" and "edit"; any other text gives no value.
    static std::optional<Kind> kindFromText(QStringView text);
    static QString text(Source source);
    static QString text(Kind kind);
};

inline std::size_t qHash(ActivityEvent::Source source, std::size_t seed = 0) noexcept {
    return std::hash<int>{}(static_cast<int>(source)) ^ seed;
}

inline std::size_t qHash(ActivityEvent::Kind kind, std::size_t seed = 0) noexcept {
    return std::hash<int>{}(static_cast<int>(kind)) ^ seed;
}

} // namespace tarnwick

Q_DECLARE_METATYPE(tarnwick::ActivityEvent)
