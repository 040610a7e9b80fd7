#pragma once

#include "quota/ClaudeSignInState.h"

#include <QDateTime>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The sign-in report, POST /v1/usage/claude-login: {"state": ..., "ends_at": ...}. "ends_at" is always
// written: null when the date is absent, else the date in UTC with whole seconds ("2026-03-01T09:30:00Z").
struct ClaudeLoginPayload {
    QString state;                   // "ok", "ending_soon" or "ended"
    std::optional<QDateTime> endsAt; // endsAt of ok and endingSoon, since of ended

    bool operator==(const ClaudeLoginPayload &) const = default;

    // The report of a sign-in state; none for unknown, which is never reported.
    static std::optional<ClaudeLoginPayload> from(const ClaudeSignInState &state);
    // The wire form of a date: UTC, whole seconds (the fraction dropped), "Z".
    static QString wireDate(const QDateTime &date);
};

void to_json(nlohmann::json &json, const ClaudeLoginPayload &payload);

} // namespace tarnwick
