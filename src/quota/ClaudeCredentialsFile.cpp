#include "quota/ClaudeCredentialsFile.h"

#include "service/WireJson.h"

namespace tarnwick {

void from_json(const nlohmann::json &json, ClaudeCredentialsFile &file) {
    wire::expectObject(json);
    file.claudeAiOauth = wire::optional(json, "claudeAiOauth", wire::record<ClaudeOAuthCredentials>);
}

ClaudeCredentialsFile ClaudeCredentialsFile::decode(const QByteArray &bytes) {
    return wire::decodeReply<ClaudeCredentialsFile>(bytes);
}

} // namespace tarnwick
