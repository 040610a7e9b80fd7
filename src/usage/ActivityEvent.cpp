/*
 * Converts sources and kinds to text and back; both directions must use the same words for a value
 * to survive the round trip.
 */
#include "usage/ActivityEvent.h"

namespace tarnwick {

std::optional<ActivityEvent::Source> ActivityEvent::sourceFromText(QStringView text) {
    if (text == QLatin1String("claude")) {
        return Source::claude;
    }
    if (text == QLatin1String("codex")) {
        return Source::codex;
    }
    // The match is exact and case-sensitive: "Claude" ends up here.
    return std::nullopt;
}

std::optional<ActivityEvent::Kind> ActivityEvent::kindFromText(QStringView text) {
    if (text == QLatin1String("answer")) {
        return Kind::answer;
    }
    if (text == QLatin1String("tool")) {
        return Kind::tool;
    }
    if (text == QLatin1String("edit")) {
        return Kind::edit;
    }
    return std::nullopt;
}

QString ActivityEvent::text(Source source) {
    switch (source) {
    case Source::claude:
        return QStringLiteral("claude");
    case Source::codex:
        return QStringLiteral("codex");
    }
    return {};
}

QString ActivityEvent::text(Kind kind) {
    switch (kind) {
    case Kind::answer:
        return QStringLiteral("answer");
    case Kind::tool:
        return QStringLiteral("tool");
    case Kind::edit:
        return QStringLiteral("edit");
    }
    // Reached only by a number cast to Kind that names no enumerator; the null string it yields is
    // refused by kindFromText().
    return {};
}

} // namespace tarnwick
