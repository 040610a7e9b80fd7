#include "quota/ClaudeLoginPayload.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

std::optional<ClaudeLoginPayload> ClaudeLoginPayload::from(const ClaudeSignInState &state) {
    const std::optional<QString> text = state.wireText();
    if (!text) {
        return std::nullopt;
    }
    return ClaudeLoginPayload{*text, state.date()};
}

QString ClaudeLoginPayload::wireDate(const QDateTime &date) {
    // Whole seconds: the fraction is dropped, never rounded up into the next second.
    const qint64 milliseconds = date.toMSecsSinceEpoch();
    const qint64 seconds = milliseconds / 1000 - (milliseconds % 1000 < 0 ? 1 : 0);
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

void to_json(nlohmann::json &json, const ClaudeLoginPayload &payload) {
    json = nlohmann::json::object();
    json["state"] = payload.state.toStdString();
    if (payload.endsAt && payload.endsAt->isValid()) {
        json["ends_at"] = ClaudeLoginPayload::wireDate(*payload.endsAt).toStdString();
    } else {
        json["ends_at"] = nullptr;
    }
}

} // namespace tarnwick
