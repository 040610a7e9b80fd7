#pragma once

#include "quota/ClaudeOAuthCredentials.h"

#include <QByteArray>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace tarnwick {

// The top-level JSON object of Claude Code's stored login (its credentials file and keyring item hold the
// same JSON). Only "claudeAiOauth" is read; it may be missing or null. Other keys are ignored.
struct ClaudeCredentialsFile {
    std::optional<ClaudeOAuthCredentials> claudeAiOauth; // "claudeAiOauth"

    bool operator==(const ClaudeCredentialsFile &) const = default;

    // Throws DecodingError when the bytes are not a JSON object or "claudeAiOauth" is not a valid login.
    static ClaudeCredentialsFile decode(const QByteArray &bytes);
};

void from_json(const nlohmann::json &json, ClaudeCredentialsFile &file);

} // namespace tarnwick
